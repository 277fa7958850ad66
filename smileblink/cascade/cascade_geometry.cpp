/*
 * cascade_geometry.cpp - scaled feature rectangles: the second rectangle
 * fixes every size, so the whole stays an exact multiple of the part at
 * every scale.
 */
#include "smileblink/cascade/cascade_geometry.h"

#include <stdint.h>

namespace qsb {

FeatureScale FixedScale(MLong q24) {
  FeatureScale s = {true, q24, 0.0};
  return s;
}

FeatureScale FloatScale(double factor) {
  FeatureScale s = {false, 0, factor};
  return s;
}

MLong ScaleValue(const FeatureScale &s, MLong v) {
  // The product wraps at 32 bits and adding 0x800000 rounds halves up, so the result stays within
  // 0 to 255: a factor of 1.5 (25165824) turns 3 into 5.
  if (s.fixedPoint) return (MLong)(((uint32_t)s.q24 * (uint32_t)v + 0x800000u) >> 24);
  double r = (double)v * s.factor + 0.5;
  if (r >= 4294967296.0) return 0x7FFFFFFF;  /* far outside any window */
  return (MLong)(int64_t)r;
}

MLong ScaleFeature(const MByte rects[3][5], MLong type, const FeatureScale &s, ScaledRect out[3]) {
  const MLong x1 = ScaleValue(s, rects[0][0]), y1 = ScaleValue(s, rects[0][1]);
  const MLong x2 = ScaleValue(s, rects[1][0]), y2 = ScaleValue(s, rects[1][1]);
  const MLong w2 = ScaleValue(s, rects[1][2]), h2 = ScaleValue(s, rects[1][3]);
  /* The comparison is on the stored widths. */
  const bool sameWidth = rects[0][2] == rects[1][2];
  ScaledRect &whole = out[0];
  out[1] = ScaledRect{x2, y2, w2, h2};
  switch (type) {
    case 0:
    case 4:
    case 5: {
      MLong k = type == 0 ? 2 : type == 4 ? 3 : 4;
      // With type 4 and a scaled part of 4 by 6, the whole is 4 by 18 when the stored widths
      // match, else 12 by 6. The exact multiple makes 3 * P - W cancel over a uniform area.
      whole = sameWidth ? ScaledRect{x1, y1, w2, k * h2} : ScaledRect{x1, y1, k * w2, h2};
      return 2;
    }
    case 1:
      // The part is the middle third, so the whole starts one part earlier; that origin goes
      // negative if the part lies too near the edge, and FeatureFitsWindow rejects it.
      whole = sameWidth ? ScaledRect{x2, y2 - h2, w2, 3 * h2} : ScaledRect{x2 - w2, y2, 3 * w2, h2};
      return 2;
    case 2:
      whole = ScaledRect{x2, y2, 2 * w2, 2 * h2};
      out[2] = ScaledRect{x2 + w2, y2 + h2, w2, h2};
      return 3;
    default: /* 3: the other rectangle, turned when the widths differ */
      // Both rectangles keep the same area, so P - W balances.
      whole = sameWidth ? ScaledRect{x1, y1, w2, h2} : ScaledRect{x1, y1, h2, w2};
      return 2;
  }
}

bool FeatureFitsWindow(const MByte rects[3][5], MLong type, const FeatureScale &s,
                       MLong windowWidth, MLong windowHeight, MLong slack) {
  /* The window itself is scaled without wrapping. */
  MInt64 ww, wh;
  if (s.fixedPoint) {
    // ScaleValue would wrap here: a 200-pixel window at factor 2 must give 400, not 144.
    ww = ((MInt64)s.q24 * windowWidth + 0x800000) >> 24;
    wh = ((MInt64)s.q24 * windowHeight + 0x800000) >> 24;
  } else {
    ww = ScaleValue(s, windowWidth);
    wh = ScaleValue(s, windowHeight);
  }
  ScaledRect r[3];
  MLong n = ScaleFeature(rects, type, s, r);
  for (MLong i = 0; i < n; ++i) {
    if (r[i].x < 0 || r[i].y < 0 || r[i].w < 0 || r[i].h < 0) return false;
    // Widened first, because floating-point scaling can return 0x7FFFFFFF and a 32-bit sum would
    // overflow.
    MInt64 right = (MInt64)r[i].x + r[i].w, bottom = (MInt64)r[i].y + r[i].h;
    if (right > ww + slack || bottom > wh + slack || right > 255 || bottom > 255) return false;
  }
  return true;
}

bool FeatureFits(const MByte rects[3][5], MLong type, const FeatureScale &s, MLong windowWidth,
                 MLong windowHeight) {
  // A factor of 1 << 24 returns each byte unchanged, so this tests the stored rectangles
  // themselves.
  return FeatureFitsWindow(rects, type, FixedScale(1 << 24), windowWidth, windowHeight, 0) &&
         FeatureFitsWindow(rects, type, s, windowWidth, windowHeight, kScaledWindowSlack);
}

}  // namespace qsb
