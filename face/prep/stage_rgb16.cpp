// stage_rgb16.cpp - search stages of modes 0 to 3 for the 16-bit layouts
// B5G6R5 and R5G6B5. In mode 0 the scheduler has already zoomed the whole
// frame with the layout's zoom, so the member only builds the mask; the
// region modes convert inline with the colour-difference chroma.
#include "face/prep/mask_build.h"
#include "face/prep/mask_skin.h"
#include "face/prep/stage_members.h"
#include "face/prep/stage_region.h"

namespace qm_face {

namespace {

typedef StageRegion (*RegionFn)(const FaceEngineContext *ctx);

template <RegionFn kRegion, bool kRedHigh, SkinTestFn kNormal, SkinTestFn kFine>
void Rgb16Stage(FaceEngineContext *ctx, FaceTrackState *tracks) {
  const StageRegion r = kRegion(ctx);
  if (RegionFits(ctx, r))
    ConvertRgb16Region(ctx, r, kRedHigh);
  else
    ClearStagePlanes(ctx, true);
  BuildSearchMask(ctx, tracks, kNormal, kFine);
}

}  // namespace

// B5G6R5
void ZoomAndToGray_BGR565(FaceEngineContext *ctx, FaceTrackState *tracks) {
  BuildSearchMask(ctx, tracks, CreateImageMask_B5G6R5, CreateImagefineMask_B5G6R5);
}
void ZoomMideScaleImage_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  Rgb16Stage<MidScaleRegion, false, CreateImageMask_B5G6R5, CreateImagefineMask_B5G6R5>(ctx, tracks);
}
void CropFineSearchingRegion_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  Rgb16Stage<FineRegion, false, CreateImageMask_B5G6R5, CreateImagefineMask_B5G6R5>(ctx, tracks);
}
void CropFineSearchingRegionEx_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  Rgb16Stage<QuadrantRegion, false, CreateImageMask_B5G6R5, CreateImagefineMask_B5G6R5>(ctx, tracks);
}

// R5G6B5
void ZoomAndToGray_RGB565(FaceEngineContext *ctx, FaceTrackState *tracks) {
  BuildSearchMask(ctx, tracks, CreateImageMask_R5G6B5, CreateImagefineMask_R5G6B5);
}
void ZoomMideScaleImage_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  Rgb16Stage<MidScaleRegion, true, CreateImageMask_R5G6B5, CreateImagefineMask_R5G6B5>(ctx, tracks);
}
void CropFineSearchingRegion_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  Rgb16Stage<FineRegion, true, CreateImageMask_R5G6B5, CreateImagefineMask_R5G6B5>(ctx, tracks);
}
void CropFineSearchingRegionEx_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  Rgb16Stage<QuadrantRegion, true, CreateImageMask_R5G6B5, CreateImagefineMask_R5G6B5>(ctx, tracks);
}

}  // namespace qm_face
