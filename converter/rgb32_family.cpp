// 32-bit RGB kernel family: its two selectors.
// Until the family's kernels exist, its selector takes no band (3) and the
// generic kernel converts it.
#include "converter/pp_types.h"

MRESULT YUV_RGB32_C_FAST(MPP_KERNEL_ARGS) { return QM_ERR_UNSUPPORTED; }

MRESULT YUYV_RGB32_FAST(MPP_KERNEL_ARGS) { return QM_ERR_UNSUPPORTED; }
