// The YUV-destination families' vector variants on NEON: byte
// de-interleaves and interleaves, YUYV packing, 8x8 transposes.
#include "converter/yuv_vector_body.h"

#if defined(__arm__) || defined(__aarch64__)
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

namespace {

// Block operations that mpp::VectorBody takes as its template argument. Each one moves a fixed
// block with no length check, so the caller must have the whole block readable and writable.
struct NeonOps {
  // Block sizes have to match what the operations move: SplitPairs reads 32 bytes for 16 pairs,
  // YuyvSplit 32 bytes for 16 pixels, HalfRow 32 bytes for 16 results.
  enum { kPairs = 16, kYuyv = 16, kHalf = 16 };
  static void SplitPairs(const MByte *s, MByte *a, MByte *b) {
    const uint8x16x2_t x = vld2q_u8(s);
    vst1q_u8(a, x.val[0]);
    vst1q_u8(b, x.val[1]);
  }
  static void MergePairs(const MByte *a, const MByte *b, MByte *d) {
    uint8x16x2_t x;
    x.val[0] = vld1q_u8(a);
    x.val[1] = vld1q_u8(b);
    vst2q_u8(d, x);
  }
  static void YuyvLuma(const MByte *s, MByte *y) { vst1q_u8(y, vld2q_u8(s).val[0]); }
  // Writes 16 luma but only 8 U and 8 V bytes. The two luma lanes are interleaved again on
  // storing, which restores pixel order.
  static void YuyvSplit(const MByte *s, MByte *y, MByte *u, MByte *v) {
    const uint8x8x4_t x = vld4_u8(s);  // Y0, U, Y1, V of 8 pairs
    uint8x8x2_t yy;
    yy.val[0] = x.val[0];
    yy.val[1] = x.val[2];
    vst2_u8(y, yy);
    vst1_u8(u, x.val[1]);
    vst1_u8(v, x.val[3]);
  }
  static void PackYuyv(const MByte *y, const MByte *u, const MByte *v, MByte *d) {
    const uint8x8x2_t yy = vld2_u8(y);
    uint8x8x4_t x;
    x.val[0] = yy.val[0];
    x.val[1] = vld1_u8(u);
    x.val[2] = yy.val[1];
    x.val[3] = vld1_u8(v);
    vst4_u8(d, x);
  }
  static void Evens(const MByte *s, MByte *d) { vst1q_u8(d, vld2q_u8(s).val[0]); }
  // The pairwise add widens to 16 bits, so 255 + 255 = 510 does not wrap. The shift rounds down: 3
  // and 4 give 3.
  static uint16x8_t PairMeans(const MByte *s) { return vshrq_n_u16(vpaddlq_u8(vld1q_u8(s)), 1); }
  static void HalfRow(const MByte *s, MByte *d) {
    vst1q_u8(d, vcombine_u8(vmovn_u16(PairMeans(s)), vmovn_u16(PairMeans(s + 16))));
  }
  // Rounds down twice, first per row and then between rows. Pairs 0,1 over 1,2 give 0 and 1, then
  // 0, where one sum of four divided by 4 would give 1.
  static void HalfRows(const MByte *s, const MByte *t, MByte *d) {
    const uint16x8_t lo = vshrq_n_u16(vaddq_u16(PairMeans(s), PairMeans(t)), 1);
    const uint16x8_t hi = vshrq_n_u16(vaddq_u16(PairMeans(s + 16), PairMeans(t + 16)), 1);
    vst1q_u8(d, vcombine_u8(vmovn_u16(lo), vmovn_u16(hi)));
  }
  // Transposes in three rounds, swapping bytes, then 16-bit, then 32-bit units. All eight rows are
  // loaded before the first store.
  static void Turn8x8(const MByte *src, intptr_t pitch, MByte *dst, intptr_t dstPitch) {
    // Written out without arrays, so that the rows stay in registers.
    const uint8x8x2_t a0 = vtrn_u8(vld1_u8(src), vld1_u8(src + pitch));
    const uint8x8x2_t a1 = vtrn_u8(vld1_u8(src + 2 * pitch), vld1_u8(src + 3 * pitch));
    const uint8x8x2_t a2 = vtrn_u8(vld1_u8(src + 4 * pitch), vld1_u8(src + 5 * pitch));
    const uint8x8x2_t a3 = vtrn_u8(vld1_u8(src + 6 * pitch), vld1_u8(src + 7 * pitch));
    // b0.val[0] now holds column 0 of rows 0 to 3, then column 4 of the same rows; b0.val[1] holds
    // columns 2 and 6.
    const uint16x4x2_t b0 = vtrn_u16(vreinterpret_u16_u8(a0.val[0]), vreinterpret_u16_u8(a1.val[0]));
    const uint16x4x2_t b1 = vtrn_u16(vreinterpret_u16_u8(a0.val[1]), vreinterpret_u16_u8(a1.val[1]));
    const uint16x4x2_t b2 = vtrn_u16(vreinterpret_u16_u8(a2.val[0]), vreinterpret_u16_u8(a3.val[0]));
    const uint16x4x2_t b3 = vtrn_u16(vreinterpret_u16_u8(a2.val[1]), vreinterpret_u16_u8(a3.val[1]));
    // Joins rows 0 to 3 with rows 4 to 7: c0.val[0] is all of column 0, c0.val[1] all of column 4.
    const uint32x2x2_t c0 = vtrn_u32(vreinterpret_u32_u16(b0.val[0]), vreinterpret_u32_u16(b2.val[0]));
    const uint32x2x2_t c1 = vtrn_u32(vreinterpret_u32_u16(b1.val[0]), vreinterpret_u32_u16(b3.val[0]));
    const uint32x2x2_t c2 = vtrn_u32(vreinterpret_u32_u16(b0.val[1]), vreinterpret_u32_u16(b2.val[1]));
    const uint32x2x2_t c3 = vtrn_u32(vreinterpret_u32_u16(b1.val[1]), vreinterpret_u32_u16(b3.val[1]));
    // Column i of the source block is destination row i.
    vst1_u8(dst, vreinterpret_u8_u32(c0.val[0]));
    vst1_u8(dst + dstPitch, vreinterpret_u8_u32(c1.val[0]));
    vst1_u8(dst + 2 * dstPitch, vreinterpret_u8_u32(c2.val[0]));
    vst1_u8(dst + 3 * dstPitch, vreinterpret_u8_u32(c3.val[0]));
    vst1_u8(dst + 4 * dstPitch, vreinterpret_u8_u32(c0.val[1]));
    vst1_u8(dst + 5 * dstPitch, vreinterpret_u8_u32(c1.val[1]));
    vst1_u8(dst + 6 * dstPitch, vreinterpret_u8_u32(c2.val[1]));
    vst1_u8(dst + 7 * dstPitch, vreinterpret_u8_u32(c3.val[1]));
  }
};

}  // namespace

// Unlike the AVX2 fill, this installs the turns too, which Turn8x8 serves.
MVoid YuvFamiliesFillNeon(MPPFastKernels *table) {
  mpp::VectorBody<NeonOps>::FillRows(table);
  mpp::VectorBody<NeonOps>::FillTurns(table);
}
#endif
