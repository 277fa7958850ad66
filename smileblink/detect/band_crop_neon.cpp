/*
 * band_crop_neon.cpp - the vector band crop (band_crop_simd.h) on NEON,
 * the same words as the SSE2 form: the high product of the fraction read as
 * a signed word by widening multiplies, d added back where the fraction's
 * top bit is set, and the grey sum by widening multiplies and pairwise adds
 * of the (c0, c2) and (c1, c1) word pairs.
 */
#include "smileblink/detect/band_crop_fast.h"

#if defined(__arm__) || defined(__aarch64__)
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

#include "smileblink/detect/band_crop_simd.h"

namespace qsb {

namespace {

using simdcrop::Load16;
using simdcrop::Load32;

struct NeonOps {
  typedef int16x8_t V;
  typedef int32x4_t S;
  typedef uint8x8_t B;

  static V Load(const int16_t *p) { return vld1q_s16(p); }
  static void Store(int16_t *p, V v) { vst1q_s16(p, v); }
  static V Set1(int16_t v) { return vdupq_n_s16(v); }

  static V Lerp16(V a, V b, V f) {
    const V d = vsubq_s16(b, a);
    const V high = vcombine_s16(vshrn_n_s32(vmull_s16(vget_low_s16(f), vget_low_s16(d)), 16),
                                vshrn_n_s32(vmull_s16(vget_high_s16(f), vget_high_s16(d)), 16));
    return vaddq_s16(a, vaddq_s16(high, vandq_s16(d, vshrq_n_s16(f, 15))));
  }

  /* One word holds the pixel and its right neighbour. */
  static void LumaPairs(const MByte *const p[8], V *pixel, V *next) {
    uint16x8_t v = vdupq_n_u16(0);
    v = vsetq_lane_u16((uint16_t)Load16(p[0]), v, 0);
    v = vsetq_lane_u16((uint16_t)Load16(p[1]), v, 1);
    v = vsetq_lane_u16((uint16_t)Load16(p[2]), v, 2);
    v = vsetq_lane_u16((uint16_t)Load16(p[3]), v, 3);
    v = vsetq_lane_u16((uint16_t)Load16(p[4]), v, 4);
    v = vsetq_lane_u16((uint16_t)Load16(p[5]), v, 5);
    v = vsetq_lane_u16((uint16_t)Load16(p[6]), v, 6);
    v = vsetq_lane_u16((uint16_t)Load16(p[7]), v, 7);
    *pixel = vreinterpretq_s16_u16(vandq_u16(v, vdupq_n_u16(0xFF)));
    *next = vreinterpretq_s16_u16(vshrq_n_u16(v, 8));
  }

  static V LumaAlongRow(const MByte *const p[8], V f) {
    V pixel, next;
    LumaPairs(p, &pixel, &next);
    return Lerp16(pixel, next, f);
  }

  static uint16x8_t Words(const MByte *const p[4], int skip) {
    uint32x4_t v = vdupq_n_u32(0);
    v = vsetq_lane_u32((uint32_t)Load32(p[0] + skip), v, 0);
    v = vsetq_lane_u32((uint32_t)Load32(p[1] + skip), v, 1);
    v = vsetq_lane_u32((uint32_t)Load32(p[2] + skip), v, 2);
    v = vsetq_lane_u32((uint32_t)Load32(p[3] + skip), v, 3);
    return vreinterpretq_u16_u32(v);
  }

  static void RgbPairs(const MByte *const p[4], V *c02, V *c11, V *n02, V *n11) {
    /* Bytes 0-3 (c0 c1 c2 of the pixel, c0 of the next) and 2-5 (c2 of
     * the pixel, c0 c1 c2 of the next). */
    const uint16x8_t a = Words(p, 0), b = Words(p, 2), low = vdupq_n_u16(0xFF);
    /* (c1, c0') and (c2, c1') to (c1, c1) and (c1', c1'). */
    const uint16x8_t a11 = vshrq_n_u16(a, 8), b11 = vandq_u16(b, low);
    *c02 = vreinterpretq_s16_u16(vandq_u16(a, low));
    *n02 = vreinterpretq_s16_u16(vshrq_n_u16(b, 8));
    *c11 = vreinterpretq_s16_u16(vtrnq_u16(a11, a11).val[0]);
    *n11 = vreinterpretq_s16_u16(vtrnq_u16(b11, b11).val[1]);
  }

  static void RgbAlongRow(const MByte *const p[4], V f, V *c02, V *c11) {
    V p02, p11, n02, n11;
    RgbPairs(p, &p02, &p11, &n02, &n11);
    *c02 = Lerp16(p02, n02, f);
    *c11 = Lerp16(p11, n11, f);
  }

  static S RgbGrey(V c02, V c11, const V *weights) {
    const int32x4_t lo = vaddq_s32(vmull_s16(vget_low_s16(c02), vget_low_s16(weights[0])),
                                   vmull_s16(vget_low_s16(c11), vget_low_s16(weights[1])));
    const int32x4_t hi = vaddq_s32(vmull_s16(vget_high_s16(c02), vget_high_s16(weights[0])),
                                   vmull_s16(vget_high_s16(c11), vget_high_s16(weights[1])));
    const int32x4_t sums = vcombine_s32(vpadd_s32(vget_low_s32(lo), vget_high_s32(lo)),
                                        vpadd_s32(vget_low_s32(hi), vget_high_s32(hi)));
    return vshrq_n_s32(sums, 16);
  }

  static B PackLuma(V v) { return vqmovun_s16(v); }
  static B PackRgb(S s0, S s1) { return vqmovun_s16(vcombine_s16(vqmovn_s32(s0), vqmovn_s32(s1))); }

  static void Store8(MByte *p, B bytes) { vst1_u8(p, bytes); }
};

}  // namespace

bool CropUprightNeon(CropSamples samples, const CropBand &band, afImage *dst, bool mirror) {
  return simdcrop::CropUpright<NeonOps>(samples, band, dst, mirror);
}

bool CropTurnedNeon(CropSamples samples, const CropBand &band, afImage *dst, bool mirror,
                    MLong orientation) {
  return simdcrop::CropTurned<NeonOps>(samples, band, dst, mirror, orientation);
}

}  // namespace qsb

#else

namespace qsb {
bool CropUprightNeon(CropSamples, const CropBand &, afImage *, bool) { return false; }
bool CropTurnedNeon(CropSamples, const CropBand &, afImage *, bool, MLong) { return false; }
}  // namespace qsb

#endif
