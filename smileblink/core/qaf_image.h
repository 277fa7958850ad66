/*
 * qaf_image.h - image headers, images and matrix headers of the smile and
 * blink engines, each a block of its own on the memory handle.
 *
 * The records (afImage, afMat) and their tags are the face engine's.
 */
#ifndef SMILEBLINK_CORE_QAF_IMAGE_H
#define SMILEBLINK_CORE_QAF_IMAGE_H

#include "face/core/af_image.h"
#include "qmcomdef.h"

namespace qsb {

/* Depth-to-element-code and element-size tables (the face engine's
 * contents). */
extern const MByte (&jcvDepthToType)[18];
extern const MByte (&jcvPixSize)[32];

/* A header over `data` in a block of its own; null on failure. */
afImage *qafCreateImageHeader(MLong width, MLong height, MDWord depth, MLong channels,
                              MVoid *data, MHandle mem);
/* A header with height rows of rowBytes right behind it in one block (the
 * pixels are not cleared); null on failure. */
afImage *qafCreateImage(MLong width, MLong height, MDWord depth, MLong channels, MHandle mem);
/* Free the block (header and the pixels sharing it) and clear the pointer;
 * a null address does nothing. */
MVoid qafReleaseImageHeader(afImage **header, MHandle mem);
MVoid qafReleaseImage(afImage **image, MHandle mem);

/* Fills a matrix header; null for a null header, sizes below 1, depth
 * class 7 or a step below the minimum. A step of 0 or 0x7FFFFFFF means
 * the minimum. */
afMat *qafInitMatHeader(afMat *header, MLong rows, MLong cols, MLong type, MVoid *data,
                        MLong step);
/* A matrix with data as it is, an image with data described in `header`;
 * null otherwise. Writes 0 into *err when given. */
afMat *qafGetMat(const MVoid *arr, afMat *header, MLong *err);
/* (columns, rows) of a matrix, (width, height) of an image, (0, 0) for
 * anything else. */
afSizeRec qafGetSize(const MVoid *arr);
/* A matrix header without data in a block of its own; rows 4-byte
 * aligned. Null on bad sizes or no memory. */
afMat *qafCreateMatHeader(MLong rows, MLong cols, MLong type, MHandle mem);

}  // namespace qsb

#endif
