// 24-bit RGB kernel family: its selector.
// Until the family's kernels exist, its selector takes no band (3) and the
// generic kernel converts it.
#include "converter/pp_types.h"

MRESULT ANY_ANY_C_FAST_R8G8B8(MPP_KERNEL_ARGS) { return QM_ERR_UNSUPPORTED; }
