/*
 * qaf_integral_neon.cpp - integral rows (qaf_integral_vector.h) on NEON.
 */
#include "smileblink/core/qaf_integral_rows.h"

#if defined(__arm__) || defined(__aarch64__)
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

#include "smileblink/core/qaf_integral_vector.h"

namespace qsb {

namespace {

// Supplies the NEON operations from which the shared row template builds its kernel. The template
// widens eight pixels, takes running totals within them, then adds the carried total and the row
// above. kIntegralRowNeon publishes the result for ChooseIntegralRow.
struct NeonOps {
  typedef uint16x8_t W;
  typedef uint32x4_t D;
  static W Pixels(const MByte *p) { return vmovl_u8(vld1_u8(p)); }
  /* vextq(zero, v, 8 - n) moves the lanes n places up. */
  static W Prefix16(W v) {
    const W zero = vdupq_n_u16(0);
    // Shifts of 1, 2 and 4 lanes double the span summed each time: eight ones become 1, 2, 2,
    // 2..., then 1, 2, 3, 4, 4..., then 1 to 8.
    v = vaddq_u16(v, vextq_u16(zero, v, 7));
    v = vaddq_u16(v, vextq_u16(zero, v, 6));
    return vaddq_u16(v, vextq_u16(zero, v, 4));
  }
  static D Low(W v) { return vmovl_u16(vget_low_u16(v)); }
  static D High(W v) { return vmovl_u16(vget_high_u16(v)); }
  // The multiply keeps only 16 bits per lane, enough for widened bytes: 255 * 255 = 65025.
  static W Squares(W v) { return vmulq_u16(v, v); }
  static D Prefix32(D v) {
    const D zero = vdupq_n_u32(0);
    v = vaddq_u32(v, vextq_u32(zero, v, 3));
    return vaddq_u32(v, vextq_u32(zero, v, 2));
  }
  static D Add(D a, D b) { return vaddq_u32(a, b); }
  static D Zero() { return vdupq_n_u32(0); }
  static D Load(const uint32_t *p) { return vld1q_u32(p); }
  static void Store(uint32_t *p, D v) { vst1q_u32(p, v); }
  static D Last(D v) { return vdupq_n_u32(vgetq_lane_u32(v, 3)); }
  static uint32_t First(D v) { return vgetq_lane_u32(v, 0); }
};

}  // namespace

const IntegralRowFn kIntegralRowNeon = IntegralRowVector<NeonOps>;

}  // namespace qsb

#else

namespace qsb {
// Null makes ChooseIntegralRow pass over this kernel.
const IntegralRowFn kIntegralRowNeon = nullptr;
}  // namespace qsb

#endif
