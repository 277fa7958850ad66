/*
 * Builds converter handles for a chosen kernel set and runs conversions through them.
 * ConvertThreeWays passes one source and one set of parameters to ConvertWithKernels three times,
 * changing only the kernel mask, so differences between the outputs come from the kernels. Each of
 * those runs creates and destroys its own handle, whereas CreateHandle leaves the handle to its
 * caller.
 */
#include "support/pp_fast.h"

#include "platform/cpu_features.h"

namespace qmtest {

MPPParam FastParams(MLong resample, MLong orientation, MLong blockMode) {
  // Zeroes the remaining parameters; callers set extras such as lDither on the returned value.
  MPPParam p = {};
  p.lResample = resample;
  p.dwOrientation = orientation;
  p.lBlockMode = blockMode;
  return p;
}

MPPHandle *CreateHandle(MDWord dstFormat, int dw, int dh, MDWord srcFormat, int sw, int sh, const MPPParam &p,
                        MDWord kernels) {
  MPPImageInfo d = {dstFormat, dw, dh, nullptr}, s = {srcFormat, sw, sh, nullptr};
  MPPHandle *h = nullptr;
  // The caller must release a non-null handle with MPPDestroy.
  return MPPCreateWithKernels(&d, &s, &p, kernels, &h) == 0 ? h : nullptr;
}

MRESULT ConvertWithKernels(PPImage &dst, PPImage &src, const MPPParam &p, MDWord kernels, const MRECT *rect) {
  MPPImageInfo d = {dst.format, dst.width, dst.height, nullptr};
  MPPImageInfo s = {src.format, src.width, src.height, nullptr};
  MPPHandle *h = nullptr;
  MRESULT rc = MPPCreateWithKernels(&d, &s, &p, kernels, &h);
  if (rc != 0) return rc;
  rc = MPProcess(h, dst.planes, rect, dst.pitches, src.planes, src.pitches);
  // The process result is already in rc, so the handle is released whether or not the conversion
  // succeeded.
  MPPDestroy(h);
  return rc;
}

ThreeWays ConvertThreeWays(PPImage &generic, PPImage &ref, PPImage &fast, PPImage &src, const MPPParam &p,
                           const MRECT *rect) {
  ThreeWays t;
  t.rcGeneric = ConvertWithKernels(generic, src, p, kMPPGenericOnly, rect);
  t.rcRef = ConvertWithKernels(ref, src, p, 0, rect);
  t.rcFast = ConvertWithKernels(fast, src, p, qm::ReadCpuFeatures(), rect);
  return t;
}

}  // namespace qmtest
