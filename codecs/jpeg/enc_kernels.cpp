/*
 * enc_kernels.cpp - the per-block kernels for this CPU.
 */
#include "codecs/jpeg/enc_kernels.h"

#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_fdct.h"
#include "platform/cpu_features.h"

// Fills the encoder's kernel pointers from portable defaults, then lets each supported instruction
// set overwrite them, so the last matching test wins.
MVoid JpgEncSelectKernels(JpgEncoder *enc) {
  const MDWord features = qm::ReadCpuFeatures();
  enc->fdct = JpgFDCTQ_ARMV5;
  enc->fdct2 = nullptr;
  enc->block = JpgEncBlock_Fast;
#if defined(__SSE2__)
  if (features & qm::kCpuSse2) {
    enc->fdct = JpgFDCTQ_SSE2;
    enc->block = JpgEncBlock_SSE2;
  }
#endif
#if defined(__x86_64__) || defined(__i386__)
  if (features & qm::kCpuAvx2) {
    // fdct keeps its earlier choice, because JpgEncYCbCrMCU still needs it for edge blocks,
    // thumbnail bands and sample steps other than 1.
    enc->fdct2 = JpgFDCTQ2_AVX2;
    enc->block = JpgEncBlock_AVX2;
  }
#endif
#if defined(__arm__) || defined(__aarch64__)
  if (features & qm::kCpuNeon) {
    enc->fdct = JpgFDCTQ_NEON;
    enc->block = JpgEncBlock_NEON;
  }
#endif
  JpgIdctChoose(&enc->idct, features);
}
