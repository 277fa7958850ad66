/*
 * scale_ladder.cpp - start of the walk down the scales and the nearest
 * scale of a tracked face, in double precision as the searches step.
 */
#include "face/search/scale_ladder.h"

namespace qm_search {

LadderStart FindLadderStart(MLong minSide, MLong windowWidth, MLong scaleCount) {
  LadderStart s;
  const double ratio = (double)(minSide - 1) / (double)windowWidth;
  if (ratio > 1.0) {
    double f = 1.0;
    MLong n = scaleCount;
    do {
      f *= kScaleUp;
      --n;
    } while (ratio > f);
    s.sigma = f / kScaleUp;
    s.k = n;
  } else {
    s.sigma = kScaleDown;
    s.k = scaleCount;
  }
  for (; s.k < 0; ++s.k) s.sigma *= kScaleDown;
  return s;
}

MLong NearestLadderIndex(double size, const LadderStart &start) {
  if (!(size > 0.0)) return kNoScaleIndex;
  MLong idx = start.k;
  double g = start.sigma;
  while (size < g) {
    g *= kScaleDown;
    ++idx;
  }
  if ((size - g) > (g / kScaleDown - size)) --idx;
  return idx;
}

}  // namespace qm_search
