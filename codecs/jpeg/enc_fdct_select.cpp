/*
 * enc_fdct_select.cpp - the forward DCT kernel for this CPU.
 */
#include "codecs/jpeg/enc_fdct_select.h"

#include "codecs/jpeg/enc_fdct.h"
#include "platform/cpu_features.h"

// A kernel must be both compiled in and reported by the CPU; otherwise the plain one serves. All
// give identical coefficients, so only speed differs.
JpgFDCTQFn JpgEncSelectFDCT(MVoid) {
  const MDWord features = qm::ReadCpuFeatures();
#if defined(__SSE2__)
  if (features & qm::kCpuSse2) return JpgFDCTQ_SSE2;
#endif
#if defined(__arm__) || defined(__aarch64__)
  if (features & qm::kCpuNeon) return JpgFDCTQ_NEON;
#endif
  (void)features;
  return JpgFDCTQ_ARMV5;
}
