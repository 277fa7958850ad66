/*
 * window_prefilter.h - the two cheap tests that reject most window
 * positions before the face cascade runs.
 *
 * Six-segment test: six cells over the eye region of the window, read
 * from the integral image at 12 grid points prepared once per window size:
 * the bridge between the eyes must not be darker on average than the two
 * eye columns, and the eye cells together not brighter than the cheek
 * cells below them. Edge test: enough horizontal dark-bar structure (eyes,
 * brows, mouth) in the window, read from a coarse edge map built once per
 * full-detection frame (one cell per 2 columns and 3 rows upright, per 3
 * columns and 2 rows for the quarter turns) and its integral image.
 *
 * The quarter-turn forms turn the geometry so that the face's top lies at
 * the window's left (orientation 2) or right (orientation 3).
 */
#ifndef FACE_MODEL_WINDOW_PREFILTER_H
#define FACE_MODEL_WINDOW_PREFILTER_H

#include "qmcomdef.h"
#include "face/core/af_image.h"
#include "face/core/face_context.h"

#define SIXSEG_POINTS 12

/* Grid points for window size n in the upright form, and for orientation
 * 2 (exactly 2) or 3 (any other value). */
MVoid PreCalculateSigFilter(MLong *points[SIXSEG_POINTS], MLong n, afImage *sumImage);
MVoid PreCalculateSigFilter23(MLong *points[SIXSEG_POINTS], MLong n, afImage *sumImage,
                              MLong orientation);

/* 1 when the window at integral element `position` passes, else 0. */
MLong afSixSeg1_feature(MLong *points[SIXSEG_POINTS], MLong position);
MLong afSixSeg23_feature(MLong *points[SIXSEG_POINTS], MLong position, MLong orientation);

/* Builds edgeMapUpright and edgeSumUpright (orientation 1 or less) or
 * edgeMapTurned and edgeSumTurned from the context's sumImage. */
MVoid fpaf_GetHaarEdgeSumMap(FaceEngineContext *ctx, MLong orientation);

/* 1 when the edge sum over the map cells covered by the n x n window at
 * grey pixel (x, y) exceeds the threshold; upright 1 reads the upright
 * sums, 0 the turned ones. */
MLong afHaarEdge(const afImage *edgeSum, MLong x, MLong y, MLong n, MLong threshold,
                 MLong upright);

#endif /* FACE_MODEL_WINDOW_PREFILTER_H */
