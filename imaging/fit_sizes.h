// fit_sizes.h - the fitting rule behind the fit-in and fit-out sizes.
#ifndef QM_IMAGING_FIT_SIZES_H
#define QM_IMAGING_FIT_SIZES_H

#include "qmimgutils.h"

// Fits *width x *height into boxWidth x boxHeight: fitIn non-zero lets the
// larger ratio decide (the result lies inside the box), 0 the smaller one
// (the result covers the box).
MVoid _CalcFitImageSize(MLong boxWidth, MLong boxHeight, MLong *width, MLong *height, double *scale,
                        MLong fitIn);

#endif  // QM_IMAGING_FIT_SIZES_H
