// The RGB-side families' vector variants on NEON: planar YUV and NV21 into
// B,G,R,0, B,G,R and 5-6-5 at unit scale, eight pixels per step, and YUYV
// into B,G,R,0, sixteen per step. As on AVX2,
// the Y, Cb and Cr words are computed in 32-bit lanes from the arithmetic the
// handle's table block was built with, the clamps with a min and a max; the
// bytes equal the C members'. Row leftovers take the scalar sums.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__arm__) || defined(__aarch64__)
#include <string.h>
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

namespace rgb_neon {

using mpp::Advance;
using mpp::DstAdvance;

enum Out { kBgr32, kBgr24, kR565 };

struct Lanes {
  int32x4_t k[8];
  explicit Lanes(const MPPContext *ctx) {
    for (int i = 0; i < 8; ++i) k[i] = vdupq_n_s32((int32_t)ctx->dwYuvLane[i]);
  }
  static int32x4_t Mul(int32x4_t a, int32x4_t b) { return vmulq_s32(a, b); }
  // Channel indexes (red, green, blue) of four samples.
  void Index(int32x4_t y, int32x4_t u, int32x4_t v, int32x4_t &R, int32x4_t &G, int32x4_t &B) const {
    const int32x4_t low = vdupq_n_s32(0xffff);
    const int32x4_t ty = Mul(y, k[0]);
    const int32x4_t tb = vorrq_s32(vshlq_n_s32(vshrq_n_s32(vaddq_s32(k[1], Mul(u, k[2])), 12), 16),
                                   vandq_s32(vshrq_n_s32(Mul(u, k[3]), 16), low));
    const int32x4_t tr = vorrq_s32(vshlq_n_s32(vshrq_n_s32(vaddq_s32(k[4], Mul(v, k[5])), 12), 16),
                                   vandq_s32(vshrq_n_s32(vshlq_n_s32(vaddq_s32(k[6], Mul(v, k[7])), 4), 16), low));
    R = vshrq_n_s32(vaddq_s32(ty, tr), 20);
    B = vshrq_n_s32(vaddq_s32(ty, tb), 20);
    G = vshrq_n_s32(vaddq_s32(ty, vshlq_n_s32(vaddq_s32(tb, tr), 16)), 20);
  }
};

static inline int32x4_t ClampLanes(int32x4_t v, int offset, int max) {
  return vminq_s32(vmaxq_s32(vsubq_s32(v, vdupq_n_s32(offset)), vdupq_n_s32(0)), vdupq_n_s32(max));
}

static inline uint32x4_t Pack(int32x4_t R, int32x4_t G, int32x4_t B) {
  R = ClampLanes(R, 512, 255), G = ClampLanes(G, 512, 255), B = ClampLanes(B, 512, 255);
  return vreinterpretq_u32_s32(vorrq_s32(vorrq_s32(B, vshlq_n_s32(G, 8)), vshlq_n_s32(R, 16)));
}

template <Out kOut>
static inline uint32x4_t Words(const Lanes &l, int32x4_t y, int32x4_t u, int32x4_t v) {
  int32x4_t R, G, B;
  l.Index(y, u, v, R, G, B);
  if (kOut == kR565) {
    R = ClampLanes(vshrq_n_s32(R, 3), 64, 31);
    G = ClampLanes(vshrq_n_s32(G, 2), 288, 63);
    B = ClampLanes(vshrq_n_s32(B, 3), 64, 31);
    return vreinterpretq_u32_s32(vorrq_s32(vorrq_s32(vshlq_n_s32(R, 11), vshlq_n_s32(G, 5)), B));
  }
  R = ClampLanes(R, 512, 255), G = ClampLanes(G, 512, 255), B = ClampLanes(B, 512, 255);
  return vreinterpretq_u32_s32(vorrq_s32(vorrq_s32(B, vshlq_n_s32(G, 8)), vshlq_n_s32(R, 16)));
}

template <Out kOut>
static inline MDWord ScalarWord(const mpp::YuvTables &t, MByte Y, MByte U, MByte V) {
  MLong i[3];
  t.Index(Y, U, V, i);
  if (kOut == kR565) return t.Clamp5(i[0]) << 11 | t.Clamp6(i[1]) << 5 | t.Clamp5(i[2]);
  return (MDWord)t.Clamp8(i[2]) | (MDWord)t.Clamp8(i[1]) << 8 | (MDWord)t.Clamp8(i[0]) << 16;
}

template <Out kOut>
static inline void StoreWord(MByte *out, MDWord w) {
  out[0] = (MByte)w, out[1] = (MByte)(w >> 8);
  if (kOut != kR565) out[2] = (MByte)(w >> 16);
  if (kOut == kBgr32) out[3] = (MByte)(w >> 24);
}

// Eight words (two halves) to eight pixels `col` bytes apart.
template <Out kOut>
static inline void StoreWords(MByte *out, intptr_t col, uint32x4_t lo, uint32x4_t hi) {
  const int bytes = kOut == kBgr32 ? 4 : kOut == kBgr24 ? 3 : 2;
  if (col == bytes && kOut == kBgr32) {
    vst1q_u8(out, vreinterpretq_u8_u32(lo));
    vst1q_u8(out + 16, vreinterpretq_u8_u32(hi));
    return;
  }
  if (col == bytes && kOut == kR565) {
    vst1q_u8(out, vreinterpretq_u8_u16(vcombine_u16(vmovn_u32(lo), vmovn_u32(hi))));
    return;
  }
  if (col == bytes && kOut == kBgr24) {
    // Blue, green and red planes of the eight words, stored interleaved.
    MByte w[32];
    vst1q_u8(w, vreinterpretq_u8_u32(lo));
    vst1q_u8(w + 16, vreinterpretq_u8_u32(hi));
    const uint8x8x4_t planes = vld4_u8(w);
    uint8x8x3_t rgb;
    rgb.val[0] = planes.val[0], rgb.val[1] = planes.val[1], rgb.val[2] = planes.val[2];
    vst3_u8(out, rgb);
    return;
  }
  MDWord lanes[8];
  vst1q_u32(lanes, lo);
  vst1q_u32(lanes + 4, hi);
  for (int k = 0; k < 8; ++k) StoreWord<kOut>(out + k * col, lanes[k]);
}

static inline int32x4_t Widen(uint8x8_t v, bool high) {
  const uint16x8_t w = vmovl_u8(v);
  return vreinterpretq_s32_u32(vmovl_u16(high ? vget_high_u16(w) : vget_low_u16(w)));
}

template <Out kOut>
static MVoid UnitYuvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                         const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const int sx = mpp::DivShift(ctx->lSrcDivX[1]), sy = mpp::DivShift(ctx->lSrcDivY[1]);
  const intptr_t stepU = ctx->SrcConv.lStep[1], stepV = ctx->SrcConv.lStep[2];
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong x0 = rect->left - ox, n = rect->right - rect->left;
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MLong y = r - oy;
    const MByte *py = src[0] + (intptr_t)y * srcPitch[0] + x0;
    const MByte *pu = src[1] + (intptr_t)(y >> sy) * srcPitch[1];
    const MByte *pv = src[2] + (intptr_t)(y >> sy) * srcPitch[2];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    for (; k + 8 <= n; k += 8, out += 8 * a.col) {
      const uint8x8_t Y = vld1_u8(py + k);
      MByte u[8], v[8];
      for (int j = 0; j < 8; ++j) {
        const intptr_t c = (intptr_t)((x0 + k + j) >> sx);
        u[j] = pu[c * stepU], v[j] = pv[c * stepV];
      }
      const uint8x8_t U = vld1_u8(u), V = vld1_u8(v);
      StoreWords<kOut>(out, a.col, Words<kOut>(l, Widen(Y, false), Widen(U, false), Widen(V, false)),
                       Words<kOut>(l, Widen(Y, true), Widen(U, true), Widen(V, true)));
    }
    for (; k < n; ++k, out += a.col) {
      const intptr_t c = (intptr_t)((x0 + k) >> sx);
      StoreWord<kOut>(out, ScalarWord<kOut>(t, py[k], pu[c * stepU], pv[c * stepV]));
    }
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
MVoid Cells565_Neon(MPP_RGB_ARGS) {
  rgb_neon::UnitYuvRows<rgb_neon::kR565>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbFamiliesFillNeon(MPPFastKernels *t) {
  t->rgb32[kR32_I420toRGB32_Fast_NORESAMPLE] = I420toRGB32_Fast_NORESAMPLE_Neon;
  t->rgb32[kR32_I420toRGB32_Fast_NORESAMPLE_90] = I420toRGB32_Fast_NORESAMPLE_Neon;
  t->rgb32[kR32_YUYVtoRGB32_Fast_NORESAMPLE] = YUYVtoRGB32_Fast_NORESAMPLE_Neon;
  t->rgb24[kR24_YUV2RGBFast_NORESAMPLE] = YUV2RGBFast_NORESAMPLE_Neon;
  t->rgb16[kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4] = Cells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2] = Cells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_4x4] = Cells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2_R270] = Cells565_Neon;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_4x4_R270] = Cells565_Neon;
}
#endif
