/*
 * band_crop_sse2_ops.h - what the SSE2 crops share: loads that stay inside
 * a pixel and its right neighbour, interpolation in 16-bit lanes, 24-bit
 * samples as word pairs and their grey sum, and the store of a group of
 * eight grey bytes.
 *
 * Interpolation a + ((f * (b - a)) >> 16) with the 16-bit fraction f in
 * 16-bit lanes: the signed high product of f read as a signed word and
 * d = b - a is floor(f * d / 65536) less d when f's top bit is set, so d
 * is added back there.
 */
#ifndef SMILEBLINK_DETECT_BAND_CROP_SSE2_OPS_H
#define SMILEBLINK_DETECT_BAND_CROP_SSE2_OPS_H

#if defined(__SSE2__)
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include "smileblink/detect/band_crop_fast.h"

namespace qsb {
namespace sse2crop {

constexpr MLong kMaxWidth = 128;

inline int32_t Load16(const MByte *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

inline int32_t Load32(const MByte *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

inline __m128i Lerp16(__m128i a, __m128i b, __m128i f) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i high = _mm_mulhi_epi16(f, d);
  return _mm_add_epi16(a, _mm_add_epi16(high, _mm_and_si128(d, _mm_srai_epi16(f, 15))));
}

/* Eight luma samples: each at its pointer, interpolated with its right
 * neighbour (one word holds both). */
inline __m128i LumaAlongRow(const MByte *const p[8], __m128i f) {
  __m128i v = _mm_cvtsi32_si128(Load16(p[0]));
  v = _mm_insert_epi16(v, Load16(p[1]), 1);
  v = _mm_insert_epi16(v, Load16(p[2]), 2);
  v = _mm_insert_epi16(v, Load16(p[3]), 3);
  v = _mm_insert_epi16(v, Load16(p[4]), 4);
  v = _mm_insert_epi16(v, Load16(p[5]), 5);
  v = _mm_insert_epi16(v, Load16(p[6]), 6);
  v = _mm_insert_epi16(v, Load16(p[7]), 7);
  return Lerp16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), _mm_srli_epi16(v, 8), f);
}

/* Four 24-bit samples interpolated with their right neighbours, f holding
 * each fraction twice: the (c0, c2) and (c1, c1) word pairs of each. */
inline void RgbAlongRow(const MByte *const p[4], __m128i f, __m128i *c02, __m128i *c11) {
  /* Bytes 0-3 (c0 c1 c2 of the pixel, c0 of the next) and 2-5 (c2 of
   * the pixel, c0 c1 c2 of the next). */
  const __m128i a = _mm_setr_epi32(Load32(p[0]), Load32(p[1]), Load32(p[2]), Load32(p[3]));
  const __m128i b =
      _mm_setr_epi32(Load32(p[0] + 2), Load32(p[1] + 2), Load32(p[2] + 2), Load32(p[3] + 2));
  const __m128i low = _mm_set1_epi16(0xFF);
  /* (c1, c0') and (c2, c1') to (c1, c1) and (c1', c1'). */
  __m128i a11 = _mm_srli_epi16(a, 8), b11 = _mm_and_si128(b, low);
  a11 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a11, 0xA0), 0xA0);
  b11 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b11, 0xF5), 0xF5);
  *c02 = Lerp16(_mm_and_si128(a, low), _mm_srli_epi16(b, 8), f);
  *c11 = Lerp16(a11, b11, f);
}

/* (13938 R + 46869 G + 4730 B) >> 16 of four samples' word pairs:
 * weights[0] holds the c0 and c2 weights in pairs, weights[1] G's split
 * into 23434 + 23435. */
inline __m128i RgbGrey(__m128i c02, __m128i c11, const __m128i *weights) {
  return _mm_srli_epi32(
      _mm_add_epi32(_mm_madd_epi16(c02, weights[0]), _mm_madd_epi16(c11, weights[1])), 16);
}

inline void RgbWeights(CropSamples samples, __m128i weights[2]) {
  const int16_t r = 13938, b = 4730;
  const int16_t w0 = samples == kCropBgr24 ? b : r, w2 = samples == kCropBgr24 ? r : b;
  weights[0] = _mm_setr_epi16(w0, w2, w0, w2, w0, w2, w0, w2);
  weights[1] = _mm_setr_epi16(23434, 23435, 23434, 23435, 23434, 23435, 23434, 23435);
}

/* Group g (eight bytes, the low half of `bytes`) of a row W bytes wide. */
inline void StoreGroup(MByte *row, MLong W, MLong g, __m128i bytes) {
  if (8 * g + 8 <= W) {
    _mm_storel_epi64((__m128i *)(row + 8 * g), bytes);
    return;
  }
  alignas(16) MByte tail[16];
  _mm_store_si128((__m128i *)tail, bytes);
  memcpy(row + 8 * g, tail, (size_t)(W - 8 * g));
}

}  // namespace sse2crop
}  // namespace qsb

#endif
#endif
