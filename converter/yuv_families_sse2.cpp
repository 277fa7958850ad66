// The YUV-destination families' vector variants on SSE2 (the x86-64
// baseline): byte de-interleaves and interleaves, YUYV packing, 8x8 transposes.
#include "converter/yuv_vector_body.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

namespace {

// Supplies the fixed-size SSE2 blocks that mpp::VectorBody strings together into whole rows and
// turned planes, and puts the resulting functions into the caller's kernel table. The block
// operations keep no state. Loads and stores are unaligned because VectorBody moves a row's last
// block back to end at the row's end, which can be any address. Rows shorter than a block do not
// get here; VectorBody runs them sample by sample.
struct Sse2Ops {
  enum { kPairs = 16, kYuyv = 16, kHalf = 16 };
  static __m128i Load(const MByte *p) { return _mm_loadu_si128((const __m128i *)p); }
  static void Store(MByte *p, __m128i v) { _mm_storeu_si128((__m128i *)p, v); }
  // The mask has to come before the pack: packus saturates signed 16-bit lanes, so a lane of
  // 0x1234 would become 255 instead of its low byte 0x34.
  static __m128i Evens(__m128i a, __m128i b) {
    const __m128i m = _mm_set1_epi16(0x00ff);
    return _mm_packus_epi16(_mm_and_si128(a, m), _mm_and_si128(b, m));
  }
  static __m128i Odds(__m128i a, __m128i b) { return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)); }
  static void SplitPairs(const MByte *s, MByte *a, MByte *b) {
    const __m128i x0 = Load(s), x1 = Load(s + 16);
    Store(a, Evens(x0, x1));
    Store(b, Odds(x0, x1));
  }
  static void MergePairs(const MByte *a, const MByte *b, MByte *d) {
    const __m128i x = Load(a), y = Load(b);
    Store(d, _mm_unpacklo_epi8(x, y));
    Store(d + 16, _mm_unpackhi_epi8(x, y));
  }
  static void YuyvLuma(const MByte *s, MByte *y) { Store(y, Evens(Load(s), Load(s + 16))); }
  static void YuyvSplit(const MByte *s, MByte *y, MByte *u, MByte *v) {
    const __m128i x0 = Load(s), x1 = Load(s + 16);
    Store(y, Evens(x0, x1));
    // c holds U0 V0 U1 V1 and so on, so a second split parts the chroma. Each plane gets 8 bytes
    // per block, hence the half stores: a full one would write 8 bytes too many.
    const __m128i c = Odds(x0, x1), zero = _mm_setzero_si128();
    _mm_storel_epi64((__m128i *)u, Evens(c, zero));
    _mm_storel_epi64((__m128i *)v, Odds(c, zero));
  }
  static void PackYuyv(const MByte *y, const MByte *u, const MByte *v, MByte *d) {
    const __m128i yy = Load(y);
    const __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)u), _mm_loadl_epi64((const __m128i *)v));
    Store(d, _mm_unpacklo_epi8(yy, uv));
    Store(d + 16, _mm_unpackhi_epi8(yy, uv));
  }
  static void Evens(const MByte *s, MByte *d) { Store(d, Evens(Load(s), Load(s + 16))); }
  // Floor means of the byte pairs of 16 bytes, as 16-bit lanes.
  static __m128i PairMeans(__m128i x) {
    const __m128i m = _mm_set1_epi16(0x00ff);
    // The sum is at most 510 and fits its lane. _mm_avg_epu8 would round up: 3 and 4 must give 7
    // >> 1 = 3, not 4.
    return _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(x, m), _mm_srli_epi16(x, 8)), 1);
  }
  static void HalfRow(const MByte *s, MByte *d) {
    Store(d, _mm_packus_epi16(PairMeans(Load(s)), PairMeans(Load(s + 16))));
  }
  static void HalfRows(const MByte *s, const MByte *t, MByte *d) {
    // Floors twice, as VectorBody's scalar loop does: 0, 1 over 1, 2 gives means 0 and 1, then 0,
    // where a quarter of the sum 4 would give 1.
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(PairMeans(Load(s)), PairMeans(Load(t))), 1);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(PairMeans(Load(s + 16)), PairMeans(Load(t + 16))), 1);
    Store(d, _mm_packus_epi16(lo, hi));
  }
  static __m128i Row8(const MByte *p) { return _mm_loadl_epi64((const __m128i *)p); }
  static void Store8(MByte *p, __m128i v) { _mm_storel_epi64((__m128i *)p, v); }
  // Written out without arrays, so that the rows stay in registers.
  static void Turn8x8(const MByte *src, intptr_t pitch, MByte *dst, intptr_t dstPitch) {
    // Bytes of row pairs, then 16-bit pairs, then 32-bit quads: two source
    // columns per register.
    const __m128i a0 = _mm_unpacklo_epi8(Row8(src), Row8(src + pitch));
    const __m128i a1 = _mm_unpacklo_epi8(Row8(src + 2 * pitch), Row8(src + 3 * pitch));
    const __m128i a2 = _mm_unpacklo_epi8(Row8(src + 4 * pitch), Row8(src + 5 * pitch));
    const __m128i a3 = _mm_unpacklo_epi8(Row8(src + 6 * pitch), Row8(src + 7 * pitch));
    // b0 holds columns 0 to 3 of rows 0 to 3 and b1 their columns 4 to 7; b2 and b3 hold the same
    // for rows 4 to 7.
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i c01 = _mm_unpacklo_epi32(b0, b2), c23 = _mm_unpackhi_epi32(b0, b2);
    const __m128i c45 = _mm_unpacklo_epi32(b1, b3), c67 = _mm_unpackhi_epi32(b1, b3);
    Store8(dst, c01);
    Store8(dst + dstPitch, _mm_unpackhi_epi64(c01, c01));
    Store8(dst + 2 * dstPitch, c23);
    Store8(dst + 3 * dstPitch, _mm_unpackhi_epi64(c23, c23));
    Store8(dst + 4 * dstPitch, c45);
    Store8(dst + 5 * dstPitch, _mm_unpackhi_epi64(c45, c45));
    Store8(dst + 6 * dstPitch, c67);
    Store8(dst + 7 * dstPitch, _mm_unpackhi_epi64(c67, c67));
  }
};

}  // namespace

// The two fills write different slots, so their order is free; the table's other entries stay as
// they were.
MVoid YuvFamiliesFillSse2(MPPFastKernels *table) {
  mpp::VectorBody<Sse2Ops>::FillRows(table);
  mpp::VectorBody<Sse2Ops>::FillTurns(table);
}
#endif
