/*
 * qdkkit.h - the kit's small functions: point and rectangle arithmetic,
 * fitting a picture into a frame, path splitting and file extensions,
 * unsigned-to-decimal text and version text.
 *
 * Rectangles here have exclusive right and bottom edges:
 * width = right - left, height = bottom - top. Coordinates wrap as 32-bit
 * integers.
 */
#ifndef QDKKIT_H
#define QDKKIT_H

#include "qmcomdef.h"
#include "qmdisplay.h"

QM_EXTERN_C_BEGIN

/* Points. Setters ignore a null point. */
QM_API MVoid QDK_PointSet(MPOINT *pPoint, MLong x, MLong y);
QM_API MVoid QDK_PointOffset(MPOINT *pPoint, MLong dx, MLong dy);
QM_API MBool QDK_PointIsEqual(const MPOINT *pPoint, MLong x, MLong y);

/* Rectangles. Setters ignore a null rectangle. */
QM_API MVoid QDK_SetRect(MRECT *pRect, MLong left, MLong top, MLong right, MLong bottom);
QM_API MVoid QDK_SetRectEmpty(MRECT *pRect);
QM_API MVoid QDK_OffsetRect(MRECT *pRect, MLong dx, MLong dy);
/* left -= dl, top -= dt, right += dr, bottom += db. */
QM_API MVoid QDK_InflateRect(MRECT *pRect, MLong dl, MLong dt, MLong dr, MLong db);
QM_API MVoid QDK_NormalizeRect(MRECT *pRect);
/* 1 for null, right <= left or bottom <= top. */
QM_API MBool QDK_IsRectEmpty(const MRECT *pRect);
/* 1 when all four edges are 0; 0 for null. */
QM_API MBool QDK_IsRectNull(const MRECT *pRect);
QM_API MBool QDK_PtInRect(const MRECT *pRect, MLong x, MLong y);
QM_API MLong QDK_GetRectWidth(const MRECT *pRect);
QM_API MLong QDK_GetRectHeight(const MRECT *pRect);
/* The outputs are reset (size 0, 0; points -1, -1) before the rectangle is read. */
QM_API MVoid QDK_GetRectSize(MSIZE *pSize, const MRECT *pRect);
QM_API MVoid QDK_RectTopLeft(MPOINT *pPoint, const MRECT *pRect);
QM_API MVoid QDK_RectBottomRight(MPOINT *pPoint, const MRECT *pRect);
QM_API MVoid QDK_RectCenterPoint(MPOINT *pPoint, const MRECT *pRect);
/* 1 with the result in *pOut, or 0 with *pOut all zeros when it is empty;
 * 0 when any argument is null. */
QM_API MBool QDK_IntersectRect(MRECT *pOut, const MRECT *pA, const MRECT *pB);
QM_API MBool QDK_UnionRect(MRECT *pOut, const MRECT *pA, const MRECT *pB);
/* 1 when both rectangles are given and their four edges are equal. */
QM_API MBool QDK_EqualRect(const MRECT *pA, const MRECT *pB);

/* Places the picture inside the frame, centred and scaled down to fit with
 * its proportions kept (never enlarged); *plScale (may be null) gets the scale
 * in thousandths. 2 for a null or empty rectangle (picture unchanged). */
QM_API MRESULT QDK_GetFitinSize(const MRECT *pFrame, MRECT *pPicture, MLong *plScale);
/* 16 bits / 2 bytes for the 5-6-5 layouts (5 and 6), 24 / 3 for every other id. */
QM_API MLong QDK_GetColorDepth(PixelArrayFormat format);
QM_API MLong QDK_GetPixelBytes(PixelArrayFormat format);

/* Pointer to the extension's dot in the last path component, or null. */
QM_API const MChar *QDK_GetFileExt(const MChar *pszPath);
/* Splits a path shorter than 256 bytes into directory (with its trailing
 * separator), name and extension (with its dot). Each output may be null and
 * must hold 256 bytes. 2 for a null, empty or too long path, 4 without memory
 * for the work copy on hMemoryMgr. */
QM_API MRESULT QDK_SplitFullPath(MHandle hMemoryMgr, const MChar *pszPath, MChar *pszDir,
                                 MChar *pszName, MChar *pszExt);

/* Writes value in decimal with a terminator, cut to size - 1 digits; returns
 * the digits written (0, writing nothing, for a null buffer or size 0). */
QM_API MDWord QDK_U2Str(MDWord value, MChar *pszBuf, MDWord size);
/* "major.minor.build" and, for a non-empty date, ".date" (cut to fit).
 * 2 for a null date or buffer or size 0, 9 when a number does not fit. */
QM_API MRESULT QDK_FormatVersionInfo(MDWord major, MDWord minor, MDWord build, const MChar *pszDate,
                                     MChar *pszBuf, MDWord size);
/* The kit's own version: 1, 2, 0 and the text "1.2.0.01302007"; always 0. */
QM_API MRESULT QDKUTILS_GetVersionInfo(MDWord *pdwMajor, MDWord *pdwMinor, MDWord *pdwBuild,
                                       MChar *pszBuf, MDWord size);

QM_EXTERN_C_END

#endif /* QDKKIT_H */
