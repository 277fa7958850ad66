/*
 * scale_ladder.h - the scale ladder of the full-frame searches: where the
 * walk down starts for an image, and the scale index nearest to a tracked
 * face's size.
 */
#ifndef FACE_SEARCH_SCALE_LADDER_H
#define FACE_SEARCH_SCALE_LADDER_H

#include "qmcomdef.h"

namespace qm_search {

/* Scale factors of one step down, up and two steps down. */
const double kScaleDown = 0.8333333333333334;
const double kScaleUp = 1.2;
const double kScaleDown2 = 0.6944444444444445;

/* Index marking a tracked face too small for the ladder. */
const MLong kNoScaleIndex = 255;

struct LadderStart {
  double sigma; /* factor of the largest window that fits */
  MLong k;      /* its index; scaleCount when no window fits */
};

/* The largest scale whose window fits an image of the given shorter side
 * (never above index 0). */
LadderStart FindLadderStart(MLong minSide, MLong windowWidth, MLong scaleCount);

/* The index of the scale nearest to `size` (face width / window width),
 * walking down from the start (a tie keeps the smaller scale). */
MLong NearestLadderIndex(double size, const LadderStart &start);

}  // namespace qm_search

#endif /* FACE_SEARCH_SCALE_LADDER_H */
