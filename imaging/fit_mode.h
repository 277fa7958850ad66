// fit_mode.h - the pieces of the fitted loads that stay inside the library:
// the enlarging fit rule and the pixel copy between two bitmaps of one RGB
// format that pastes a decoded picture into a box or cuts the box's pixels
// out under it.
#ifndef QM_IMAGING_FIT_MODE_H
#define QM_IMAGING_FIT_MODE_H

#include "qmdisplay.h"

// The enlarging fit rule: *width x *height scaled, up or down, to lie inside
// the box (fitIn non-zero) or to cover it (fitIn 0). Ratios in 1/1024 steps;
// a ratio of 0 counts as 1 and a computed side of 0 becomes 1. A box side
// below 1 leaves the size as it is.
MVoid _CalcFitImageSizeUpResample(MLong boxWidth, MLong boxHeight, MLong *width, MLong *height, MLong fitIn);

// paste non-zero: the source's rows from its first pixel go to destination
// rows top.. at pixel left, (right - left) pixels by (bottom - top) rows.
// paste 0 (cut): the source's rectangle {left, top, right, bottom} goes to
// the destination's top-left corner. Negative coordinates count as 0; rows
// and pixels outside either bitmap are skipped. Plane 0 only. 0; 2 for a
// null bitmap or plane; 3 unless both have one format of the RGB family.
MRESULT s_BITMAPPixelCopy(MBITMAP *dst, MBITMAP *src, MLong left, MLong top, MLong right, MLong bottom,
                          MDWord paste);

#endif  // QM_IMAGING_FIT_MODE_H
