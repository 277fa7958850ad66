// color_depth.h - bits per pixel of a PixelArrayFormat id.
#ifndef QM_IMAGING_COLOR_DEPTH_H
#define QM_IMAGING_COLOR_DEPTH_H

#include "qmcomdef.h"

// 24 for 1-4; 16 for 5, 6, 17, 31-33; 1, 2, 4, 8 for the palette ids 22-25;
// 1, 2, 4, 8, 16 for the grey ids 26-30; 32 for 34-37; 0 for every other id
// (the YUV ids and 18 included).
MDWord MdUtilsGetColorDepth(MDWord format);

#endif  // QM_IMAGING_COLOR_DEPTH_H
