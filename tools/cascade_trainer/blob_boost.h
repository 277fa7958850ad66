/*
 * blob_boost.h - Real AdaBoost of the smile and blink cascades: stages of
 * 48-bin look-up features whose bins and scores are the library's integer
 * ones, so a trained stage's sum on a window is exactly what the library
 * computes for it.
 *
 * Each round picks, among a seeded pool of candidate features, the one
 * whose bins split the weighted samples best (least sum over bins of
 * sqrt(W+ W-)); its bin scores are half the log-odds, quantised to
 * integers bounded so that no stage sum can leave 32 bits, and the
 * weights are updated with the quantised scores. A stage's threshold is
 * set on the validation split so that the wanted share of its positives
 * passes. Threads split the candidate pool; every reduction is in a fixed
 * order, so a seed gives the same cascade at any thread count.
 */
#ifndef TOOLS_CASCADE_TRAINER_BLOB_BOOST_H
#define TOOLS_CASCADE_TRAINER_BLOB_BOOST_H

#include <cstdint>
#include <vector>

#include "tools/cascade_trainer/blob_features.h"
#include "tools/cascade_trainer/boost_rounds.h"
#include "tools/cascade_trainer/blob_samples.h"

namespace trainer {

struct TrainedFeature {
  BlobFeature feature;
  BinMap map;
  int32_t scores[kBins];
};

struct TrainedStage {
  int32_t threshold = 0;
  std::vector<TrainedFeature> features; /* in the order boosting chose them */
};

struct TrainedCascade {
  int windowWidth = 0, windowHeight = 0;
  std::vector<TrainedStage> stages;
};

/* The trainer's stage sum on a sample (64-bit, to show it never needs
 * more than 32). */
int64_t StageSum(const TrainedStage &stage, const BlobSampleSet &set, const BlobSample &s);
/* True when every stage of the cascade passes the sample. */
bool CascadeAccepts(const TrainedCascade &c, const BlobSampleSet &set, const BlobSample &s);

/* Trains one stage of `featureCount` features, `type2` of them of type 2,
 * on every training sample, the threshold from
 * `validation`. */
TrainedStage TrainBlobStage(const BlobSampleSet &train, const BlobSampleSet &validation,
                            int featureCount, int type2, int stageIndex, const BoostOptions &o);

}  // namespace trainer

#endif
