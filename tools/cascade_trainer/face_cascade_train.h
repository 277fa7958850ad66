/*
 * face_cascade_train.h - a whole face cascade, stage after stage: before
 * each stage the faces the stages so far reject are dropped, and the
 * stage's negatives are mined afresh: the source is asked for windows the
 * stages so far accept. What a stage trains on depends only on the seed
 * and the stages before it, so a run resumed from a checkpoint gives the
 * same bytes as one that was never stopped.
 */
#ifndef TOOLS_CASCADE_TRAINER_FACE_CASCADE_TRAIN_H
#define TOOLS_CASCADE_TRAINER_FACE_CASCADE_TRAIN_H

#include <functional>
#include <vector>

#include "tools/cascade_trainer/face_boost.h"

namespace trainer {

/* Adds (FaceSampleSet::Add, label -1) up to `wanted` windows that `model`
 * accepts, for training stage `stage`; returns how many it added. */
using FaceNegativeSource =
    std::function<int(FaceSampleSet &set, const FaceModel &model, int stage, int wanted)>;

struct FacePlan {
  std::vector<int> stageFeatures;
  std::vector<int> stageType2;
  int negatives = 2000; /* training negatives per stage */
};

/* The built-in model's shape. */
FacePlan FaceModelPlan(int negatives);

/* Trains the stages of `plan` after those `model` already holds (a
 * resumed checkpoint), calling `checkpoint` after each. False when the
 * sample sets cannot be prepared or the source finds fewer than a tenth
 * of a stage's negatives. */
bool TrainFaceCascade(const FacePlan &plan, FaceSampleSet &train, FaceSampleSet &validation,
                      const FaceNegativeSource &negatives, const BoostOptions &o, FaceModel *model,
                      const std::function<void(const FaceModel &)> &checkpoint);

}  // namespace trainer

#endif
