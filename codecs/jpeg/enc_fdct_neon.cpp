/*
 * enc_fdct_neon.cpp - the forward DCT with quantisation on NEON.
 *
 * As the SSE2 form: 16-bit lanes; vqdmulh by n << (15 - k) is the exact
 * floor of x * n >> k (83/64 split as x + x * 19/64); the quantiser widens
 * to 32 bits.
 */
#include "codecs/jpeg/enc_fdct.h"
#include "codecs/jpeg/enc_fdct_pass.h"

#if defined(__arm__) || defined(__aarch64__)
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

namespace {

// vqdmulh doubles the product and keeps its high 16 bits, which is x * n >> 15 rounded down. So
// 45/64 becomes 45 << 9 = 23040, and x = -1 gives -1, just as -45 >> 6 does. 83 << 9 = 42496 would
// overflow a signed lane, so Mul83 adds x to x * 19/64.
struct NeonOps {
  static int16x8_t Add(int16x8_t a, int16x8_t b) { return vaddq_s16(a, b); }
  static int16x8_t Sub(int16x8_t a, int16x8_t b) { return vsubq_s16(a, b); }
  static int16x8_t Mul45(int16x8_t x) { return vqdmulhq_n_s16(x, 23040); }
  static int16x8_t Mul3(int16x8_t x) { return vqdmulhq_n_s16(x, 12288); }
  static int16x8_t Mul17(int16x8_t x) { return vqdmulhq_n_s16(x, 17408); }
  static int16x8_t Mul83(int16x8_t x) { return vaddq_s16(x, vqdmulhq_n_s16(x, 9728)); }
};

// Swaps rows and columns in place: 16-bit pairs, then 32-bit pairs, then 64-bit halves joined by
// lo and hi. For example, b1.val[0] starts with lane 1 of v[0] to v[3] and b3.val[0] with lane 1
// of v[4] to v[7], so joining their low halves gives the new v[1].
inline void Transpose(int16x8_t *v) {
  const int16x8x2_t a0 = vtrnq_s16(v[0], v[1]), a1 = vtrnq_s16(v[2], v[3]);
  const int16x8x2_t a2 = vtrnq_s16(v[4], v[5]), a3 = vtrnq_s16(v[6], v[7]);
  const int32x4x2_t b0 = vtrnq_s32(vreinterpretq_s32_s16(a0.val[0]), vreinterpretq_s32_s16(a1.val[0]));
  const int32x4x2_t b1 = vtrnq_s32(vreinterpretq_s32_s16(a0.val[1]), vreinterpretq_s32_s16(a1.val[1]));
  const int32x4x2_t b2 = vtrnq_s32(vreinterpretq_s32_s16(a2.val[0]), vreinterpretq_s32_s16(a3.val[0]));
  const int32x4x2_t b3 = vtrnq_s32(vreinterpretq_s32_s16(a2.val[1]), vreinterpretq_s32_s16(a3.val[1]));
  auto lo = [](int32x4_t x, int32x4_t y) {
    return vreinterpretq_s16_s32(vcombine_s32(vget_low_s32(x), vget_low_s32(y)));
  };
  auto hi = [](int32x4_t x, int32x4_t y) {
    return vreinterpretq_s16_s32(vcombine_s32(vget_high_s32(x), vget_high_s32(y)));
  };
  v[0] = lo(b0.val[0], b2.val[0]);
  v[1] = lo(b1.val[0], b3.val[0]);
  v[2] = lo(b0.val[1], b2.val[1]);
  v[3] = lo(b1.val[1], b3.val[1]);
  v[4] = hi(b0.val[0], b2.val[0]);
  v[5] = hi(b1.val[0], b3.val[0]);
  v[6] = hi(b0.val[1], b2.val[1]);
  v[7] = hi(b1.val[1], b3.val[1]);
}

} // namespace

MVoid JpgFDCTQ_NEON(int16_t *coef, const MByte *src, MLong step, MLong pitch, const MWord *div) {
  MByte packed[64];
  // May redirect src to packed and set pitch to 8, so the loads below must use both updated
  // values.
  src = JpgFdctContiguous(src, step, &pitch, packed);
  int16x8_t d[8];
  for (int r = 0; r < 8; ++r) {
    const uint8x8_t row = vld1_u8(src + (MInt64)pitch * r);
    d[r] = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(row)), vdupq_n_s16(128));
  }
  JpgFdctPass<int16x8_t, NeonOps>(d);
  Transpose(d);
  JpgFdctPass<int16x8_t, NeonOps>(d);
  // Back to row order, so that d[r] lines up with row r of div and coef.
  Transpose(d);
  for (int r = 0; r < 8; ++r) {
    const int16x8_t x = d[r];
    // Quantising the magnitude makes the shift truncate toward zero: x = -100 with divisor 1000
    // gives 100000 >> 15 = 3, then -3, where shifting the negative product would give -4.
    const uint16x8_t mag = vreinterpretq_u16_s16(vabsq_s16(x));
    const uint16x8_t dv = vld1q_u16(div + 8 * r);
    const uint32x4_t plo = vmull_u16(vget_low_u16(mag), vget_low_u16(dv));
    const uint32x4_t phi = vmull_u16(vget_high_u16(mag), vget_high_u16(dv));
    const int16x8_t q = vreinterpretq_s16_u16(vcombine_u16(vshrn_n_u32(plo, 15), vshrn_n_u32(phi, 15)));
    const uint16x8_t neg = vcltq_s16(x, vdupq_n_s16(0));
    vst1q_s16(coef + 8 * r, vbslq_s16(neg, vnegq_s16(q), q));
  }
}

#endif
