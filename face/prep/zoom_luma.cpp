/* Luma zoom of the planar and semi-planar layouts. */
#include <stddef.h>

#include "face/prep/zoom_planes.h"


void ZoomYUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                 MLong width, MLong height) {
  if (width < 1 || height < 1) return;
  MLong rowPos = 512;
  for (MLong j = 0; j < height; ++j, rowPos += s) {
    const MByte *row = src + (ptrdiff_t)(rowPos >> 10) * srcPitch;
    MByte *out = dstY + (ptrdiff_t)j * dstPitch;
    MLong pos = 512;
    MLong i = 0;
    /* Four samples per round, leftmost in the lowest byte of the word. */
    for (; i + 3 < width; i += 4) {
      const MByte a = row[pos >> 10];
      const MByte b = row[(pos + s) >> 10];
      const MByte c = row[(pos + 2 * s) >> 10];
      const MByte d = row[(pos + 3 * s) >> 10];
      out[i] = a;
      out[i + 1] = b;
      out[i + 2] = c;
      out[i + 3] = d;
      pos += 4 * s;
    }
    for (; i < width; ++i, pos += s) out[i] = row[pos >> 10];
  }
}

void ZoomLPYUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                   MLong width, MLong height) {
  ZoomYUV420Y(dstY, srcPitch, s, dstPitch, src, width, height);
}

void ZoomLPYIUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height) {
  ZoomYUV420Y(dstY, srcPitch, s, dstPitch, src, width, height);
}

void ZoomY_PYUV422(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                   MLong width, MLong height) {
  ZoomYUV420Y(dstY, srcPitch, s, dstPitch, src, width, height);
}

void ZoomY_YV12(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                MLong width, MLong height) {
  ZoomYUV420Y(dstY, srcPitch, s, dstPitch, src, width, height);
}

