/*
 * smile_degree.cpp - smile degree (30 or 80) from last-stage margins, the
 * graded smile scan and the window-by-window smile scan.
 */
#include "smileblink/engine/smile_degree.h"

#include <string.h>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/detector_records.h"
#include "smileblink/engine/scan_common.h"
#include "smileblink/engine/smile_scan.h"

namespace qsb {

namespace {

// A window whose last-stage margin is below kStrongMargin makes the set weak, yet a high enough
// average still outvotes it. Margins of 20 and 80 million average 50 million and give kDegreeLow;
// 20 and 40 million average 30 million and give kDegreeHigh.
constexpr MInt64 kStrongMargin = 30000000;
constexpr MInt64 kStrongAverage = 45000000;
constexpr MLong kOldGroup = 3;

// At least one stage is required because the grading indexes stages[stageCount - 1]; the upper
// bound keeps that index within the loaded stages.
bool StagesUsable(const ScaledHaarCascade *c) {
  return c->stageCount >= 1 && c->stageCount <= c->loadedStages;
}

MVoid SelectSlot(ScaledHaarCascade *c, MLong slot) {
  afOneTimeForSetImages(c, slot);
  afSetImagesForHaarClassifierCascade(c, slot);
}

}  // namespace

// The match is exact: 46 gives 3, while 47 gives -1, which SmileDegree takes as "keep the previous
// scale".
MLong ScaleOfWidth(MLong width) {
  static const MLong kWidths[kSmileScales] = {30, 35, 40, 46, 53};
  for (MLong k = 0; k < kSmileScales; ++k)
    if (kWidths[k] == width) return k;
  return -1;
}

// Scores the last active stage alone at each position and stores by how much the score passes that
// stage's threshold. The caller must have selected the slot the positions belong to, since nothing
// is selected here. The return is 0 on success and refusal alike, so it can't be used to tell them
// apart.
MLong RunLookTbOriginState(ScaledHaarCascade *c, MInt64 *margins, const MLong *positions,
                           const MLong *invDevs, MLong *scores, MLong n) {
  if (!c || !margins || !positions || !invDevs || !scores || n < 1 || !StagesUsable(c)) return 0;
  const MLong slot = SelectedSlot(c);
  if (slot < 0) return 0;
  const MLong rowLength = c->sumHeader.width;
  // All positions are checked before the first write, so one bad position leaves margins and
  // scores untouched. A position is y * rowLength + x: with rows of 100, 1234 splits into x 34 and
  // y 12.
  for (MLong k = 0; k < n; ++k)
    if (positions[k] < 0 || !WindowInside(c, slot, positions[k] % rowLength, positions[k] / rowLength))
      return 0;
  const MLong last = c->stageCount - 1;
  const MLong threshold = c->stages[last].threshold;
  for (MLong k = 0; k < n; ++k) {
    scores[k] = afStageScoreAt(c, last, positions[k], invDevs[k]);
    // Widened before the subtraction, so a large score and a negative threshold can't overflow
    // MLong.
    margins[k] = (MInt64)scores[k] - threshold;
  }
  return 0;
}

// Grades up to kDegreeWindows windows in two passes: the first settles and checks a scale for
// each, the second scores them in runs of equal scale. Margins end up indexed by window, while
// positions, invDevs and scores are refilled from index 0 for each run, so afterwards they
// describe the last run. Each array needs room for as many entries as there are windows graded.
// The cascade stays on the last run's slot.
MLong SmileDegree(const afSeq *windows, ScaledHaarCascade *c, MInt64 *margins, MLong *positions,
                  MLong *invDevs, MLong *scores) {
  if (!windows || !c || !margins || !positions || !invDevs || !scores || !StagesUsable(c))
    return kDegreeLow;
  const MLong n = windows->total < kDegreeWindows ? windows->total : kDegreeWindows;
  if (n <= 0) return kDegreeLow;
  /* Each window's scale (an unknown width takes the one before), checked
   * before anything is evaluated. */
  MLong slots[kDegreeWindows];
  MLong current = SelectedSlot(c);
  for (MLong k = 0; k < n; ++k) {
    const afMiniHit *w = (const afMiniHit *)qafGetSeqElem(windows, k, MNull);
    const MLong s = ScaleOfWidth(w->width);
    // With widths 35, 41 and 53 the slots become 1, 1 and 4. An unknown width at the front takes
    // the slot selected on entry, and if there is none the set is graded low.
    if (s >= 0) current = s;
    if (current < 0 || current >= c->scaleCount || !WindowInside(c, current, w->x, w->y))
      return kDegreeLow;
    slots[k] = current;
  }
  const MLong rowLength = c->sumHeader.width;
  MLong selected = SelectedSlot(c);
  MInt64 sum = 0;
  bool anyWeak = false;
  // Slots 1, 1, 4 make the runs [0, 2) and [2, 3). A run holds at least its own first window, so
  // the loop moves forward on each pass.
  for (MLong start = 0; start < n;) {
    MLong end = start;
    while (end < n && slots[end] == slots[start]) ++end;
    // Switching is skipped when the slot is already selected; the assignment inside the argument
    // keeps the local record in step with the cascade.
    if (slots[start] != selected) SelectSlot(c, selected = slots[start]);
    for (MLong k = start; k < end; ++k) {
      const afMiniHit *w = (const afMiniHit *)qafGetSeqElem(windows, k, MNull);
      positions[k - start] = w->y * rowLength + w->x;
      invDevs[k - start] = 0;
      afRunPositionTb(c, positions[k - start], &invDevs[k - start]);
    }
    // Offsetting margins by start gives each run its own part, while the other arrays begin again
    // at 0.
    RunLookTbOriginState(c, margins + start, positions, invDevs, scores, end - start);
    for (MLong k = start; k < end; ++k) {
      sum += margins[k];
      if (margins[k] < kStrongMargin) anyWeak = true;
    }
    start = end;
  }
  // n is at least 1 here, so the division is defined.
  const MInt64 average = sum / n;
  return !anyWeak || average > kStrongAverage ? kDegreeLow : kDegreeHigh;
}

// Finds smiles with one cascade and grades the windows with another that reads the same sums. The
// degree is written only when a group was found; otherwise the caller's value stands. A null
// storage gives null, while arguments that don't fit give an empty sequence.
afSeq *SmileStateScan(afImage *work, ScaledHaarCascade *scan, ScaledHaarCascade *degreeCascade,
                      MLong *degree, afMemStorage *storage, MHandle mem, SmileParams *p,
                      SmileTrackState *t, DetectorAbortCallback cb, MVoid *user) {
  if (!storage) return MNull;
  const bool preview = p && p->previewMode != 0;
  // A slot of -1 makes SmileScanFits check all the scales, as the photo branch walks through them.
  const MLong slot = preview ? p->scaleIndex : -1;
  // The order of the tests matters: SmileScanFits rejects a null scan cascade before its headers
  // are compared with those of the degree cascade.
  bool fits = degree && p && SmileScanFits(work, scan, p, slot) && degreeCascade &&
              CascadeFitsWork(degreeCascade, work) &&
              degreeCascade->sumHeader.data == scan->sumHeader.data &&
              degreeCascade->sqSumHeader.data == scan->sqSumHeader.data &&
              degreeCascade->scaleCount >= (preview ? slot + 1 : kSmileScales);
  if (fits && preview) fits = TracksUsable(t);
  if (!fits) return EmptyOutput(storage, (MLong)sizeof(afMiniHit), mem);
  scan->stageCount = ModeStages(p);
  const MLong group = ModeGroupSize(p);
  ScanRun run;
  if (!run.Begin(work, scan, storage, mem, (MLong)sizeof(afMiniHit), (MLong)sizeof(afMiniHit), false))
    return MNull;
  bool ok = true;
  if (preview) {
    // SmileDegree starts from the slot selected here when the first window has an unknown width.
    SelectSlot(degreeCascade, slot);
    ok = AppendMiniSurvivors(scan, work, slot, run) && PoolHistoryAndGroup(run, group, t, p->kidMode);
    // The candidates are graded, not the grouped output, so rectangles pooled from the track's
    // history count too.
    if (ok && run.output->total > 0)
      *degree = SmileDegree(run.candidates, degreeCascade, run.margins, run.positions, run.invDevs,
                            run.scores);
    if (cb) cb(0, user); /* its answer changes nothing */
  } else {
    // Runs from the widest window, 53, down to 30; the first scale that yields a group ends the
    // scan.
    for (MLong s = kSmileScales - 1; s >= 0 && ok; --s) {
      SelectSlot(degreeCascade, s);
      ok = AppendMiniSurvivors(scan, work, s, run);
      if (!ok) break;
      if (run.candidates->total > 0) {
        PatternRec_Mini(run.candidates, run.output, group, mem);
        if (run.output->total > 0) {
          *degree = SmileDegree(run.candidates, degreeCascade, run.margins, run.positions,
                                run.invDevs, run.scores);
          break;
        }
      }
      if (AbortRequested(cb, user)) break;
    }
  }
  return run.Finish(ok);
}

// Runs the cascade window by window at each scale. The sum images passed in must be the very ones
// the cascade is bound to, which the data pointers prove.
afSeq *SmileOldScan(afImage *work, afImage *sum, afImage *sqSum, ScaledHaarCascade *c,
                    afMemStorage *storage, MHandle mem, DetectorAbortCallback cb, MVoid *user) {
  if (!storage) return MNull;
  bool fits = c && sum && sqSum && CascadeFitsWork(c, work) && sum->data == c->sumHeader.data &&
              sqSum->data == c->sqSumHeader.data && c->stageCount >= 0 &&
              c->stageCount <= c->loadedStages;
  // The last column and row are tested for each grid, the farthest window of that scale. An empty
  // grid passes, since the scan loops then do nothing for it. The column limit is checked before
  // run.xs is filled.
  for (MLong s = 0; s < kSmileScales && fits; ++s) {
    fits = s < c->scaleCount;
    if (!fits) break;
    const ScanGrid g = GridAt(s, c->windowWidth, c->windowHeight, work->width, work->height);
    if (g.nx >= 1 && g.ny >= 1)
      fits = g.nx <= kListColumns && WindowInside(c, s, g.X(g.nx - 1), g.Y(g.ny - 1));
  }
  if (!fits) return EmptyOutput(storage, (MLong)sizeof(afGroupRect), mem);
  /* A cascade without a stage count runs all the stages it has. */
  if (c->stageCount == 0) c->stageCount = c->loadedStages;
  ScanRun run;
  if (!run.Begin(work, c, storage, mem, (MLong)sizeof(afScoredCandidate),
                 (MLong)sizeof(afGroupRect), true))
    return MNull;
  bool ok = true;
  for (MLong s = kSmileScales - 1; s >= 0 && ok; --s) {
    const ScanGrid g = GridAt(s, c->windowWidth, c->windowHeight, work->width, work->height);
    SelectSlot(c, s);
    for (MLong i = 0; i < g.nx; ++i) run.xs[i] = g.X(i);
    for (MLong j = 0; j < g.ny && ok; ++j)
      for (MLong i = 0; i < g.nx && ok; i += g.stride) {
        MInt64 margin = 0;
        // Here -1 is the result that counts as a hit; a window with another result is dropped.
        if (afRunHaarClassifierCascade(c, run.xs[i], g.Y(j), &margin) == -1)
          ok = run.PushScored(run.xs[i], g.Y(j), g.ww, g.wh, margin);
      }
    if (!ok || run.GroupedOrStopped(kOldGroup, cb, user)) break;
  }
  return run.Finish(ok);
}

}  // namespace qsb
