/*
 * qmimgutils.h - image utilities that stand alone: saving raw rows as a
 * Windows bitmap.
 */
#ifndef QMIMGUTILS_H
#define QMIMGUTILS_H

#include "qmcomdef.h"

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

QM_EXTERN_C_END

#endif /* QMIMGUTILS_H */
