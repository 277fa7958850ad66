// rgb_avx2_lanes.h - what the RGB-side AVX2 variants share: the YUV-to-RGB
// table words and channel indexes computed in 32-bit lanes, the clamps, the
// pixel words of the three output kinds and their stores through a column
// advance, the RGB-to-YUV sums in lanes, an 8x8 transpose of 32-bit lanes
// and the gather of samples and narrow pixels. Included only by files compiled for AVX2 (after their target
// pragma); internal linkage throughout.
#ifndef QM_CONVERTER_RGB_AVX2_LANES_H
#define QM_CONVERTER_RGB_AVX2_LANES_H

#include <immintrin.h>
#include <string.h>

#include "converter/rgb_pixels.h"

namespace rgb_avx2 {
namespace {

#define QM_AVX2_INLINE static inline __attribute__((always_inline))

using namespace mpp;  // the pixel arithmetic, output kinds and walks all variants share

// The table words of eight samples computed in lanes (the context keeps the
// arithmetic the table block was built with), then the channel indexes.
struct Lanes {
  __m256i k[8];
  explicit Lanes(const MPPContext *ctx) {
    for (int i = 0; i < 8; ++i) k[i] = _mm256_set1_epi32((int)ctx->dwYuvLane[i]);
  }
  // Cb and Cr words of eight chroma samples.
  void Chroma(__m256i u, __m256i v, __m256i &tb, __m256i &tr) const {
    const __m256i low = _mm256_set1_epi32(0xffff);
    tb = _mm256_or_si256(
        _mm256_slli_epi32(_mm256_srai_epi32(_mm256_add_epi32(k[1], _mm256_mullo_epi32(u, k[2])), 12), 16),
        _mm256_and_si256(_mm256_srai_epi32(_mm256_mullo_epi32(u, k[3]), 16), low));
    tr = _mm256_or_si256(
        _mm256_slli_epi32(_mm256_srai_epi32(_mm256_add_epi32(k[4], _mm256_mullo_epi32(v, k[5])), 12), 16),
        _mm256_and_si256(
            _mm256_srai_epi32(_mm256_slli_epi32(_mm256_add_epi32(k[6], _mm256_mullo_epi32(v, k[7])), 4), 16), low));
  }
  // Channel indexes (red, green, blue) of eight luma samples and their chroma words.
  void Index(__m256i y, __m256i tb, __m256i tr, __m256i &R, __m256i &G, __m256i &B) const {
    const __m256i ty = _mm256_mullo_epi32(y, k[0]);
    R = _mm256_srai_epi32(_mm256_add_epi32(ty, tr), 20);
    B = _mm256_srai_epi32(_mm256_add_epi32(ty, tb), 20);
    G = _mm256_srai_epi32(_mm256_add_epi32(ty, _mm256_slli_epi32(_mm256_add_epi32(tb, tr), 16)), 20);
  }
};

static inline __m256i ClampLanes(__m256i v, int offset, int max) {
  return _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(v, _mm256_set1_epi32(offset)), _mm256_setzero_si256()),
                          _mm256_set1_epi32(max));
}

// The pixel words of eight samples: B | G << 8 | R << 16 (R | G << 8 | B << 16
// for kRgb24), or the 5-6-5 pixel.
template <Out kOut>
static inline __m256i WordsOf(const Lanes &l, __m256i y, __m256i tb, __m256i tr) {
  __m256i R, G, B;
  l.Index(y, tb, tr, R, G, B);
  if (kOut == kR565) {
    R = ClampLanes(_mm256_srai_epi32(R, 3), 64, 31);
    G = ClampLanes(_mm256_srai_epi32(G, 2), 288, 63);
    B = ClampLanes(_mm256_srai_epi32(B, 3), 64, 31);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(R, 11), _mm256_slli_epi32(G, 5)), B);
  }
  // Byte outputs: the indexes (-2048 to 2047) less 512 in 16-bit lanes, then
  // the saturating pack is the clamp to 0-255 (the zero half becomes 0 too);
  // then each pixel's blue (red), green, red (blue) and a zero byte.
  const __m256i o = _mm256_set1_epi16(512);
  const __m256i br = _mm256_sub_epi16(_mm256_packs_epi32(B, R), o);
  const __m256i g0 = _mm256_sub_epi16(_mm256_packs_epi32(G, _mm256_setzero_si256()), o);
  const int f = kOut == kRgb24 ? 4 : 0, t = 4 - f;  // first and third byte's part
  const __m256i order = _mm256_setr_epi8(f, 8, t, 12, f + 1, 9, t + 1, 13, f + 2, 10, t + 2, 14, f + 3, 11, t + 3, 15,
                                         f, 8, t, 12, f + 1, 9, t + 1, 13, f + 2, 10, t + 2, 14, f + 3, 11, t + 3, 15);
  return _mm256_shuffle_epi8(_mm256_packus_epi16(br, g0), order);
}

template <Out kOut>
static inline __m256i Words(const Lanes &l, __m256i y, __m256i u, __m256i v) {
  __m256i tb, tr;
  l.Chroma(u, v, tb, tr);
  return WordsOf<kOut>(l, y, tb, tr);
}

// Eight words to eight destination pixels `col` bytes apart.
template <Out kOut>
static inline void StoreWords(MByte *out, intptr_t col, __m256i w) {
  const int bytes = BytesOf(kOut);
  if (col == bytes && kOut == kBgr32) {
    _mm256_storeu_si256((__m256i *)out, w);
    return;
  }
  if (col == bytes && kOut == kR565) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0x08);
    _mm_storeu_si128((__m128i *)out, _mm256_castsi256_si128(packed));
    return;
  }
  if (col == bytes && bytes == 3) {
    // Three bytes of each word, twelve per 128-bit half, stored as exactly 24 bytes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                          8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i p = _mm256_shuffle_epi8(w, pack);
    const __m128i hi = _mm256_extracti128_si256(p, 1);
    _mm_storeu_si128((__m128i *)out, _mm256_castsi256_si128(p));  // bytes 12-15 rewritten next
    _mm_storel_epi64((__m128i *)(out + 12), hi);
    const int last = _mm_extract_epi32(hi, 2);
    memcpy(out + 20, &last, 4);
    return;
  }
  alignas(32) MDWord lanes[8];
  _mm256_store_si256((__m256i *)lanes, w);
  for (int k = 0; k < 8; ++k) StoreWord<kOut>(out + k * col, lanes[k]);
}

// Eight chroma samples of columns x to x + 7 (each at its own chroma
// position), built in a register: a vector load right after scalar stores
// would wait for them.
static inline __m256i ChromaLanes(const MByte *p, MLong x, int sx, intptr_t step) {
#define QM_AT(k) (int)p[(intptr_t)((x + k) >> sx) * step]
  return _mm256_setr_epi32(QM_AT(0), QM_AT(1), QM_AT(2), QM_AT(3), QM_AT(4), QM_AT(5), QM_AT(6), QM_AT(7));
#undef QM_AT
}

// Eight rows of eight words into eight columns: lane j of row i to lane i of column j.
static inline void Transpose8(__m256i m[8]) {
  __m256i t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(m[i], m[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(m[i], m[i + 1]);
  }
  for (int i = 0; i < 8; i += 4)
    for (int j = 0; j < 2; ++j) {
      u[i + j] = _mm256_unpacklo_epi64(t[i + j], t[i + j + 2]);
      u[i + j + 2] = _mm256_unpackhi_epi64(t[i + j], t[i + j + 2]);
    }
  // u[0]: columns 0 and 4 of rows 0-3; u[4]: the same of rows 4-7, and so on.
  const int order[4] = {0, 2, 1, 3};
  for (int j = 0; j < 4; ++j) {
    m[j] = _mm256_permute2x128_si256(u[order[j]], u[order[j] + 4], 0x20);
    m[j + 4] = _mm256_permute2x128_si256(u[order[j]], u[order[j] + 4], 0x31);
  }
}

// B,G,R into 4:2:0 at unit scale without orientation, 2x2 cells: the RGB-to-YUV
// parts are linear in the channel, so each is its first entry plus the
// channel times its step.
struct RgbToYuvLanes {
  __m256i k[3][3], off[3];
  explicit RgbToYuvLanes(const MDWord *P) {
    const int parts[3][3] = {{0, 256, 512}, {768, 1024, 1280}, {1280, 1536, 1792}};
    for (int j = 0; j < 3; ++j) {
      MDWord o = 0;
      for (int c = 0; c < 3; ++c) {
        k[j][c] = _mm256_set1_epi32((int)(P[parts[j][c] + 1] - P[parts[j][c]]));
        o += P[parts[j][c]];
      }
      off[j] = _mm256_set1_epi32((int)o);
    }
  }
  // Component j (Y, U, V) of eight pixels, its low byte in each lane.
  __m256i Sum(int j, __m256i r, __m256i g, __m256i b) const {
    const __m256i t = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, k[j][0]), _mm256_mullo_epi32(g, k[j][1])),
                                       _mm256_add_epi32(_mm256_mullo_epi32(b, k[j][2]), off[j]));
    return _mm256_and_si256(_mm256_srai_epi32(t, 16), _mm256_set1_epi32(0xff));
  }
};

// The kBytes-wide units at byte offsets `at` of a row, in the low bytes of
// each lane: each read is the four bytes ending on its unit, or the first
// four from byte `lo` (the first unit the rectangle reads; at least four
// bytes of units follow it), so no read leaves the bytes the rectangle reads.
template <int kBytes>
static inline __m256i GatherFrom(const MByte *row, __m256i at, MLong lo) {
  const __m256i from = _mm256_max_epi32(_mm256_sub_epi32(at, _mm256_set1_epi32(4 - kBytes)), _mm256_set1_epi32(lo));
  const __m256i v = _mm256_i32gather_epi32((const int *)row, from, 1);
  return _mm256_and_si256(_mm256_srlv_epi32(v, _mm256_slli_epi32(_mm256_sub_epi32(at, from), 3)),
                          _mm256_set1_epi32(kBytes == 1 ? 0xff : kBytes == 2 ? 0xffff : 0xffffff));
}

}  // namespace
}  // namespace rgb_avx2

#endif
