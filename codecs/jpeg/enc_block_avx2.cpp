/*
 * enc_block_avx2.cpp - the block coder with its zig-zag reordering from
 * byte shuffles (x86 processors with AVX2).
 *
 * Each group of eight zig-zag positions is gathered from the rows it draws
 * on, one shuffle per row (36 in all), so the values and the non-zero mask
 * come out in zig-zag order without a step per coefficient.
 */
#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_writer.h"
#include "codecs/jpeg/enc_zigzag.h"

#if defined(__x86_64__) || defined(__i386__)
#include "platform/simd_target.h"
#include <immintrin.h>

QM_TARGET_AVX2_BEGIN

namespace {

#include "codecs/jpeg/enc_block_coder.h"

struct Shuffles {
  MByte first[8], last[8];   /* rows group g draws on */
  alignas(16) MByte mask[8][8][16]; /* [group][row]: bytes of that row, 0x80 elsewhere */
};

constexpr Shuffles MakeShuffles() {
  Shuffles s{};
  for (int g = 0; g < 8; ++g) {
    s.first[g] = 7;
    s.last[g] = 0;
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 16; ++b) s.mask[g][r][b] = 0x80;
    for (int j = 0; j < 8; ++j) {
      const int n = kJpgEncNatural[8 * g + j], r = n / 8, c = n % 8;
      s.mask[g][r][2 * j] = (MByte)(2 * c);
      s.mask[g][r][2 * j + 1] = (MByte)(2 * c + 1);
      if (r < s.first[g]) s.first[g] = (MByte)r;
      if (r > s.last[g]) s.last[g] = (MByte)r;
    }
  }
  return s;
}

constexpr Shuffles kShuffles = MakeShuffles();

/* Adds row R's share to zig-zag group G (nothing when G draws nothing from it). */
template <int G, int R>
inline void AddRow(__m128i &z, const __m128i *rows) {
  if constexpr (R >= kShuffles.first[G] && R <= kShuffles.last[G])
    z = _mm_or_si128(z, _mm_shuffle_epi8(rows[R], _mm_load_si128((const __m128i *)kShuffles.mask[G][R])));
}

template <int G>
inline __m128i Group(const __m128i *rows) {
  __m128i z = _mm_setzero_si128();
  AddRow<G, 0>(z, rows);
  AddRow<G, 1>(z, rows);
  AddRow<G, 2>(z, rows);
  AddRow<G, 3>(z, rows);
  AddRow<G, 4>(z, rows);
  AddRow<G, 5>(z, rows);
  AddRow<G, 6>(z, rows);
  AddRow<G, 7>(z, rows);
  return z;
}

/* Groups G and G + 1 stored; their 16 "is zero" bits. */
template <int G>
inline uint64_t StorePair(const __m128i *rows, int16_t *zz) {
  const __m128i a = Group<G>(rows), b = Group<G + 1>(rows), zero = _mm_setzero_si128();
  _mm_storeu_si128((__m128i *)(zz + 8 * G), a);
  _mm_storeu_si128((__m128i *)(zz + 8 * G + 8), b);
  const __m128i flags = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
  return (uint64_t)(MDWord)_mm_movemask_epi8(flags) << (8 * G);
}

uint64_t ZigzagShuffled(const int16_t *coef, int16_t *zz) {
  __m128i rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = _mm_loadu_si128((const __m128i *)(coef + 8 * r));
  const uint64_t zeros = StorePair<0>(rows, zz) | StorePair<2>(rows, zz) | StorePair<4>(rows, zz) |
                         StorePair<6>(rows, zz);
  return ~zeros;
}

/* A block's bytes are seldom more than 32: one compare finds their 0xFF
 * bytes, longer ones or those with 0xFF go the byte-wise way. The load
 * stays inside the output buffer's reserve. */
MByte *StuffBlock(MByte *start, MByte *end) {
  const intptr_t len = end - start;
  if (len <= 32) {
    const __m256i bytes = _mm256_loadu_si256((const __m256i *)start);
    const MDWord ff = (MDWord)_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(-1)));
    const MDWord valid = len == 32 ? ~0u : (1u << len) - 1;
    if ((ff & valid) == 0) return end;
  }
  return StuffBytes(start, end);
}

} // namespace

MLong JpgEncBlock_AVX2(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp) {
  return CodeBlock<ZigzagShuffled, StuffBlock>(w, coef, comp);
}

QM_TARGET_AVX2_END

#endif
