// strip_fit.h - the check both strip handles make of a caller's strip.
#ifndef QM_IMAGING_STRIP_FIT_H
#define QM_IMAGING_STRIP_FIT_H

#include "imaging/pixel_format.h"

// A strip of the handle's colour and width with at least one row, a plane
// and whole rows in plane 0.
inline bool StripFits(const MBITMAP *s, MDWord colorID, MLong width) {
  if (s->dwPixelArrayFormat != colorID || s->lWidth != width || s->lHeight < 1 || s->pPlane[0] == MNull) return false;
  MDWord bpp = 0, planes = 0;
  if (MdUtilsFormatColorID(colorID, MNull, MNull, &bpp, &planes) != QM_OK) return false;
  const MInt64 rowBytes = planes > 1 ? width : (static_cast<MInt64>(width) * bpp + 7) / 8;
  return static_cast<MInt64>(s->lPitch[0]) >= rowBytes;
}

#endif  // QM_IMAGING_STRIP_FIT_H
