// pp_window.h - converting from a source held only in part: a window of
// the source image in its own buffer, the converter sampling it exactly as
// it would the whole image, and a destination buffer holding only a
// rectangle of the destination image. No plane pointer is formed outside
// the buffers given.
#ifndef QM_CONVERTER_PP_WINDOW_H
#define QM_CONVERTER_PP_WINDOW_H

#include "qmpp.h"

// As MPProcessEx (pBufRect: the destination buffer's rectangle, pDstRect:
// what to convert, inside it), with srcPlanes at the top-left sample of the
// source window whose top-left is (srcLeft, srcTop) in the source image.
// srcLeft and srcTop must be multiples of the source's chroma factors, and
// the window must hold every sample the rectangle reads (MPPAlign's source
// rectangle and, with bilinear sampling, one more on each side). Handles
// that mirror or swap the axes: 3. Bad arguments: 2.
MRESULT MPProcessWindow(MPPHandle *h, MByte *dstPlanes[3], const MRECT *pBufRect, const MRECT *pDstRect,
                        const MLong dstPitches[3], MByte *srcPlanes[3], const MLong srcPitches[3], MLong srcLeft,
                        MLong srcTop);

#endif
