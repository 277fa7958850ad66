/*
 * af_image.h - the face engine's image header (afImage), the matrix view
 * (afMat) that integral images and the model's per-scale tables derive from
 * an image, and the functions that make images in the work arena.
 *
 * The record layouts and tags are shared with the smile and blink engines.
 */
#ifndef FACE_CORE_AF_IMAGE_H
#define FACE_CORE_AF_IMAGE_H

#include "qmcomdef.h"
#include "face/core/af_memory.h"

/* Tag in the first word of every afImage; a view is told from an image by
 * it. */
#define AF_IMAGE_TAG 28

/* Sample depths: bits per channel in the low byte, bit 31 for signed. */
#define AF_DEPTH_SIGN 0x80000000u
#define AF_DEPTH_8U 8u
#define AF_DEPTH_32S 0x80000020u
#define AF_DEPTH_64S 0x80000040u

/* Matrix view type word. */
#define AF_MAT_MAGIC 0x42420000u
#define AF_MAT_MAGIC_MASK 0xFFFF0000u
#define AF_MAT_CONT_FLAG 0x200u
#define AF_MAT_TYPE_MASK 31u

/* Element depth codes (low three bits of an element code). */
#define AF_8U 0
#define AF_8S 1
#define AF_16S 2
#define AF_32S 3
#define AF_32F 4
#define AF_64F 5
#define AF_64S 6

typedef struct afImage {
  MLong headerTag; /* always AF_IMAGE_TAG */
  MLong width;
  MLong height;
  MDWord depth;
  MLong channels;
  MLong rowBytes;  /* row bits rounded up to whole 32-bit words, in bytes */
  MByte *data;     /* first pixel */
} afImage;

typedef struct afMat {
  MDWord type;     /* AF_MAT_MAGIC | contiguous flag | element code */
  MLong step;      /* bytes per row */
  MLong refCount;  /* 0 */
  MByte *data;
  MLong rows;
  MLong cols;
} afMat;

/* Size record: width then height. */
typedef struct afSizeRec {
  MLong width;
  MLong height;
} afSizeRec;

typedef struct afPointRec {
  MLong x;
  MLong y;
} afPointRec;

/* Depth code of a header depth, indexed ((depth & 0xFF) >> 2) + sign bit;
 * 255 means no code. */
extern const MByte fpaf_cvDepthToType[18];
/* Element sizes by element code. */
extern const MByte fpaf_cvPixSize[32];

/* Element code of a header depth and channel count; -1 when none. */
MLong fpaf_afElemCode(MDWord depth, MLong channels);
/* rowBytes of an image; -1 for negative sizes or rows beyond 2^31 bytes. */
MLong fpaf_afRowBytes(MLong width, MDWord depth, MLong channels);
/* Bytes of pixels of an image (height * rowBytes); -1 when invalid. */
MInt64 fpaf_afImagePixelBytes(MLong width, MLong height, MDWord depth, MLong channels);
/* Arena bytes fpaf_afCreateImageHeader and fpaf_afCreateImage consume
 * (0 when the size is invalid): the engine's arena budget. */
MDWord fpaf_afImageHeaderArenaBytes(MVoid);
MDWord fpaf_afImageArenaBytes(MLong width, MLong height, MDWord depth, MLong channels);

/* A header from the arena over `data`; null when no memory or invalid. */
afImage *fpaf_afCreateImageHeader(MLong width, MLong height, MDWord depth, MLong channels,
                                  MVoid *data, afMemManager *arena);
/* A header and its pixels (not cleared) in one arena block. */
afImage *fpaf_afCreateImage(MLong width, MLong height, MDWord depth, MLong channels,
                            afMemManager *arena);

/* A view of an image (filled into `view`) or a view given as the header;
 * null for unrecognised headers, headers without pixels and images that
 * have no view (no element code, empty, rows shorter than their pixels).
 * Writes 0 into `*err` when given. */
afMat *fpaf_afGetMat(const MVoid *header, afMat *view, MLong *err);

MVoid afSize(afSizeRec *size, MLong width, MLong height);
MVoid icvGetMatSize(afSizeRec *size, const afMat *mat);
MVoid afPoint(afPointRec *point, MLong x, MLong y);

/* destination = value & ((threshold - source) >> 8) over the source's
 * size; nothing when the images are not 8-bit or the destination is
 * smaller. */
MVoid fpaf_afThreshold(const afImage *src, afImage *dst, MLong threshold, MLong value);
/* Copy of the inclusive rectangle (left, top, right, bottom) as a new
 * arena image; null when the rectangle is not inside or no memory. */
afImage *fpaf_afGetImageROI(const afImage *image, const MRECT *rect, afMemManager *arena);

#endif /* FACE_CORE_AF_IMAGE_H */
