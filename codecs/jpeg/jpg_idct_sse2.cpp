// The 1/1 inverse DCT kernel on SSE2: the full transform on 4-lane vectors
// (a wrapping 32-bit multiply built from two unsigned 32x32 products), the
// shortcuts of the plain kernel for nearly flat blocks.
#include "codecs/jpeg/jpg_idct.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "codecs/jpeg/jpg_idct_simd.h"


namespace {

#include "codecs/jpeg/jpg_idct_sse_ops.h"

struct Sse2Ops : SseLaneOps {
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
};

}  // namespace

MVoid JpgDQIDCT8_SSE2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work) {
  jpgidct::Kernel8V<Sse2Ops>(dst, block, step, pitch, dequant, lineShift, last, work);
}

MVoid JpgDQIDCT4_SSE2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work) {
  jpgidct::Kernel4V<Sse2Ops>(dst, block, step, pitch, dequant, lineShift, last, work);
}

#endif
