// rgb_neon_lanes.h - what the RGB-side NEON variants share: the YUV-to-RGB
// table words and channel indexes computed in 32-bit lanes from the
// arithmetic the handle's table block was built with, the clamps, the pixel
// words of the output kinds and their stores through a column advance.
// Internal linkage throughout.
#ifndef QM_CONVERTER_RGB_NEON_LANES_H
#define QM_CONVERTER_RGB_NEON_LANES_H

#include <string.h>
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

#include "converter/rgb_pixels.h"

namespace rgb_neon {
namespace {

using namespace mpp;  // the pixel arithmetic, output kinds and walks all variants share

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
  if (kOut == kRgb24) return vreinterpretq_u32_s32(vorrq_s32(vorrq_s32(R, vshlq_n_s32(G, 8)), vshlq_n_s32(B, 16)));
  return vreinterpretq_u32_s32(vorrq_s32(vorrq_s32(B, vshlq_n_s32(G, 8)), vshlq_n_s32(R, 16)));
}

// Eight words (two halves) to eight pixels `col` bytes apart.
template <Out kOut>
static inline void StoreWords(MByte *out, intptr_t col, uint32x4_t lo, uint32x4_t hi) {
  const int bytes = BytesOf(kOut);
  if (col == bytes && kOut == kBgr32) {
    vst1q_u8(out, vreinterpretq_u8_u32(lo));
    vst1q_u8(out + 16, vreinterpretq_u8_u32(hi));
    return;
  }
  if (col == bytes && kOut == kR565) {
    vst1q_u8(out, vreinterpretq_u8_u16(vcombine_u16(vmovn_u32(lo), vmovn_u32(hi))));
    return;
  }
  if (col == bytes && bytes == 3) {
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

}  // namespace
}  // namespace rgb_neon

#endif
