/*
 * boost_rounds.h - the rounds of Real AdaBoost shared by the blob and face
 * stages, on bins the caller has computed with the library's arithmetic:
 * each round picks the candidate whose 48 bins split the weighted samples
 * best (least sum over bins of sqrt(W+ W-)); its scores are half the
 * log-odds, clipped and quantised to integers of at most `limit`, and the
 * weights are updated with the quantised scores. Threads split the
 * candidates; every reduction is in a fixed order, so the result does not
 * depend on the thread count.
 */
#ifndef TOOLS_CASCADE_TRAINER_BOOST_ROUNDS_H
#define TOOLS_CASCADE_TRAINER_BOOST_ROUNDS_H

#include <cstdint>
#include <functional>
#include <vector>

namespace trainer {

constexpr int kBoostBins = 48;

struct BoostOptions {
  uint64_t seed = 1;
  int threads = 1;
  int candidates = 2000;       /* pool drawn per stage */
  double stageHitRate = 0.995; /* validation positives a stage keeps */
  double scoreLimit = 3.0;     /* largest |half log-odds| a bin gets */
};

/* Runs fn(i) for i in 0..n-1 over up to `threads` threads. */
void ParallelFor(int n, int threads, const std::function<void(int)> &fn);

/* Largest |score| a stage of `features` features may hold: the stage's
 * |threshold| plus every feature's largest |score| stays below 2^31. */
int32_t StageScoreLimit(int features);

/* The 0.5 % and 99.5 % points of a candidate's products. */
void ProductRange(std::vector<int32_t> products, int64_t *lo, int64_t *hi);

struct ChosenFeature {
  int candidate;
  int32_t scores[kBoostBins];
};

/* `rounds` rounds over candidates whose bins on the n samples are
 * bins[c * n + i]; types[c] is each candidate's type, and exactly
 * `type2` of the chosen ones are of type 2 (when the pool allows). */
std::vector<ChosenFeature> BoostOnBins(const std::vector<uint8_t> &bins, int n,
                                       const std::vector<int8_t> &labels, std::vector<int> types,
                                       int rounds, int type2, const BoostOptions &o);

/* The stage threshold from the validation positives' sums: the wanted
 * share passes (a sum must exceed the threshold), within +-bound. */
int32_t StageThreshold(std::vector<int64_t> positiveSums, double hitRate, int64_t bound);

}  // namespace trainer

#endif
