/*
 * face_cascade_train.cpp - face stages in turn with negative
 * bootstrapping.
 */
#include "tools/cascade_trainer/face_cascade_train.h"

namespace trainer {

namespace {

/* Keeps the faces the cascade accepts; drops every negative. */
void KeepAcceptedFaces(const FaceModel &m, FaceSampleSet &set) {
  const std::vector<FaceSample> &s = set.samples();
  std::vector<uint8_t> keep(s.size());
  // The label is tested first, so no stage sum is spent on a negative.
  for (size_t i = 0; i < s.size(); ++i) keep[i] = s[i].label > 0 && FaceCascadeAccepts(m, set, s[i]);
  set.Keep(keep);
}

int Negatives(const FaceSampleSet &set) {
  int n = 0;
  for (const FaceSample &s : set.samples()) n += s.label < 0;
  return n;
}

}  // namespace

FacePlan FaceModelPlan(int negatives) {
  FacePlan p;
  p.stageFeatures.assign(kFaceStageFeatures, kFaceStageFeatures + kFaceStages);
  p.stageType2.assign(kFaceStageType2, kFaceStageType2 + kFaceStages);
  p.negatives = negatives;
  return p;
}

bool TrainFaceCascade(const FacePlan &plan, FaceSampleSet &train, FaceSampleSet &validation,
                      const FaceNegativeSource &negatives, const BoostOptions &o, FaceModel *model,
                      const std::function<void(const FaceModel &)> &checkpoint) {
  // Starts at the first stage the model lacks. A model that already holds them all returns true
  // with both sets untouched.
  for (int s = (int)model->stages.size(); s < (int)plan.stageFeatures.size(); ++s) {
    // Both sets shrink in place, so a face rejected once stays out of all later stages. Before the
    // first stage the empty model accepts every face and only negatives go.
    KeepAcceptedFaces(*model, train);
    KeepAcceptedFaces(*model, validation);
    if (negatives) negatives(train, *model, s, plan.negatives);
    if (!train.Finish()) return false;
    // Counts what the set holds instead of trusting the source's return value. A plan of 2000
    // needs at least 200. On failure the model keeps the stages finished so far.
    if (Negatives(train) < plan.negatives / 10) return false;
    model->stages.push_back(
        TrainFaceStage(train, validation, plan.stageFeatures[s], plan.stageType2[s], s, o));
    if (checkpoint) checkpoint(*model);
  }
  return true;
}

}  // namespace trainer
