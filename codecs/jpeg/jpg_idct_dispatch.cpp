// Picks the inverse DCT kernels for this processor.
#include "codecs/jpeg/jpg_idct.h"
#include "platform/cpu_features.h"

// Fills the kernel table by scale, plain kernels first so that entries 0 and 1 stay usable without
// vector features.
MVoid JpgIdctChoose(JpgIdctSet *set, MDWord cpuFeatures) {
  set->byScale[0] = JpgDQIDCT8_ARMV5;
  set->byScale[1] = JpgDQIDCT4_ARMV5;
#if defined(__x86_64__) || defined(__i386__)
  if (cpuFeatures & qm::kCpuSse2) {
    set->byScale[0] = JpgDQIDCT8_SSE2;
    set->byScale[1] = JpgDQIDCT4_SSE2;
  }
  // Tested after SSE2, so with both bits set the AVX2 pair overwrites the SSE2 pair.
  if (cpuFeatures & qm::kCpuAvx2) {
    set->byScale[0] = JpgDQIDCT8_AVX2;
    set->byScale[1] = JpgDQIDCT4_AVX2;
  }
#elif defined(__arm__) || defined(__aarch64__)
  if (cpuFeatures & qm::kCpuNeon) {
    set->byScale[0] = JpgDQIDCT8_NEON;
    set->byScale[1] = JpgDQIDCT4_NEON;
  }
#endif
  set->byScale[2] = JpgDQIDCT2_ARMV5;
  set->byScale[3] = JpgDQIDCT1;
}
