/*
 * colour_model.h - creation and refresh of the tracked faces' colour models.
 *
 * A model is the histogram of the face's core region and a weight table
 * (0 .. 255 per bin) saying how much more a colour belongs to the face than
 * to a ring around it. The mean-shift tracker back-projects the weights and
 * compares the colours under its final window with the face histogram.
 */
#ifndef FACE_TRACK_COLOUR_MODEL_H
#define FACE_TRACK_COLOUR_MODEL_H

#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/track/track_images.h"

/* Keeps the scheduler's bookkeeping about faces appearing, creates the model
 * of every newly confirmed track, refreshes the model of every track placed
 * by detection this frame and cancels a pending dark trial when faces are
 * tracked. Returns 1 when the last model creation of the call found no free
 * slot, else 0. */
MLong HistogramMaintenance(FaceEngineContext *ctx, FaceTrackState *tracks);

namespace qmface {

/* The face's core region: e = width >> 3 in from every side except the
 * chin side, which reaches 2e beyond the face. Not clipped. */
void FaceCoreRegion(const MLong rect[4], MLong orientation, MLong core[4]);

/* Clips an inclusive rectangle to the image; returns its area (0 when
 * nothing is left). */
MInt64 ClipRectToImage(MLong rect[4], const afImage *image);

/* Face histogram of the core region of `det` (detection pixels; cleared
 * first) and the histogram of the ring around the face scaled to the core's
 * area. */
void FaceAndRingHistograms(const TrackImages &images, MLong orientation, const MLong det[4],
                           MLong *face, MLong *ring);

/* Weight table from the face counts and the scaled ring counts, normalised
 * so that the largest weight is about 255. A new model gives 128 to colours
 * as frequent in the face as in the ring; a refresh (`refresh` true) gives
 * them 0. `weights` may be `ring`. */
void ColourModelWeights(const MLong *face, const MLong *ring, MLong *weights, bool refresh);

/* Adds the rectangle's pixels to the histogram with the bins of the mode. */
void AddRectHistogram(const TrackImages &images, const MLong rect[4], MLong *histogram);

}  // namespace qmface

#endif /* FACE_TRACK_COLOUR_MODEL_H */
