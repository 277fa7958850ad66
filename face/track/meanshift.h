/*
 * meanshift.h - following a tracked face by colour mean shift.
 *
 * A face the cascade did not find on a frame is followed over the back
 * projection of its colour model: a window of the face's size climbs to
 * the centroid of the weights for up to five steps, and the move is kept
 * when the colours under the window still match the face histogram and the
 * window does not sit on another track. Otherwise the track is dropped and
 * the compaction removes it.
 */
#ifndef FACE_TRACK_MEANSHIFT_H
#define FACE_TRACK_MEANSHIFT_H

#include "face/core/face_context.h"
#include "face/core/face_track.h"

/* Moments of the 8-bit weight image over the inclusive rectangle (clipped to
 * the image), with columns and rows counted from 1 inside it: m00 the sum of
 * weights, m10 the column-weighted and m01 the row-weighted sum. 64-bit, so
 * that windows of any size the engine uses cannot overflow. */
MVoid afMoments_00_10_01(const afImage *weights, const MLong rect[4], MInt64 *m00, MInt64 *m10,
                         MInt64 *m01);

/* Mean shift of one window (detection pixels) with the slot `model` (face
 * histogram, then weight table). Returns 1 when the face was followed (rect
 * updated in place when the window moved by 2 or more) and 0 when it is lost. */
MLong afTrackFaceMeanshift_FineScale(FaceTrackState *tracks, MLong rect[4], const MLong *model,
                                     FaceEngineContext *ctx);

/* 0 when the shifted window of track `index` (detection pixels) covers a
 * live track updated this frame by more than a third of its own area, else 1. */
MLong isValidShift_callbackbased_FineScale(const MLong rect[4], const FaceTrackState *tracks,
                                           MLong index, const FaceEngineContext *ctx);

/* The mean-shift update of track `index`, not yet updated this frame:
 * follows it (trackState 1, counters, trends, history and faceRect updated)
 * and returns 1, or drops it and returns 0. Also used by the end-of-search
 * association and the tracking-frame re-detection. */
MLong afMeanshiftFollowTrack(FaceTrackState *tracks, FaceEngineContext *ctx, MLong index);

/* Drops track `index`: shiftCount, confirmed and hitCount 0, its colour-model
 * slot released; trackState is left as it is (0 makes the compaction remove
 * the track). */
MVoid afDropTrack(FaceTrackState *tracks, const FaceEngineContext *ctx, MLong index);

/* Follows every live track by mean shift in index order, then compacts. */
MVoid afTrackAllFacesMeanshift(FaceTrackState *tracks, FaceEngineContext *ctx);

#endif /* FACE_TRACK_MEANSHIFT_H */
