// stage_yuv420.cpp - search stages of modes 0 to 3 for the 4:2:0 layouts:
// the planar YUV420 and the semi-planar LPYUV420 (pairs V, U) and LPYIUV420
// (pairs U, V). Their luma and chroma are zoomed separately, so on tracking
// frames the region modes write only grayImage, and on full-detection frames
// the chroma is produced together with the skin test (the _WithSkin zooms)
// or, for the YUV420 fine and quadrant stages, zoomed or copied and then
// tested by the word-group skin test.
#include "face/prep/layouts.h"
#include "face/prep/mask_build.h"
#include "face/prep/mask_skin.h"
#include "face/prep/stage_members.h"
#include "face/prep/stage_region.h"
#include "face/prep/zoom_planes.h"

namespace qm_face {

namespace {

constexpr MLong kYUV420 = 5;

// The chroma of the frame: two planes (YUV420) or one plane of pairs, with
// the position of chroma sample (cx, cy) of a region.
struct FrameChroma {
  const MByte *first;   // U plane, or the first byte of the pair plane
  const MByte *second;  // V plane (planar only)
  MLong pitch;
  MLong rows;
  bool pairs;
  int64_t Offset(MLong cx, MLong cy) const {
    return int64_t(cy) * pitch + (pairs ? 2 * int64_t(cx) : cx);
  }
};

FrameChroma ChromaOf(const FaceEngineContext *ctx, MLong code) {
  const afImage *in = ctx->inputImage;
  FrameChroma c = {nullptr, nullptr, 0, 0, false};
  ChromaPlanes planes;
  const PixelLayout *layout = GetPixelLayout(code);
  if (!GetChromaPlanes(layout, in->width, in->height, in->rowBytes, &planes)) return c;
  c.pairs = layout->kind == kLayoutSemi420;
  const int64_t lo = planes.uOffset < planes.vOffset ? planes.uOffset : planes.vOffset;
  c.first = in->data + (c.pairs ? lo : planes.uOffset);
  c.second = in->data + planes.vOffset;
  c.pitch = planes.pitch;
  c.rows = planes.rows;
  return c;
}

// Chroma rows of the region read at chroma step t = 2 x step from chroma
// row `row`, inside the frame's chroma rows.
bool ChromaRowsFit(const FaceEngineContext *ctx, const FrameChroma &c, MLong row, MLong step) {
  const MLong rows = ctx->regionU->height;
  if (rows < 1) return true;
  const int64_t last = (512 + int64_t(rows - 1) * 2 * step) >> 11;
  return row >= 0 && row + last < c.rows;
}

typedef void (*LumaZoomFn)(MByte *, MLong, MLong, MLong, const MByte *, MLong, MLong);

void ZoomLuma(FaceEngineContext *ctx, LumaZoomFn zoom, const StageRegion &r) {
  afImage *y = ctx->grayImage;
  zoom(y->data, ctx->inputImage->rowBytes, r.step, y->rowBytes, FramePixel(ctx, r.left, r.top, 1),
       y->width, y->height);
}

// Writes regionU and regionV from chroma sample (cx, cy) at step 2 x step;
// with `skin` also applies the normal skin rule to the mask.
template <MLong kCode>
void ZoomChroma(FaceEngineContext *ctx, const FrameChroma &c, MLong cx, MLong cy, MLong step,
                bool skin) {
  afImage *u = ctx->regionU, *v = ctx->regionV, *m = ctx->searchMask;
  const int64_t at = c.Offset(cx, cy);
  const MLong t = 2 * step;
  if (kCode == kYUV420) {
    if (skin)
      ZoomYUV420UV_WithSkin(u->data, v->data, t, m->data, c.first + at, c.second + at, u->width,
                            u->height, c.pitch, u->rowBytes, m->rowBytes);
    else
      ZoomYUV420UV(u->data, v->data, t, u->rowBytes, c.first + at, c.second + at, u->width,
                   u->height, c.pitch);
  } else if (kCode == 10) {
    if (skin)
      ZoomLPYUV420UV_WithSkin(u->data, v->data, t, m->data, c.first + at, u->width, u->height,
                              c.pitch, u->rowBytes, m->rowBytes);
    else
      ZoomLPYUV420UV(u->data, v->data, t, u->rowBytes, c.first + at, u->width, u->height, c.pitch);
  } else {
    if (skin)
      ZoomLPYIUV420UV_WithSkin(u->data, v->data, t, m->data, c.first + at, u->width, u->height,
                               c.pitch, u->rowBytes, m->rowBytes);
    else
      ZoomLPYIUV420UV(u->data, v->data, t, u->rowBytes, c.first + at, u->width, u->height,
                      c.pitch);
  }
}

// A region whose samples would leave the frame: cleared planes, and a mask
// whose skin test closes every block.
void ClearedStage(FaceEngineContext *ctx, FaceTrackState *tracks, SkinTestFn normal) {
  ClearStagePlanes(ctx, true);
  BuildSearchMask(ctx, tracks, normal, nullptr);
}

// Mode 0: whole frame. The chroma is always written: with the skin rule on
// a full-detection frame whose mask is not full, plainly otherwise.
template <MLong kCode, LumaZoomFn kLuma, SkinTestFn kNormal>
void WholeFrameStage(FaceEngineContext *ctx, FaceTrackState *tracks) {
  const StageRegion r = WholeFrameRegion(ctx);
  const FrameChroma c = ChromaOf(ctx, kCode);
  if (!RegionFits(ctx, r) || c.first == nullptr || !ChromaRowsFit(ctx, c, 0, r.step))
    return ClearedStage(ctx, tracks, kNormal);
  ZoomLuma(ctx, kLuma, r);
  const bool skin = ctx->fullDetection != 0 && FillAndPaintSearchMask(ctx, tracks);
  ZoomChroma<kCode>(ctx, c, 0, 0, r.step, skin);
}

// Modes 1 (all three layouts) and 2, 3 of the semi-planar layouts: luma
// always; chroma only on a full-detection frame whose mask is not full,
// together with the skin rule. chromaRow is the region's first chroma row.
template <MLong kCode, LumaZoomFn kLuma, SkinTestFn kNormal>
void SkinRegionStage(FaceEngineContext *ctx, FaceTrackState *tracks, const StageRegion &r,
                     MLong chromaRow) {
  const FrameChroma c = ChromaOf(ctx, kCode);
  if (!ChromaRowsFit(ctx, c, chromaRow, r.step)) chromaRow = r.top >> 1;
  if (!RegionFits(ctx, r) || c.first == nullptr || !ChromaRowsFit(ctx, c, chromaRow, r.step))
    return ClearedStage(ctx, tracks, kNormal);
  ZoomLuma(ctx, kLuma, r);
  if (ctx->fullDetection == 0) return;
  if (!FillAndPaintSearchMask(ctx, tracks)) return;
  ZoomChroma<kCode>(ctx, c, r.left >> 1, chromaRow, r.step, true);
}

template <MLong kCode, LumaZoomFn kLuma, SkinTestFn kNormal>
void MidScaleStage(FaceEngineContext *ctx, FaceTrackState *tracks) {
  const StageRegion r = MidScaleRegion(ctx);
  SkinRegionStage<kCode, kLuma, kNormal>(ctx, tracks, r, r.top >> 1);
}

// Semi-planar fine region: its chroma starts at the rounded-up chroma row.
template <MLong kCode, LumaZoomFn kLuma, SkinTestFn kNormal>
void SemiFineStage(FaceEngineContext *ctx, FaceTrackState *tracks) {
  const StageRegion r = FineRegion(ctx);
  SkinRegionStage<kCode, kLuma, kNormal>(ctx, tracks, r, (r.top + 1) >> 1);
}

template <MLong kCode, LumaZoomFn kLuma, SkinTestFn kNormal>
void SemiQuadrantStage(FaceEngineContext *ctx, FaceTrackState *tracks) {
  const StageRegion r = QuadrantRegion(ctx);
  SkinRegionStage<kCode, kLuma, kNormal>(ctx, tracks, r, r.top >> 1);
}

// YUV420 fine region and quadrant: one-to-one row copies at fine zoom 1024
// (frames whose long side is at most 320), zooms otherwise; then the
// word-group skin test.
void Yuv420FineStage(FaceEngineContext *ctx, FaceTrackState *tracks, const StageRegion &r) {
  const FrameChroma c = ChromaOf(ctx, kYUV420);
  const MLong cx = r.left >> 1, cy = r.top >> 1;
  if (!RegionFits(ctx, r) || c.first == nullptr || !ChromaRowsFit(ctx, c, cy, r.step))
    return ClearedStage(ctx, tracks, yuv420::CreateImageMask);
  const bool copy = r.step == 1024;
  if (copy)
    CopyRows(FramePixel(ctx, r.left, r.top, 1), ctx->inputImage->rowBytes, ctx->grayImage);
  else
    ZoomLuma(ctx, ZoomYUV420Y, r);
  if (ctx->fullDetection == 0) return;
  if (copy) {
    const int64_t at = c.Offset(cx, cy);
    CopyRows(c.first + at, c.pitch, ctx->regionU);
    CopyRows(c.second + at, c.pitch, ctx->regionV);
  } else {
    ZoomChroma<kYUV420>(ctx, c, cx, cy, r.step, false);
  }
  BuildSearchMask(ctx, tracks, yuv420::CreateImageMask, nullptr);
}

}  // namespace

// YUV420
void ZoomAndToGrayYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  WholeFrameStage<kYUV420, ZoomYUV420Y, yuv420::CreateImageMask>(ctx, tracks);
}
void ZoomMideScaleImiageYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  MidScaleStage<kYUV420, ZoomYUV420Y, yuv420::CreateImageMask>(ctx, tracks);
}
void CropFineSearchingRegion_YUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  Yuv420FineStage(ctx, tracks, FineRegion(ctx));
}
void CropFineSearchingSidesRegion(FaceEngineContext *ctx, FaceTrackState *tracks) {
  Yuv420FineStage(ctx, tracks, QuadrantRegion(ctx));
}

// LPYUV420
void ZoomAndToGrayLPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  WholeFrameStage<10, ZoomLPYUV420Y, CreateImageMask_LPYUV420>(ctx, tracks);
}
void ZoomMideScaleImage_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  MidScaleStage<10, ZoomLPYUV420Y, CreateImageMask_LPYUV420>(ctx, tracks);
}
void CropFineSearchingRegion_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  SemiFineStage<10, ZoomLPYUV420Y, CreateImageMask_LPYUV420>(ctx, tracks);
}
void CropFineSearchingRegionEx_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  SemiQuadrantStage<10, ZoomLPYUV420Y, CreateImageMask_LPYUV420>(ctx, tracks);
}

// LPYIUV420
void ZoomAndToGrayLPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  WholeFrameStage<11, ZoomLPYIUV420Y, CreateImageMask_LPYIUV420>(ctx, tracks);
}
void ZoomMideScaleImage_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  MidScaleStage<11, ZoomLPYIUV420Y, CreateImageMask_LPYIUV420>(ctx, tracks);
}
void CropFineSearchingRegion_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  SemiFineStage<11, ZoomLPYIUV420Y, CreateImageMask_LPYIUV420>(ctx, tracks);
}
void CropFineSearchingRegionEx_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  SemiQuadrantStage<11, ZoomLPYIUV420Y, CreateImageMask_LPYIUV420>(ctx, tracks);
}

}  // namespace qm_face
