// YUV-to-YUV members on NEON: none replaced yet.
#include "converter/fast_kernels.h"

#if defined(__arm__) || defined(__aarch64__)
MVoid Yuv2YuvFillNeon(MPPFastKernels *table) { (void)table; }
#endif
