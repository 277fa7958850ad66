/*
 * window_lanes.cpp - the kernel choice and the row and list forms over
 * the pair kernels.
 */
#include "smileblink/cascade/window_lanes.h"

#include "platform/cpu_features.h"
#include "smileblink/cascade/cascade_eval.h"

namespace qsb {

namespace {

/* Runs the lanes of `live` (their windows at positions[k], deviations
 * invDevs[k]) to the end: the kernel first, then each window still
 * passing alone. */
MVoid RunToEnd(WindowLanesFn lanes, const ScaledHaarCascade *c, const MLong *positions,
               const MLong *invDevs, MLong live, MLong *passed, MInt64 *margins) {
  const MLong going = lanes(c, positions, invDevs, live, passed, margins);
  for (MLong k = 0; k < kWindowLanes; ++k)
    if (going & (1 << k))
      passed[k] = ContinueStages(c, positions[k], invDevs[k], passed[k], &margins[k]);
}

/* The lanes of n (up to kWindowLanes) windows at (xs[k], ys[k]): sum
 * indices, inverse deviations, and the mask of the windows not flat.
 * Missing lanes repeat the first window. */
MLong PrepareLanes(const ScaledHaarCascade *c, const MLong *xs, const MLong *ys, MLong n,
                   MLong *positions, MLong *invDevs) {
  MLong live = 0;
  for (MLong k = 0; k < kWindowLanes; ++k) {
    const MLong j = k < n ? k : 0;
    const intptr_t p = (intptr_t)xs[j] + (intptr_t)ys[j] * c->sumHeader.width;
    const intptr_t pq = (intptr_t)xs[j] + (intptr_t)ys[j] * c->sqSumHeader.width;
    positions[k] = (MLong)p;
    invDevs[k] = 0;
    if (k >= n) continue;
    const MLong d = WindowDeviation(c, p, pq);
    if (d < 1) continue;
    invDevs[k] = (MLong)((1 << 27) / d);
    live |= 1 << k;
  }
  return live;
}

/* How many of the n (up to kWindowLanes) windows from positions[0] on
 * lie within kLaneSpan words after it, in a run; never below 1. Fewer
 * than kLanesKeepGoing count as 1: those go alone. */
MLong SpanGroup(const MLong *positions, MLong n) {
  MLong m = 1;
  while (m < n && positions[m] >= positions[0] && positions[m] - positions[0] <= kLaneSpan) ++m;
  return m < kLanesKeepGoing ? 1 : m;
}

}  // namespace

WindowLanesFn ChooseWindowLanes(MDWord cpuFeatures) {
  if (kWindowLanesAvx2 && (cpuFeatures & qm::kCpuAvx2)) return kWindowLanesAvx2;
  return MNull;
}

WindowRow::WindowRow(WindowLanesFn lanes, const ScaledHaarCascade *c, const MLong *xs, MLong y,
                     MLong n)
    : lanes_(lanes), c_(c), xs_(xs), y_(y), n_(n < kRowWindows ? n : kRowWindows) {
  for (MLong i = 0; i < n_; ++i) state_[i] = kUnknown;
}

MVoid WindowRow::Start(MLong i) {
  if (!lanes_ || n_ < kLanesKeepGoing) {
    MInt64 m = 0;
    const MLong r = afRunHaarClassifierCascade(c_, xs_[i], y_, &m);
    state_[i] = kDone;
    passed_[i] = r == 0 ? -1 : r == -1 ? c_->stageCount : r - 1;
    margin_[i] = m;
    return;
  }
  /* Up to eight windows from this one on (the row's last ones near its
   * end); those already started keep what they have. */
  const MLong count = n_ < kWindowLanes ? n_ : kWindowLanes;
  const MLong first = i + count <= n_ ? i : n_ - count;
  MLong ys[kWindowLanes], positions[kWindowLanes], invDevs[kWindowLanes], passed[kWindowLanes];
  MInt64 margins[kWindowLanes];
  for (MLong k = 0; k < kWindowLanes; ++k) ys[k] = y_;
  MLong live = PrepareLanes(c_, xs_ + first, ys, count, positions, invDevs);
  for (MLong k = 0; k < count; ++k) {
    const MLong w = first + k;
    if (state_[w] != kUnknown) {
      live &= ~(1 << k);
      continue;
    }
    invDev_[w] = invDevs[k];
    if (!(live & (1 << k))) state_[w] = kDone, passed_[w] = -1; /* flat */
  }
  const MLong going = lanes_(c_, positions, invDevs, live, passed, margins);
  for (MLong k = 0; k < count; ++k) {
    if (!(live & (1 << k))) continue;
    const MLong w = first + k;
    passed_[w] = passed[k];
    margin_[w] = margins[k];
    state_[w] = (going & (1 << k)) ? kPending : kDone;
  }
}

MLong WindowRow::At(MLong i, MInt64 *margin) {
  if (state_[i] == kUnknown) Start(i);
  if (state_[i] == kPending) {
    passed_[i] = ContinueStages(c_, (intptr_t)y_ * c_->sumHeader.width + xs_[i], invDev_[i],
                                passed_[i], &margin_[i]);
    state_[i] = kDone;
  }
  if (passed_[i] < 0) return 0;
  *margin = margin_[i];
  return passed_[i] == c_->stageCount ? -1 : passed_[i] + 1;
}

MVoid RunScatteredWindows(WindowLanesFn lanes, const ScaledHaarCascade *c, const MLong *xs,
                          const MLong *ys, MLong n, MLong *results, MInt64 *margins) {
  MLong positions[kWindowLanes], invDevs[kWindowLanes], passed[kWindowLanes];
  MInt64 laneMargins[kWindowLanes];
  for (MLong j0 = 0; j0 < n;) {
    const MLong rest = n - j0 < kWindowLanes ? n - j0 : kWindowLanes;
    const MLong live = PrepareLanes(c, xs + j0, ys + j0, rest, positions, invDevs);
    const MLong m = SpanGroup(positions, rest);
    RunToEnd(lanes, c, positions, invDevs, live & ((1 << m) - 1), passed, laneMargins);
    for (MLong k = 0; k < m; ++k) {
      results[j0 + k] = 0;
      if (!(live & (1 << k))) continue;
      results[j0 + k] = passed[k] == c->stageCount ? -1 : passed[k] + 1;
      margins[j0 + k] = laneMargins[k];
    }
    j0 += m;
  }
}

MVoid RunListLanes(WindowLanesFn lanes, const ScaledHaarCascade *c, MInt64 *margins, MLong *saved,
                   MLong *positions, MLong *invDevs, MLong *survivors, MLong *count) {
  constexpr MLong kSavedAfter = 6; /* stages, as the batch evaluators save them */
  const MLong n = *count, stages = c->stageCount;
  *count = 0;
  MLong kept = 0, savedCount = 0;
  for (MLong j0 = 0; j0 < n;) {
    const MLong rest = n - j0 < kWindowLanes ? n - j0 : kWindowLanes;
    MLong at[kWindowLanes], inv[kWindowLanes], passed[kWindowLanes];
    MInt64 laneMargins[kWindowLanes];
    for (MLong k = 0; k < kWindowLanes; ++k) {
      at[k] = positions[j0 + (k < rest ? k : 0)];
      inv[k] = invDevs[j0 + (k < rest ? k : 0)];
    }
    const MLong m = SpanGroup(at, rest);
    RunToEnd(lanes, c, at, inv, (1 << m) - 1, passed, laneMargins);
    for (MLong k = 0; k < m; ++k) {
      const MLong j = j0 + k;
      if (saved && passed[k] >= kSavedAfter) saved[savedCount++] = at[k];
      if (passed[k] != stages) continue;
      positions[kept] = at[k];
      invDevs[kept] = inv[k];
      if (margins) margins[kept] = margins[j] + laneMargins[k];
      ++kept;
    }
    j0 += m;
  }
  *survivors = kept;
  /* The batch evaluators count the windows past stage 6, and leave 0
   * when none gets that far. */
  if (saved) *count = savedCount;
}

}  // namespace qsb
