// stage_packed.cpp - search stages of modes 0 to 3 for the layouts with one
// whole-frame zoom that writes all three planes: B8G8R8, R8G8B8, B8G8R8A8
// and the packed 4:2:2 layouts YUV422, UYV422 and NEGUYV422. Each zooms its
// region into grayImage, regionU and regionV and ends with the search-mask
// build (the fine skin test while maskCycle is non-zero).
#include "face/prep/mask_build.h"
#include "face/prep/mask_skin.h"
#include "face/prep/stage_members.h"
#include "face/prep/stage_region.h"
#include "face/prep/zoom_planes.h"

namespace qm_face {

namespace {

// Computes a region from the context alone. The context is const here, so working out a region
// cannot disturb the state that later stages read.
typedef StageRegion (*RegionFn)(const FaceEngineContext *ctx);
// Arguments in order: the Y, U and V outputs, bytes per frame row, the step, bytes per luma row,
// the first source pixel, the output width and height in luma pixels, and bytes per chroma row.
typedef void (*PackedZoomFn)(MByte *, MByte *, MByte *, MLong, MLong, MLong, const MByte *, MLong,
                             MLong, MLong);

// kBytes is the pixel size; 2 marks the packed 4:2:2 layouts, whose regions
// start on a whole 4-byte group (an even pixel).
template <RegionFn kRegion, MLong kBytes, PackedZoomFn kZoom, SkinTestFn kNormal, SkinTestFn kFine>
void PackedStage(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The region is a local copy, so the rounding below never changes midLeft or fineLeft in the
  // context.
  StageRegion r = kRegion(ctx);
  // Clearing the lowest bit turns 37 into 36 and leaves even values alone. Started at an odd
  // pixel, the zoom would take V for U and the reverse. The rounding comes before the fit check so
  // that the check covers the pixels really read; a negative left edge stays negative and is still
  // refused.
  if (kBytes == 2) r.left &= ~1;
  // The zoom gets only a pointer and strides, not the frame size, so this check is what keeps its
  // reads inside the frame.
  if (RegionFits(ctx, r)) {
    afImage *y = ctx->grayImage, *u = ctx->regionU, *v = ctx->regionV;
    // One chroma stride, that of regionU, serves both chroma planes, so regionV must have the same
    // rowBytes. Width and height come from grayImage alone, so the chroma planes must be large
    // enough for that grid.
    kZoom(y->data, u->data, v->data, ctx->inputImage->rowBytes, r.step, y->rowBytes,
          FramePixel(ctx, r.left, r.top, kBytes), y->width, y->height, u->rowBytes);
  } else {
    // Chroma is cleared along with luma, because old values in regionU and regionV would otherwise
    // be combined with an empty grayImage.
    ClearStagePlanes(ctx, true);
  }
  // Has to follow the zoom or the clearing, and runs on both paths, so a region that does not fit
  // still gets its mask step. The tracks are used nowhere else in this stage.
  BuildSearchMask(ctx, tracks, kNormal, kFine);
}

}  // namespace


// B8G8R8
void ZoomAndToGray_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The whole-frame stage starts at pixel (0, 0), so only the step, ctx->zoom, can make it fail
  // the fit check.
  PackedStage<WholeFrameRegion, 3, ZoomYUV_B8G8R8, CreateImageMask_B8G8R8, CreateImagefineMask_B8G8R8>(ctx, tracks);
}
void ZoomMideScaleImiage_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<MidScaleRegion, 3, ZoomYUV_B8G8R8, CreateImageMask_B8G8R8, CreateImagefineMask_B8G8R8>(ctx, tracks);
}
void CropFineSearchingRegion_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<FineRegion, 3, ZoomYUV_B8G8R8, CreateImageMask_B8G8R8, CreateImagefineMask_B8G8R8>(ctx, tracks);
}
void CropFineSearchingRegionEx_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The zoom and both skin tests are the same in all four stages of a layout; only the region
  // function changes. A new stage should keep that set together, or the mask would be judged in
  // another channel order than the planes.
  PackedStage<QuadrantRegion, 3, ZoomYUV_B8G8R8, CreateImageMask_B8G8R8, CreateImagefineMask_B8G8R8>(ctx, tracks);
}

// R8G8B8
void ZoomAndToGray_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<WholeFrameRegion, 3, ZoomYUV_R8G8B8, CreateImageMask_R8G8B8, CreateImagefineMask_R8G8B8>(ctx, tracks);
}
void ZoomMideScaleImiage_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<MidScaleRegion, 3, ZoomYUV_R8G8B8, CreateImageMask_R8G8B8, CreateImagefineMask_R8G8B8>(ctx, tracks);
}
void CropFineSearchingRegion_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<FineRegion, 3, ZoomYUV_R8G8B8, CreateImageMask_R8G8B8, CreateImagefineMask_R8G8B8>(ctx, tracks);
}
void CropFineSearchingRegionEx_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<QuadrantRegion, 3, ZoomYUV_R8G8B8, CreateImageMask_R8G8B8, CreateImagefineMask_R8G8B8>(ctx, tracks);
}

// B8G8R8A8
void ZoomAndToGray_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The pixel size of 4 only places the first pixel; the zoom receives no pixel size and must
  // itself step by the same number of bytes.
  PackedStage<WholeFrameRegion, 4, ZoomYUV_B8G8R8A8, CreateImageMask_B8G8R8A8, CreateImagefineMask_B8G8R8A8>(ctx, tracks);
}
void ZoomMideScaleImiage_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<MidScaleRegion, 4, ZoomYUV_B8G8R8A8, CreateImageMask_B8G8R8A8, CreateImagefineMask_B8G8R8A8>(ctx, tracks);
}
void CropFineSearchingRegion_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<FineRegion, 4, ZoomYUV_B8G8R8A8, CreateImageMask_B8G8R8A8, CreateImagefineMask_B8G8R8A8>(ctx, tracks);
}
void CropFineSearchingRegionEx_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<QuadrantRegion, 4, ZoomYUV_B8G8R8A8, CreateImageMask_B8G8R8A8, CreateImagefineMask_B8G8R8A8>(ctx, tracks);
}

// YUV422
void ZoomAndToGray_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The skin tests of this layout carry no layout suffix and are told apart by their namespace, so
  // the yuv422 qualifier is needed.
  PackedStage<WholeFrameRegion, 2, ZoomYUV_YUV422, yuv422::CreateImageMask, yuv422::CreateImagefineMask>(ctx, tracks);
}
void ZoomMideScaleImiage_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<MidScaleRegion, 2, ZoomYUV_YUV422, yuv422::CreateImageMask, yuv422::CreateImagefineMask>(ctx, tracks);
}
void CropFineSearchingRegion_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<FineRegion, 2, ZoomYUV_YUV422, yuv422::CreateImageMask, yuv422::CreateImagefineMask>(ctx, tracks);
}
void CropFineSearchingRegionEx_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<QuadrantRegion, 2, ZoomYUV_YUV422, yuv422::CreateImageMask, yuv422::CreateImagefineMask>(ctx, tracks);
}

// UYV422
void ZoomAndToGray_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<WholeFrameRegion, 2, ZoomYUV_UYV422, CreateImageMask_UYV422, CreateImagefineMask_UYV422>(ctx, tracks);
}
void ZoomMideScaleImiage_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<MidScaleRegion, 2, ZoomYUV_UYV422, CreateImageMask_UYV422, CreateImagefineMask_UYV422>(ctx, tracks);
}
void CropFineSearchingRegion_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<FineRegion, 2, ZoomYUV_UYV422, CreateImageMask_UYV422, CreateImagefineMask_UYV422>(ctx, tracks);
}
void CropFineSearchingRegionEx_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<QuadrantRegion, 2, ZoomYUV_UYV422, CreateImageMask_UYV422, CreateImagefineMask_UYV422>(ctx, tracks);
}

// NEGUYV422
void ZoomAndToGray_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The complement is left to this layout's own zoom and skin tests; PackedStage hands over the
  // frame bytes as they are stored.
  PackedStage<WholeFrameRegion, 2, ZoomYUV_NEGUYV422, CreateImageMask_NEGUYV422, CreateImagefineMask_NEGUYV422>(ctx, tracks);
}
void ZoomMideScaleImiage_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<MidScaleRegion, 2, ZoomYUV_NEGUYV422, CreateImageMask_NEGUYV422, CreateImagefineMask_NEGUYV422>(ctx, tracks);
}
void CropFineSearchingRegion_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<FineRegion, 2, ZoomYUV_NEGUYV422, CreateImageMask_NEGUYV422, CreateImagefineMask_NEGUYV422>(ctx, tracks);
}
void CropFineSearchingRegionEx_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  PackedStage<QuadrantRegion, 2, ZoomYUV_NEGUYV422, CreateImageMask_NEGUYV422, CreateImagefineMask_NEGUYV422>(ctx, tracks);
}

}  // namespace qm_face
