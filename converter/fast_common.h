// fast_common.h - what the fast families' members share: the destination
// advances of a source-aligned rectangle, source positions at unit scale
// and with nearest sampling, the whole-cell test of a band, and the walk of
// the 1x1 members (the generic kernel's own pixel walk).
#ifndef QM_CONVERTER_FAST_COMMON_H
#define QM_CONVERTER_FAST_COMMON_H

#include <stdint.h>

#include "converter/pp_types.h"

// Internal linkage throughout: the vector files compile these with their own
// instruction-set flags, and no copy of theirs may stand in for another's.
namespace mpp {

// Byte distance, in plane p, of one rectangle column and one rectangle row
// (the frame has signed the step for a horizontal mirror and the pitch for a
// vertical one).
struct Advance {
  intptr_t col, row;
};
static inline Advance DstAdvance(const MPPContext *ctx, const MLong dstPitches[3], int p) {
  const intptr_t step = ctx->DstConv.lStep[p], pitch = dstPitches[p];
  return ctx->bSwapXY ? Advance{pitch, step} : Advance{step, pitch};
}

// Source pixel of rectangle pixel (c, r) at unit scale: (c - ox, r - oy).
static inline MLong UnitOffsetX(const MPPContext *ctx) { return ctx->lOrgDstX - ctx->lOrgSrcX; }
static inline MLong UnitOffsetY(const MPPContext *ctx) { return ctx->lOrgDstY - ctx->lOrgSrcY; }

// Shift of a power-of-two divisor (1, 2 or 4).
static inline int DivShift(MLong div) { return div >= 4 ? 2 : div >= 2 ? 1 : 0; }

// Nearest source column of rectangle column c (the generic kernel's clamps)
// and nearest source row of rectangle row r (rows above the clip rectangle
// take its top row, rows below it its bottom row).
static inline MLong NearestColumn(const MPPContext *ctx, MLong c) {
  if (c < ctx->rcDstValid.left) return ctx->rcClip.left;
  if (c >= ctx->rcDstValid.right - 1) return ctx->rcClip.right - 1;
  const int64_t sx = ((int64_t)ctx->lOrgSrcX * 65536) + (int64_t)(c - ctx->lOrgDstX) * ctx->lStepX;
  return (MLong)(sx >> 16);
}
static inline MLong NearestRow(const MPPContext *ctx, MLong r) {
  const int64_t sy = ((int64_t)ctx->lOrgSrcY * 65536) + (int64_t)(r - ctx->lOrgDstY) * ctx->lStepY;
  if (sy < (int64_t)ctx->rcClip.top * 65536) return ctx->rcClip.top;
  const MLong y = (MLong)(sy >> 16);
  return y < ctx->rcClip.bottom - 1 ? y : ctx->rcClip.bottom - 1;
}

// The 16.16 source row position one step before the rectangle's first row
// that the planar and to-YUYV selectors pass (32 bits, wrapping).
static inline MLong RowPosition(const MPPContext *ctx, const MRECT *rect) {
  const int64_t org = (int64_t)ctx->lOrgSrcY * 65536;
  const int64_t pos = ctx->bBilinear
                          ? org + (int64_t)(rect->top - ctx->lOrgDstY) * ctx->lStepY - 32768 - (ctx->lStepY >> 1)
                          : org + (int64_t)(rect->top - ctx->lOrgDstY - 1) * ctx->lStepY;
  return (MLong)(uint32_t)(uint64_t)pos;
}

// A cell member takes only bands of whole cells.
static inline bool WholeCells(const MRECT *rect, MLong cell) {
  return (rect->right - rect->left) % cell == 0 && (rect->bottom - rect->top) % cell == 0;
}

static inline bool Empty(const MRECT *rect) { return rect->right <= rect->left || rect->bottom <= rect->top; }

// The 1x1 members: one pixel at a time, rows top to bottom, columns left to
// right, each shared chroma sample carrying the last pixel of its group.
// That is the generic kernel's walk, taken as it is, chroma placed by
// destination coordinates so that mirrored odd sizes group the right pixels.
static inline MVoid WalkPixels(const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3],
                        const MLong srcPitches[3], const MLong dstPitches[3], const MPPContext *ctx) {
  MByte *src[3] = {srcPlanes[0], srcPlanes[1], srcPlanes[2]};
  MByte *dst[3] = {dstPlanes[0], dstPlanes[1], dstPlanes[2]};
  ANY_ANY_C_SLOW(rect, dstPitches, srcPitches, dst, src, ctx);
}

}  // namespace mpp

#endif
