/*
 * qaf_integral_sse2.cpp - integral rows (qaf_integral_vector.h) on SSE2.
 */
#include "smileblink/core/qaf_integral_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "smileblink/core/qaf_integral_vector.h"

namespace qsb {

namespace {

// Supplies the same set of operations in SSE2 for the shared row template, whose instance is
// published as kIntegralRowSse2. Both lane types are __m128i here, so the compiler cannot catch a
// 16-bit value passed where 32-bit lanes are meant.
struct Sse2Ops {
  typedef __m128i W;
  typedef __m128i D;
  static W Pixels(const MByte *p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)p), _mm_setzero_si128());
  }
  static W Prefix16(W v) {
    // The shift counts are bytes: 2, 4 and 8 move the lanes up by 1, 2 and 4 places and fill with
    // zero.
    v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    return _mm_add_epi16(v, _mm_slli_si128(v, 8));
  }
  // Interleaving with zero widens without a sign. A square such as 65025 has its top bit set and
  // would turn negative under sign extension.
  static D Low(W v) { return _mm_unpacklo_epi16(v, _mm_setzero_si128()); }
  static D High(W v) { return _mm_unpackhi_epi16(v, _mm_setzero_si128()); }
  static W Squares(W v) { return _mm_mullo_epi16(v, v); }
  static D Prefix32(D v) {
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    return _mm_add_epi32(v, _mm_slli_si128(v, 8));
  }
  static D Add(D a, D b) { return _mm_add_epi32(a, b); }
  static D Zero() { return _mm_setzero_si128(); }
  static D Load(const uint32_t *p) { return _mm_loadu_si128((const __m128i *)p); }
  static void Store(uint32_t *p, D v) { _mm_storeu_si128((__m128i *)p, v); }
  // 0xFF selects lane 3 for all four places.
  static D Last(D v) { return _mm_shuffle_epi32(v, 0xFF); }
  static uint32_t First(D v) { return (uint32_t)_mm_cvtsi128_si32(v); }
};

}  // namespace

const IntegralRowFn kIntegralRowSse2 = IntegralRowVector<Sse2Ops>;

}  // namespace qsb

#else

namespace qsb {
const IntegralRowFn kIntegralRowSse2 = nullptr;
}  // namespace qsb

#endif
