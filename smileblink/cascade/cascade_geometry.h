/*
 * cascade_geometry.h - how a cascade feature's stored rectangles become
 * the rectangles read at one scale, and the test that they stay inside
 * the scaled window. The loader and the table builders share it, so a
 * table is only ever built for a scale the test accepted.
 */
#ifndef SMILEBLINK_CASCADE_CASCADE_GEOMETRY_H
#define SMILEBLINK_CASCADE_CASCADE_GEOMETRY_H

#include "qmcomdef.h"

namespace qsb {

/* A scaled rectangle before its values are kept to 8 bits. */
struct ScaledRect {
  MLong x, y, w, h;
};

/* One scale: either a Q24 factor (R(v) = (f * v + 2^23) >> 24 on unsigned
 * 32-bit words) or a floating-point factor ((unsigned)(v * f + 0.5)). */
struct FeatureScale {
  bool fixedPoint;
  MLong q24;
  double factor;
};

FeatureScale FixedScale(MLong q24);
FeatureScale FloatScale(double factor);
MLong ScaleValue(const FeatureScale &s, MLong v);

/* The rectangles a feature of `type` reads at scale s: [0] the whole (the
 * other rectangle for type 3), [1] the part (the top-left quarter for type
 * 2), [2] the bottom-right quarter (type 2 only). `rects` holds the stored
 * rectangles as x, y, width, height bytes. Returns the count (2 or 3). */
MLong ScaleFeature(const MByte rects[3][5], MLong type, const FeatureScale &s, ScaledRect out[3]);

/* True when every rectangle lies inside the window scaled by s, give or
 * take `slack` pixels, and below 256. */
bool FeatureFitsWindow(const MByte rects[3][5], MLong type, const FeatureScale &s,
                       MLong windowWidth, MLong windowHeight, MLong slack);

/* Rounding each scaled value on its own may carry a rectangle that fits
 * the stored window up to this many pixels past the scaled one (a type-5
 * whole is a rounded origin plus four rounded widths). The engines' scans
 * keep at least this margin to the work image's far edges. */
constexpr MLong kScaledWindowSlack = 2;

/* The loader's and the table builders' test: the stored rectangles inside
 * the stored window exactly, and at scale s inside the scaled window with
 * the rounding slack. */
bool FeatureFits(const MByte rects[3][5], MLong type, const FeatureScale &s, MLong windowWidth,
                 MLong windowHeight);

}  // namespace qsb

#endif
