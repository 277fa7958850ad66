/*
 * blob_boost.cpp - one boosted stage at a time.
 */
#include "tools/cascade_trainer/blob_boost.h"

#include <algorithm>

namespace trainer {

namespace {

/* Corners of a feature on every atlas stride the set uses, per slot. */
struct FeatureOnSet {
  SlotCorners corners[kMaxSlots];
};

// Corners depend on the sum stride of the atlas, so they are computed per slot. If several atlases
// have the same slot the last one's stride is used, so they must agree; a slot without an atlas
// keeps stride 0.
FeatureOnSet Place(const BlobFeature &f, const BlobSampleSet &set) {
  FeatureOnSet p;
  for (int slot = 0; slot < set.slots(); ++slot) {
    int stride = 0;
    for (const SlotAtlas &a : set.atlases())
      if (a.slot == slot) stride = a.SumStride();
    p.corners[slot] = BlobFeatureCorners(f, slot, stride);
  }
  return p;
}

inline int32_t ProductOn(const BlobFeature &f, const FeatureOnSet &p, const BlobSampleSet &set,
                         const BlobSample &s) {
  const int32_t *base = set.atlases()[s.atlas].SumCells() + s.position;
  return BlobProduct(BlobFeatureValue(f.type, p.corners[s.slot], base), s.invDev);
}

/* The bin map of a feature from its products' 0.5 % and 99.5 % points. */
BinMap MapFor(const std::vector<int32_t> &products) {
  int64_t lo, hi;
  ProductRange(products, &lo, &hi);
  return BlobBinMapFor(lo, hi);
}

}  // namespace

// Places each feature anew on every call, which costs more than the scoring itself; TrainBlobStage
// places a candidate once and reuses it for all samples.
int64_t StageSum(const TrainedStage &stage, const BlobSampleSet &set, const BlobSample &s) {
  int64_t sum = 0;
  for (const TrainedFeature &tf : stage.features) {
    const FeatureOnSet p = Place(tf.feature, set);
    sum += tf.scores[BlobBin(ProductOn(tf.feature, p, set, s), tf.map)];
  }
  return sum;
}

// A sum equal to the threshold rejects. A cascade with no stages accepts every window that is not
// flat, so before the first stage only flat negatives are dropped.
bool CascadeAccepts(const TrainedCascade &c, const BlobSampleSet &set, const BlobSample &s) {
  if (s.invDev == 0) return false; /* the scans skip flat windows */
  for (const TrainedStage &st : c.stages)
    if (StageSum(st, set, s) <= st.threshold) return false;
  return true;
}

TrainedStage TrainBlobStage(const BlobSampleSet &train, const BlobSampleSet &validation,
                            int featureCount, int type2, int stageIndex, const BoostOptions &o) {
  // The generator depends only on the seed and the stage index, so a stage draws the same pool
  // when training resumes from earlier stages.
  std::mt19937_64 rng(o.seed * 0x9E3779B97F4A7C15ull + (uint64_t)stageIndex);
  const std::vector<BlobSample> &samples = train.samples();
  // Flat windows are left out. From here on i counts usable samples, and usable[i] leads back to
  // the sample itself.
  std::vector<int> usable;
  for (int i = 0; i < (int)samples.size(); ++i)
    if (samples[i].invDev != 0) usable.push_back(i);
  const int n = (int)usable.size();

  /* The pool: types in turn, so every type is on offer. */
  std::vector<BlobFeature> pool;
  for (int k = 0; k < o.candidates; ++k)
    pool.push_back(RandomBlobFeature(rng, k % kTypes, train.windowWidth(), train.windowHeight(),
                                     train.slots()));
  const int P = (int)pool.size();
  std::vector<BinMap> maps(P);
  // One row of n bins per candidate: with n = 1000, sample 5 of candidate 2 is at 2005.
  std::vector<uint8_t> bins((size_t)P * n);
  // The pool was drawn beforehand on one thread because the generator has state. Each task writes
  // only its own map and row of bins, so no lock is needed and the thread count does not change
  // the result.
  ParallelFor(P, o.threads, [&](int c) {
    const FeatureOnSet p = Place(pool[c], train);
    std::vector<int32_t> products(n);
    for (int i = 0; i < n; ++i) products[i] = ProductOn(pool[c], p, train, samples[usable[i]]);
    maps[c] = MapFor(products);
    for (int i = 0; i < n; ++i) bins[(size_t)c * n + i] = (uint8_t)BlobBin(products[i], maps[c]);
  });

  std::vector<int8_t> labels(n);
  for (int i = 0; i < n; ++i) labels[i] = samples[usable[i]].label;
  std::vector<int> types(P);
  for (int c = 0; c < P; ++c) types[c] = pool[c].type;
  TrainedStage stage;
  for (const ChosenFeature &cf : BoostOnBins(bins, n, labels, types, featureCount, type2, o)) {
    TrainedFeature tf;
    tf.feature = pool[cf.candidate];
    tf.map = maps[cf.candidate];
    std::copy(cf.scores, cf.scores + kBins, tf.scores);
    stage.features.push_back(tf);
  }

  /* Threshold: the wanted share of validation positives passes. */
  std::vector<int64_t> sums;
  for (const BlobSample &s : validation.samples())
    if (s.label > 0 && s.invDev != 0) sums.push_back(StageSum(stage, validation, s));
  // The last argument bounds the magnitude a stage sum can reach, score limit times feature count,
  // multiplied in 64 bits. sums is empty when validation has no usable positive.
  stage.threshold =
      StageThreshold(sums, o.stageHitRate, (int64_t)StageScoreLimit(featureCount) * featureCount);
  return stage;
}

}  // namespace trainer
