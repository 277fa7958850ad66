/*
 * band_crop_sse2.cpp - the vector band crop (band_crop_simd.h) on SSE2.
 *
 * Interpolation a + ((f * (b - a)) >> 16) in 16-bit lanes: the signed high
 * product of f read as a signed word and d = b - a is floor(f * d / 65536)
 * less d where f's top bit is set, so d is added back there.
 */
#include "smileblink/detect/band_crop_fast.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "smileblink/detect/band_crop_simd.h"

namespace qsb {

namespace {

using simdcrop::Load16;
using simdcrop::Load32;

struct Sse2Ops {
  typedef __m128i V;
  typedef __m128i S;
  typedef __m128i B;

  static V Load(const int16_t *p) { return _mm_load_si128((const __m128i *)p); }
  static void Store(int16_t *p, V v) { _mm_store_si128((__m128i *)p, v); }
  static V Set1(int16_t v) { return _mm_set1_epi16(v); }

  static V Lerp16(V a, V b, V f) {
    const V d = _mm_sub_epi16(b, a);
    const V high = _mm_mulhi_epi16(f, d);
    return _mm_add_epi16(a, _mm_add_epi16(high, _mm_and_si128(d, _mm_srai_epi16(f, 15))));
  }

  /* One word holds the pixel and its right neighbour. */
  static void LumaPairs(const MByte *const p[8], V *pixel, V *next) {
    V v = _mm_cvtsi32_si128(Load16(p[0]));
    v = _mm_insert_epi16(v, Load16(p[1]), 1);
    v = _mm_insert_epi16(v, Load16(p[2]), 2);
    v = _mm_insert_epi16(v, Load16(p[3]), 3);
    v = _mm_insert_epi16(v, Load16(p[4]), 4);
    v = _mm_insert_epi16(v, Load16(p[5]), 5);
    v = _mm_insert_epi16(v, Load16(p[6]), 6);
    v = _mm_insert_epi16(v, Load16(p[7]), 7);
    *pixel = _mm_and_si128(v, _mm_set1_epi16(0xFF));
    *next = _mm_srli_epi16(v, 8);
  }

  static V LumaAlongRow(const MByte *const p[8], V f) {
    V pixel, next;
    LumaPairs(p, &pixel, &next);
    return Lerp16(pixel, next, f);
  }

  static void RgbPairs(const MByte *const p[4], V *c02, V *c11, V *n02, V *n11) {
    /* Bytes 0-3 (c0 c1 c2 of the pixel, c0 of the next) and 2-5 (c2 of
     * the pixel, c0 c1 c2 of the next). */
    const V a = _mm_setr_epi32(Load32(p[0]), Load32(p[1]), Load32(p[2]), Load32(p[3]));
    const V b =
        _mm_setr_epi32(Load32(p[0] + 2), Load32(p[1] + 2), Load32(p[2] + 2), Load32(p[3] + 2));
    const V low = _mm_set1_epi16(0xFF);
    /* (c1, c0') and (c2, c1') to (c1, c1) and (c1', c1'). */
    const V a11 = _mm_srli_epi16(a, 8), b11 = _mm_and_si128(b, low);
    *c11 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a11, 0xA0), 0xA0);
    *n11 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b11, 0xF5), 0xF5);
    *c02 = _mm_and_si128(a, low);
    *n02 = _mm_srli_epi16(b, 8);
  }

  static void RgbAlongRow(const MByte *const p[4], V f, V *c02, V *c11) {
    V p02, p11, n02, n11;
    RgbPairs(p, &p02, &p11, &n02, &n11);
    *c02 = Lerp16(p02, n02, f);
    *c11 = Lerp16(p11, n11, f);
  }

  static S RgbGrey(V c02, V c11, const V *weights) {
    return _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(c02, weights[0]), _mm_madd_epi16(c11, weights[1])), 16);
  }

  static B PackLuma(V v) { return _mm_packus_epi16(v, v); }
  static B PackRgb(S s0, S s1) {
    const V grey = _mm_packs_epi32(s0, s1);
    return _mm_packus_epi16(grey, grey);
  }

  static void Store8(MByte *p, B bytes) { _mm_storel_epi64((__m128i *)p, bytes); }
};

}  // namespace

bool CropUprightSse2(CropSamples samples, const CropBand &band, afImage *dst, bool mirror) {
  return simdcrop::CropUpright<Sse2Ops>(samples, band, dst, mirror);
}

bool CropTurnedSse2(CropSamples samples, const CropBand &band, afImage *dst, bool mirror,
                    MLong orientation) {
  return simdcrop::CropTurned<Sse2Ops>(samples, band, dst, mirror, orientation);
}

}  // namespace qsb

#else

namespace qsb {
bool CropUprightSse2(CropSamples, const CropBand &, afImage *, bool) { return false; }
bool CropTurnedSse2(CropSamples, const CropBand &, afImage *, bool, MLong) { return false; }
}  // namespace qsb

#endif
