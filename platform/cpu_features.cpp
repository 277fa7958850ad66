// The processor's SIMD extensions: the compiler's CPU query on x86, the
// kernel's hardware capability word on ARM.
#include "platform/cpu_features.h"

#if defined(__arm__) || defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace qm {

MDWord ReadCpuFeatures() {
  MDWord features = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) features |= kCpuSse2;
  if (__builtin_cpu_supports("avx2")) features |= kCpuAvx2;
#elif defined(__aarch64__)
  features |= kCpuNeon;  // Advanced SIMD is part of every AArch64 processor
#elif defined(__arm__)
  // HWCAP_NEON of the 32-bit ARM kernel ABI.
  constexpr unsigned long kHwcapNeon = 1ul << 12;
  if ((getauxval(AT_HWCAP) & kHwcapNeon) != 0) features |= kCpuNeon;
#endif
  return features;
}

}  // namespace qm
