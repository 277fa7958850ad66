// The horizontal pass of the bilinear row variants on NEON: per group of 8
// columns one load of 16 source bytes, two table look-ups gathering the
// first and the second samples, and the step a + (b - a) x f / 65536 rounded
// down (the high half of the signed product, plus b - a where the
// fraction's top bit made it negative).
#include "converter/bilinear_rows.h"
#include "converter/fast_kernels.h"

#if defined(__arm__) || defined(__aarch64__)
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

namespace {

MVoid Group(const MByte *row, const MPPAcrossPlan *plan, MLong g, int16_t *out) {
  const uint8x16_t src = vld1q_u8(row + plan->base[g]);
  uint8x8x2_t table;
  table.val[0] = vget_low_u8(src);
  table.val[1] = vget_high_u8(src);
  const uint8x8_t a8 = vtbl2_u8(table, vld1_u8(plan->offsets[g]));
  const uint8x8_t b8 = vtbl2_u8(table, vld1_u8(plan->offsets[g] + 8));
  const int16x8_t a = vreinterpretq_s16_u16(vmovl_u8(a8)), d = vreinterpretq_s16_u16(vsubl_u8(b8, a8));
  const int16x8_t f = vld1q_s16(plan->fractions[g]);
  const int16x8_t hi = vcombine_s16(vshrn_n_s32(vmull_s16(vget_low_s16(d), vget_low_s16(f)), 16),
                                    vshrn_n_s32(vmull_s16(vget_high_s16(d), vget_high_s16(f)), 16));
  const int16x8_t q = vaddq_s16(hi, vandq_s16(d, vshrq_n_s16(f, 15)));
  vst1q_s16(out, vaddq_s16(a, q));
}

MVoid AcrossNeon(const MByte *row, const MPPAcrossPlan *plan, int16_t *out) {
  mpp::AcrossGroups(row, plan, out, Group);
}

}  // namespace

MVoid BilinearRowsFillNeon(MPPFastKernels *t) { t->across = AcrossNeon; }
#endif
