// pp_fast.h - converter handles for the fast-family tests: built with the
// kernels a test names (CPU features, C references only, or the generic
// kernel alone), run over a whole image, and the instance whose context a
// selector reads.
#ifndef QM_TESTS_SUPPORT_PP_FAST_H
#define QM_TESTS_SUPPORT_PP_FAST_H

#include "converter/pp_types.h"
#include "support/pp_images.h"

namespace qmtest {

MPPParam FastParams(MLong resample, MLong orientation, MLong blockMode);

// Converts the whole of `src` into `dst` (or `rect`) with a handle built
// with `kernels` (see MPPCreateWithKernels). Returns the create or process result.
MRESULT ConvertWithKernels(PPImage &dst, PPImage &src, const MPPParam &p, MDWord kernels,
                           const MRECT *rect = nullptr);

// The same conversion run three ways: the generic kernel alone, the C
// references and the CPU's variants. Results land in `generic`, `ref`,
// `fast` (each created like `shape`).
struct ThreeWays {
  MRESULT rcGeneric, rcRef, rcFast;
};
ThreeWays ConvertThreeWays(PPImage &generic, PPImage &ref, PPImage &fast, PPImage &src, const MPPParam &p,
                           const MRECT *rect = nullptr);

// A handle whose instances' contexts a test reads (null on failure).
MPPHandle *CreateHandle(MDWord dstFormat, int dw, int dh, MDWord srcFormat, int sw, int sh, const MPPParam &p,
                        MDWord kernels);

}  // namespace qmtest

#endif
