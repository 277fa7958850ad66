// cpu_features.h - the instruction-set extensions of the running processor,
// for choosing SIMD kernels. Read when a handle is created (never cached in a
// static); every SIMD kernel sits beside a plain reference it equals.
#ifndef QM_PLATFORM_CPU_FEATURES_H
#define QM_PLATFORM_CPU_FEATURES_H

#include "qmcomdef.h"

namespace qm {

enum CpuFeature : MDWord {
  kCpuSse2 = 1u << 0,  // x86: SSE2 (always on x86_64)
  kCpuAvx2 = 1u << 1,  // x86: AVX2
  kCpuNeon = 1u << 2,  // ARM: NEON (Advanced SIMD)
};

// The set of CpuFeature bits this processor and operating system support.
MDWord ReadCpuFeatures();

}  // namespace qm

#endif
