// The pixel copy of the fitted loads: a decoded picture pasted into the box
// bitmap, or the box's pixels under a place cut out into the picture's
// bitmap, clipped to both bitmaps.
#include <string.h>

#include "imaging/fit_mode.h"
#include "imaging/pixel_format.h"

namespace {

MLong Min(MLong a, MLong b) { return a < b ? a : b; }

MByte *PixelAt(const MBITMAP *bm, MLong x, MLong y, MDWord bytes) {
  return bm->pPlane[0] + static_cast<MInt64>(y) * bm->lPitch[0] + static_cast<MInt64>(x) * bytes;
}

}  // namespace

MRESULT s_BITMAPPixelCopy(MBITMAP *dst, MBITMAP *src, MLong left, MLong top, MLong right, MLong bottom,
                          MDWord paste) {
  if (dst == MNull || src == MNull || dst->pPlane[0] == MNull || src->pPlane[0] == MNull) return QM_ERR_BAD_ARG;
  if (dst->dwPixelArrayFormat != src->dwPixelArrayFormat || MPAF_FAMILY(dst->dwPixelArrayFormat) != MPAF_FAMILY_RGB)
    return QM_ERR_UNSUPPORTED;
  MDWord bits = 0;
  if (MdUtilsFormatColorID(dst->dwPixelArrayFormat, MNull, MNull, &bits, MNull) != QM_OK || bits < 8)
    return QM_ERR_UNSUPPORTED;
  const MDWord bytes = bits / 8;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  // The rows and pixels that lie inside both bitmaps (none when the place is
  // outside either).
  MLong rows = bottom - top, width = right - left;
  MLong srcX = 0, srcY = 0, dstX = 0, dstY = 0;
  if (paste != 0) {
    dstX = left;
    dstY = top;
  } else {
    srcX = left;
    srcY = top;
  }
  rows = Min(rows, Min(src->lHeight - srcY, dst->lHeight - dstY));
  width = Min(width, Min(src->lWidth - srcX, dst->lWidth - dstX));
  for (MLong i = 0; i < rows && width > 0; ++i)
    memmove(PixelAt(dst, dstX, dstY + i, bytes), PixelAt(src, srcX, srcY + i, bytes),
            static_cast<size_t>(width) * bytes);
  return QM_OK;
}
