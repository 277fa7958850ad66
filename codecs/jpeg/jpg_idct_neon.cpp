// The 1/1 inverse DCT kernel on NEON: the full transform on 4-lane vectors,
// the shortcuts of the plain kernel for nearly flat blocks.
#include "codecs/jpeg/jpg_idct.h"

#if defined(__arm__) || defined(__aarch64__)
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

#include "codecs/jpeg/jpg_idct_simd.h"

namespace {

// Supplies the NEON lane operations from which the shared templates Kernel8V and Kernel4V are
// built, and two kernels that instantiate them. Dq loads and dequantises a block, Add, Sub, Mul
// and Sra transform it, Transpose4 turns it between columns and rows, and Pack8 writes the bytes.
// Blocks with last of 2 or less go to the plain kernels instead.
struct NeonOps {
  using V = int32x4_t;
  __attribute__((always_inline)) static V Add(V a, V b) { return vaddq_s32(a, b); }
  __attribute__((always_inline)) static V Sub(V a, V b) { return vsubq_s32(a, b); }
  // A variable right shift is a left shift by a negative count here; on signed lanes it rounds
  // down, so -5 shifted by 1 gives -3.
  __attribute__((always_inline)) static V Sra(V a, int n) { return vshlq_s32(a, vdupq_n_s32(-n)); }
  __attribute__((always_inline)) static V Splat(uint32_t v) { return vreinterpretq_s32_u32(vdupq_n_u32(v)); }
  __attribute__((always_inline)) static V Mul(V a, int c) { return vmulq_n_s32(a, c); }
  __attribute__((always_inline)) static V Dq(const int16_t *coef, const int32_t *dequant) {
    const V c32 = vmovl_s16(vld1_s16(coef));
    // The product drops 6 fraction bits: 3 * 100 = 300 becomes 4.
    return vshlq_s32(vmulq_s32(c32, vld1q_s32(dequant)), vdupq_n_s32(-6));
  }
  __attribute__((always_inline)) static void Transpose4(V *v) {
    const int32x4x2_t a = vtrnq_s32(v[0], v[1]), b = vtrnq_s32(v[2], v[3]);
    v[0] = vcombine_s32(vget_low_s32(a.val[0]), vget_low_s32(b.val[0]));
    v[1] = vcombine_s32(vget_low_s32(a.val[1]), vget_low_s32(b.val[1]));
    v[2] = vcombine_s32(vget_high_s32(a.val[0]), vget_high_s32(b.val[0]));
    v[3] = vcombine_s32(vget_high_s32(a.val[1]), vget_high_s32(b.val[1]));
  }
  __attribute__((always_inline)) static void Pack8(V lo, V hi, MByte *out) {
    // Two saturating steps clamp to 0..255: 300 becomes 255 and -5 becomes 0.
    const int16x8_t w = vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi));
    vst1_u8(out, vqmovun_s16(w));
  }
};

}  // namespace

MVoid JpgDQIDCT8_NEON(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work) {
  jpgidct::Kernel8V<NeonOps>(dst, block, step, pitch, dequant, lineShift, last, work);
}

MVoid JpgDQIDCT4_NEON(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work) {
  jpgidct::Kernel4V<NeonOps>(dst, block, step, pitch, dequant, lineShift, last, work);
}

#endif
