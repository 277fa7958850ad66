/*
 * qmbitmap.h - bitmaps in memory: allocation with each pixel format's pitch
 * and row rules, and release.
 */
#ifndef QMBITMAP_H
#define QMBITMAP_H

#include "qmcomdef.h"
#include "qmdisplay.h"

QM_EXTERN_C_BEGIN

/*
 * Allocates the pixels of a bitmap as one zeroed block from the process heap.
 * The caller sets dwPixelArrayFormat, lWidth, lHeight and, for pitches of its
 * own, lPitch (one-plane formats: lPitch[0]; multi-plane formats: all three,
 * else all three are computed). Grey and YUV planes get lHeight rounded up to
 * 16 rows and a luma pitch of lWidth rounded up to 16 bytes. Planes 1 and 2
 * lie in the same block after plane 0; for 0x70000002 (luma, then
 * interleaved V,U) pPlane[2] is the first V sample and pPlane[1] the first U.
 * An old block in pPlane[0] is freed once the new one is obtained.
 * 0; 3 for a size below 1, a format without allocation rules, a pitch below
 * a row's bytes or a block above 2^31 - 1 bytes (nothing written); 4 when
 * the heap has no block (pitches updated, the old block kept).
 */
QM_API MRESULT MdBitmapAlloc(MBITMAP *pBitmap);
/* Frees pPlane[0] on the process heap and zeroes the record: 0; 2 for null. */
QM_API MRESULT MdBitmapFree(MBITMAP *pBitmap);

QM_EXTERN_C_END

#endif /* QMBITMAP_H */
