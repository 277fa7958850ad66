/*
 * qmimgutils.h - image utilities that stand alone: saving raw rows as a
 * Windows bitmap; fit and zoom sizes.
 */
#ifndef QMIMGUTILS_H
#define QMIMGUTILS_H

#include "qmcomdef.h"
#include "qmdisplay.h"

QM_EXTERN_C_BEGIN

/*
 * Writes height rows of width pixels at bitsPerPixel (1, 2, 4, 8, 16, 24 or
 * 32) as a BMP file with a 40-byte info header and a positive height (the
 * first row of the buffer is the bottom row of the picture). Each row of the
 * buffer is padded to a multiple of 4 bytes; the rows are written as they
 * are. 16 bits: 5-6-5 bit fields; 8 bits: a grey colour table; 1 bit: black
 * and white; 2 and 4 bits: a grey ramp.
 * The file is replaced only when it has been written completely: 1 then; 0
 * for a bad argument or size, or a failed create, write or rename, and any
 * older file at the path keeps its content.
 */
QM_API MLong MdUtilsSaveAsBmp(const MChar *path, const MByte *pixels, MLong width, MLong height,
                              MLong bitsPerPixel);

/*
 * Fitted sizes keeping the aspect ratio (ratios in 1/1024 steps). Fit-in
 * scales a size larger than the box down to lie inside it; fit-out scales it
 * to cover the box (one side may grow). A size within the box, or a box side
 * below 1, is left as it is. A computed side of 0 becomes 1. pScale
 * (optional) receives the new side divided by the old one.
 */
QM_API MVoid MdUtilsCalcFitinSize(MLong boxWidth, MLong boxHeight, MLong *pWidth, MLong *pHeight,
                                  double *pScale);
QM_API MVoid MdUtilsCalcFitoutSize(MLong boxWidth, MLong boxHeight, MLong *pWidth, MLong *pHeight,
                                   double *pScale);
/* Each side becomes trunc(side x zoom + 0.5), at least 1 (saturating at
 * 32 bits); returns the new height. */
QM_API MLong MdUtilsCalcZoomSize(MLong *pWidth, MLong *pHeight, double zoom);
/* Each edge becomes trunc(edge x zoom + 0.5) (saturating at 32 bits); returns
 * the new bottom. */
QM_API MLong MdUtilsCalcZoomRegion(MRECT *pRect, double zoom);

/*
 * The size to decode a picture at (*pPicture is replaced) and the part of it
 * to keep (*pRect) for a box. Fit (fillMode 0): a picture larger than the
 * box is fitted inside it (MdUtilsCalcFitinSize), the whole kept. Fill: a
 * picture inside the box stays whole; one smaller than the box on one side
 * only is fitted when fitFlag is set; otherwise it is scaled to cover the
 * box (MdUtilsCalcFitoutSize) and the box centred in it is kept (a
 * rectangle of four odd edges moves left by one). 0; 2 for null.
 */
QM_API MRESULT MdUtilsCalcFitin_OutSize(MSIZE *pPicture, MRECT *pRect, MSIZE *pBox, MDWord dwFillMode,
                                        MDWord dwFitFlag);
/* As MdUtilsCalcFitin_OutSize, enlarging too: fit scales up or down to lie
 * inside the box (also fill with fitFlag set for a picture not covering the
 * box); fill scales to cover it. 2 for null or a box side below 1. */
QM_API MRESULT MdUtilsCalcFitin_OutSizeUpResample(MSIZE *pPicture, MRECT *pRect, MSIZE *pBox, MDWord dwFillMode,
                                                  MDWord dwFitFlag);

QM_EXTERN_C_END

#endif /* QMIMGUTILS_H */
