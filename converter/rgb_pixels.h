// rgb_pixels.h - what the RGB-side fast families share: the YUV-to-RGB table
// arithmetic (8-bit and 5-6-5 clamps, with the error-carry dither), the
// RGB-to-YUV table sums, 5-6-5 packing, the layout tests their selectors
// apply, and the source column and row of a destination pixel.
#ifndef QM_CONVERTER_RGB_PIXELS_H
#define QM_CONVERTER_RGB_PIXELS_H

#include <stdint.h>

#include "converter/fast_common.h"
#include "converter/fast_kernels.h"

// Internal linkage throughout (an unnamed namespace): vector files compile
// these with their own instruction-set flags.
namespace mpp {
namespace {

// Layout tests of an RGB side (mask positions red, green, blue).
inline bool Masks(const MLong pos[3], const MLong size[3], MLong r, MLong g, MLong b, MLong width) {
  return pos[0] == r && pos[1] == g && pos[2] == b && size[0] == width && size[1] == width && size[2] == width;
}
// 24- or 32-bit side with bytes blue, green, red (red at 16) or red, green, blue (red at 0).
inline bool SrcBGR(const MPPContext *c) { return Masks(c->lSrcMaskPos, c->lSrcMaskSize, 16, 8, 0, 8); }
inline bool SrcRGBOrder(const MPPContext *c) { return Masks(c->lSrcMaskPos, c->lSrcMaskSize, 0, 8, 16, 8); }
inline bool DstBGR(const MPPContext *c) { return Masks(c->lDstMaskPos, c->lDstMaskSize, 16, 8, 0, 8); }
inline bool DstRGBOrder(const MPPContext *c) { return Masks(c->lDstMaskPos, c->lDstMaskSize, 0, 8, 16, 8); }
// 16-bit 5-6-5 sides: red in the top field (R5G6B5) or blue there (B5G6R5).
inline bool Fields565(const MLong pos[3], const MLong size[3], bool redTop) {
  return size[0] == 5 && size[1] == 6 && size[2] == 5 && pos[1] == 5 &&
         (redTop ? pos[0] == 11 && pos[2] == 0 : pos[0] == 0 && pos[2] == 11);
}

// The table block of a YUV-to-RGB context: Y, Cb and Cr words and the clamp bytes.
struct YuvTables {
  const MDWord *y, *cb, *cr;
  const MByte *clamp;
  explicit YuvTables(const MPPContext *ctx)
      : y(ctx->pTable + ctx->lYIndex),
        cb(ctx->pTable + ctx->lCbIndex),
        cr(ctx->pTable + ctx->lCrIndex),
        clamp((const MByte *)ctx->pTable) {}
  // Channel indexes (red, green, blue) of one sample triple, 32-bit wrapping.
  inline void Index(MByte Y, MByte U, MByte V, MLong out[3]) const {
    const MDWord ty = y[Y], tb = cb[U], tr = cr[V];
    out[0] = (MLong)(ty + tr) >> 20;
    out[1] = (MLong)(ty + ((tb + tr) << 16)) >> 20;
    out[2] = (MLong)(ty + tb) >> 20;
  }
  // 8-bit channel of an index (the clamp covers indexes 0 to 1279).
  inline MByte Clamp8(MLong i) const { return clamp[i < 0 ? 0 : i > 1279 ? 1279 : i]; }
  // 5- and 6-bit channels: each index confined to its part of the clamp.
  inline MDWord Clamp5(MLong i) const {
    const MLong s = i >> 3;
    return clamp[s < 0 ? 0 : s > 159 ? 159 : s];
  }
  inline MDWord Clamp6(MLong i) const {
    const MLong s = i >> 2;
    return clamp[s < 160 ? 160 : s > 479 ? 479 : s];
  }
};

// Output kinds of the vector YUV-to-RGB rows: B,G,R,0, B,G,R, R,G,B and 5-6-5,
// and their bytes per pixel.
enum Out { kBgr32, kBgr24, kRgb24, kR565 };
constexpr int BytesOf(Out o) { return o == kBgr32 ? 4 : o == kR565 ? 2 : 3; }

// The word of one pixel of YUV samples: the 5-6-5 pixel with `r565`, else
// blue | green << 8 | red << 16 (red first with `redFirst`); and the store
// of a word's low `bytes` bytes.
inline MDWord PixelWord(const YuvTables &t, MByte Y, MByte U, MByte V, bool r565, bool redFirst) {
  MLong i[3];
  t.Index(Y, U, V, i);
  if (r565) return t.Clamp5(i[0]) << 11 | t.Clamp6(i[1]) << 5 | t.Clamp5(i[2]);
  const int first = redFirst ? 0 : 2;
  return (MDWord)t.Clamp8(i[first]) | (MDWord)t.Clamp8(i[1]) << 8 | (MDWord)t.Clamp8(i[2 - first]) << 16;
}
inline void StoreLow(MByte *out, MDWord w, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = (MByte)(w >> (8 * i));
}
template <Out kOut>
inline MDWord ScalarWord(const YuvTables &t, MByte Y, MByte U, MByte V) {
  return PixelWord(t, Y, U, V, kOut == kR565, kOut == kRgb24);
}
template <Out kOut>
inline void StoreWord(MByte *out, MDWord w) {
  StoreLow(out, w, BytesOf(kOut));
}

// Error carries of the 5-6-5 dither: red and blue start at 3, green at 1,
// and run through the whole call in the member's pixel order.
struct Carry {
  MLong r, g, b;
  explicit Carry(bool on) : r(on ? 3 : 0), g(on ? 1 : 0), b(on ? 3 : 0) {}
};

// One 5-6-5 pixel (red, green, blue fields) of YUV samples; `dither` adds
// and renews the carries.
template <bool kDither>
inline void Yuv565(const YuvTables &t, MByte Y, MByte U, MByte V, Carry &k, MDWord out[3]) {
  MLong i[3];
  t.Index(Y, U, V, i);
  if (kDither) {
    i[0] += k.r, i[1] += k.g, i[2] += k.b;
    k.r = i[0] & 7, k.g = i[1] & 3, k.b = i[2] & 7;
  }
  out[0] = t.Clamp5(i[0]);
  out[1] = t.Clamp6(i[1]);
  out[2] = t.Clamp5(i[2]);
}

// RGB-to-YUV table sums (parts P0 to P7 of the context's table).
inline MByte RgbToY(const MDWord *P, MDWord r, MDWord g, MDWord b) {
  return (MByte)((MLong)(P[r] + P[256 + g] + P[512 + b]) >> 16);
}
inline MByte RgbToU(const MDWord *P, MDWord r, MDWord g, MDWord b) {
  return (MByte)((MLong)(P[768 + r] + P[1024 + g] + P[1280 + b]) >> 16);
}
inline MByte RgbToV(const MDWord *P, MDWord r, MDWord g, MDWord b) {
  return (MByte)((MLong)(P[1280 + r] + P[1536 + g] + P[1792 + b]) >> 16);
}

// The 24-bit members that copy the nearest pixel as it is, and the 16-bit ones.
const int kCopy24Slots[] = {kR24_RGB2RGBFast_RGB888_N_RESIZE,          kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4,
                            kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R0,   kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL,
                            kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY, kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R270,
                            kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R90,  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R180,
                            kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_HORIZONTAL, kR24_RGB2RGBFast_Nearest};
const int kCopy16Slots[] = {kR16_RGB2RGBFast_R5G6B5_N_Resize, kR16_RGB2RGBFast_R5G6B5_N_RESIZE_4x4,
                            kR16_RGB2RGBFast_R5G6B5_Nearest};

// One YUYV pixel of B,G,R,spare bytes: its luma, then U (with `u`) or V.
inline void YuyvPixel(const MDWord *P, const MByte *px, MByte *out, bool u) {
  out[0] = RgbToY(P, px[2], px[1], px[0]);
  out[1] = u ? RgbToU(P, px[2], px[1], px[0]) : RgbToV(P, px[2], px[1], px[0]);
}

// One 2x2 cell of B,G,R bytes (upper pair at pa, lower at pb) into 4:2:0:
// four lumas and the chroma of the lower right pixel.
inline void BgrCell(const MDWord *P, const MByte *pa, const MByte *pb, MByte *ya, MByte *yb, MByte *u, MByte *v) {
  ya[0] = RgbToY(P, pa[2], pa[1], pa[0]);
  ya[1] = RgbToY(P, pa[5], pa[4], pa[3]);
  yb[0] = RgbToY(P, pb[2], pb[1], pb[0]);
  yb[1] = RgbToY(P, pb[5], pb[4], pb[3]);
  *u = RgbToU(P, pb[5], pb[4], pb[3]);
  *v = RgbToV(P, pb[5], pb[4], pb[3]);
}

// One dithered 5-6-5 pixel of channel indexes i, the three carries packed in
// one word as the vector forms keep them (red in bits 0-2, green 4-5, blue
// 8-10), renewed when `on`.
inline MDWord DitherPixel(const YuvTables &t, MLong i[3], MDWord &carry, bool on) {
  if (on) {
    i[0] += carry & 7, i[1] += (carry >> 4) & 3, i[2] += (carry >> 8) & 7;
    carry = (MDWord)((i[0] & 7) | (i[1] & 3) << 4 | (i[2] & 7) << 8);
  }
  return t.Clamp5(i[0]) << 11 | t.Clamp6(i[1]) << 5 | t.Clamp5(i[2]);
}

// The run of a 2:1 nearest step taken as even pixels of wide loads: a step
// of exactly two puts column k at x0 + 2k, so the columns k in [lo, hi)
// (eights) whose destination pixels lie inside the valid run and whose
// sixteen source pixels lie inside the clip are the same for every row. A
// column of the rectangle follows the run, so the odd pixel its last load
// takes lies before that column's pixel (inside the source the rectangle
// reads). Empty unless the step is 2:1 and the destination row is contiguous.
inline void HalfStepRun(const MRECT *rect, const MPPContext *ctx, intptr_t col, int bytes, MLong *lo, MLong *hi) {
  *lo = *hi = 0;
  const MLong n = rect->right - rect->left;
  if (ctx->lStepX != 0x20000 || col != bytes) return;
  const int64_t x0 = (((int64_t)ctx->lOrgSrcX * 65536) + (int64_t)(rect->left - ctx->lOrgDstX) * ctx->lStepX) >> 16;
  MLong first = ctx->rcDstValid.left - rect->left;
  if (first < 0) first = 0;
  MLong last = ctx->rcDstValid.right - rect->left - 9;  // last start of eight
  const int64_t byClip = ctx->rcClip.right - 16 - x0;
  if (byClip < 0) last = -1;
  else if (byClip / 2 < last) last = (MLong)(byClip / 2);
  if (last > n - 9) last = n - 9;
  if (last < first) return;
  *lo = first;
  *hi = first + (last - first) / 8 * 8 + 8;
}

// Bilinear sampling as the generic kernel's walk does it (its members are
// that walk): positions moved back by half a source step less half a
// destination step, both columns clamped into the clip (the second never
// past its right edge; outside the valid run both the edge column, weight
// 0), the second row the first again at the clip's last row, chroma from
// the first row and column.
// The 16.16 source position of rectangle column or row c along an axis,
// moved back by half a source step less half a destination step.
inline int64_t HalfStepPosition(MLong orgSrc, MLong orgDst, MLong step, MLong c) {
  return ((int64_t)orgSrc * 65536) + (int64_t)(c - orgDst) * step + (step - (step >> 1)) - 32768;
}

// The luma row y of a planar YUV source and its chroma rows (chroma rows
// halved by `sy`).
struct PlanarRow {
  const MByte *y, *u, *v;
};
inline PlanarRow PlanarRowOf(MByte *const src[3], const MLong pitch[3], int sy, MLong y) {
  return {src[0] + (intptr_t)y * pitch[0], src[1] + (intptr_t)(y >> sy) * pitch[1],
          src[2] + (intptr_t)(y >> sy) * pitch[2]};
}

// The two source rows of rectangle row r and the weight of the second: the
// luma rows (the second the first again at the clip's last row) and the
// chroma rows of the first.
struct BilinearRow {
  const MByte *y0, *y1, *u, *v;
  MLong fy;
};
inline BilinearRow BilinearRowOf(const MPPContext *ctx, MByte *const src[3], const MLong pitch[3], int sy, MLong r) {
  const int64_t pos = HalfStepPosition(ctx->lOrgSrcY, ctx->lOrgDstY, ctx->lStepY, r);
  const MRECT &clip = ctx->rcClip;
  MLong y0, fy;
  if (pos < (int64_t)clip.top * 65536) {
    y0 = clip.top, fy = 0;
  } else {
    y0 = pos >= ((int64_t)clip.bottom << 16) ? clip.bottom - 1 : (MLong)(pos >> 16);
    fy = (MLong)(pos & 0xffff);
  }
  BilinearRow w;
  w.fy = fy;
  const bool last = y0 >= clip.bottom - 1;
  const MLong luma = last ? clip.bottom - 1 : y0;
  w.y0 = src[0] + (intptr_t)luma * pitch[0];
  w.y1 = last ? w.y0 : w.y0 + pitch[0];
  const MLong cmax = (clip.bottom - 1) >> sy, c0 = (y0 >> sy) >= cmax ? cmax : y0 >> sy;
  w.u = src[1] + (intptr_t)c0 * pitch[1];
  w.v = src[2] + (intptr_t)c0 * pitch[2];
  return w;
}

// The source columns of rectangle column c and the weight of the second.
inline void BilinearColumn(const MPPContext *ctx, MLong c, MLong *x0, MLong *x1, MLong *fx) {
  const MRECT &clip = ctx->rcClip;
  if (c < ctx->rcDstValid.left || c >= ctx->rcDstValid.right - 1) {
    *x0 = *x1 = c < ctx->rcDstValid.left ? clip.left : clip.right - 1;
    *fx = 0;
    return;
  }
  const int64_t pos = HalfStepPosition(ctx->lOrgSrcX, ctx->lOrgDstX, ctx->lStepX, c);
  MLong x = (MLong)(pos >> 16);
  x = x < clip.left ? clip.left : x > clip.right - 1 ? clip.right - 1 : x;
  *x0 = x;
  *x1 = x + 1 < clip.right ? x + 1 : clip.right - 1;
  *fx = (MLong)(pos & 0xffff);
}

// A 5-6-5 variant body for calls without dither; dithered calls carry
// errors from pixel to pixel in the walk's order and stay with the walk.
typedef MVoid (*RowsBody)(const MRECT *, MByte *const[3], MByte *const[3], const MLong[3], const MLong[3],
                          const MPPContext *);
template <RowsBody kBody>
inline MVoid UnlessDithered(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                            const MLong dstPitch[3], const MPPContext *ctx) {
  if (ctx->lDither != 0)
    WalkPixels(rect, src, dst, srcPitch, dstPitch, ctx);
  else
    kBody(rect, src, dst, srcPitch, dstPitch, ctx);
}

// Source column and row of rectangle pixel (c, r): unit scale at the origin
// offsets, or nearest with the generic kernel's clamps into the clip.
inline MLong SourceColumn(const MPPContext *ctx, bool unit, MLong c) {
  return unit ? c - UnitOffsetX(ctx) : NearestColumn(ctx, c);
}
inline MLong SourceRow(const MPPContext *ctx, bool unit, MLong r) {
  return unit ? r - UnitOffsetY(ctx) : NearestRow(ctx, r);
}

inline MDWord Load16(const MByte *p) { return (MDWord)p[0] | (MDWord)p[1] << 8; }
inline void Store16(MByte *p, MDWord v) {
  p[0] = (MByte)v;
  p[1] = (MByte)(v >> 8);
}

// Whole pixels of kBytes bytes copied from the unit or nearest source pixel
// (the outer two of three bytes exchanged with kSwap), any orientation
// through the destination advances.
template <int kBytes, bool kSwap, bool kUnit>
MVoid CopyPixels(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                 const MLong dstPitch[3], const MPPContext *ctx) {
  if (Empty(rect)) return;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)SourceRow(ctx, kUnit, r) * srcPitch[0];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    for (MLong c = rect->left; c < rect->right; ++c, out += a.col) {
      const MByte *px = row + kBytes * (intptr_t)SourceColumn(ctx, kUnit, c);
      for (int i = 0; i < kBytes; ++i) out[i] = px[kSwap && kBytes == 3 ? 2 - i : i];
    }
  }
}

// RGB to planar 4:2:0 at unit scale without orientation, in 2x2 cells:
// luma of every pixel, chroma of the cell's bottom-right pixel. `Read` gives
// a pixel's red, green and blue from its kBytes bytes.
template <class Read>
MVoid RgbToI420Cells(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                     const MLong dstPitch[3], const MPPContext *ctx) {
  if (Empty(rect)) return;
  const MDWord *P = ctx->pTable;
  const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx);
  const intptr_t n = Read::kBytes;
  for (MLong r = rect->top; r < rect->bottom; r += 2) {
    const MByte *a = src[0] + (intptr_t)(r - oy) * srcPitch[0];
    const MByte *b = a + srcPitch[0];
    MByte *ya = dst[0] + (intptr_t)(r - rect->top) * dstPitch[0], *yb = ya + dstPitch[0];
    const intptr_t crow = (intptr_t)((r - rect->top) >> 1);
    MByte *u = dst[1] + crow * dstPitch[1], *v = dst[2] + crow * dstPitch[2];
    for (MLong c = rect->left; c < rect->right; c += 2) {
      const MByte *pa = a + n * (intptr_t)(c - ox), *pb = b + n * (intptr_t)(c - ox);
      const MLong o = c - rect->left;
      MDWord k[4][3];
      Read::Channels(pa, k[0]);
      Read::Channels(pa + n, k[1]);
      Read::Channels(pb, k[2]);
      Read::Channels(pb + n, k[3]);
      ya[o] = RgbToY(P, k[0][0], k[0][1], k[0][2]);
      ya[o + 1] = RgbToY(P, k[1][0], k[1][1], k[1][2]);
      yb[o] = RgbToY(P, k[2][0], k[2][1], k[2][2]);
      yb[o + 1] = RgbToY(P, k[3][0], k[3][1], k[3][2]);
      u[o >> 1] = RgbToU(P, k[3][0], k[3][1], k[3][2]);
      v[o >> 1] = RgbToV(P, k[3][0], k[3][1], k[3][2]);
    }
  }
}

}  // namespace
}  // namespace mpp

#endif
