/*
 * af_integral.h - sum and squared-sum images of 8-bit images.
 *
 * For a W x H source the sum image S and the squared-sum image Q are
 * (W + 1) x (H + 1); S(y, x) sums the pixels of rows 0..y-1 and columns
 * 0..x-1, Q their squares, and row 0 and column 0 are 0. S is signed
 * 32-bit; Q is signed 32-bit or, for large detection images, signed
 * 64-bit. 32-bit sums wrap (computed on unsigned words).
 *
 * Integral images made by fpaf_afCreateIntegralImage have a zeroed guard
 * of two rows plus two elements in front of their first entry, outside the
 * image: the turned feature tables read up to two rows or two entries
 * before a window at the image's edge and find zeros there.
 */
#ifndef FACE_CORE_AF_INTEGRAL_H
#define FACE_CORE_AF_INTEGRAL_H

#include "qmcomdef.h"
#include "face/core/af_image.h"

/* Rows and entries of zeros in front of an integral image's first entry. */
#define AF_INTEGRAL_GUARD_ROWS 2
#define AF_INTEGRAL_GUARD_ELEMS 2

/* Bytes of the guard in front of an integral image with these rows. */
MLong fpaf_afIntegralGuardBytes(MLong rowBytes, MDWord depth);
/* An integral image (depth AF_DEPTH_32S or AF_DEPTH_64S, one channel) of
 * width x height entries in the arena, with its guard cleared; null when
 * no memory or invalid. */
afImage *fpaf_afCreateIntegralImage(MLong width, MLong height, MDWord depth, afMemManager *arena);
/* Arena bytes fpaf_afCreateIntegralImage consumes. */
MDWord fpaf_afIntegralImageArenaBytes(MLong width, MLong height, MDWord depth);

/* Builds S (and Q when given) over the whole source; nothing when the
 * images do not fit (sizes, element kinds). */
MVoid fpaf_afIntegral(const afImage *src, afImage *sum, afImage *sqSum);
/* Rebuilds S and Q over source columns x0..x1 and rows y0..y1 (inclusive)
 * relative to row y0 and column x0 of the integral images (see the
 * definition); a 64-bit Q rebuilds both whole. Nothing when the images do
 * not fit or the rectangle is not inside the source. */
MVoid fpaf_afIntegral_RECT(const afImage *src, MLong x0, MLong y0, MLong x1, MLong y1,
                           afImage *sum, afImage *sqSum);

/* The 32-bit kernel: `height` rows of `width` entries behind s11 and q11
 * (pointers to S(1, 1) and Q(1, 1) of the block), each built on the row
 * above, and the entry left of each row set to 0. */
MVoid iafIntegralImage_8u32s_C1R_inner(const MByte *src, MLong srcStep, MLong *s11,
                                       MLong sRowLen, MLong *q11, MLong qRowLen, MLong width,
                                       MLong height);
/* The kernel with 64-bit squares: writes S and Q whole (row 0 and column 0
 * included); q may be null. Returns 0. */
MLong iafIntegralImage_8u64s_C1R(const MByte *src, MLong srcStep, MLong *s, MLong sStep,
                                 MInt64 *q, MLong qStep, MLong width, MLong height);

#endif /* FACE_CORE_AF_INTEGRAL_H */
