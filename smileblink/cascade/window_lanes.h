/*
 * window_lanes.h - the cascade at its selected slot over eight windows
 * side by side: a vector kernel runs their stages together while enough
 * of them keep passing, and each window still passing then goes on
 * alone. Windows two columns apart on one row (the grids whose step is
 * two pixels) share their corner loads. The row, list and scattered forms
 * the scans use sit on top.
 *
 * Every form gives, window by window, exactly what the one-window
 * evaluators give (cascade_eval.h).
 */
#ifndef SMILEBLINK_CASCADE_WINDOW_LANES_H
#define SMILEBLINK_CASCADE_WINDOW_LANES_H

#include <stdint.h>

#include "qmfpaf.h"
#include "smileblink/cascade/scaled_cascade.h"

namespace qsb {

constexpr MLong kWindowLanes = 8;
/* The kernels stop once fewer lanes than this are still passing. */
constexpr MLong kLanesKeepGoing = 4;
/* The kernels run windows whose sum indices lie at most this far after
 * the first running one's. */
constexpr MLong kLaneSpan = 23;
/* Windows a row form holds. */
constexpr MLong kRowWindows = 64;

/* Of the eight windows at sum indices positions[k] with inverse
 * deviations invDevs[k], those whose bit k is set in `live` run stage by
 * stage together while at least kLanesKeepGoing of them are still
 * passing: passed[k] the stages each passed in order so far, margins[k]
 * the sum of score - threshold over them (both set for those lanes only).
 * Returns the mask of the windows still passing when the kernel stopped
 * (all of `live`, untouched, when their windows do not lie within
 * kLaneSpan words of the first running one); the others were rejected or
 * passed every stage. Every position is that of a window inside the sums
 * at the selected slot. */
typedef MLong (*WindowLanesFn)(const ScaledHaarCascade *cascade, const MLong *positions,
                               const MLong *invDevs, MLong live, MLong *passed, MInt64 *margins);

/* The AVX2 kernel, or null when the build has none. */
extern const WindowLanesFn kWindowLanesAvx2;

/* The kernel for these CPU features, or null (the forms below then run
 * one window at a time). */
WindowLanesFn ChooseWindowLanes(MDWord cpuFeatures);

/* Stages from `passed` on for the window at sum index p: the number it
 * has passed when it is rejected or done, *margin added to. */
MLong ContinueStages(const ScaledHaarCascade *cascade, intptr_t p, MLong invDev, MLong passed,
                     MInt64 *margin);

/* afRunHaarClassifierCascade over one row of n (at most kRowWindows)
 * windows at (xs[i], y), each worked out when first asked for. */
class WindowRow {
 public:
  WindowRow(WindowLanesFn lanes, const ScaledHaarCascade *cascade, const MLong *xs, MLong y, MLong n);
  /* The result of window i: -1, 0 (flat; *margin untouched) or the
   * rejecting stage, with the margin over the passed stages. */
  MLong At(MLong i, MInt64 *margin);

 private:
  enum State : MByte { kUnknown, kPending, kDone };
  WindowLanesFn lanes_;
  const ScaledHaarCascade *c_;
  const MLong *xs_;
  MLong y_, n_;
  State state_[kRowWindows];
  MLong passed_[kRowWindows], invDev_[kRowWindows];
  MInt64 margin_[kRowWindows];
  MVoid Start(MLong i);
};

/* afRunHaarClassifierCascade for n windows at (xs[k], ys[k]) anywhere:
 * results[k] -1, 0 (flat; margins[k] untouched) or the rejecting stage. */
MVoid RunScatteredWindows(WindowLanesFn lanes, const ScaledHaarCascade *cascade, const MLong *xs,
                          const MLong *ys, MLong n, MLong *results, MInt64 *margins);

/* The batch evaluators' outcome (afRunLookTbOrigin without a callback),
 * window by window: survivors compacted to the front of positions,
 * inverse deviations and margins (added to; margins may be null), their
 * number in *survivors; *count and saved as the batch evaluators leave
 * them. */
MVoid RunListLanes(WindowLanesFn lanes, const ScaledHaarCascade *cascade, MInt64 *margins,
                   MLong *saved, MLong *positions, MLong *invDevs, MLong *survivors, MLong *count);

}  // namespace qsb

#endif
