// bilinear_taps.h - where the planar cell resamplers take their bilinear
// samples: the two source columns (or rows) of one destination column (or
// row) and the 16-bit fraction between them, the second sample kept inside
// the clip rectangle. Shared by the plain cell members and their row
// variants, which must read the same samples.
#ifndef QM_CONVERTER_BILINEAR_TAPS_H
#define QM_CONVERTER_BILINEAR_TAPS_H

#include <stdint.h>

#include "converter/pp_types.h"

// Internal linkage, as in fast_common.h.
namespace mpp {

// Source column (or row) of one destination column: x0, the second sample x1
// and the fraction (0 for nearest; always 0 when x1 is not x0 + 1).
struct Tap {
  MLong x0, x1, fx;
};

// Bilinear position of destination index c along one axis.
static inline Tap BilinearTap(MLong c, MLong orgDst, MLong orgSrc, MLong step, MLong validLo, MLong validHi,
                              MLong clipLo, MLong clipHi) {
  if (c < validLo) return {clipLo, clipLo, 0};
  if (c >= validHi - 1) return {clipHi - 1, clipHi - 1, 0};
  const int64_t p = ((int64_t)orgSrc * 65536) + (int64_t)(c - orgDst + 1) * step - (step >> 1) - 32768;
  const MLong x0 = (MLong)(p >> 16), fx = (MLong)(p & 0xffff);
  if (x0 >= clipHi - 1 || fx == 0) return {x0 < clipHi - 1 ? x0 : clipHi - 1, x0 < clipHi - 1 ? x0 : clipHi - 1, 0};
  return {x0, x0 + 1, fx};
}

static inline Tap BilinearColumn(const MPPContext *ctx, MLong c) {
  return BilinearTap(c, ctx->lOrgDstX, ctx->lOrgSrcX, ctx->lStepX, ctx->rcDstValid.left, ctx->rcDstValid.right,
                     ctx->rcClip.left, ctx->rcClip.right);
}

static inline Tap BilinearRow(const MPPContext *ctx, MLong r) {
  const int64_t p = ((int64_t)ctx->lOrgSrcY * 65536) + (int64_t)(r - ctx->lOrgDstY + 1) * ctx->lStepY -
                    (ctx->lStepY >> 1) - 32768;
  if (p < (int64_t)ctx->rcClip.top * 65536) return {ctx->rcClip.top, ctx->rcClip.top, 0};
  MLong y0 = (MLong)(p >> 16), fy = (MLong)(p & 0xffff);
  const MLong last = ctx->rcClip.bottom - 1;
  if (y0 >= last) return {last, last, 0};
  return {y0, fy == 0 ? y0 : y0 + 1, fy};
}

// One interpolation step, a + (b - a) x f / 65536 rounded down (a, b bytes
// or interpolated bytes, f below 65536).
static inline MLong Lerp(MLong a, MLong b, MLong f) { return ((a << 16) + (b - a) * f) >> 16; }

}  // namespace mpp

#endif  // QM_CONVERTER_BILINEAR_TAPS_H
