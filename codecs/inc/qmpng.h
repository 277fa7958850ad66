/*
 * qmpng.h - PNG decoding and encoding over libpng on platform streams.
 *
 * The decoder hands out rows in the file's own layout (palette indices or
 * grey of 1, 2, 4 or 8 bits, grey with alpha, 24-bit or 32-bit colour),
 * 16-bit samples reduced to 8, colour bytes B, G, R (and A) or R, G, B (and
 * A) with RGB-invert, optionally shrunk by nearest-neighbour maps.
 *
 * Results: 0 success, 1 libpng reported an error, 2 bad argument, 3 not a
 * PNG, 4 out of memory, 0x1005 (4101) seek failed, 0x1006 (4102) short read.
 */
#ifndef QMPNG_H
#define QMPNG_H

#include "qmbmpinfo.h"
#include "qmstream.h"

QM_EXTERN_C_BEGIN

QM_API MRESULT PNG_DecodeInit(HMSTREAM stream, MHandle *handle);
QM_API MRESULT PNG_DecodeGetInfoHeader(MHandle handle, BmpInfoHeader *header);
/* size = palette entries x 4; entries (or null) receive B, G, R, A. */
QM_API MRESULT PNG_DecodeGetColorTab(MHandle handle, MByte *entries, MDWord *size);
QM_API MRESULT PNG_DecodeSetRGBInvert(MHandle handle);
QM_API MRESULT PNG_DecodeSetDimension(MHandle handle, MLong *width, MLong *height);
/* info[0] interlaced, [1] passes, [2] output height, [3] output width,
 * [4] pixel depth, [5] bit depth, [6] palette entries, [7] source row bytes,
 * [8], [9] x and y pixels per metre, [10] 1 when the file has tRNS. */
QM_API MRESULT PNG_DecodeGetPngInfo(MHandle handle, MDWord info[11]);
/* One row per call (rowCount must be 1); an interlaced image is read once
 * per row per pass into the same (cleared) row. */
QM_API MRESULT PNG_DecodeScanLines(MHandle handle, MByte *row, MLong rowCount,
                                   MLong *rowIndex, MLong *rows);
QM_API MRESULT PNG_DecodeUninit(MHandle handle);
QM_API MRESULT PNG_GetInfoFromFile(HMSTREAM stream, MDWord *width, MDWord *height, MDWord *bits);

QM_API MRESULT PNG_EncodeInit(HMSTREAM stream, const BmpInfoHeader *header, MHandle *handle);
QM_API MRESULT PNG_EncodeSetPixelFormat(MHandle handle, MDWord *format);
QM_API MRESULT PNG_EncodeSetColorTab(MHandle handle, const MByte *entries);
QM_API MRESULT PNG_EncodeSetRGBInvert(MHandle handle);
QM_API MRESULT PNG_EncodeScanLines(MHandle handle, MLong startLine, MLong rowCount,
                                   const MByte *rows, MDWord *written);
QM_API MRESULT PNG_EncodeUninit(MHandle handle);

QM_EXTERN_C_END

#endif /* QMPNG_H */
