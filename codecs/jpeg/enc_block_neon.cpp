/*
 * enc_block_neon.cpp - the block coder with its non-zero mask from NEON.
 */
#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_writer.h"

#if defined(__arm__) || defined(__aarch64__)
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

namespace {

#include "codecs/jpeg/enc_block_coder.h"

uint64_t NonZeroNeon(const int16_t *coef) {
  /* One bit per coefficient: narrow each "is zero" lane to a byte, keep bit
   * k of byte k, then add the bytes of each half together. */
  static const uint8_t kBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x8_t bits = vld1_u8(kBits);
  uint64_t m = 0;
  for (int r = 0; r < 8; ++r) {
    const uint16x8_t z = vceqq_s16(vld1q_s16(coef + 8 * r), vdupq_n_s16(0));
    const uint8x8_t b = vand_u8(vmovn_u16(z), bits);
    const uint16x4_t s1 = vpaddl_u8(b);
    const uint32x2_t s2 = vpaddl_u16(s1);
    const uint64x1_t s3 = vpaddl_u32(s2);
    m |= (uint64_t)vget_lane_u64(s3, 0) << (8 * r);
  }
  return ~m;
}

} // namespace

MLong JpgEncBlock_NEON(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp) {
  return CodeBlock<ZigzagFromNatural<NonZeroNeon>>(w, coef, comp);
}

#endif
