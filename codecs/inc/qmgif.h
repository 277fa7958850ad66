/*
 * qmgif.h - the GIF codec: a step-by-step GIF89a encoder (still or animated,
 * 1-, 4- or 8-bit palette rows), a frame-by-frame decoder that hands out
 * 8-bit palette-index rows (optionally shrunk), and small readers that answer
 * questions about a GIF stream without a decoder.
 *
 * Results: 0 success, 1 failed (bad data), 2 bad argument, 3 unsupported or
 * not a GIF, 4 out of memory, 5 wrong signature or failed skip (frame count),
 * 0x1005 seek failed, 0x1006 read failed, 0x1007 write failed.
 */
#ifndef QMGIF_H
#define QMGIF_H

#include "qmbmpinfo.h"
#include "qmstream.h"

/* The logical screen. */
typedef struct __tag_gif_global_info {
  MWord wWidth;
  MWord wHeight;
  MDWord dwColorTableBits;  /* 1 to 8: the global table has 2^bits entries */
  MDWord dwGlobalFlag;      /* non-zero: a global colour table is present (decoder: 0x80) */
  MDWord dwSortFlag;        /* non-zero: set (decoder: 8) */
  MByte byColorResolution;
  MByte byBackground;       /* background colour index */
} GifGlobalInfo;

/* One frame: position and size on the logical screen, its table and timing. */
typedef struct __tag_gif_frame_info {
  MWord wLeft;
  MWord wTop;
  MWord wWidth;
  MWord wHeight;
  MWord wLocalTableBits;    /* 1 to 8 */
  MWord wDelay;             /* hundredths of a second */
  MDWord dwDisposal;        /* 0 to 7 */
  MDWord dwLocalFlag;
  MDWord dwInterlace;
  MDWord dwTransparency;
  MByte byTransparentIndex;
} GifFrameInfo;

/* Whether a NETSCAPE2.0 looping block comes before the first frame. */
typedef struct __tag_gif_loop_info {
  MDWord dwReserved;        /* always 0 */
  MDWord dwLoopFound;       /* 1 found, 0 not */
  MDWord dwLoopCount;       /* 0 = forever, as stored */
} GifLoopInfo;

QM_EXTERN_C_BEGIN

/* Encoder. Calling order: init; global info; global table when flagged; loop
 * block (optional); per frame: animation switch, frame info, local table when
 * flagged, then exactly the frame's height in rows; uninit. Rows are padded
 * to 4 bytes; 4-bit pixels high nibble first, 1-bit most significant first. */
QM_API MRESULT GIF_EncodeInit(HMSTREAM stream, const BmpInfoHeader *header, MHandle *handle);
QM_API MRESULT GIF_EncodeSetGlobalInfo(MHandle handle, const GifGlobalInfo *info);
/* count entries of 4 bytes (B, G, R, ignored; R, G, B with RGB-invert). */
QM_API MRESULT GIF_EncodeSetColorTab(MHandle handle, const MByte *entries, MDWord count);
QM_API MRESULT GIF_EncodeSetLoop(MHandle handle, MBool enable, MDWord count);
QM_API MRESULT GIF_EncodeSetAnimation(MHandle handle, MBool on);
QM_API MRESULT GIF_EncodeSetRGBInvert(MHandle handle);
QM_API MRESULT GIF_EncodeSetPixelFormat(MHandle handle, MDWord *format);
QM_API MRESULT GIF_EncodeSetFrameInfo(MHandle handle, const GifFrameInfo *info);
QM_API MRESULT GIF_EncodeScanLines(MHandle handle, MDWord reserved, MLong rows,
                                   const MByte *pixels, MDWord *rowsDone);
QM_API MRESULT GIF_EncodeUninit(MHandle handle);

/* Decoder. Per frame: GIF_DecodeGetFrameInfo (or GIF_DecodeSetFrameIndex and
 * GIF_DecodeGetInfoHeader), GIF_DecodeGetColorTab, then GIF_DecodeScanLines
 * until the frame's rows are out. A frame reaching beyond the logical screen
 * is clipped to it; its record reports the clipped size. */
QM_API MRESULT GIF_DecodeInit(HMSTREAM stream, MHandle *handle);
QM_API MRESULT GIF_DecodeGetGlobInfo(MHandle handle, GifGlobalInfo *info);
QM_API MRESULT GIF_DecodeSetDimension(MHandle handle, MLong *width, MLong *height);
QM_API MRESULT GIF_DecodeSetFrameIndex(MHandle handle, MLong index);
QM_API MRESULT GIF_DecodeSetRGBInvert(MHandle handle);
QM_API MRESULT GIF_DecodeGetFrameInfo(MHandle handle, GifFrameInfo *info, MLong index);
/* size = colour count x 4; entries (or null) receive B, G, R (R, G, B with
 * RGB-invert), the fourth byte of each entry left as it was. */
QM_API MRESULT GIF_DecodeGetColorTab(MHandle handle, MByte *entries, MDWord *size);
QM_API MRESULT GIF_DecodeScanLines(MHandle handle, MByte *destination, MLong rows,
                                   MDWord *rowIndex, MDWord *rowsOut);
QM_API MRESULT GIF_DecodeGetInfoHeader(MHandle handle, BmpInfoHeader *header);
QM_API MRESULT GIF_DecodeUninit(MHandle handle);

/* Stream information. */
QM_API MRESULT GIF_GetInfoFromFile(HMSTREAM stream, MDWord *width, MDWord *height, MDWord *bits);
QM_API MRESULT GIF_GetGifInfo(HMSTREAM stream, GifLoopInfo *info);
QM_API MRESULT GIF_GetDuration(HMSTREAM stream, MDWord *duration);
QM_API MRESULT GIF_GetFrameCount(HMSTREAM stream, MDWord *count);

QM_EXTERN_C_END

#endif /* QMGIF_H */
