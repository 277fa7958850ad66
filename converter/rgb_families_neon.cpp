// The RGB-side families' vector variants on NEON: planar YUV and NV21 into
// B,G,R,0, B,G,R, R,G,B and 5-6-5 at unit scale, eight pixels per step (a
// turned 32-bit destination in transposed blocks), the dithered 5-6-5
// cells, and YUYV into B,G,R,0, sixteen per step. As on AVX2, the Y, Cb and
// Cr words are computed in 32-bit lanes from the arithmetic the handle's
// table block was built with, the clamps with a min and a max; the bytes
// equal the C members'. Row leftovers take the scalar sums.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__arm__) || defined(__aarch64__)
#include <string.h>

#include "converter/rgb_neon_lanes.h"

namespace rgb_neon {

// The source side of the unit-scale YUV rows: each pixel its own luma and
// its own chroma sample.
struct UnitSource {
  const MByte *const *src;
  const MLong *pitch;
  int sx, sy;
  intptr_t stepU, stepV;
  MLong oy, x0;
  UnitSource(const MRECT *rect, MByte *const s[3], const MLong p[3], const MPPContext *ctx)
      : src(s), pitch(p), sx(mpp::DivShift(ctx->lSrcDivX[1])), sy(mpp::DivShift(ctx->lSrcDivY[1])),
        stepU(ctx->SrcConv.lStep[1]), stepV(ctx->SrcConv.lStep[2]), oy(mpp::UnitOffsetY(ctx)),
        x0(rect->left - mpp::UnitOffsetX(ctx)) {}
  struct Row {
    const MByte *y, *u, *v;
  };
  Row RowOf(MLong r) const {
    const MLong y = r - oy;
    return Row{src[0] + (intptr_t)y * pitch[0] + x0, src[1] + (intptr_t)(y >> sy) * pitch[1],
               src[2] + (intptr_t)(y >> sy) * pitch[2]};
  }
  // Words of the eight pixels from rectangle column k (two halves).
  template <Out kOut>
  void Eight(const Lanes &l, const Row &w, MLong k, uint32x4_t &lo, uint32x4_t &hi) const {
    const uint8x8_t Y = vld1_u8(w.y + k);
    MByte u[8], v[8];
    for (int j = 0; j < 8; ++j) {
      const intptr_t c = (intptr_t)((x0 + k + j) >> sx);
      u[j] = w.u[c * stepU], v[j] = w.v[c * stepV];
    }
    const uint8x8_t U = vld1_u8(u), V = vld1_u8(v);
    lo = Words<kOut>(l, Widen(Y, false), Widen(U, false), Widen(V, false));
    hi = Words<kOut>(l, Widen(Y, true), Widen(U, true), Widen(V, true));
  }
  template <Out kOut>
  MDWord One(const mpp::YuvTables &t, const Row &w, MLong k) const {
    const intptr_t c = (intptr_t)((x0 + k) >> sx);
    return ScalarWord<kOut>(t, w.y[k], w.u[c * stepU], w.v[c * stepV]);
  }
};

// Four rows of four words into four columns: lane j of row i to lane i of column j.
static inline void Transpose4(uint32x4_t m[4]) {
  const uint32x4x2_t a = vtrnq_u32(m[0], m[1]), b = vtrnq_u32(m[2], m[3]);
  m[0] = vcombine_u32(vget_low_u32(a.val[0]), vget_low_u32(b.val[0]));
  m[1] = vcombine_u32(vget_low_u32(a.val[1]), vget_low_u32(b.val[1]));
  m[2] = vcombine_u32(vget_high_u32(a.val[0]), vget_high_u32(b.val[0]));
  m[3] = vcombine_u32(vget_high_u32(a.val[1]), vget_high_u32(b.val[1]));
}

// A turned 32-bit destination (one rectangle row is a destination column of
// four-byte steps): blocks of four rows, each block's columns transposed
// into whole destination rows, down the rectangle before along it. Returns
// the first row left to the row walk.
static MLong TurnedBlocks32(const MRECT *rect, MByte *const dst[3], const Advance &a, const UnitSource &s,
                            const Lanes &l, const mpp::YuvTables &t) {
  const MLong n = rect->right - rect->left;
  const MLong end = rect->top + (rect->bottom - rect->top) / 4 * 4;
  MLong k = 0;
  for (; k + 8 <= n; k += 8)
    for (MLong r = rect->top; r < end; r += 4) {
      uint32x4_t lo[4], hi[4];
      for (int j = 0; j < 4; ++j) s.Eight<kBgr32>(l, s.RowOf(r + j), k, lo[j], hi[j]);
      Transpose4(lo);
      Transpose4(hi);
      // Pixel (k + i, r + j) lies at base + i * col + j * row, row = +-4.
      MByte *out = dst[0] + k * a.col + (r - rect->top) * a.row + (a.row < 0 ? 3 * a.row : 0);
      for (int i = 0; i < 8; ++i, out += a.col) {
        uint32x4_t v = i < 4 ? lo[i] : hi[i - 4];
        if (a.row < 0) {
          v = vrev64q_u32(v);
          v = vcombine_u32(vget_high_u32(v), vget_low_u32(v));
        }
        vst1q_u8(out, vreinterpretq_u8_u32(v));
      }
    }
  for (MLong r = rect->top; r < end; ++r) {
    const UnitSource::Row w = s.RowOf(r);
    for (MLong c = k; c < n; ++c) StoreWord<kBgr32>(dst[0] + c * a.col + (r - rect->top) * a.row, s.One<kBgr32>(t, w, c));
  }
  return end;
}

// Planar or semi-planar YUV at unit scale, any orientation.
template <Out kOut>
static MVoid UnitYuvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                         const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const UnitSource s(rect, src, srcPitch, ctx);
  const MLong n = rect->right - rect->left;
  MLong r = rect->top;
  if (kOut == kBgr32 && (a.row == 4 || a.row == -4)) r = TurnedBlocks32(rect, dst, a, s, l, t);
  for (; r < rect->bottom; ++r) {
    const UnitSource::Row w = s.RowOf(r);
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    for (; k + 8 <= n; k += 8, out += 8 * a.col) {
      uint32x4_t lo, hi;
      s.Eight<kOut>(l, w, k, lo, hi);
      StoreWords<kOut>(out, a.col, lo, hi);
    }
    for (; k < n; ++k, out += a.col) StoreWord<kOut>(out, s.One<kOut>(t, w, k));
  }
}

// YUYV to B,G,R,0 at unit scale without orientation: 16 pixels (eight pairs)
// per step from an even column, each pair's chroma words computed once.
static MVoid YuyvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                      const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong x0 = rect->left - ox, n = rect->right - rect->left;
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)(r - oy) * srcPitch[0];
    MByte *out = dst[0] + (intptr_t)(r - rect->top) * dstPitch[0];
    MLong k = 0;
    if ((x0 & 1) == 0)
      for (; k + 16 <= n; k += 16, out += 64) {
        const uint8x8x4_t g = vld4_u8(row + 2 * (x0 + k));  // Y0, U, Y1, V of eight pairs
        for (int half = 0; half < 2; ++half) {
          const bool hi = half == 1;
          const int32x4_t U = Widen(g.val[1], hi), V = Widen(g.val[3], hi);
          int32x4_t R0, G0, B0, R1, G1, B1;
          l.Index(Widen(g.val[0], hi), U, V, R0, G0, B0);
          l.Index(Widen(g.val[2], hi), U, V, R1, G1, B1);
          uint32x4x2_t w;
          w.val[0] = Pack(R0, G0, B0);
          w.val[1] = Pack(R1, G1, B1);
          vst2q_u32((uint32_t *)(void *)(out + 32 * half), w);  // even and odd pixels interleaved
        }
      }
    for (; k < n; ++k, out += 4) {
      const MLong x = x0 + k;
      const MByte *g = row + 4 * (intptr_t)(x >> 1);
      const MDWord w = ScalarWord<kBgr32>(t, g[2 * (x & 1)], g[1], g[3]);
      memcpy(out, &w, 4);
    }
  }
}

// The dithered 5-6-5 cells, as on AVX2: each carry after a pixel is the
// carry before it plus the index bits below the field's step, modulo the
// step, so the carries of a run are running sums of those bits in the
// cells' order ((A,a), (A,b), (B,a), (B,b), or with kColumnsFirst (A,a),
// (B,a), (A,b), (B,b)), continued through the whole call. Four columns of a
// band's two rows are eight 16-bit lanes (the indexes lie in -2048 to 2047).
// Carries and bits share a lane: red in bits 0-2, green 4-5, blue 8-10; a
// sum of two never reaches the next field.
static const int16_t kCarryFields = 0x737, kCarrySteps = 0x848;

// Running carries of eight pixels in run order (see the AVX2 form): gives
// each pixel's carry-plus-bits sum, whose bits 3, 6 and 11 lift its fields.
static inline int16x8_t RunCarries(int16x8_t bits, int16x8_t &carry) {
  const int16x8_t fields = vdupq_n_s16(kCarryFields), steps = vdupq_n_s16(kCarrySteps), zero = vdupq_n_s16(0);
  int16x8_t q = vandq_s16(vaddq_s16(bits, vextq_s16(zero, bits, 7)), fields);
  q = vandq_s16(vaddq_s16(q, vextq_s16(zero, q, 6)), fields);
  q = vandq_s16(vaddq_s16(q, vextq_s16(zero, q, 4)), fields);
  const int16x8_t total = vdupq_lane_s16(vget_high_s16(q), 3);
  const int16x8_t after = vandq_s16(vaddq_s16(q, carry), fields);
  carry = vandq_s16(vaddq_s16(carry, total), fields);
  return veorq_s16(vsubq_s16(vorrq_s16(after, steps), bits), steps);
}

static inline int16x8_t Clamp16(int16x8_t v, int16_t offset, int16_t max) {
  return vminq_s16(vmaxq_s16(vsubq_s16(v, vdupq_n_s16(offset)), vdupq_n_s16(0)), vdupq_n_s16(max));
}

// Four columns of both rows of a band (indexes of the upper row a and the
// lower row b): the carries run over them (with `on`), the pixels stored.
template <bool kColumnsFirst>
static inline void DitherFour(int32x4_t Ra, int32x4_t Ga, int32x4_t Ba, int32x4_t Rb, int32x4_t Gb, int32x4_t Bb,
                              bool on, int16x8_t &carry, MByte *out, const Advance &adv) {
  // Four columns of a, then the same four of b.
  const int16x8_t R = vcombine_s16(vmovn_s32(Ra), vmovn_s32(Rb)), G = vcombine_s16(vmovn_s32(Ga), vmovn_s32(Gb));
  const int16x8_t B = vcombine_s16(vmovn_s32(Ba), vmovn_s32(Bb));
  int16x8_t lift = vdupq_n_s16(0);
  if (on) {
    const int16x8_t seven = vdupq_n_s16(7);
    const int16x8_t bits = vorrq_s16(vandq_s16(R, seven), vorrq_s16(vshlq_n_s16(vandq_s16(G, vdupq_n_s16(3)), 4),
                                                                   vshlq_n_s16(vandq_s16(B, seven), 8)));
    const int16x4_t a = vget_low_s16(bits), b = vget_high_s16(bits);
    int16x8_t run;
    if (kColumnsFirst) {
      const int16x4x2_t z = vzip_s16(a, b);
      run = vcombine_s16(z.val[0], z.val[1]);
    } else {
      const int32x2x2_t z = vzip_s32(vreinterpret_s32_s16(a), vreinterpret_s32_s16(b));
      run = vcombine_s16(vreinterpret_s16_s32(z.val[0]), vreinterpret_s16_s32(z.val[1]));
    }
    const int16x8_t sums = RunCarries(run, carry);
    if (kColumnsFirst) {
      const int16x4x2_t u = vuzp_s16(vget_low_s16(sums), vget_high_s16(sums));
      lift = vcombine_s16(u.val[0], u.val[1]);
    } else {
      const int32x2x2_t u = vuzp_s32(vreinterpret_s32_s16(vget_low_s16(sums)), vreinterpret_s32_s16(vget_high_s16(sums)));
      lift = vcombine_s16(vreinterpret_s16_s32(u.val[0]), vreinterpret_s16_s32(u.val[1]));
    }
  }
  const int16x8_t one = vdupq_n_s16(1);
  const int16x8_t r = Clamp16(vaddq_s16(vshrq_n_s16(R, 3), vandq_s16(vshrq_n_s16(lift, 3), one)), 64, 31);
  const int16x8_t g = Clamp16(vaddq_s16(vshrq_n_s16(G, 2), vandq_s16(vshrq_n_s16(lift, 6), one)), 288, 63);
  const int16x8_t b = Clamp16(vaddq_s16(vshrq_n_s16(B, 3), vandq_s16(vshrq_n_s16(lift, 11), one)), 64, 31);
  const uint16x8_t px = vreinterpretq_u16_s16(vorrq_s16(vorrq_s16(vshlq_n_s16(r, 11), vshlq_n_s16(g, 5)), b));
  if (adv.col == 2) {
    vst1_u8(out, vreinterpret_u8_u16(vget_low_u16(px)));
    vst1_u8(out + adv.row, vreinterpret_u8_u16(vget_high_u16(px)));
    return;
  }
  uint16_t lanes[8];
  vst1q_u16(lanes, px);
  for (int i = 0; i < 4; ++i) {
    mpp::Store16(out + i * adv.col, lanes[i]);
    mpp::Store16(out + i * adv.col + adv.row, lanes[4 + i]);
  }
}

template <bool kColumnsFirst>
static MVoid DitherCells565(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                            const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const int sx = mpp::DivShift(ctx->lSrcDivX[1]), sy = mpp::DivShift(ctx->lSrcDivY[1]);
  const intptr_t stepU = ctx->SrcConv.lStep[1], stepV = ctx->SrcConv.lStep[2];
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong x0 = rect->left - ox, n = rect->right - rect->left;
  const bool on = ctx->lDither != 0;
  int16x8_t carry = vdupq_n_s16(on ? 0x313 : 0);  // red 3, green 1, blue 3 at the start
  for (MLong r = rect->top; r < rect->bottom; r += 2) {
    const MByte *py[2], *pu[2], *pv[2];
    for (int j = 0; j < 2; ++j) {
      const MLong y = r + j - oy;
      py[j] = src[0] + (intptr_t)y * srcPitch[0] + x0;
      pu[j] = src[1] + (intptr_t)(y >> sy) * srcPitch[1];
      pv[j] = src[2] + (intptr_t)(y >> sy) * srcPitch[2];
    }
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    for (; k + 8 <= n; k += 8) {
      uint8x8_t Y[2], U[2], V[2];
      for (int j = 0; j < 2; ++j) {
        MByte u[8], v[8];
        for (int i = 0; i < 8; ++i) {
          const intptr_t c = (intptr_t)((x0 + k + i) >> sx);
          u[i] = pu[j][c * stepU], v[i] = pv[j][c * stepV];
        }
        Y[j] = vld1_u8(py[j] + k), U[j] = vld1_u8(u), V[j] = vld1_u8(v);
      }
      for (int h = 0; h < 2; ++h, out += 4 * a.col) {
        const bool hi = h == 1;
        int32x4_t Ra, Ga, Ba, Rb, Gb, Bb;
        l.Index(Widen(Y[0], hi), Widen(U[0], hi), Widen(V[0], hi), Ra, Ga, Ba);
        l.Index(Widen(Y[1], hi), Widen(U[1], hi), Widen(V[1], hi), Rb, Gb, Bb);
        DitherFour<kColumnsFirst>(Ra, Ga, Ba, Rb, Gb, Bb, on, carry, out, a);
      }
    }
    if (k == n) continue;
    // The last cells one pixel at a time, the carries taken out of the lanes and back.
    MDWord c = (MDWord)(uint16_t)vgetq_lane_s16(carry, 0);
    for (; k < n; k += 2, out += 2 * a.col)
      for (int m = 0; m < 4; ++m) {
        const int i = kColumnsFirst ? m >> 1 : m & 1, j = kColumnsFirst ? m & 1 : m >> 1;
        const intptr_t q = (intptr_t)((x0 + k + i) >> sx);
        MLong x[3];
        t.Index(py[j][k + i], pu[j][q * stepU], pv[j][q * stepV], x);
        mpp::Store16(out + i * a.col + j * a.row, mpp::DitherPixel(t, x, c, on));
      }
    carry = vdupq_n_s16((int16_t)c);
  }
}

}  // namespace rgb_neon

namespace {

MVoid I420toRGB32_Fast_NORESAMPLE_Neon(MPP_RGB32_ARGS) {
  rgb_neon::UnitYuvRows<rgb_neon::kBgr32>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YUYVtoRGB32_Fast_NORESAMPLE_Neon(MPP_RGB32_ARGS) {
  rgb_neon::YuyvRows(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YUV2RGBFast_NORESAMPLE_Neon(MPP_RGB_ARGS) {
  rgb_neon::UnitYuvRows<rgb_neon::kBgr24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid DitherCells565_Neon(MPP_RGB_ARGS) {
  rgb_neon::DitherCells565<false>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid DitherCells565R270_Neon(MPP_RGB_ARGS) {
  rgb_neon::DitherCells565<true>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YUV2RGBFast_NORESAMPLE_B8G8R8_Neon(MPP_RGB_ARGS) {
  rgb_neon::UnitYuvRows<rgb_neon::kRgb24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid Cells565_Neon(MPP_RGB_ARGS) {
  rgb_neon::UnitYuvRows<rgb_neon::kR565>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbFamiliesFillNeon(MPPFastKernels *t) {
  RgbNearestFillNeon(t);
  RgbBilinearFillNeon(t);
  RgbToYuvFillNeon(t);
  t->rgb32[kR32_I420toRGB32_Fast_NORESAMPLE] = I420toRGB32_Fast_NORESAMPLE_Neon;
  t->rgb32[kR32_I420toRGB32_Fast_NORESAMPLE_90] = I420toRGB32_Fast_NORESAMPLE_Neon;
  t->rgb32[kR32_YUYVtoRGB32_Fast_NORESAMPLE] = YUYVtoRGB32_Fast_NORESAMPLE_Neon;
  t->rgb24[kR24_YUV2RGBFast_NORESAMPLE] = YUV2RGBFast_NORESAMPLE_Neon;
  t->rgb24[kR24_YUV2RGBFast_NORESAMPLE_B8G8R8] = YUV2RGBFast_NORESAMPLE_B8G8R8_Neon;
  t->rgb16[kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4] = Cells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2] = Cells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_4x4] = Cells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2_R270] = Cells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_4x4_R270] = Cells565_Neon;
  t->rgb16[kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither] = DitherCells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2_Dither] = DitherCells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2_R270_Dither] = DitherCells565R270_Neon;
}
#endif
