/*
 * cascade_eval.cpp - deviation, feature bins and stage sums of windows.
 *
 * Products that the format defines as wrapping 32-bit arithmetic are
 * computed on unsigned words; shifts of negative values are arithmetic.
 */
#include "smileblink/cascade/cascade_eval.h"

#include "platform/cpu_features.h"
#include "smileblink/cascade/window_lanes.h"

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

/* Type 0: two halves; 1: three thirds; 2: four quarters (the part and
 * the third rectangle are the diagonal quarters); 3: a rectangle inside
 * another; 4 and 5: a third and a quarter of a strip. Wrapping words. */
template <int kType>
inline uint32_t FeatureValue(MLong *const *b, intptr_t p) {
  const uint32_t W = RectSum(b, p), P = RectSum(b + 4, p);
  switch (kType) {
    case 0: return 2u * P - W;
    case 1: return 3u * P - W;
    case 2: return 2u * P + 2u * RectSum(b + 8, p) - W;
    case 3: return P - W;
    case 4: return 3u * P - W;
    default: return 4u * P - W;
  }
}

/* The scores of `count` classifiers of one type at p. */
template <int kType>
inline MLong TypeScores(const ScaledHaarClassifier *cl, MLong count, intptr_t p, MLong invDev) {
  MLong total = 0;
  for (MLong k = 0; k < count; ++k, ++cl) {
    const uint32_t value = FeatureValue<kType>(cl->corners, p);
    const MLong t = Wrap(value * (uint32_t)invDev - (uint32_t)cl->binOffset) >> 14;
    MLong bin = Wrap((uint32_t)cl->binScale * (uint32_t)t) >> 20;
    if (bin < 0) bin = 0;
    if (bin > kBins - 1) bin = kBins - 1;
    total += cl->scores[bin];
  }
  return total;
}

/* The stage score at p: every classifier, types in stored order. The
 * loader keeps threshold and scores within 32 bits. */
MLong StageScore(const ScaledHaarStage &st, intptr_t p, MLong invDev) {
  const ScaledHaarClassifier *cl = st.classifiers;
  const MLong *n = st.typeCounts;
  MLong total = TypeScores<0>(cl, n[0], p, invDev);
  total += TypeScores<1>(cl += n[0], n[1], p, invDev);
  total += TypeScores<2>(cl += n[1], n[2], p, invDev);
  total += TypeScores<3>(cl += n[2], n[3], p, invDev);
  total += TypeScores<4>(cl += n[3], n[4], p, invDev);
  total += TypeScores<5>(cl += n[4], n[5], p, invDev);
  return total;
}

/* The batch evaluators, with or without margins. */
MLong RunStages(const ScaledHaarCascade *c, MInt64 *margins, MLong *saved, MLong *positions,
                MLong *invDevs, MLong *scores, MLong *survivors, MLong *count,
                DetectorAbortCallback callback, MVoid *user) {
  /* Without a callback nothing is polled between stages, so the windows
   * may as well be run side by side. */
  const WindowLanesFn lanes = callback ? MNull : ChooseWindowLanes(qm::ReadCpuFeatures());
  if (lanes) {
    RunListLanes(lanes, c, margins, saved, positions, invDevs, survivors, count);
    return 0;
  }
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

MLong WindowDeviation(const ScaledHaarCascade *c, intptr_t p, intptr_t pq) {
  MLong *const *v = c->varianceCorners;
  const MInt64 q = (MInt32)RectSum(v, pq);
  const MInt64 s = (MInt32)RectSum(v + 4, p);
  const MInt64 var = q * c->currentArea - s * s;
  if (var < 1) return 0;
  return (MLong)IntegerRoot((uint64_t)var);
}

MUInt32 IntegerRoot(uint64_t v) {
  if (v >= ((uint64_t)1 << 52)) return afSqrt64((MUInt32)v, (MUInt32)(v >> 32));
  /* The double's rounded root, corrected by at most a step either way. */
  uint64_t r = (uint64_t)__builtin_sqrt((double)v);
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return (MUInt32)r;
}

MLong ContinueStages(const ScaledHaarCascade *c, intptr_t p, MLong invDev, MLong passed,
                     MInt64 *margin) {
  MInt64 m = *margin;
  MLong k = passed;
  for (; k < c->stageCount; ++k) {
    const ScaledHaarStage &st = c->stages[k];
    const MLong score = StageScore(st, p, invDev);
    if (score <= st.threshold) break;
    m += (MInt64)score - st.threshold;
  }
  *margin = m;
  return k;
}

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
  const MLong d = WindowDeviation(c, p, pq);
  if (d < 1) return 0;
  MInt64 m = 0;
  const MLong passed = ContinueStages(c, p, (MLong)((1 << 27) / d), 0, &m);
  if (margin) *margin = m;
  return passed == c->stageCount ? -1 : passed + 1;
}

MLong afStageScoreAt(const ScaledHaarCascade *c, MLong stage, MLong position, MLong invDev) {
  return StageScore(c->stages[stage], position, invDev);
}

MLong afRunPositionTb(const ScaledHaarCascade *c, MLong position, MLong *inverseDeviation) {
  const MLong d = WindowDeviation(c, position, position);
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
