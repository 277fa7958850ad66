/*
 * band_crop.h - a band of a camera frame turned upright, optionally
 * mirrored, resampled bilinearly (16.16 fixed point) and converted to grey
 * into the whole of a small work image.
 */
#ifndef SMILEBLINK_DETECT_BAND_CROP_H
#define SMILEBLINK_DETECT_BAND_CROP_H

#include "face/core/af_image.h"
#include "qmsmileblink.h"

namespace qsb {

/* Fills dst (8-bit, one channel) from the band (x, y, w, h) of the frame,
 * whose far edges (column x + w, row y + h) lie inside it. Orientation 1
 * upright, 2 undone by a quarter turn clockwise, 3 anticlockwise; a
 * non-zero mirror reverses every row. Layouts without a reading (codes 7,
 * 19, 20) and other orientations write nothing. Returns 0. */
MLong afCvtSizeColor(afImage *dst, MLong x, MLong y, MLong w, MLong h, const DetectorFrame *frame,
                     MLong mirror, MLong orientation);

/* The plane the crop reads for a frame's layout: lumaPlane for the planar
 * layouts, pixels otherwise; null for codes without a layout. */
const MByte *CropPlane(const DetectorFrame *frame);

}  // namespace qsb

#endif
