/*
 * blob_boost.cpp - one boosted stage at a time.
 */
#include "tools/cascade_trainer/blob_boost.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace trainer {

namespace {

/* Corners of a feature on every atlas stride the set uses, per slot. */
struct FeatureOnSet {
  SlotCorners corners[kMaxSlots];
};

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
BinMap MapFor(std::vector<int32_t> products) {
  const size_t n = products.size();
  if (n == 0) return BlobBinMapFor(0, 1);
  const size_t lo = n / 200, hi = n - 1 - n / 200;
  std::nth_element(products.begin(), products.begin() + lo, products.end());
  const int32_t a = products[lo];
  std::nth_element(products.begin(), products.begin() + hi, products.end());
  return BlobBinMapFor(a, products[hi]);
}

/* Types a round may draw: the type-2 quota must come out exact. */
bool TypeAllowed(int type, int roundsLeft, int type2Left) {
  if (type2Left == 0) return type != 2;
  if (type2Left >= roundsLeft) return type == 2;
  return true;
}

}  // namespace

void ParallelFor(int n, int threads, const std::function<void(int)> &fn) {
  threads = std::max(1, std::min(threads, n));
  if (threads == 1) {
    for (int i = 0; i < n; ++i) fn(i);
    return;
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = t; i < n; i += threads) fn(i);
    });
  for (std::thread &th : pool) th.join();
}

int32_t StageScoreLimit(int features) {
  const int64_t limit = ((int64_t(1) << 31) - 1) / (2 * (int64_t)std::max(features, 1) + 1);
  return (int32_t)std::min<int64_t>(limit, 0x2222222);
}

int64_t StageSum(const TrainedStage &stage, const BlobSampleSet &set, const BlobSample &s) {
  int64_t sum = 0;
  for (const TrainedFeature &tf : stage.features) {
    const FeatureOnSet p = Place(tf.feature, set);
    sum += tf.scores[BlobBin(ProductOn(tf.feature, p, set, s), tf.map)];
  }
  return sum;
}

bool CascadeAccepts(const TrainedCascade &c, const BlobSampleSet &set, const BlobSample &s) {
  if (s.invDev == 0) return false; /* the scans skip flat windows */
  for (const TrainedStage &st : c.stages)
    if (StageSum(st, set, s) <= st.threshold) return false;
  return true;
}

TrainedStage TrainBlobStage(const BlobSampleSet &train, const BlobSampleSet &validation,
                            int featureCount, int type2, int stageIndex, const BoostOptions &o) {
  std::mt19937_64 rng(o.seed * 0x9E3779B97F4A7C15ull + (uint64_t)stageIndex);
  const std::vector<BlobSample> &samples = train.samples();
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
  std::vector<uint8_t> bins((size_t)P * n);
  ParallelFor(P, o.threads, [&](int c) {
    const FeatureOnSet p = Place(pool[c], train);
    std::vector<int32_t> products(n);
    for (int i = 0; i < n; ++i) products[i] = ProductOn(pool[c], p, train, samples[usable[i]]);
    maps[c] = MapFor(products);
    for (int i = 0; i < n; ++i) bins[(size_t)c * n + i] = (uint8_t)BlobBin(products[i], maps[c]);
  });

  std::vector<double> weight(n);
  double pos = 0, neg = 0;
  for (int i = 0; i < n; ++i) (samples[usable[i]].label > 0 ? pos : neg) += 1;
  for (int i = 0; i < n; ++i)
    weight[i] = samples[usable[i]].label > 0 ? 0.5 / std::max(pos, 1.0) : 0.5 / std::max(neg, 1.0);

  const int32_t limit = StageScoreLimit(featureCount);
  TrainedStage stage;
  int type2Left = type2;
  std::vector<double> loss(P);
  for (int round = 0; round < featureCount; ++round) {
    const int roundsLeft = featureCount - round;
    ParallelFor(P, o.threads, [&](int c) {
      if (pool[c].type < 0 || !TypeAllowed(pool[c].type, roundsLeft, type2Left)) {
        loss[c] = HUGE_VAL;
        return;
      }
      double wp[kBins] = {}, wn[kBins] = {};
      const uint8_t *b = &bins[(size_t)c * n];
      for (int i = 0; i < n; ++i) (samples[usable[i]].label > 0 ? wp : wn)[b[i]] += weight[i];
      double z = 0;
      for (int k = 0; k < kBins; ++k) z += std::sqrt(wp[k] * wn[k]);
      loss[c] = z;
    });
    int best = -1;
    for (int c = 0; c < P; ++c)
      if (loss[c] != HUGE_VAL && (best < 0 || loss[c] < loss[best])) best = c;
    if (best < 0) break; /* no candidate of an allowed type */

    double wp[kBins] = {}, wn[kBins] = {};
    const uint8_t *b = &bins[(size_t)best * n];
    for (int i = 0; i < n; ++i) (samples[usable[i]].label > 0 ? wp : wn)[b[i]] += weight[i];
    const double eps = 1e-3 / std::max(n, 1);
    TrainedFeature tf;
    tf.feature = pool[best];
    tf.map = maps[best];
    double h[kBins];
    for (int k = 0; k < kBins; ++k) {
      double v = 0.5 * std::log((wp[k] + eps) / (wn[k] + eps));
      v = std::max(-o.scoreLimit, std::min(o.scoreLimit, v));
      tf.scores[k] = (int32_t)std::lround(v / o.scoreLimit * limit);
      h[k] = (double)tf.scores[k] / limit * o.scoreLimit;
    }
    stage.features.push_back(tf);
    if (tf.feature.type == 2) --type2Left;
    double total = 0;
    for (int i = 0; i < n; ++i) {
      weight[i] *= std::exp(-samples[usable[i]].label * h[b[i]]);
      total += weight[i];
    }
    for (double &w : weight) w /= total;
    loss[best] = HUGE_VAL;
    pool[best].type = -1; /* used: never offered again */
  }

  /* Threshold: the wanted share of validation positives passes. */
  std::vector<int64_t> sums;
  for (const BlobSample &s : validation.samples())
    if (s.label > 0 && s.invDev != 0) sums.push_back(StageSum(stage, validation, s));
  const int64_t bound = (int64_t)limit * featureCount;
  int64_t threshold = -bound;
  if (!sums.empty()) {
    std::sort(sums.begin(), sums.end());
    const size_t drop = (size_t)((1.0 - o.stageHitRate) * (double)sums.size());
    threshold = sums[std::min(drop, sums.size() - 1)] - 1;
  }
  stage.threshold = (int32_t)std::max(-bound, std::min(bound, threshold));
  return stage;
}

}  // namespace trainer
