/*
 * qmbitmap.h - bitmaps in memory: allocation with each pixel format's pitch
 * and row rules, release, and the transforms (crop, quarter turns, mirrors,
 * resampling and colour conversion through the image converter), and the
 * rectangle fill.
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

/*
 * Transforms. Each copies a rectangle of the source into a rectangle of the
 * destination (right and bottom exclusive; both must have area and lie
 * inside their bitmap), converting the format, resampling to the
 * destination rectangle's size (bilinear; nearest when a side is
 * 0x37000777, whose alpha is not carried), then mirroring by flip (bit 0
 * horizontally, bit 1 vertically) after turning clockwise by rotation (0,
 * 90, 180 or 270 degrees). Pixels outside the destination rectangle stay.
 * The memory handle is not used (working memory comes from the process
 * heap). 0; 2 for a null argument, another rotation or an invalid
 * rectangle; 3 for a bitmap size below 1 or formats the converter does not
 * convert; 4 without memory.
 */
QM_API MRESULT MdBitmapCropRotFlipResample(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, const MRECT *pSrcRect,
                                           const MRECT *pDstRect, MLong lRotation, MLong lFlip);
QM_API MRESULT MdBitmapCropResample(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, const MRECT *pSrcRect,
                                    const MRECT *pDstRect);
/* Copies the rectangle unscaled into the destination's top-left corner. */
QM_API MRESULT MdBitmapCrop(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, const MRECT *pRect);
QM_API MRESULT MdBitmapResample(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst);
QM_API MRESULT MdBitmapRotate(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, MLong lRotation);
QM_API MRESULT MdBitmapFlip(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, MLong lFlip);
/* Sizes must be equal (else 3, nothing written). */
QM_API MRESULT MdBitmapColorConvert(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst);
/*
 * With a non-zero option and a 16-bit 5-6-5 destination, the conversion
 * dithers (option is the dither switch): in one pass from planar YUV with
 * colour-space selector 0 when the rectangles end on the same row and
 * nothing turns or mirrors, otherwise through a 4:2:0 bitmap of the
 * destination's size, whose second pass rewrites the whole destination
 * (outside the destination rectangle with the colour of zero samples).
 */
QM_API MRESULT MdBitmapCropRotFlipResampleEx(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, const MRECT *pSrcRect,
                                             const MRECT *pDstRect, MLong lRotation, MLong lFlip, MLong lOption);
/* The transform with a non-zero option as the converter's dither switch. */
QM_API MRESULT MdBitmapCropRotFlipResampleEx_Dither(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst,
                                                    const MRECT *pSrcRect, const MRECT *pDstRect, MLong lRotation,
                                                    MLong lFlip, MLong lOption);
QM_API MRESULT MdBitmapResampleEx(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, MLong lOption);
QM_API MRESULT MdBitmapColorConvertEx(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, MLong lOption);

/*
 * Fills the rectangle (clipped to the bitmap) with the colour (red in bits
 * 0-7, green 8-15, blue 16-23) at the opacity (percent, 0 to 100), in
 * 16-bit 5-6-5, 24-bit and planar 4:2:0 (0x50000811, 0x50001811) bitmaps.
 * An 8-bit grey mask (0x64000000) laid on the bitmap's top-left corner
 * scales the opacity of each pixel it covers: 0 the full opacity, 255 none.
 * 4:2:0 fills whole 2 x 2 cells: the clip's edges are rounded down to even,
 * and every level there is blended, even at 100 percent (so it may stop a
 * few levels short of the colour). Opacity 0 without a mask does nothing.
 * The memory handle goes to the colour conversion of the 4:2:0 formats.
 * 0; 2 for a null bitmap or rectangle, a mask of another format or a null
 * plane; 3 for a size below 1 or another bitmap format; 4 without memory.
 */
QM_API MRESULT MdBitmapFillColor(MHandle hMemoryMgr, MBITMAP *pBitmap, MDWord dwColor, const MRECT *pRect,
                                 MBITMAP *pMask, MLong lOpacity);

QM_EXTERN_C_END

#endif /* QMBITMAP_H */
