// bitmap_transform.h - the helpers of the bitmap transforms: converter set-up
// from two bitmaps, rectangle checks and mirrors, the orientation of a
// rotation and flip, a rectangle's plane pointers, and the two-key mask.
#ifndef QM_IMAGING_BITMAP_TRANSFORM_H
#define QM_IMAGING_BITMAP_TRANSFORM_H

#include "qmbitmap.h"
#include "qmpp.h"

// Fills the converter's two side descriptions and parameters for a copy of
// srcRect (null: the whole source) into dstRect (null: the whole
// destination): block mode 256, bilinear sampling unless a side is 32-bit
// B,G,R,A (described as B,G,R,spare and sampled nearest). 0; 2 for a null
// record or heights of opposite signs (or a source height of 0).
MRESULT MdUtilInitPPPara(const MBITMAP *src, const MBITMAP *dst, const MRECT *srcRect, const MRECT *dstRect,
                         MPPParam *param, MPPImageInfo *srcInfo, MPPImageInfo *dstInfo);
// 1 when the rectangle has area and lies inside width x height, else 0.
MLong MdUtilIsRectValid(const MRECT *rect, MLong width, MLong height);
// Mirrors the rectangle vertically inside the height; returns the new bottom.
MLong MdUtilFlipUpDownRect(MLong height, MRECT *rect);

// The rectangle `part` of src resampled to width x height, written into dst
// (a bitmap of the part's size): what MdBitmapResample writes there in a
// bitmap of that size, without making the rest. Beyond the sides the
// converter takes, the source rectangle under the part, rounded outward, is
// resampled to the part instead. Statuses as MdBitmapResample's.
MRESULT MdBitmapResamplePart(MBITMAP *src, MLong width, MLong height, const MRECT *part, MBITMAP *dst);

// The converter's orientation bits for a flip (bit 0 horizontal, bit 1
// vertical) followed by a quarter-turn rotation in degrees: the flip's
// mirrors, then 90 toggles swap and horizontal mirror, 180 both mirrors,
// 270 swap and vertical mirror.
MLong BitmapOrientation(MLong rotation, MLong flip);
// Plane pointers of a bitmap at the rectangle's top-left pixel. 0; 3 for a
// format without a plane description.
MRESULT BitmapRectPlanes(const MBITMAP *bitmap, const MRECT *rect, MByte *planes[3]);

// An 8-bit mask (0x64000000) of a 24-bit B,G,R picture of the same size: 0
// at colourA, 255 at colourB, graded along the key channel in between and
// saturated beyond (colours hold red in bits 0-7, green 8-15, blue 16-23).
// 0; 2 for a null argument, unequal sizes or equal colours; 3 for other
// formats.
MRESULT MdGetMaskBuffer(const MBITMAP *picture, MDWord colourA, MDWord colourB, MBITMAP *mask);

#endif  // QM_IMAGING_BITMAP_TRANSFORM_H
