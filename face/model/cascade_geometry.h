/*
 * cascade_geometry.h - the rectangles of a stored feature at one scale of
 * the window and the walk over the cascade's scales, shared by the loader
 * (which checks that every feature stays inside its window at every scale)
 * and the per-scale corner tables.
 */
#ifndef FACE_MODEL_CASCADE_GEOMETRY_H
#define FACE_MODEL_CASCADE_GEOMETRY_H

#include "qmcomdef.h"
#include "face/model/face_cascade.h"

namespace facemodel {

struct ScaledRect {
  MLong x, y, w, h;
};

/* Rectangles of the feature at Q10 scale s in a window of side `side`:
 * [0] the whole area (type 3: rectangle 1), [1] the half, third, band or
 * rectangle 2; type 2: [1] the top-left, [2] the bottom-right, [3] the
 * top-right, [4] the bottom-left quarter. Returns how many are filled (2
 * or 5). The feature is kept inside the window where its sizes allow. */
MLong ScaleFeatureRects(MLong type, const FaceFeatureRects &rects, MLong s, MLong side,
                        ScaledRect out[5]);

/* Corner offsets a feature of the type takes in a corner table. */
inline MLong FeatureCorners(MLong type) { return type == 2 ? 12 : 8; }

/* The scale factors of indices 0 .. count - 1 (largest first), walked in
 * double precision as the searches walk them; returns how many the walk
 * gave (count, unless count is out of range). */
MLong ScaleSigmas(MLong count, double sigma[FACE_CASCADE_MAX_SCALES]);

/* Q10 scale and window side of a scale factor. */
inline MLong ScaleQ10(double sigma) { return (MLong)(sigma * 1024.0); }
inline MLong WindowSide(MLong windowWidth, double sigma) {
  return (MLong)(windowWidth * sigma + 0.5);
}

/* True when every rectangle of the feature lies inside the window of side
 * `side` at scale s, with positive sizes. */
bool FeatureInsideWindow(MLong type, const FaceFeatureRects &rects, MLong s, MLong side);

}  // namespace facemodel

#endif /* FACE_MODEL_CASCADE_GEOMETRY_H */
