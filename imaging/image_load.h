// image_load.h - the pieces of the image load that the other loaders reuse:
// the decode of a frame or a whole picture into a bitmap, and the byte fill
// of a bitmap's planes.
#ifndef QM_IMAGING_IMAGE_LOAD_H
#define QM_IMAGING_IMAGE_LOAD_H

#include "qmdisplay.h"

// Decodes width x height pixels at (left, top) of the bitmap, passes times
// (interlaced PNG). Without row-by-row mode at (0, 0) one call writes all
// rows; otherwise row by row through a buffer, placed by the row index the
// decoder reports and clipped to the bitmap. 2 for a null bitmap; 1 for
// passes below 1; 3 for a format without a row size (palette); 4; else the
// first failing decode's status.
MRESULT MdDecodeIntoBitmap(MHandle dec, MLong passes, MBool rowByRow, MLong width, MLong height, MBITMAP *bm,
                           MLong left, MLong top);

// Fills plane 0 and each chroma plane (rows divided by the vertical factor;
// an interleaved V,U plane once) with the byte. 2 for null; 3 for a format
// without a description (palette formats).
MRESULT MdFillBitmapBytes(MByte value, MBITMAP *bm);

#endif
