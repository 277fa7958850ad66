// YUV-to-YUV members on SSE2: none replaced yet.
#include "converter/fast_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
MVoid Yuv2YuvFillSse2(MPPFastKernels *table) { (void)table; }
#endif
