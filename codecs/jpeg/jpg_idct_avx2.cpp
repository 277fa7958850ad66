// The 1/1 inverse DCT kernel with AVX2 (and so SSE4.1): the SSE2 form's
// 4-lane transform with single-instruction 32-bit multiplies. The whole
// vector code of this file is compiled for AVX2 in its own namespace, so no
// AVX2 copy of a shared inline function can stand in for the plain one.
#include <stddef.h>
#include <stdint.h>

#include "codecs/jpeg/jpg_idct.h"
#include "codecs/jpeg/jpg_idct_core.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace jpgidct_avx2 {
using namespace ::jpgidct;
#define QM_JPG_IDCT_SIMD_NESTED 1
#include "codecs/jpeg/jpg_idct_simd.h"
#undef QM_JPG_IDCT_SIMD_NESTED

struct Avx2Ops {
  using V = __m128i;
  __attribute__((always_inline)) static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  __attribute__((always_inline)) static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
  __attribute__((always_inline)) static V Sra(V a, int n) { return _mm_sra_epi32(a, _mm_cvtsi32_si128(n)); }
  __attribute__((always_inline)) static V Splat(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  __attribute__((always_inline)) static V Mul(V a, int c) { return _mm_mullo_epi32(a, _mm_set1_epi32(c)); }
  __attribute__((always_inline)) static V Dq(const int16_t *coef, const int32_t *dequant) {
    const V c32 = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(coef)));
    const V q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dequant));
    return _mm_srai_epi32(_mm_mullo_epi32(c32, q), 6);
  }
  __attribute__((always_inline)) static void Transpose4(V *v) {
    const V t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpacklo_epi32(v[2], v[3]);
    const V t2 = _mm_unpackhi_epi32(v[0], v[1]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t1);
    v[1] = _mm_unpackhi_epi64(t0, t1);
    v[2] = _mm_unpacklo_epi64(t2, t3);
    v[3] = _mm_unpackhi_epi64(t2, t3);
  }
  __attribute__((always_inline)) static void Pack8(V lo, V hi, MByte *out) {
    const V w = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(w, w));
  }
};

}  // namespace jpgidct_avx2

MVoid JpgDQIDCT8_AVX2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work) {
  jpgidct_avx2::jpgidct::Kernel8V<jpgidct_avx2::Avx2Ops>(dst, block, step, pitch, dequant, lineShift, last,
                                                         work);
}

#pragma GCC pop_options

#endif
