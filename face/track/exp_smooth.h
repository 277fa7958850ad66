/*
 * exp_smooth.h - smoothing of the tracked rectangles and the face result.
 */
#ifndef FACE_TRACK_EXP_SMOOTH_H
#define FACE_TRACK_EXP_SMOOTH_H

#include "face/core/face_context.h"
#include "face/core/face_track.h"

/* Runs the double exponential filter (value plus trend, Q10) of every track
 * updated this frame over the mean of its last raw measurements, holds the
 * reported square still while the filtered one moves only a little, clips it
 * to the output area and rewrites the whole result. A second call in the
 * same frame filters nothing again. */
MVoid fpaf_afExpSmooth(FaceResult *result, FaceTrackState *tracks, const FaceEngineContext *ctx);

#endif /* FACE_TRACK_EXP_SMOOTH_H */
