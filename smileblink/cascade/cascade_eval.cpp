/*
 * cascade_eval.cpp - deviation, feature bins and stage sums of windows.
 *
 * Products that the format defines as wrapping 32-bit arithmetic are
 * computed on unsigned words; shifts of negative values are arithmetic.
 */
#include "smileblink/cascade/cascade_eval.h"

#include <stdint.h>

namespace qsb {

namespace {

inline MLong At(const MLong *cell, intptr_t p) { return cell[p]; }

inline MLong Wrap(uint32_t v) { return (MLong)v; }

/* Sum of a rectangle over its four corners at p, on wrapping words. */
inline uint32_t RectSum(MLong *const *c, intptr_t p) {
  return (uint32_t)At(c[0], p) - (uint32_t)At(c[1], p) - (uint32_t)At(c[2], p) +
         (uint32_t)At(c[3], p);
}

/* floor(sqrt(v)) of a value below 2^32, the same digit method over 16
 * steps. */
inline MUInt32 Sqrt32(uint32_t v) {
  uint32_t rem = 0, root = 0;
  for (int k = 15; k >= 0; --k) {
    rem = (rem << 2) | ((v >> (2 * k)) & 3u);
    root <<= 1;
    uint32_t trial = (root << 1) | 1u;
    if (rem >= trial) {
      rem -= trial;
      root |= 1u;
    }
  }
  return root;
}

/* The deviation of the window at sum index p and squared-sum index pq;
 * 0 when it is flat. */
MLong Deviation(const ScaledHaarCascade *c, intptr_t p, intptr_t pq) {
  MLong *const *v = c->varianceCorners;
  const MInt64 q = (MInt32)RectSum(v, pq);
  const MInt64 s = (MInt32)RectSum(v + 4, p);
  const MInt64 var = q * c->currentArea - s * s;
  if (var < 1) return 0;
  uint64_t u = (uint64_t)var;
  MUInt32 d = u <= 0xFFFFFFFFu ? Sqrt32((uint32_t)u) : afSqrt64((MUInt32)u, (MUInt32)(u >> 32));
  return (MLong)d;
}

/* The score one classifier of `type` gives the window at p. */
inline MLong ClassifierScore(const ScaledHaarClassifier &cl, MLong type, intptr_t p, MLong invDev) {
  MLong *const *b = cl.corners;
  const uint32_t W = RectSum(b, p), P = RectSum(b + 4, p);
  uint32_t value;
  switch (type) {
    case 0: value = 2u * P - W; break;
    case 1: value = 3u * P - W; break;
    case 2: value = 2u * P + 2u * RectSum(b + 8, p) - W; break;
    case 3: value = P - W; break;
    case 4: value = 3u * P - W; break;
    default: value = 4u * P - W; break;
  }
  const MLong t = Wrap(value * (uint32_t)invDev - (uint32_t)cl.binOffset) >> 14;
  MLong bin = Wrap((uint32_t)cl.binScale * (uint32_t)t) >> 20;
  if (bin < 0) bin = 0;
  if (bin > kBins - 1) bin = kBins - 1;
  return cl.scores[bin];
}

/* The stage score at p: every classifier, types in stored order. The
 * loader keeps threshold and scores within 32 bits. */
MLong StageScore(const ScaledHaarStage &st, intptr_t p, MLong invDev) {
  MLong total = 0;
  MLong j = 0;
  for (MLong t = 0; t < kFeatureTypes; ++t)
    for (MLong k = 0; k < st.typeCounts[t]; ++k, ++j)
      total += ClassifierScore(st.classifiers[j], t, p, invDev);
  return total;
}

/* The batch evaluators, with or without margins. */
MLong RunStages(const ScaledHaarCascade *c, MInt64 *margins, MLong *saved, MLong *positions,
                MLong *invDevs, MLong *scores, MLong *survivors, MLong *count,
                DetectorAbortCallback callback, MVoid *user) {
  MLong n = *count;
  *count = 0;
  *survivors = n;  /* a cascade without stages passes every candidate */
  for (MLong k = 0; k < c->stageCount; ++k) {
    const ScaledHaarStage &st = c->stages[k];
    for (MLong j = 0; j < n; ++j) scores[j] = StageScore(st, positions[j], invDevs[j]);
    MLong kept = 0;
    for (MLong j = 0; j < n; ++j) {
      if (scores[j] <= st.threshold) continue;
      positions[kept] = positions[j];
      invDevs[kept] = invDevs[j];
      if (margins) margins[kept] = margins[j] + ((MInt64)scores[j] - st.threshold);
      ++kept;
    }
    n = kept;
    *survivors = n;
    if (k == 5 && saved) {
      *count = n;
      for (MLong j = 0; j < n; ++j) saved[j] = positions[j];
    }
    if (n == 0) return 0;
    if (callback && callback(0, user) == 1) {
      *survivors = 0;
      return 0;
    }
  }
  return 0;
}

}  // namespace

MUInt32 afSqrt64(MUInt32 low, MUInt32 high) {
  /* A 64-bit remainder keeps every step exact. */
  uint64_t rem = 0, root = 0;
  const MUInt32 words[2] = {high, low};
  for (int w = high ? 0 : 1; w < 2; ++w) {
    for (int k = 15; k >= 0; --k) {
      rem = (rem << 2) | ((words[w] >> (2 * k)) & 3u);
      root <<= 1;
      uint64_t trial = (root << 1) | 1u;
      if (rem >= trial) {
        rem -= trial;
        root |= 1u;
      }
    }
  }
  return (MUInt32)root;
}

MLong afRunHaarClassifierCascade(const ScaledHaarCascade *c, MLong x, MLong y, MInt64 *margin) {
  const intptr_t p = (intptr_t)x + (intptr_t)y * c->sumHeader.width;
  const intptr_t pq = (intptr_t)x + (intptr_t)y * c->sqSumHeader.width;
  const MLong d = Deviation(c, p, pq);
  if (d < 1) return 0;
  const MLong invDev = (MLong)((1 << 27) / d);
  MInt64 m = 0;
  for (MLong k = 0; k < c->stageCount; ++k) {
    const ScaledHaarStage &st = c->stages[k];
    const MLong score = StageScore(st, p, invDev);
    if (score <= st.threshold) {
      if (margin) *margin = m;
      return k + 1;
    }
    m += (MInt64)score - st.threshold;
  }
  if (margin) *margin = m;
  return -1;
}

MLong afStageScoreAt(const ScaledHaarCascade *c, MLong stage, MLong position, MLong invDev) {
  return StageScore(c->stages[stage], position, invDev);
}

MLong afRunPositionTb(const ScaledHaarCascade *c, MLong position, MLong *inverseDeviation) {
  const MLong d = Deviation(c, position, position);
  if (d < 1) return 0;
  if (inverseDeviation) *inverseDeviation = (MLong)((1 << 27) / d);
  return 1;
}

MLong afRunLookTbOrigin_Mini(const ScaledHaarCascade *c, MLong unused, MLong *saved,
                             MLong *positions, MLong *invDevs, MLong *scores, MLong *survivors,
                             MLong *count, DetectorAbortCallback callback, MVoid *user) {
  (void)unused;
  return RunStages(c, MNull, saved, positions, invDevs, scores, survivors, count, callback, user);
}

MLong afRunLookTbOrigin(const ScaledHaarCascade *c, MInt64 *margins, MLong *saved,
                        MLong *positions, MLong *invDevs, MLong *scores, MLong *survivors,
                        MLong *count, DetectorAbortCallback callback, MVoid *user) {
  return RunStages(c, margins, saved, positions, invDevs, scores, survivors, count, callback, user);
}

}  // namespace qsb
