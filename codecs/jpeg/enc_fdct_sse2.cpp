/*
 * enc_fdct_sse2.cpp - the forward DCT with quantisation on SSE2.
 *
 * Eight 16-bit lanes carry one row (then, transposed, one column). Each
 * x * n >> k of the reference is a pmulhw by n << (16 - k), split as
 * x + pmulhw(x, n << (16 - k) - 65536) where the factor does not fit 16 bits;
 * both are exact floors of the 32-bit product, as the reference's shift.
 */
#include "codecs/jpeg/enc_fdct.h"

#include "codecs/jpeg/enc_fdct_pass.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

struct SseOps {
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
  static __m128i Mul45(__m128i x) { return _mm_add_epi16(x, _mm_mulhi_epi16(x, _mm_set1_epi16(-19456))); }
  static __m128i Mul3(__m128i x) { return _mm_mulhi_epi16(x, _mm_set1_epi16(24576)); }
  static __m128i Mul17(__m128i x) { return _mm_add_epi16(x, _mm_mulhi_epi16(x, _mm_set1_epi16(-30720))); }
  static __m128i Mul83(__m128i x) { return _mm_add_epi16(x, _mm_mulhi_epi16(x, _mm_set1_epi16(19456))); }
  static __m128i Lo16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
  static __m128i Hi16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
  static __m128i Lo32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
  static __m128i Hi32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
  static __m128i Lo64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
  static __m128i Hi64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }
};

} // namespace

MVoid JpgFDCTQ_SSE2(int16_t *coef, const MByte *src, MLong step, MLong pitch, const MWord *div) {
  MByte packed[64];
  src = JpgFdctContiguous(src, step, &pitch, packed);
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
  __m128i d[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i row = _mm_loadl_epi64((const __m128i *)(src + (MInt64)pitch * r));
    d[r] = _mm_sub_epi16(_mm_unpacklo_epi8(row, zero), bias);
  }
  JpgFdctPass<__m128i, SseOps>(d); /* columns: lanes are columns, vectors rows */
  JpgFdctTranspose<__m128i, SseOps>(d);
  JpgFdctPass<__m128i, SseOps>(d); /* rows: lanes are rows, vectors columns */
  JpgFdctTranspose<__m128i, SseOps>(d);
  for (int r = 0; r < 8; ++r) {
    const __m128i sign = _mm_srai_epi16(d[r], 15);
    const __m128i mag = _mm_sub_epi16(_mm_xor_si128(d[r], sign), sign);
    const __m128i q = _mm_mulhi_epu16(_mm_add_epi16(mag, mag), _mm_loadu_si128((const __m128i *)(div + 8 * r)));
    _mm_storeu_si128((__m128i *)(coef + 8 * r), _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
  }
}

#endif
