// single_colour.h - one RGB colour turned into Y, U, V by the image
// converter (one pixel through a 4:2:0 conversion).
#ifndef QM_IMAGING_SINGLE_COLOUR_H
#define QM_IMAGING_SINGLE_COLOUR_H

#include "qmcomdef.h"

// BT.601 studio range (colour-space selector 0). 0 with the three values;
// the converter's status otherwise (outputs not written; 2 for a null one).
MRESULT MdUtilRGB2YUV(MHandle hMemoryMgr, MDWord red, MDWord green, MDWord blue, MDWord *y, MDWord *u, MDWord *v);
// The same in BT.601 full range (selector 0x1000), as JPEG's YCbCr.
MRESULT MdUtilRGB2YUV_YCbCr(MHandle hMemoryMgr, MDWord red, MDWord green, MDWord blue, MDWord *y, MDWord *u,
                            MDWord *v);

#endif  // QM_IMAGING_SINGLE_COLOUR_H
