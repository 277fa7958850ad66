/*
 * eye_search.cpp - the blink engine's eye search.
 */
#include "smileblink/engine/eye_search.h"

#include "platform/cpu_features.h"
#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/window_lanes.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/detector_records.h"
#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/scan_common.h"

namespace qsb {

namespace {

// The test against this is strict, so a result of 6 or more is kept while 5 is not; an accepted
// window returns -1 and goes to the candidates instead.
constexpr MLong kCloseStages = 5; /* a window failing after this many stages is kept */
constexpr MLong kEyeGroup = 3;

// State of one search. A full pass fills positions with origins for the following SecondLook,
// while candidates pile up in run over all passes, so each grouping sees the hits of every scale
// tried so far. Once a push fails, ok stays false and the loops wind down.
struct EyeScan {
  ScaledHaarCascade *c;
  WindowLanesFn lanes; /* null: one window at a time */
  const afImage *work;
  ScanRun run;
  MLong *positions;
  MLong kept;
  MLong stride;
  bool ok;

  // The evaluators are handed no slot, so this has to run before any window of a new scale is
  // evaluated.
  MVoid Select(MLong slot) {
    afOneTimeForSetImages(c, slot);
    afSetImagesForHaarClassifierCascade(c, slot);
  }
  MVoid Append(MLong x, MLong y, MLong ww, MLong wh, MInt64 margin) {
    if (ok && !run.PushScored(x, y, ww, wh, margin)) ok = false;
  }
  // Scans the whole grid of the slot and restarts the kept list. When the list is full the scan
  // goes on, but further near misses are not recorded.
  MVoid FullPass(MLong slot) {
    const ScanGrid g = GridAt(slot, c->windowWidth, c->windowHeight, work->width, work->height);
    Select(slot);
    kept = 0;
    for (MLong i = 0; i < g.nx && i < kListColumns; ++i) run.xs[i] = g.X(i);
    for (MLong j = 0; j < g.ny && ok; ++j) {
      const MLong y = g.Y(j);
      WindowRow row(lanes, c, run.xs, y, g.nx < kListColumns ? g.nx : kListColumns);
      for (MLong i = 0; i < g.nx && i < kListColumns;) {
        MInt64 margin = 0;
        const MLong r = row.At(i, &margin);
        if (r > kCloseStages && kept < kEyePositions) {
          positions[2 * kept] = run.xs[i];
          positions[2 * kept + 1] = y;
          ++kept;
        }
        if (r == -1) {
          Append(run.xs[i], y, g.ww, g.wh, margin);
        } else {
          // A result of 2 or less skips the next column. A hit leaves stride as it was, so the
          // value from an earlier window, even one in the row or pass before, still decides the
          // next step.
          stride = r <= 2 ? 2 : 1;
        }
        i += stride;
      }
    }
  }
  // Tries the kept pixel origins again at another slot; the grid here only supplies the window
  // size to report.
  MVoid SecondLook(MLong slot) {
    const ScanGrid g = GridAt(slot, c->windowWidth, c->windowHeight, work->width, work->height);
    Select(slot);
    MLong maxCol, maxRow;
    if (!SlotReach(c, slot, &maxCol, &maxRow)) return;
    for (MLong k = 0; k < kept && ok;) {
      /* The next origins whose larger window stays inside the sums. */
      MLong xs[kWindowLanes], ys[kWindowLanes], results[kWindowLanes], n = 0;
      MInt64 margins[kWindowLanes];
      for (; k < kept && n < (lanes ? kWindowLanes : 1); ++k) {
        const MLong x = positions[2 * k], y = positions[2 * k + 1];
        // EyeGridFits covers the full-pass slots only, so each origin is checked here against this
        // slot's reach. With a reach of 40 columns and sums 73 wide, x = 32 is evaluated and x =
        // 33 is dropped.
        if (x + maxCol >= c->sumHeader.width || y + maxRow >= c->sumHeader.height) continue;
        xs[n] = x, ys[n] = y, margins[n] = 0, ++n;
      }
      if (lanes) {
        RunScatteredWindows(lanes, c, xs, ys, n, results, margins);
      } else if (n == 1) {
        results[0] = afRunHaarClassifierCascade(c, xs[0], ys[0], &margins[0]);
      }
      for (MLong m = 0; m < n && ok; ++m)
        if (results[m] == -1) Append(xs[m], ys[m], g.ww, g.wh, margins[m]);
    }
  }
  bool Grouped() {
    if (run.candidates->total == 0) return false;
    PatternRec(run.candidates, run.groups, run.output, kEyeGroup, run.mem);
    return run.output->total > 0;
  }
};

/* Every full-pass window must lie inside the sums at its slot. */
bool EyeGridFits(const ScaledHaarCascade *c, const afImage *work, MLong slot) {
  // An empty grid fits, since no window of it is read. Otherwise the last column and row stand for
  // all, because positions grow with the index.
  const ScanGrid g = GridAt(slot, c->windowWidth, c->windowHeight, work->width, work->height);
  if (g.nx < 1 || g.ny < 1) return true;
  if (g.nx > kListColumns) return false;
  return WindowInside(c, slot, g.X(g.nx - 1), g.Y(g.ny - 1));
}

}  // namespace

afSeq *EyeSearch(afImage *work, afImage *sum, afImage *sqSum, ScaledHaarCascade *c,
                 afMemStorage *storage, MLong *positions, MHandle mem, DetectorAbortCallback cb,
                 MVoid *user) {
  if (!storage) return MNull;
  // The null tests come first, as the later terms dereference these pointers. The data comparisons
  // matter because the tables hold addresses into the sums they were built on.
  bool fits = positions && c && sum && sqSum && CascadeFitsWork(c, work) &&
              sum->data == c->sumHeader.data && sqSum->data == c->sqSumHeader.data &&
              c->scaleCount >= kBlinkScales && c->stageCount >= 0 &&
              c->stageCount <= c->loadedStages;
  // These must stay the first column of kPasses below, or a full pass would scan a grid that was
  // not checked.
  static const MLong kFullSlots[3] = {4, 2, 1};
  for (MLong slot : kFullSlots) fits = fits && EyeGridFits(c, work, slot);
  if (!fits) return EmptyOutput(storage, (MLong)sizeof(afGroupRect), mem);
  EyeScan s;
  s.c = c;
  s.lanes = ChooseWindowLanes(qm::ReadCpuFeatures());
  s.work = work;
  s.positions = positions;
  s.kept = 0;
  s.stride = 1;
  s.ok = true;
  if (!s.run.Begin(work, c, storage, mem, (MLong)sizeof(afScoredCandidate),
                   (MLong)sizeof(afGroupRect), true))
    return MNull;
  static const MLong kPasses[3][2] = {{4, 5}, {2, 3}, {1, 0}};
  bool done = false;
  for (int pass = 0; pass < 3 && !done && s.ok; ++pass) {
    // Drops the stride left by slot 2, which would otherwise carry over if the first window at
    // slot 1 is a hit.
    if (pass == 2) s.stride = 1;
    s.FullPass(kPasses[pass][0]);
    if (!s.ok) break;
    if (s.Grouped()) break;
    // An abort leaves ok true, so the caller gets the still empty output and not null.
    if (AbortRequested(cb, user)) break;
    s.SecondLook(kPasses[pass][1]);
    if (!s.ok) break;
    if (pass < 2) {
      if (s.Grouped()) break;
      if (AbortRequested(cb, user)) break;
    } else {
      done = s.Grouped();
      if (!done && cb) cb(0, user); /* the last call; its answer changes nothing */
    }
  }
  return s.run.Finish(s.ok);
}

}  // namespace qsb
