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

// clang (the fuzz build) spells the file-wide target its own way.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace jpgidct_avx2 {
using namespace ::jpgidct;
#define QM_JPG_IDCT_SIMD_NESTED 1
#include "codecs/jpeg/jpg_idct_simd.h"
#undef QM_JPG_IDCT_SIMD_NESTED

#include "codecs/jpeg/jpg_idct_sse_ops.h"

struct Avx2Ops : SseLaneOps {
  __attribute__((always_inline)) static V Mul(V a, int c) { return _mm_mullo_epi32(a, _mm_set1_epi32(c)); }
  __attribute__((always_inline)) static V Dq(const int16_t *coef, const int32_t *dequant) {
    const V c32 = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(coef)));
    const V q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dequant));
    return _mm_srai_epi32(_mm_mullo_epi32(c32, q), 6);
  }
};

}  // namespace jpgidct_avx2

MVoid JpgDQIDCT8_AVX2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work) {
  jpgidct_avx2::jpgidct::Kernel8V<jpgidct_avx2::Avx2Ops>(dst, block, step, pitch, dequant, lineShift, last,
                                                         work);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
