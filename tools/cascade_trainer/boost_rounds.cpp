/*
 * boost_rounds.cpp - Real AdaBoost rounds on precomputed bins.
 */
#include "tools/cascade_trainer/boost_rounds.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace trainer {

namespace {

/* Types a round may draw: the type-2 quota must come out exact. */
bool TypeAllowed(int type, int roundsLeft, int type2Left) {
  // With 2 type-2 features owed and 2 rounds left, both rounds must take type 2; with none owed,
  // type 2 is barred.
  if (type2Left == 0) return type != 2;
  if (type2Left >= roundsLeft) return type == 2;
  return true;
}

}  // namespace

// Thread t takes t, t + threads and so on, and all threads are joined before returning. Calls of
// fn overlap, so each should write only to its own index, as BoostOnBins does with loss[c].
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

// The divisor leaves room for the feature sum and as much again for the threshold, plus one share.
// The fixed cap rules up to 29 features; from 30 on the quotient is smaller, 35204649 for 30.
int32_t StageScoreLimit(int features) {
  const int64_t limit = ((int64_t(1) << 31) - 1) / (2 * (int64_t)std::max(features, 1) + 1);
  return (int32_t)std::min<int64_t>(limit, 0x2222222);
}

// Takes a copy because nth_element reorders it. For 2000 products the points are ranks 10 and
// 1989; below 200 they are the minimum and maximum. They can be equal, which BlobBinMapFor widens.
void ProductRange(std::vector<int32_t> products, int64_t *lo, int64_t *hi) {
  const size_t n = products.size();
  if (n == 0) {
    *lo = 0, *hi = 1;
    return;
  }
  const size_t a = n / 200, b = n - 1 - n / 200;
  std::nth_element(products.begin(), products.begin() + a, products.end());
  *lo = products[a];
  std::nth_element(products.begin(), products.begin() + b, products.end());
  *hi = products[b];
}

std::vector<ChosenFeature> BoostOnBins(const std::vector<uint8_t> &bins, int n,
                                       const std::vector<int8_t> &labels, std::vector<int> types,
                                       int rounds, int type2, const BoostOptions &o) {
  const int P = (int)types.size();
  std::vector<double> weight(n);
  double pos = 0, neg = 0;
  for (int i = 0; i < n; ++i) (labels[i] > 0 ? pos : neg) += 1;
  // Each class starts with total weight 0.5 whatever its size: 100 positives get 0.005 each, 2000
  // negatives 0.00025.
  for (int i = 0; i < n; ++i)
    weight[i] = labels[i] > 0 ? 0.5 / std::max(pos, 1.0) : 0.5 / std::max(neg, 1.0);

  const int32_t limit = StageScoreLimit(rounds);
  std::vector<ChosenFeature> chosen;
  int type2Left = type2;
  std::vector<double> loss(P);
  for (int round = 0; round < rounds; ++round) {
    const int roundsLeft = rounds - round;
    ParallelFor(P, o.threads, [&](int c) {
      if (types[c] < 0 || !TypeAllowed(types[c], roundsLeft, type2Left)) {
        loss[c] = HUGE_VAL;
        return;
      }
      double wp[kBoostBins] = {}, wn[kBoostBins] = {};
      const uint8_t *b = &bins[(size_t)c * n];
      for (int i = 0; i < n; ++i) (labels[i] > 0 ? wp : wn)[b[i]] += weight[i];
      double z = 0;
      // Bins holding one class add nothing; if both classes are spread alike, the first round's
      // sum is 0.5, the worst case.
      for (int k = 0; k < kBoostBins; ++k) z += std::sqrt(wp[k] * wn[k]);
      loss[c] = z;
    });
    int best = -1;
    // Serial, with a strict comparison, so a tie goes to the lowest index whatever the thread
    // count.
    for (int c = 0; c < P; ++c)
      if (loss[c] != HUGE_VAL && (best < 0 || loss[c] < loss[best])) best = c;
    if (best < 0) break; /* no candidate of an allowed type */

    double wp[kBoostBins] = {}, wn[kBoostBins] = {};
    const uint8_t *b = &bins[(size_t)best * n];
    for (int i = 0; i < n; ++i) (labels[i] > 0 ? wp : wn)[b[i]] += weight[i];
    // Keeps the logarithm finite when a class is absent from a bin, and gives an empty bin score
    // 0. With n = 2000 a bin holding weight 0.5 of positives alone comes to about 6.9, clipped to
    // 3 by default.
    const double eps = 1e-3 / std::max(n, 1);
    ChosenFeature cf;
    cf.candidate = best;
    double h[kBoostBins];
    for (int k = 0; k < kBoostBins; ++k) {
      double v = 0.5 * std::log((wp[k] + eps) / (wn[k] + eps));
      v = std::max(-o.scoreLimit, std::min(o.scoreLimit, v));
      cf.scores[k] = (int32_t)std::lround(v / o.scoreLimit * limit);
      // The score is turned back from its rounded integer, so the weights follow what the stage
      // will really add up.
      h[k] = (double)cf.scores[k] / limit * o.scoreLimit;
    }
    chosen.push_back(cf);
    if (types[best] == 2) --type2Left;
    double total = 0;
    for (int i = 0; i < n; ++i) {
      weight[i] *= std::exp(-labels[i] * h[b[i]]);
      total += weight[i];
    }
    for (double &w : weight) w /= total;
    types[best] = -1; /* used: never offered again */
  }
  return chosen;
}

// With 1000 sums and hit rate 0.995, `drop` is 5, so the sixth smallest sum less 1 becomes the
// threshold: that sum and those above it pass, ties included. With no positives the threshold is
// -bound.
int32_t StageThreshold(std::vector<int64_t> sums, double hitRate, int64_t bound) {
  int64_t threshold = -bound;
  if (!sums.empty()) {
    std::sort(sums.begin(), sums.end());
    const size_t drop = (size_t)((1.0 - hitRate) * (double)sums.size());
    threshold = sums[std::min(drop, sums.size() - 1)] - 1;
  }
  return (int32_t)std::max(-bound, std::min(bound, threshold));
}

}  // namespace trainer
