// YUV-to-YUV kernel family: its selector.
// Until the family's kernels exist, its selector takes no band (3) and the
// generic kernel converts it.
#include "converter/pp_types.h"

MRESULT YUV2YUV_Fast(MPP_KERNEL_ARGS) { return QM_ERR_UNSUPPORTED; }
