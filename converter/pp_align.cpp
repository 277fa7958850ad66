// MPPAlign: the source rectangle a destination rectangle reads, or the
// destination rectangle a source rectangle reaches (64-bit arithmetic).
// Every sample a conversion of the destination rectangle reads lies inside
// the source rectangle given for it.
#include <algorithm>

#include "converter/pp_types.h"

namespace {

bool IsZero(const MRECT &r) { return (r.left | r.top | r.right | r.bottom) == 0; }

// Mirrors (vertical, then horizontal) inside (0, 0, w, h), then swaps.
MVoid Orient(MRECT *r, MDWord bits, MLong w, MLong h) {
  const MRECT frame = {0, 0, w, h};
  if (bits & MPP_MIRROR_V) FlipUpDownRect(&frame, r);
  if (bits & MPP_MIRROR_H) MFlipLeftRightRect(&frame, r);
  if (bits & MPP_SWAP_XY) MSwapRect(r);
}

MLong Narrow(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (MLong)v; }

// A shared chroma sample of a subsampled destination carries the value of
// its group's last pixel in the destination area in traversal order (the
// group's last column or row, its first along a mirrored axis), so that the
// pieces and bands of any split write the same bytes. A rectangle that ends
// inside a group so also reads the source of that pixel: the rectangle is
// widened to it, never past the destination area.
MRECT WithChromaSources(const MPPInstance *in, const MRECT &A) {
  MRECT a = A;
  const MDWord dc = in->DstConv.dwClass;
  if (dc == kClassRGB || dc == kClassGrey) return a;
  const MLong dx = in->lDstDivX0[1], dy = in->lDstDivY0[1];
  const int64_t x0 = in->lDstX, y0 = in->lDstY, x1 = x0 + in->lDstWidth, y1 = y0 + in->lDstHeight;
  // The group's first coordinate at or below v (not below lo), and one past
  // its last at or above v (not above hi); v itself when it lies outside.
  auto down = [](MLong v, MLong d, int64_t lo) {
    return v > lo ? (MLong)std::max<int64_t>((int64_t)v / d * d, lo) : v;
  };
  auto up = [](MLong v, MLong d, int64_t hi) {
    return v > 0 && v < hi ? (MLong)std::min<int64_t>(((int64_t)v + d - 1) / d * d, hi) : v;
  };
  if (dx > 1) {
    if (in->bMirrorH) a.left = down(a.left, dx, x0);
    else a.right = up(a.right, dx, x1);
  }
  if (dy > 1) {
    if (in->bMirrorV) a.top = down(a.top, dy, y0);
    else a.bottom = up(a.bottom, dy, y1);
  }
  return a;
}

MVoid SourceFromDestination(const MPPInstance *in, MRECT *A, MRECT *B) {
  const MDWord bits = (MDWord)in->dwOrientation & 7u;
  const bool bil = (in->lResample & 2) != 0;
  const MRECT w = WithChromaSources(in, *A);
  MRECT a = {w.left - in->lDstX, w.top - in->lDstY, w.right - in->lDstX, w.bottom - in->lDstY};
  Orient(&a, bits, in->lDstWidth, in->lDstHeight);
  const int64_t sx = in->lStepX, sy = in->lStepY;
  const int64_t offX = bil ? (sx >> 1) - 32768 : 0, offY = bil ? (sy >> 1) - 32768 : 0;
  const int64_t extra = bil ? 3 : 1;
  int64_t l = (a.left * sx + offX) >> 16, t = (a.top * sy + offY) >> 16;
  int64_t r = ((((int64_t)a.right - 1) * sx + offX) >> 16) + extra;
  int64_t b = ((((int64_t)a.bottom - 1) * sy + offY) >> 16) + extra;
  l = l < 0 ? 0 : l, t = t < 0 ? 0 : t, r = r < 0 ? 0 : r, b = b < 0 ? 0 : b;
  l += in->lSrcX, t += in->lSrcY, r += in->lSrcX, b += in->lSrcY;
  if (l < in->rcClip.left) l = in->rcClip.left;
  if (t < in->rcClip.top) t = in->rcClip.top;
  if (r > in->rcClip.right) r = in->rcClip.right;
  if (b > in->rcClip.bottom) b = in->rcClip.bottom;
  *B = {Narrow(l), Narrow(t), Narrow(r), Narrow(b)};
}

MVoid DestinationFromSource(const MPPInstance *in, MRECT *A, MRECT *B) {
  MDWord bits = (MDWord)in->dwOrientation & 7u;
  if (bits == 3) bits = 5;
  else if (bits == 5) bits = 3;
  const bool bil = (in->lResample & 2) != 0;
  MRECT s = {B->left - in->lSrcX, B->top - in->lSrcY, B->right - in->lSrcX, B->bottom - in->lSrcY};
  Orient(&s, bits, in->lSrcWidth, in->lSrcHeight);
  int64_t sx = in->lStepX, sy = in->lStepY;
  MLong w = in->lSrcWidth, h = in->lSrcHeight;
  if (bits & MPP_SWAP_XY) {
    int64_t t = sx;
    sx = sy, sy = t;
    MLong u = w;
    w = h, h = u;
  }
  const int64_t oX = bil ? 32768 - (sx >> 1) : 0, oY = bil ? 32768 - (sy >> 1) : 0;
  auto start = [](int64_t o, MLong v, int64_t step) {
    int64_t n = o + ((int64_t)v * 65536);
    return (n < 0 ? 0 : n) / step;
  };
  auto end = [&](int64_t o, MLong v, MLong size, int64_t step) { return start(o, v == size ? v : v - 1, step) + 1; };
  int64_t top = start(oY, s.top, sy), bottom = end(oY, s.bottom, h, sy);
  int64_t left = start(oX, s.left, sx), right = end(oX, s.right, w, sx);
  if (bottom > in->lDstHeight) bottom = in->lDstHeight;
  if (right > in->lDstWidth) right = in->lDstWidth;
  *A = {Narrow(left + in->lDstX), Narrow(top + in->lDstY), Narrow(right + in->lDstX), Narrow(bottom + in->lDstY)};
}

}  // namespace

MRESULT MPPAlign(MPPHandle *hHandle, MRECT *pDstRect, MRECT *pSrcRect) {
  if (hHandle == MNull || hHandle->pInst1x1 == MNull || pDstRect == MNull || pSrcRect == MNull)
    return QM_ERR_BAD_ARG;
  const MPPInstance *in = hHandle->pInst1x1;
  if (IsZero(*pSrcRect))
    SourceFromDestination(in, pDstRect, pSrcRect);
  else if (IsZero(*pDstRect))
    DestinationFromSource(in, pDstRect, pSrcRect);
  else
    return QM_ERR_BAD_ARG;
  return QM_OK;
}
