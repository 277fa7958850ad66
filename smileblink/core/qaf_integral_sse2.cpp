/*
 * qaf_integral_sse2.cpp - integral rows eight pixels at a time: the
 * running totals within the eight by shifted adds (sums in 16-bit lanes,
 * at most 8 * 255; squares, each below 2^16, in 32-bit lanes), then the
 * total so far and the row above added. Squares are the pixel times itself,
 * the table's entries.
 */
#include "smileblink/core/qaf_integral_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace qsb {

namespace {

inline __m128i LoadU(const uint32_t *p) { return _mm_loadu_si128((const __m128i *)p); }
inline void StoreU(uint32_t *p, __m128i v) { _mm_storeu_si128((__m128i *)p, v); }

/* Running totals within four 32-bit lanes. */
inline __m128i Prefix32(__m128i v) {
  v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
  return _mm_add_epi32(v, _mm_slli_si128(v, 8));
}

template <bool Squares>
void Row(const MByte *src, MLong width, const uint32_t *up, uint32_t *out, const uint32_t *sqUp,
         uint32_t *sqOut) {
  const __m128i zero = _mm_setzero_si128();
  __m128i run = zero, sqRun = zero;  // the total so far in every lane
  out[0] = 0;
  if (Squares) sqOut[0] = 0;
  MLong x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(src + x)), zero);
    __m128i p = _mm_add_epi16(v, _mm_slli_si128(v, 2));
    p = _mm_add_epi16(p, _mm_slli_si128(p, 4));
    p = _mm_add_epi16(p, _mm_slli_si128(p, 8));
    const __m128i lo = _mm_add_epi32(run, _mm_unpacklo_epi16(p, zero));
    const __m128i hi = _mm_add_epi32(run, _mm_unpackhi_epi16(p, zero));
    StoreU(out + x + 1, _mm_add_epi32(lo, LoadU(up + x + 1)));
    StoreU(out + x + 5, _mm_add_epi32(hi, LoadU(up + x + 5)));
    run = _mm_shuffle_epi32(hi, 0xFF);
    if (Squares) {
      const __m128i s = _mm_mullo_epi16(v, v);
      const __m128i slo = _mm_add_epi32(sqRun, Prefix32(_mm_unpacklo_epi16(s, zero)));
      const __m128i shi =
          _mm_add_epi32(_mm_shuffle_epi32(slo, 0xFF), Prefix32(_mm_unpackhi_epi16(s, zero)));
      StoreU(sqOut + x + 1, _mm_add_epi32(slo, LoadU(sqUp + x + 1)));
      StoreU(sqOut + x + 5, _mm_add_epi32(shi, LoadU(sqUp + x + 5)));
      sqRun = _mm_shuffle_epi32(shi, 0xFF);
    }
  }
  uint32_t total = (uint32_t)_mm_cvtsi128_si32(run), sqTotal = (uint32_t)_mm_cvtsi128_si32(sqRun);
  for (; x < width; ++x) {
    const uint32_t v = src[x];
    total += v;
    out[x + 1] = total + up[x + 1];
    if (Squares) {
      sqTotal += v * v;
      sqOut[x + 1] = sqTotal + sqUp[x + 1];
    }
  }
}

void IntegralRowSse2(const MByte *src, MLong width, const uint32_t *up, uint32_t *out,
                     const uint32_t *sqUp, uint32_t *sqOut) {
  if (sqOut)
    Row<true>(src, width, up, out, sqUp, sqOut);
  else
    Row<false>(src, width, up, out, sqUp, sqOut);
}

}  // namespace

const IntegralRowFn kIntegralRowSse2 = IntegralRowSse2;

}  // namespace qsb

#else

namespace qsb {
const IntegralRowFn kIntegralRowSse2 = nullptr;
}  // namespace qsb

#endif
