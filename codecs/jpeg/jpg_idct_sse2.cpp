// The 1/1 inverse DCT kernel on SSE2: the full transform on 4-lane vectors
// (a wrapping 32-bit multiply built from two unsigned 32x32 products), the
// shortcuts of the plain kernel for nearly flat blocks.
#include "codecs/jpeg/jpg_idct.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "codecs/jpeg/jpg_idct_simd.h"


namespace {

struct Sse2Ops {
  using V = __m128i;
  __attribute__((always_inline)) static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  __attribute__((always_inline)) static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
  __attribute__((always_inline)) static V Sra(V a, int n) { return _mm_sra_epi32(a, _mm_cvtsi32_si128(n)); }
  __attribute__((always_inline)) static V Splat(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  __attribute__((always_inline)) static V Mul(V a, int c) {
    const V k = _mm_set1_epi32(c);
    const V even = _mm_mul_epu32(a, k);
    const V odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), k);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  __attribute__((always_inline)) static V Dq(const int16_t *coef, const int32_t *dequant) {
    const V c16 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(coef));
    const V c32 = _mm_srai_epi32(_mm_unpacklo_epi16(c16, c16), 16);
    const V q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dequant));
    // Lane products of two variables: the same even/odd split.
    const V even = _mm_mul_epu32(c32, q);
    const V odd = _mm_mul_epu32(_mm_srli_epi64(c32, 32), _mm_srli_epi64(q, 32));
    const V p = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                   _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_srai_epi32(p, 6);
  }
  __attribute__((always_inline)) static void Transpose4(V *v) {
    const V t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpacklo_epi32(v[2], v[3]);
    const V t2 = _mm_unpackhi_epi32(v[0], v[1]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t1);
    v[1] = _mm_unpackhi_epi64(t0, t1);
    v[2] = _mm_unpacklo_epi64(t2, t3);
    v[3] = _mm_unpackhi_epi64(t2, t3);
  }
  // Saturating packs clamp to 0..255 exactly.
  __attribute__((always_inline)) static void Pack8(V lo, V hi, MByte *out) {
    const V w = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(w, w));
  }
};

}  // namespace

MVoid JpgDQIDCT8_SSE2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work) {
  jpgidct::Kernel8V<Sse2Ops>(dst, block, step, pitch, dequant, lineShift, last, work);
}

#endif
