/*
 * detector_records.cpp - argument check, result arrays, band geometry and
 * the abort poll of the smile and blink detect calls.
 */
#include "smileblink/detect/detector_records.h"

#include <string.h>

#include "face/prep/layouts.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/band_crop.h"

namespace qsb {

namespace {

bool FrameReadable(const DetectorFrame *f) {
  if (f->width < 1 || f->height < 1 || f->pixelFormat < 1 || f->pixelFormat > 21) return false;
  // At the limit 32767 << 16 is 2147418112, still under 2^31, so a position plus its 16-bit
  // fraction stays within 32 bits.
  if (f->width > kMaxFrameSide || f->height > kMaxFrameSide) return false;
  const qm_face::PixelLayout *l = qm_face::GetPixelLayout(f->pixelFormat);
  /* A layout with nothing to read, or no plane to read it from. */
  if (!l || l->kind == qm_face::kLayoutNone || !CropPlane(f)) return false;
  if ((MInt64)f->pitch < qm_face::RowBytes(l, f->width)) return false;
  // The total must stay below 2^31 bytes; a frame of exactly that size is refused.
  return qm_face::FrameBytes(l, f->width, f->height, f->pitch) < ((MInt64)1 << 31);
}

// Right and bottom are pixel positions inside the frame, not one past it: at width 640 a right
// edge of 639 passes and 640 fails. The strict order also refuses boxes of zero extent.
bool FaceInside(const MLong *r, MLong orientation, MLong width, MLong height) {
  if (orientation < 1 || orientation > 3) return false;
  const MLong l = r[0], t = r[1], rt = r[2], b = r[3];
  if (l < 0 || l >= width || rt < 0 || rt >= width) return false;
  if (t < 0 || t >= height || b < 0 || b >= height) return false;
  return l < rt && t < b;
}

// qafFree takes the address of an MVoid pointer, so a local copy goes in and the caller's typed
// pointer is cleared by hand.
void FreeArray(MLong **p, MHandle mem) {
  MVoid *block = *p;
  qafFree(&block, mem);
  *p = MNull;
}

}  // namespace

MRESULT CheckDetectArgs(const MVoid *engine, const DetectorFrame *frame,
                        const DetectorFaceList *faces, const DetectorResult *result) {
  if (!engine || !frame || !faces || !result) return QM_ERR_BAD_ARG;
  if (!FrameReadable(frame)) return QM_ERR_BAD_ARG;
  // The count is bounded and both arrays are known to exist before the loop indexes them. One bad
  // face refuses the whole call.
  if (faces->count < 1 || faces->count > kMaxFaces || !faces->orientations || !faces->rects)
    return QM_ERR_BAD_ARG;
  for (MLong i = 0; i < faces->count; ++i)
    if (!FaceInside(faces->rects + 4 * i, faces->orientations[i], frame->width, frame->height))
      return QM_ERR_BAD_ARG;
  return QM_OK;
}

MVoid FreeDetectorArrays(MLong **engineRects, MLong **engineFlags, MHandle mem) {
  if (engineRects) FreeArray(engineRects, mem);
  if (engineFlags) FreeArray(engineFlags, mem);
}

MRESULT PrepareDetectorResult(DetectorResult *result, MLong count, MLong **engineRects,
                              MLong **engineFlags, afMemStorage *storage, MHandle mem) {
  result->count = count;
  result->hits = 0;
  // These pointers are dropped, not freed: the result shares its arrays with the engine, which
  // owns them. Arrays handed out by the previous call are therefore gone once the next line has
  // run.
  result->rects = MNull;
  result->flags = MNull;
  FreeDetectorArrays(engineRects, engineFlags, mem);
  // Four 4-byte edges per face and one 4-byte flag: 20 faces take 320 and 80 bytes.
  MLong *rects = (MLong *)qafAlloc((MDWord)(16 * count), mem);
  MLong *flags = (MLong *)qafAlloc((MDWord)(4 * count), mem);
  if (!rects || !flags) {
    // One of the two may have been obtained, so both go through FreeArray; neither has reached the
    // engine or the result yet.
    FreeArray(&rects, mem);
    FreeArray(&flags, mem);
    return QM_ERR_NO_MEMORY;
  }
  memset(rects, 0, (size_t)(16 * count));
  memset(flags, 0, (size_t)(4 * count));
  *engineRects = result->rects = rects;
  *engineFlags = result->flags = flags;
  qafClearMemStorage(storage, mem);
  return QM_OK;
}

MVoid WidenFaceBox(const MLong box[4], MLong divisor, MLong frameWidth, MLong frameHeight,
                   MLong out[4]) {
  // Whole-number division, so divisor must not be 0. With divisor 4, a box from 100 to 200 gives
  // dW = 25 and widens to 75 and 225.
  const MLong dW = (box[2] - box[0]) / divisor, dH = (box[3] - box[1]) / divisor;
  // All four sides widen or none does: a left edge of 25 with dW = 25 would land on 0, which fails
  // the test and keeps the whole box.
  const bool fits = box[0] - dW > 0 && box[2] + dW < frameWidth && box[1] - dH > 0 &&
                    box[3] + dH < frameHeight;
  out[0] = fits ? box[0] - dW : box[0];
  out[1] = fits ? box[1] - dH : box[1];
  out[2] = fits ? box[2] + dW : box[2];
  out[3] = fits ? box[3] + dH : box[3];
}

MVoid MapFindToFrame(const BandGeometry &g, MLong x, MLong y, MLong w, MLong h, MLong out[4]) {
  // The mirror is undone first, in work pixels, so the cases below need not know of it: x = 10, w
  // = 20 becomes 72 - 10 - 20 = 42.
  if (g.mirrored) x = kWorkWidth - x - w;
  const MInt64 Hw = g.workHeight, W = kWorkWidth;
  // Multiplies before dividing, in 64 bits, to keep precision without overflow. With origin 100,
  // size 144 and div 72, v = 10 gives 120.
  auto along = [](MInt64 origin, MInt64 v, MInt64 size, MInt64 div) {
    return (MLong)(origin + v * size / div);
  };
  switch (g.orientation) {
    // Work y runs along frame x, and work x runs upward from the band's bottom, so the find's
    // right edge gives the frame's top. With y0 = 0, bh = 144, x = 10 and w = 20, top is 84 and
    // bottom 124.
    case 2:
      out[0] = along(g.x0, y, g.bw, Hw);
      out[2] = along(g.x0, (MInt64)y + h, g.bw, Hw);
      out[1] = along(g.y0, W - x - w, g.bh, W);
      out[3] = along(g.y0, W - x, g.bh, W);
      break;
    // The opposite turn: work y runs leftward from the band's right edge and work x runs down the
    // frame.
    case 3:
      out[0] = along(g.x0, Hw - y - h, g.bw, Hw);
      out[2] = along(g.x0, Hw - y, g.bw, Hw);
      out[1] = along(g.y0, x, g.bh, W);
      out[3] = along(g.y0, (MInt64)x + w, g.bh, W);
      break;
    default:
      out[0] = along(g.x0, x, g.bw, W);
      out[2] = along(g.x0, (MInt64)x + w, g.bw, W);
      out[1] = along(g.y0, y, g.bh, Hw);
      out[3] = along(g.y0, (MInt64)y + h, g.bh, Hw);
      break;
  }
}

// Without a callback the answer is 0, and a nonzero answer other than 1 does not stop the call
// either.
MLong AbortRequested(DetectorAbortCallback callback, MVoid *user) {
  return callback && callback(0, user) == 1 ? 1 : 0;
}

MVoid qafRect(afCandidate *out, MLong x, MLong y, MLong width, MLong height) {
  if (!out) return;
  out->confidence = 0;
  out->x = x;
  out->y = y;
  out->width = width;
  out->height = height;
  out->neighbours = 0;
}

MVoid afRectB(afMiniHit *out, MLong x, MLong y, MLong width, MLong height) {
  if (!out) return;
  out->x = x;
  out->y = y;
  out->width = width;
  out->height = height;
}

}  // namespace qsb
