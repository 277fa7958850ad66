/*
 * cascade_eval.h - evaluating windows of the work image with a cascade at
 * its selected slot, and the integer square root of the deviation.
 *
 * A window is addressed by the element index of its top-left cell in the
 * sum image, p = x + y * sum width; every corner is read at its
 * precomputed cell plus p.
 */
#ifndef SMILEBLINK_CASCADE_CASCADE_EVAL_H
#define SMILEBLINK_CASCADE_CASCADE_EVAL_H

#include <stdint.h>

#include "qmfpaf.h"
#include "smileblink/cascade/scaled_cascade.h"

namespace qsb {

/* floor(sqrt(high:low)), digit by digit, two bits a step. */
MUInt32 afSqrt64(MUInt32 low, MUInt32 high);
/* The same root of v below 2^64, by way of the floating-point root where
 * that is exact after correction (below 2^52). */
MUInt32 IntegerRoot(uint64_t v);

/* The deviation of the window at sum index p and squared-sum index pq,
 * floor(sqrt(area x squares - sum^2)); 0 when it is flat. */
MLong WindowDeviation(const ScaledHaarCascade *cascade, intptr_t p, intptr_t pq);

/* -1 when the window at (x, y) passes every stage; 0 when it is flat
 * (deviation below 1; margin untouched); else the 1-based number of the
 * rejecting stage. The margin over the passed stages is stored in both
 * non-flat cases. */
MLong afRunHaarClassifierCascade(const ScaledHaarCascade *cascade, MLong x, MLong y,
                                 MInt64 *margin);
/* 0 for a flat window; else 1 with 2^27 / deviation stored. */
MLong afRunPositionTb(const ScaledHaarCascade *cascade, MLong position, MLong *inverseDeviation);

/* The score stage `stage` gives the window at `position` with its
 * inverse deviation (the graded scans' last-stage margins). */
MLong afStageScoreAt(const ScaledHaarCascade *cascade, MLong stage, MLong position,
                     MLong inverseDeviation);

/* Batch evaluation stage by stage over *count candidates; survivors are
 * compacted to the front of positions and inverse deviations (and of
 * margins, which it adds to), *survivors holds their number. stageScores
 * is work space of *count entries. Returns 0. */
MLong afRunLookTbOrigin_Mini(const ScaledHaarCascade *cascade, MLong unused, MLong *savedPositions,
                             MLong *positions, MLong *inverseDeviations, MLong *stageScores,
                             MLong *survivors, MLong *count, DetectorAbortCallback callback,
                             MVoid *user);
MLong afRunLookTbOrigin(const ScaledHaarCascade *cascade, MInt64 *margins, MLong *savedPositions,
                        MLong *positions, MLong *inverseDeviations, MLong *stageScores,
                        MLong *survivors, MLong *count, DetectorAbortCallback callback,
                        MVoid *user);

}  // namespace qsb

#endif
