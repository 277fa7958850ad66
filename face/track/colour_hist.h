/*
 * colour_hist.h - colour histograms and back projection over the detection
 * images (luma at detection size, chroma planes at half size).
 *
 * Rectangles are inclusive (left, top, right, bottom) in detection pixels.
 * Pixels are walked in pairs from the rectangle's left edge: the pair with
 * index k takes the chroma sample at column (left >> 1) + k of chroma row
 * y >> 1, so with an odd left edge every second pixel uses the chroma of the
 * pixel before it. Rectangles are clipped to the images before use.
 */
#ifndef FACE_TRACK_COLOUR_HIST_H
#define FACE_TRACK_COLOUR_HIST_H

#include "face/core/af_image.h"
#include "face/track/colour_bins.h"

/* Adds the rectangle's pixels to the histogram (not cleared first). */
void fpaf_afGetRectHistogram(const MLong rect[4], MLong *histogram, const afImage *luma,
                             const afImage *u, const afImage *v);
void fpaf_afGetRectHistogram_Darkmode(const MLong rect[4], MLong *histogram, const afImage *luma,
                                      const afImage *u, const afImage *v);

/* Writes the weight of every pixel's bin into the 8-bit weight image at the
 * same position; an empty rectangle writes nothing. */
void afGetBackProject(const MLong rect[4], afImage *weightImage, const MLong *weights,
                      const afImage *u, const afImage *v, const afImage *luma);
void afGetBackProject_DARKMODE(const MLong rect[4], afImage *weightImage, const MLong *weights,
                               const afImage *u, const afImage *v, const afImage *luma);

/* Histogram over one tightly packed planar 4:2:0 buffer (luma width x height,
 * then U and V of (width / 2) x (height / 2)). dense 0 samples every second
 * pixel of every second row; any other value takes every pixel. */
void fpaf_afGetRectHistogram_FineScale(const MLong rect[4], MLong *histogram,
                                       const afImage *planar, MLong dense);

#endif /* FACE_TRACK_COLOUR_HIST_H */
