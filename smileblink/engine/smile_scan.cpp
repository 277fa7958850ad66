/*
 * smile_scan.cpp - the preview and photo smile scans.
 */
#include "smileblink/engine/smile_scan.h"

#include <string.h>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/detector_records.h"

namespace qsb {

namespace {

// On the miss that brings the count to 5, the working history is dropped, so old rectangles don't
// keep weighing on a face that yields no group.
constexpr MLong kMissesToClear = 5;

// Points into the working slot, so writes through it change the track state directly; the detect
// call later copies that slot back to the face's track.
struct ModeHistory {
  MLong (*rects)[4];
  MLong *count;
  MLong *misses;
};

ModeHistory WorkingHistory(SmileTrackState *t, MLong kidMode) {
  if (kidMode)
    return ModeHistory{t->kidsHistory[kWorkingSlot], &t->kidsHistoryCount[kWorkingSlot],
                       &t->kidsMisses[kWorkingSlot]};
  return ModeHistory{t->smileHistory[kWorkingSlot], &t->smileHistoryCount[kWorkingSlot],
                     &t->smileMisses[kWorkingSlot]};
}

}  // namespace

// kidMode must agree with the cascade the caller passes, because stage count and group size are
// both chosen by it.
MLong ModeStages(const SmileParams *p) { return p->kidMode ? p->kidsStages : p->smileStages; }
MLong ModeGroupSize(const SmileParams *p) {
  return p->kidMode ? p->kidsMinNeighbours : p->smileMinNeighbours;
}

// A slot of 0 or more checks that scale alone, a negative one checks them all. The stage count is
// compared with the loaded stages here because the scans write it into the cascade unchecked.
bool SmileScanFits(const afImage *work, const ScaledHaarCascade *c, const SmileParams *p,
                   MLong slot) {
  if (!work || !c || !p || !CascadeFitsWork(c, work)) return false;
  const MLong stages = ModeStages(p);
  if (stages < 0 || stages > c->loadedStages) return false;
  if (slot >= 0) return SmileGridFits(c, work, slot);
  for (MLong k = 0; k < kSmileScales; ++k)
    if (!SmileGridFits(c, work, k)) return false;
  return true;
}

// Covers the arrays the scans reach through the working slot; trackRects, used and the flags
// belong to the detect call and aren't tested.
bool TracksUsable(const SmileTrackState *t) {
  return t && t->smileHistory && t->kidsHistory && t->smileHistoryCount &&
         t->kidsHistoryCount && t->smileMisses && t->kidsMisses;
}

// Lists the windows of one scale, lets the cascade filter them and appends the survivors to the
// candidates. Returns false only when a push fails.
bool AppendMiniSurvivors(ScaledHaarCascade *c, const afImage *work, MLong slot, ScanRun &run) {
  const ScanGrid g = GridAt(slot, c->windowWidth, c->windowHeight, work->width, work->height);
  afOneTimeForSetImages(c, slot);
  afSetImagesForHaarClassifierCascade(c, slot);
  MLong n = ListSmileWindows(c, g, run), survivors = 0;
  afRunLookTbOrigin_Mini(c, 0, MNull, run.positions, run.invDevs, run.scores, &survivors, &n,
                         MNull, MNull);
  const MLong rowLength = c->sumHeader.width;
  // The survivors are read from the front of run.positions, and the row length turns each back
  // into x and y.
  for (MLong k = 0; k < survivors; ++k) {
    afMiniHit h;
    afRectB(&h, run.positions[k] % rowLength, run.positions[k] / rowLength, g.ww, g.wh);
    if (!qafSeqPush(run.candidates, &h, run.mem)) return false;
  }
  return true;
}

// Groups this frame's windows with those of earlier frames, so a smile too faint for one frame can
// still reach the group size. False means a failed push; finding no group still returns true.
bool PoolHistoryAndGroup(ScanRun &run, MLong groupSize, SmileTrackState *t, MLong kidMode) {
  ModeHistory h = WorkingHistory(t, kidMode);
  if (*h.count < 0 || *h.count > kHistoryRects) *h.count = 0;
  // Without a window in this frame the history isn't grouped, so old rectangles alone can't
  // produce a find; the frame just counts as a miss.
  if (run.candidates->total > 0) {
    for (MLong k = 0; k < *h.count; ++k) {
      afMiniHit r;
      // History rows hold left, top, right and bottom: 10, 5, 63, 42 becomes a window at 10, 5 of
      // 53 by 37.
      afRectB(&r, h.rects[k][0], h.rects[k][1], h.rects[k][2] - h.rects[k][0],
              h.rects[k][3] - h.rects[k][1]);
      if (!qafSeqPush(run.candidates, &r, run.mem)) return false;
    }
    PatternRec_Mini(run.candidates, run.output, groupSize, run.mem);
    // A find leaves before the history and the miss count are touched, so the misses counted below
    // needn't be consecutive.
    if (run.output->total > 0) return true;
    /* This frame's windows come first, so the newest evidence is kept. */
    const MLong keep = run.candidates->total < kHistoryRects ? run.candidates->total : kHistoryRects;
    // The candidates already include the old history, so rewriting the rows from them carries it
    // forward, up to kHistoryRects rectangles.
    for (MLong k = 0; k < keep; ++k) {
      const afMiniHit *e = (const afMiniHit *)qafGetSeqElem(run.candidates, k, MNull);
      h.rects[k][0] = e->x;
      h.rects[k][1] = e->y;
      h.rects[k][2] = e->x + e->width;
      h.rects[k][3] = e->y + e->height;
    }
    *h.count = keep;
  }
  if (++*h.misses >= kMissesToClear) {
    *h.misses = 0;
    *h.count = 0;
    // The rows just stored above are wiped as well when this frame is the fifth miss.
    memset(h.rects, 0, sizeof(MLong) * 4 * kHistoryRects);
  }
  return true;
}

// Scans the one scale in p->scaleIndex. Null means no storage or a failed run, which the detect
// call reports as out of memory; unfit arguments give an empty sequence, which reads as no find.
afSeq *SmilePreviewScan(afImage *work, ScaledHaarCascade *c, afMemStorage *storage, MHandle mem,
                        SmileParams *p, SmileTrackState *t) {
  if (!storage) return MNull;
  if (!p || !TracksUsable(t) || !SmileScanFits(work, c, p, p->scaleIndex))
    return EmptyOutput(storage, (MLong)sizeof(afMiniHit), mem);
  c->stageCount = ModeStages(p);
  ScanRun run;
  if (!run.Begin(work, c, storage, mem, (MLong)sizeof(afMiniHit), (MLong)sizeof(afMiniHit), false))
    return MNull;
  const bool ok = AppendMiniSurvivors(c, work, p->scaleIndex, run) &&
                  PoolHistoryAndGroup(run, ModeGroupSize(p), t, p->kidMode);
  return run.Finish(ok);
}

// Tries the scales from widest to narrowest and stops at the first that groups. It uses no track
// state, so photos don't disturb the preview's tracks.
afSeq *SmileStillScan(afImage *work, ScaledHaarCascade *c, afMemStorage *storage, MHandle mem,
                      SmileParams *p, DetectorAbortCallback cb, MVoid *user) {
  if (!storage) return MNull;
  if (!p || !SmileScanFits(work, c, p, -1))
    return EmptyOutput(storage, (MLong)sizeof(afGroupRect), mem);
  // Set on each scan, because the cascade record keeps the count it was last given.
  c->stageCount = ModeStages(p);
  const MLong group = ModeGroupSize(p);
  ScanRun run;
  if (!run.Begin(work, c, storage, mem, (MLong)sizeof(afScoredCandidate),
                 (MLong)sizeof(afGroupRect), true))
    return MNull;
  const MLong rowLength = c->sumHeader.width;
  bool ok = true;
  for (MLong slot = kSmileScales - 1; slot >= 0 && ok; --slot) {
    const ScanGrid g = GridAt(slot, c->windowWidth, c->windowHeight, work->width, work->height);
    afOneTimeForSetImages(c, slot);
    afSetImagesForHaarClassifierCascade(c, slot);
    MLong n = ListSmileWindows(c, g, run), survivors = 0;
    // The buffer is reused for each scale, so the entries of the n listed windows are cleared of
    // the previous scale's margins first.
    memset(run.margins, 0, sizeof(MInt64) * (size_t)n);
    afRunLookTbOrigin(c, run.margins, MNull, run.positions, run.invDevs, run.scores, &survivors,
                      &n, MNull, MNull);
    for (MLong k = 0; k < survivors && ok; ++k)
      ok = run.PushScored(run.positions[k] % rowLength, run.positions[k] / rowLength, g.ww, g.wh,
                          run.margins[k]);
    if (!ok || run.GroupedOrStopped(group, cb, user)) break;
  }
  // The sequence doesn't show whether a group, a stop or the last scale ended the loop, so the
  // caller has to ask the abort callback itself.
  return run.Finish(ok);
}

}  // namespace qsb
