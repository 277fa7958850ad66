// The horizontal pass of the bilinear row variants on x86 processors with
// AVX2 (whose SSSE3 byte shuffle it uses on 16-byte vectors): per group of
// 8 columns one load of 16 source bytes, one shuffle gathering the first and
// the second samples, and the step a + (b - a) x f / 65536 rounded down in
// 16-bit lanes (the high half of the signed product, plus b - a where the
// fraction's top bit made it negative).
#if defined(__x86_64__) || defined(__i386__)
#include "platform/simd_target.h"
QM_TARGET_AVX2_BEGIN
#include <immintrin.h>
#endif

#include "converter/bilinear_rows.h"
#include "converter/fast_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
namespace {

MVoid Group(const MByte *row, const MPPAcrossPlan *plan, MLong g, int16_t *out) {
  const __m128i src = _mm_loadu_si128((const __m128i *)(row + plan->base[g]));
  const __m128i ab = _mm_shuffle_epi8(src, _mm_loadu_si128((const __m128i *)plan->offsets[g]));
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_unpacklo_epi8(ab, zero), d = _mm_sub_epi16(_mm_unpackhi_epi8(ab, zero), a);
  const __m128i f = _mm_loadu_si128((const __m128i *)plan->fractions[g]);
  const __m128i q = _mm_add_epi16(_mm_mulhi_epi16(d, f), _mm_and_si128(d, _mm_srai_epi16(f, 15)));
  _mm_storeu_si128((__m128i *)out, _mm_add_epi16(a, q));
}

MVoid AcrossAvx2(const MByte *row, const MPPAcrossPlan *plan, int16_t *out) {
  mpp::AcrossGroups(row, plan, out, Group);
}

}  // namespace

MVoid BilinearRowsFillAvx2(MPPFastKernels *t) { t->across = AcrossAvx2; }
#endif

#if defined(__x86_64__) || defined(__i386__)
QM_TARGET_AVX2_END
#endif
