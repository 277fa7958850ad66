#include "face/prep/mask_build.h"

#include <stddef.h>
#include <string.h>

#include "face/core/af_transform.h"

namespace qm_face {
namespace {

inline MLong MaxOf(MLong a, MLong b) { return a > b ? a : b; }
inline MLong MinOf(MLong a, MLong b) { return a < b ? a : b; }

/* Sets the box of face k: the face counts as a square of its width, centred
 * on (left + w / 2, top + w / 2), mapped into detection pixels and then to
 * mask blocks (half the detection coordinates), clipped to the mask. */
void PaintFace(const FaceEngineContext *ctx, const MRECT &rect, MByte mark, afImage *mask) {
  const MLong side = rect.right + 1 - rect.left;
  const MLong half = side >> 1;
  MLong x = 0, y = 0, size = -1;  /* an unmapped face paints nothing */
  TransformImageCoordinatestoDetectionCoordinates(rect.left + half, rect.top + half, side, ctx, &x,
                                                  &y, &size);
  const MLong q = size >> 1;
  const MLong x0 = MaxOf((x - q) >> 1, 0);
  const MLong x1 = MinOf((x + q) >> 1, mask->width - 1);
  const MLong y0 = MaxOf((y - q) >> 1, 0);
  const MLong y1 = MinOf((y + q) >> 1, mask->height - 1);
  if (x0 > x1 || y0 > y1) return;
  for (MLong r = y0; r <= y1; ++r) {
    memset(mask->data + (ptrdiff_t)r * mask->rowBytes + x0, mark, (size_t)(x1 - x0 + 1));
  }
}

}  // namespace

MBool SearchMaskIsFull(const FaceEngineContext *ctx, const FaceTrackState *tracks) {
  return (ctx->firstFaceOnly != 0 || ctx->outPriority == 0) && tracks->faceCount == ctx->maxFaces;
}

MBool FillAndPaintSearchMask(const FaceEngineContext *ctx, const FaceTrackState *tracks) {
  afImage *mask = ctx->searchMask;
  const MBool full = SearchMaskIsFull(ctx, tracks);
  memset(mask->data, full ? 0 : 1, (size_t)mask->rowBytes * (size_t)mask->height);
  const MLong painted = MinOf(tracks->faceCount, kMaxMarkedFaces);
  for (MLong k = 0; k < painted; ++k) {
    PaintFace(ctx, tracks->faceRect[k], (MByte)(k + 2), mask);
  }
  return !full;
}

void BuildSearchMask(FaceEngineContext *ctx, const FaceTrackState *tracks, SkinTestFn normal,
                     SkinTestFn fine) {
  if (ctx->fullDetection == 0) return;
  if (!FillAndPaintSearchMask(ctx, tracks)) return;
  SkinTestFn test = (ctx->maskCycle != 0 && fine != nullptr) ? fine : normal;
  if (test != nullptr) test(ctx->regionU, ctx->regionV, ctx->searchMask);
}

}  // namespace qm_face
