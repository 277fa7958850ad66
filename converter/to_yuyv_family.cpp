// To-YUYV kernel family: its selector.
// Until the family's kernels exist, its selector takes no band (3) and the
// generic kernel converts it.
#include "converter/pp_types.h"

MRESULT YUV_YUV_C_FAST(MPP_KERNEL_ARGS) { return QM_ERR_UNSUPPORTED; }
