/*
 * blob_cascade.h - a whole smile or blink cascade, stage after stage, with
 * the negatives bootstrapped before every stage: negatives the stages so
 * far reject are dropped, and the source is asked for more windows until
 * enough of them pass those stages.
 */
#ifndef TOOLS_CASCADE_TRAINER_BLOB_CASCADE_H
#define TOOLS_CASCADE_TRAINER_BLOB_CASCADE_H

#include <functional>
#include <vector>

#include "tools/cascade_trainer/blob_boost.h"

namespace trainer {

/* Adds (with BlobSampleSet::Add, label -1) up to `wanted` candidate
 * negative tiles; returns how many it added (0: exhausted). */
using NegativeSource = std::function<int(BlobSampleSet &set, int wanted)>;

struct CascadePlan {
  std::vector<int> stageFeatures;
  int type2 = 0;         /* type-2 features over all stages */
  int negatives = 2000;  /* training negatives per stage */
};

/* Type-2 features of stage s: the total spread in proportion to the
 * stages' feature counts. */
int StageType2(const CascadePlan &plan, int stage);

/* Trains the stages of `plan` after those `cascade` already holds (a
 * resumed checkpoint), calling `checkpoint` after each. False when the
 * sample sets cannot be prepared. */
bool TrainBlobCascade(const CascadePlan &plan, BlobSampleSet &train, BlobSampleSet &validation,
                      const NegativeSource &negatives, const BoostOptions &o,
                      TrainedCascade *cascade,
                      const std::function<void(const TrainedCascade &)> &checkpoint);

}  // namespace trainer

#endif
