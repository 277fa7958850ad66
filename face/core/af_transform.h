/*
 * af_transform.h - mapping a face centre and size between detection pixels
 * and input-image pixels for every search mode and orientation, the test
 * whether a point lies in a face already confirmed this frame, and the
 * integer square roots of the window normalisation.
 */
#ifndef FACE_CORE_AF_TRANSFORM_H
#define FACE_CORE_AF_TRANSFORM_H

#include "qmcomdef.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"

/* Entry i = floor(16 * sqrt(i)). */
extern const MLong afSquareRootTable[256];

/* A centre (x, y) and size s in detection pixels to input pixels; an
 * unknown mode or rotated region writes nothing. */
MVoid TransformDetectionCoordinatestoImageCoordinates(MLong x, MLong y, MLong s,
                                                      const FaceEngineContext *ctx, MLong *X,
                                                      MLong *Y, MLong *S);
/* The inverse. */
MVoid TransformImageCoordinatestoDetectionCoordinates(MLong X, MLong Y, MLong S,
                                                      const FaceEngineContext *ctx, MLong *x,
                                                      MLong *y, MLong *s);

/* 1 when (X, Y) lies strictly inside the faceRect of a track whose
 * trackState is non-zero. Row first, then column. */
MLong isInVeryfiedArea(const FaceTrackState *tracks, const FaceEngineContext *ctx, MLong Y,
                       MLong X);

/* Square root from the table (a few significant bits); -1 for v < 0. */
MLong affastSqrt(MLong v);
/* floor(sqrt(v)) for every unsigned 64-bit v. */
MUInt32 afSqrt64(MUInt64 v);

#endif /* FACE_CORE_AF_TRANSFORM_H */
