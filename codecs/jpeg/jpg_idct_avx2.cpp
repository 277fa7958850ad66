// The 1/1 inverse DCT kernel with AVX2: the same steps on 8-lane vectors (a
// whole row or column at once) with single-instruction 32-bit multiplies;
// the 1/2 kernel on 4-lane vectors with the same multiplies. The whole
// vector code of this file is compiled for AVX2 in its own namespace, so no
// AVX2 copy of a shared inline function can stand in for the plain one.
#include <stddef.h>
#include <stdint.h>

#include "codecs/jpeg/jpg_idct.h"
#include "codecs/jpeg/jpg_idct_core.h"

#if defined(__x86_64__) || defined(__i386__)
#include "platform/simd_target.h"
#include <immintrin.h>

QM_TARGET_AVX2_BEGIN

namespace jpgidct_avx2 {
using namespace ::jpgidct;
#define QM_JPG_IDCT_SIMD_NESTED 1
#include "codecs/jpeg/jpg_idct_simd.h"
#undef QM_JPG_IDCT_SIMD_NESTED

// 8 lanes: lane j of a vector is column j (or row j after the transpose).
struct Avx2Ops {
  using V = __m256i;
  __attribute__((always_inline)) static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  __attribute__((always_inline)) static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  __attribute__((always_inline)) static V Sra(V a, int n) { return _mm256_sra_epi32(a, _mm_cvtsi32_si128(n)); }
  __attribute__((always_inline)) static V Mul(V a, int c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }
};

// Transposes 8 rows of 8 32-bit lanes.
__attribute__((always_inline)) inline void Transpose8x8(__m256i *m) {
  __m256i t[8], u[8];
  QM_JPG_UNROLL
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(m[i], m[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(m[i], m[i + 1]);
  }
  QM_JPG_UNROLL
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  QM_JPG_UNROLL
  for (int i = 0; i < 4; ++i) {
    m[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    m[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

__attribute__((always_inline)) inline void Full8W(MByte *dst, const int16_t *block, ptrdiff_t step,
                                                  ptrdiff_t pitch, const int32_t *dequant, MLong lineShift) {
  __m256i m[8], y[8];
  QM_JPG_UNROLL
  for (int r = 0; r < 8; ++r) {
    const __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 8 * r)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dequant + 8 * r));
    m[r] = _mm256_srai_epi32(_mm256_mullo_epi32(c, q), 6);
  }
  jpgidct::Aan8V<Avx2Ops>(m, y);  // columns
  Transpose8x8(y);
  y[0] = _mm256_add_epi32(y[0], _mm256_set1_epi32(static_cast<int>(kLevel)));
  jpgidct::Aan8V<Avx2Ops>(y, m);  // rows
  QM_JPG_UNROLL
  for (int c = 0; c < 8; ++c) m[c] = _mm256_srai_epi32(m[c], 11);
  Transpose8x8(m);
  // Saturating packs clamp to 0..255 exactly: rows r and r + 4 share a pack.
  QM_JPG_UNROLL
  for (int r = 0; r < 4; ++r) {
    const __m256i w = _mm256_packs_epi32(m[r], m[r + 4]);  // per half: row r, row r + 4
    const __m256i bytes = _mm256_packus_epi16(w, w);
    const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
    // lo: columns 0 to 3 of row r, then of row r + 4; hi: columns 4 to 7.
    const __m128i rowR = _mm_unpacklo_epi32(lo, hi);  // row r, then row r + 4
    const __m128i rowR4 = _mm_srli_si128(rowR, 8);
    if (step == 1 && lineShift == 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + r * pitch), rowR);
      _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + (r + 4) * pitch), rowR4);
    } else {
      MByte out[8];
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out), rowR);
      PutRow(dst, step, pitch, lineShift, r, out, 8);
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out), rowR4);
      PutRow(dst, step, pitch, lineShift, r + 4, out, 8);
    }
  }
}

#include "codecs/jpeg/jpg_idct_sse_ops.h"

// 4 lanes with the single-instruction 32-bit multiply, for the 1/2 kernel.
struct Avx2HalfOps : SseLaneOps {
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
  if (last <= 2) {  // the plain kernel's shortcuts for nearly flat blocks
    JpgDQIDCT8_ARMV5(dst, block, step, pitch, dequant, lineShift, last, work);
    return;
  }
  jpgidct_avx2::Full8W(dst, block, step, pitch, dequant, lineShift);
  if (last >= 9) {
    const __m256i zero = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i *>(block + 16 * i), zero);
  } else {
    jpgidct::ClearStored(block, last);
  }
}

MVoid JpgDQIDCT4_AVX2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work) {
  jpgidct_avx2::jpgidct::Kernel4V<jpgidct_avx2::Avx2HalfOps>(dst, block, step, pitch, dequant, lineShift, last, work);
}

QM_TARGET_AVX2_END

#endif
