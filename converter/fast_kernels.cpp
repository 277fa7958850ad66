// The variant table of a handle: the C members of every fast family, then
// the vector variants the processor's features allow.
#include "converter/fast_kernels.h"

#include "platform/cpu_features.h"

MVoid MPPFillFastKernels(MPPFastKernels *table, MDWord cpuFeatures) {
  Yuv2YuvFillC(table);
  PlanarYuvFillC(table);
  ToYuyvFillC(table);
  Rgb24FillC(table);
  Rgb32FillC(table);
  Rgb16FillC(table);
#if defined(__x86_64__) || defined(__i386__)
  if (cpuFeatures & (qm::kCpuSse2 | qm::kCpuAvx2)) PlanarBilinearRowsFill(table);
  if (cpuFeatures & qm::kCpuSse2) YuvFamiliesFillSse2(table);
  if (cpuFeatures & qm::kCpuAvx2) YuvFamiliesFillAvx2(table);
  if (cpuFeatures & qm::kCpuAvx2) RgbFamiliesFillAvx2(table);
  if (cpuFeatures & qm::kCpuAvx2) BilinearRowsFillAvx2(table);
#endif
#if defined(__arm__) || defined(__aarch64__)
  if (cpuFeatures & qm::kCpuNeon) PlanarBilinearRowsFill(table);
  if (cpuFeatures & qm::kCpuNeon) YuvFamiliesFillNeon(table);
  if (cpuFeatures & qm::kCpuNeon) RgbFamiliesFillNeon(table);
  if (cpuFeatures & qm::kCpuNeon) BilinearRowsFillNeon(table);
#endif
  (void)cpuFeatures;
}
