/*
 * blob_cascade.cpp - stages in turn with negative bootstrapping.
 */
#include "tools/cascade_trainer/blob_cascade.h"

namespace trainer {

namespace {

/* Keeps the positives and the negatives the cascade accepts. */
void DropRejected(const TrainedCascade &c, BlobSampleSet &set) {
  // Positives stay even if the cascade rejects them. The flags are all computed before Keep
  // changes the set that s refers to.
  const std::vector<BlobSample> &s = set.samples();
  std::vector<uint8_t> keep(s.size());
  for (size_t i = 0; i < s.size(); ++i) keep[i] = s[i].label > 0 || CascadeAccepts(c, set, s[i]);
  set.Keep(keep);
}

int Negatives(const BlobSampleSet &set) {
  int n = 0;
  for (const BlobSample &s : set.samples()) n += s.label < 0;
  return n;
}

}  // namespace

// Takes the difference of two rounded running shares, so the stages add up to exactly plan.type2.
// With 10 of type 2 over stages of 10, 20 and 30 features the running shares are 2, 5 and 10,
// giving 2, 3 and 5.
int StageType2(const CascadePlan &plan, int stage) {
  long total = 0, before = 0;
  for (size_t s = 0; s < plan.stageFeatures.size(); ++s) {
    if ((int)s < stage) before += plan.stageFeatures[s];
    total += plan.stageFeatures[s];
  }
  if (total == 0) return 0;
  const long upTo = before + plan.stageFeatures[stage];
  return (int)((plan.type2 * upTo + total / 2) / total - (plan.type2 * before + total / 2) / total);
}

bool TrainBlobCascade(const CascadePlan &plan, BlobSampleSet &train, BlobSampleSet &validation,
                      const NegativeSource &negatives, const BoostOptions &o,
                      TrainedCascade *cascade,
                      const std::function<void(const TrainedCascade &)> &checkpoint) {
  cascade->windowWidth = train.windowWidth();
  cascade->windowHeight = train.windowHeight();
  // Starts after the stages already in the cascade, so a partly trained one is continued.
  for (int s = (int)cascade->stages.size(); s < (int)plan.stageFeatures.size(); ++s) {
    DropRejected(*cascade, train);
    DropRejected(*cascade, validation);
    // New negatives may be rejected by the cascade at once, so the source is asked again until
    // enough survive or it adds none; the stage is then trained with what there is.
    while (negatives && Negatives(train) < plan.negatives) {
      const int added = negatives(train, plan.negatives - Negatives(train));
      if (!train.Finish()) return false;
      DropRejected(*cascade, train);
      if (added == 0) break;
    }
    cascade->stages.push_back(
        TrainBlobStage(train, validation, plan.stageFeatures[s], StageType2(plan, s), s, o));
    if (checkpoint) checkpoint(*cascade);
  }
  return true;
}

}  // namespace trainer
