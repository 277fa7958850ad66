// The YUV-destination families' vector variants on AVX2: the row operations
// of the SSE2 file on 32-byte vectors (packs and unpacks work within 16-byte
// lanes, so results are put back in order across the lanes). Installed over
// the SSE2 row variants when the processor has AVX2; the turns stay SSE2's
// (their rows are a band's few columns, below one 32-byte block).
#if defined(__x86_64__) || defined(__i386__)
#include "platform/simd_target.h"
QM_TARGET_AVX2_BEGIN
#include <immintrin.h>
#endif

#include "converter/yuv_vector_body.h"

#if defined(__x86_64__) || defined(__i386__)
namespace {

struct Avx2Ops {
  enum { kPairs = 32, kYuyv = 32, kHalf = 32 };
  static __m256i Load(const MByte *p) { return _mm256_loadu_si256((const __m256i *)p); }
  static void Store(MByte *p, __m256i v) { _mm256_storeu_si256((__m256i *)p, v); }
  // Packs of two vectors in the order of their bytes.
  static __m256i Ordered(__m256i packed) { return _mm256_permute4x64_epi64(packed, 0xD8); }
  static __m256i Evens(__m256i a, __m256i b) {
    const __m256i m = _mm256_set1_epi16(0x00ff);
    return Ordered(_mm256_packus_epi16(_mm256_and_si256(a, m), _mm256_and_si256(b, m)));
  }
  static __m256i Odds(__m256i a, __m256i b) {
    return Ordered(_mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)));
  }
  static void SplitPairs(const MByte *s, MByte *a, MByte *b) {
    const __m256i x0 = Load(s), x1 = Load(s + 32);
    Store(a, Evens(x0, x1));
    Store(b, Odds(x0, x1));
  }
  // Interleaves of 32 bytes each, in byte order.
  static void StoreInterleaved(MByte *d, __m256i lo, __m256i hi) {
    Store(d, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store(d + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  static void MergePairs(const MByte *a, const MByte *b, MByte *d) {
    const __m256i x = Load(a), y = Load(b);
    StoreInterleaved(d, _mm256_unpacklo_epi8(x, y), _mm256_unpackhi_epi8(x, y));
  }
  static void YuyvLuma(const MByte *s, MByte *y) { Store(y, Evens(Load(s), Load(s + 32))); }
  static void YuyvSplit(const MByte *s, MByte *y, MByte *u, MByte *v) {
    const __m256i x0 = Load(s), x1 = Load(s + 32);
    Store(y, Evens(x0, x1));
    const __m256i c = Odds(x0, x1), zero = _mm256_setzero_si256();
    // Quads 0 and 2 hold the 16 U (or V) bytes.
    _mm_storeu_si128((__m128i *)u, _mm256_castsi256_si128(_mm256_permute4x64_epi64(
                                       _mm256_packus_epi16(_mm256_and_si256(c, _mm256_set1_epi16(0x00ff)), zero), 0x08)));
    _mm_storeu_si128((__m128i *)v, _mm256_castsi256_si128(_mm256_permute4x64_epi64(
                                       _mm256_packus_epi16(_mm256_srli_epi16(c, 8), zero), 0x08)));
  }
  static void PackYuyv(const MByte *y, const MByte *u, const MByte *v, MByte *d) {
    const __m128i u16 = _mm_loadu_si128((const __m128i *)u), v16 = _mm_loadu_si128((const __m128i *)v);
    const __m256i uv = _mm256_set_m128i(_mm_unpackhi_epi8(u16, v16), _mm_unpacklo_epi8(u16, v16));
    const __m256i yy = Load(y);
    StoreInterleaved(d, _mm256_unpacklo_epi8(yy, uv), _mm256_unpackhi_epi8(yy, uv));
  }
  static void Evens(const MByte *s, MByte *d) { Store(d, Evens(Load(s), Load(s + 32))); }
  static __m256i PairMeans(__m256i x) {
    const __m256i m = _mm256_set1_epi16(0x00ff);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_and_si256(x, m), _mm256_srli_epi16(x, 8)), 1);
  }
  static void HalfRow(const MByte *s, MByte *d) {
    Store(d, Ordered(_mm256_packus_epi16(PairMeans(Load(s)), PairMeans(Load(s + 32)))));
  }
  static void HalfRows(const MByte *s, const MByte *t, MByte *d) {
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(PairMeans(Load(s)), PairMeans(Load(t))), 1);
    const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(PairMeans(Load(s + 32)), PairMeans(Load(t + 32))), 1);
    Store(d, Ordered(_mm256_packus_epi16(lo, hi)));
  }
};

}  // namespace

MVoid YuvFamiliesFillAvx2(MPPFastKernels *table) { mpp::VectorBody<Avx2Ops>::FillRows(table); }
#endif

#if defined(__x86_64__) || defined(__i386__)
QM_TARGET_AVX2_END
#endif
