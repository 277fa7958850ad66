/*
 * enc_fdct_avx2.cpp - the forward DCT with quantisation of two blocks at
 * once on AVX2: the low half of every vector carries the first block, the
 * high half the second, and every step is the SSE2 form's on both halves
 * (AVX2's unpacks work within halves, so the transposes are the same), so
 * each block comes out as from the reference.
 */
#include "codecs/jpeg/enc_fdct.h"

#if defined(__x86_64__) || defined(__i386__)
#include "platform/simd_target.h"
#include <immintrin.h>

QM_TARGET_AVX2_BEGIN

namespace {

#include "codecs/jpeg/enc_fdct_pass.h"

/* The SSE2 form's multipliers (see there). */
struct Avx2Ops {
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
  static __m256i Mul45(__m256i x) { return _mm256_add_epi16(x, _mm256_mulhi_epi16(x, _mm256_set1_epi16(-19456))); }
  static __m256i Mul3(__m256i x) { return _mm256_mulhi_epi16(x, _mm256_set1_epi16(24576)); }
  static __m256i Mul17(__m256i x) { return _mm256_add_epi16(x, _mm256_mulhi_epi16(x, _mm256_set1_epi16(-30720))); }
  static __m256i Mul83(__m256i x) { return _mm256_add_epi16(x, _mm256_mulhi_epi16(x, _mm256_set1_epi16(19456))); }
  static __m256i Lo16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
  static __m256i Hi16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
  static __m256i Lo32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
  static __m256i Hi32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
  static __m256i Lo64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
  static __m256i Hi64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
};

inline __m256i Halves(const MVoid *lo, const MVoid *hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)lo)),
                                 _mm_loadu_si128((const __m128i *)hi), 1);
}

} // namespace

MVoid JpgFDCTQ2_AVX2(int16_t *coef, const MByte *srcA, MLong pitchA, const MWord *divA, const MByte *srcB,
                     MLong pitchB, const MWord *divB) {
  const __m256i bias = _mm256_set1_epi16(128);
  __m256i d[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i a = _mm_loadl_epi64((const __m128i *)(srcA + (MInt64)pitchA * r));
    const __m128i b = _mm_loadl_epi64((const __m128i *)(srcB + (MInt64)pitchB * r));
    d[r] = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi64(a, b)), bias);
  }
  JpgFdctPass<__m256i, Avx2Ops>(d); /* columns */
  JpgFdctTranspose<__m256i, Avx2Ops>(d);
  JpgFdctPass<__m256i, Avx2Ops>(d); /* rows */
  JpgFdctTranspose<__m256i, Avx2Ops>(d);
  for (int r = 0; r < 8; ++r) {
    const __m256i mag = _mm256_abs_epi16(d[r]);
    const __m256i q = _mm256_mulhi_epu16(_mm256_add_epi16(mag, mag), Halves(divA + 8 * r, divB + 8 * r));
    const __m256i out = _mm256_sign_epi16(q, d[r]);
    _mm_storeu_si128((__m128i *)(coef + 8 * r), _mm256_castsi256_si128(out));
    _mm_storeu_si128((__m128i *)(coef + 64 + 8 * r), _mm256_extracti128_si256(out, 1));
  }
}

QM_TARGET_AVX2_END

#endif
