/*
 * qmbmpinfo.h - the 40-byte bitmap information header (the layout of the BMP
 * file format's info header) that the PNG and GIF codecs exchange with their
 * callers.
 */
#ifndef QMBMPINFO_H
#define QMBMPINFO_H

#include "qmcomdef.h"

typedef struct __tag_bmp_info_header {
  MDWord biSize;          /* 40 */
  MLong biWidth;          /* pixels per row */
  MLong biHeight;         /* rows */
  MWord biPlanes;         /* 1 */
  MWord biBitCount;       /* bits per pixel */
  MDWord biCompression;   /* 0 (3 is sent for 16 bits per pixel and not read) */
  MDWord biSizeImage;     /* bytes of the whole image at a 4-byte aligned row stride */
  MLong biXPelsPerMeter;  /* horizontal resolution */
  MLong biYPelsPerMeter;  /* vertical resolution */
  MDWord biClrUsed;       /* palette entries (0 = 2^bit count when a palette is given) */
  MDWord biClrImportant;  /* 0 */
} BmpInfoHeader;

#ifdef __cplusplus
static_assert(sizeof(BmpInfoHeader) == 40, "BmpInfoHeader is the 40-byte BMP info header");
#endif

#endif /* QMBMPINFO_H */
