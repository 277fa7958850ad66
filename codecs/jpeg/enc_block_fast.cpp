/*
 * enc_block_fast.cpp - the block coder's fast forms: portable and SSE2.
 */
#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#include "codecs/jpeg/enc_block_coder.h"

// Portable mask: bit i is set when coef[i] is non-zero. The widening cast comes before the shift,
// since i reaches 63.
uint64_t NonZeroPlain(const int16_t *coef) {
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= (uint64_t)(coef[i] != 0) << i;
  return m;
}

#if defined(__SSE2__)
uint64_t NonZeroSse2(const int16_t *coef) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t m = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128((const __m128i *)(coef + 16 * q)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128((const __m128i *)(coef + 16 * q + 8)), zero);
    // Each compare lane is 0 or -1, which signed packing keeps as a byte, so the move-mask yields
    // 16 bits: a in the low eight, b above.
    m |= (uint64_t)(MDWord)_mm_movemask_epi8(_mm_packs_epi16(a, b)) << (16 * q);
  }
  // The compares flagged zeros, and four groups of 16 fill all 64 bits, so inverting leaves
  // exactly the non-zero ones.
  return ~m;
}
#endif

} // namespace

MLong JpgEncBlock_Fast(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp) {
  return CodeBlock<ZigzagFromNatural<NonZeroPlain>>(w, coef, comp);
}

#if defined(__SSE2__)
MLong JpgEncBlock_SSE2(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp) {
  return CodeBlock<ZigzagFromNatural<NonZeroSse2>>(w, coef, comp);
}
#endif
