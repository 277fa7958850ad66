// libyuv_peer.h - libyuv as a peer of tests and benchmarks, loaded at run
// time from Debian's runtime package (libyuv.so.0), so that nothing links
// against it and a host without it only skips the comparisons.
#ifndef QM_TESTS_SUPPORT_LIBYUV_PEER_H
#define QM_TESTS_SUPPORT_LIBYUV_PEER_H

#include <dlfcn.h>

namespace qmtest {

// What a caller reports when a function is missing.
#define QM_LIBYUV_MISSING "libyuv.so.0 not found (apt-get install libyuv0)"

inline void *LibYuv() {
  static void *handle = dlopen("libyuv.so.0", RTLD_NOW);
  return handle;
}

// The libyuv function of that name, or null.
inline void *LibYuvFunction(const char *name) { return LibYuv() ? dlsym(LibYuv(), name) : nullptr; }

// Signatures of the functions the tests and benchmarks call.
typedef unsigned char u8;
typedef int (*ScalePlaneFn)(const u8 *src, int srcStride, int srcWidth, int srcHeight, u8 *dst, int dstStride,
                            int dstWidth, int dstHeight, int filtering);
// Packed or semi-planar source to three planes (NV21ToI420, RGB24ToI420, ARGBToI420 take one plane).
typedef int (*PackedToI420Fn)(const u8 *src, int srcStride, u8 *y, int yStride, u8 *u, int uStride, u8 *v,
                              int vStride, int width, int height);
typedef int (*BiplanarToI420Fn)(const u8 *y, int yStride, const u8 *uv, int uvStride, u8 *dy, int dyStride,
                                u8 *du, int duStride, u8 *dv, int dvStride, int width, int height);
typedef int (*I420ToBiplanarFn)(const u8 *y, int yStride, const u8 *u, int uStride, const u8 *v, int vStride,
                                u8 *dy, int dyStride, u8 *duv, int duvStride, int width, int height);
typedef int (*I420ToPackedFn)(const u8 *y, int yStride, const u8 *u, int uStride, const u8 *v, int vStride,
                              u8 *dst, int dstStride, int width, int height);

typedef int (*I420RotateFn)(const u8 *y, int yStride, const u8 *u, int uStride, const u8 *v, int vStride, u8 *dy,
                            int dyStride, u8 *du, int duStride, u8 *dv, int dvStride, int width, int height,
                            int degrees);
typedef int (*BiplanarRotateFn)(const u8 *y, int yStride, const u8 *uv, int uvStride, u8 *dy, int dyStride, u8 *du,
                                int duStride, u8 *dv, int dvStride, int width, int height, int degrees);
typedef int (*I420ScaleFn)(const u8 *y, int yStride, const u8 *u, int uStride, const u8 *v, int vStride, int width,
                           int height, u8 *dy, int dyStride, u8 *du, int duStride, u8 *dv, int dvStride,
                           int dstWidth, int dstHeight, int filtering);
typedef int (*MaskCpuFlagsFn)(int flags);

}  // namespace qmtest

#endif
