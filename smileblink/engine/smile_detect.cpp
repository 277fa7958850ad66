/*
 * smile_detect.cpp - the smile engine's detect calls: preview frames with
 * smile tracks (match, scan at the track's scale, kids alternation, store,
 * compaction) and photos (every scale, tracks untouched).
 */
#include <string.h>

#include "qmsmileblink.h"
#include "smileblink/engine/face_bands.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/band_crop.h"
#include "smileblink/detect/detector_records.h"
#include "smileblink/engine/smile_engine.h"
#include "smileblink/engine/smile_scan.h"

namespace qsb {

namespace {

// New tracks start at scale 4, the widest window, and a scale that steps below 0 wraps back to it.
constexpr MLong kNewTrackScale = kSmileScales - 1;

/* A slot's history of one cascade, count and misses, from one entry to
 * another. */
MVoid CopyHistory(SmileTrackState *t, MLong from, MLong to, MLong kids) {
  MLong *count = kids ? t->kidsHistoryCount : t->smileHistoryCount;
  MLong *misses = kids ? t->kidsMisses : t->smileMisses;
  MLong(*hist)[kHistoryRects][4] = kids ? t->kidsHistory : t->smileHistory;
  // A count out of range is treated as an empty history. Only n rectangles are copied, so entries
  // past the count may be stale and must not be read. The two slots must differ, as memcpy needs
  // separate areas.
  MLong n = count[from];
  if (n < 0 || n > kHistoryRects) n = 0;
  count[to] = n;
  misses[to] = misses[from];
  memcpy(hist[to], hist[from], sizeof(MLong) * 4 * (size_t)n);
}

MVoid ClearHistory(SmileTrackState *t, MLong slot, MLong kids) {
  (kids ? t->kidsHistoryCount : t->smileHistoryCount)[slot] = 0;
  (kids ? t->kidsMisses : t->smileMisses)[slot] = 0;
  memset((kids ? t->kidsHistory : t->smileHistory)[slot], 0, sizeof(MLong) * 4 * kHistoryRects);
}

// The used mark isn't moved; CompactTracks clears all marks once the moves are done.
MVoid MoveSlot(SmileTrackState *t, MLong from, MLong to) {
  memcpy(t->trackRects[to], t->trackRects[from], sizeof(MLong) * 4);
  t->scaleIndex[to] = t->scaleIndex[from];
  t->kidFlag[to] = t->kidFlag[from];
  CopyHistory(t, from, to, 0);
  CopyHistory(t, from, to, 1);
}

/* Matched slots move down in slot order; the marks are cleared. */
MVoid CompactTracks(SmileTrackState *t) {
  // next never passes j, so a move overwrites a slot that was unmatched or has already been moved.
  // With slots 0, 2 and 3 matched, 2 goes to 1 and 3 goes to 2.
  MLong next = 0;
  for (MLong j = 0; j < kWorkingSlot; ++j) {
    if (!t->used[j]) continue;
    if (j != next) MoveSlot(t, j, next);
    ++next;
  }
  memset(t->used, 0, sizeof(MLong) * kSmileSlots);
}

/* The first unmatched slot from trackCount up that lies below the working
 * copy, or -1. */
MLong FreeSlot(const SmileTrackState *t) {
  // Starting at trackCount leaves unmatched older slots alone, because a later face of the same
  // frame may still match them. With two tracks, the first new face takes slot 2.
  for (MLong k = t->trackCount < 0 ? 0 : t->trackCount; k < kWorkingSlot; ++k)
    if (!t->used[k]) return k;
  return -1;
}

// Returns the first overlapping track in slot order and skips those already marked, so one track
// serves one face per frame.
MLong MatchTrack(const SmileTrackState *t, const MLong *face) {
  // trackCount is set from the number of faces, which can exceed the slots, so the search is
  // capped below the working copy.
  const MLong limit = t->trackCount < kWorkingSlot ? t->trackCount : kWorkingSlot;
  for (MLong j = 0; j < limit; ++j) {
    if (t->used[j]) continue;
    const MLong *r = t->trackRects[j];
    if (isValidOverlapping(r[0], r[1], r[2], r[3], face[0], face[1], face[2], face[3])) return j;
  }
  return -1;
}

// Nothing in the result is prepared until the engine, its memory handle and the arguments have
// been accepted.
MRESULT StartDetect(MHandle mem, SmileEngine *e, const DetectorFrame *frame,
                    const DetectorFaceList *faces, DetectorResult *result) {
  if (!e || e->mem != mem) return QM_ERR_BAD_ARG;
  const MRESULT st = CheckDetectArgs(e, frame, faces, result);
  if (st != QM_OK) return st;
  return PrepareDetectorResult(result, faces->count, &e->resultRects, &e->resultFlags,
                               e->storage, mem);
}

/* Cuts the face's mouth band into the work image; false for an empty
 * band. */
bool CutMouth(SmileEngine *e, const DetectorFrame *frame, const MLong *face, MLong orientation,
              BandGeometry *band) {
  MLong box[4];
  WidenFaceBox(face, kSmileWiden, frame->width, frame->height, box);
  *band = MouthBand(box, orientation, frame->width, frame->height);
  if (band->bw < 1 || band->bh < 1) return false;
  afCvtSizeColor(e->workImage, band->x0, band->y0, band->bw, band->bh, frame, 0, orientation);
  return true;
}

// Uses the first grouped rectangle and maps it from band to frame coordinates; out must not be
// empty. Photo scans deliver afGroupRect elements, so that record must keep its x, y, width and
// height where afMiniHit has them.
MVoid RecordFind(DetectorResult *result, MLong i, const BandGeometry &band, const afSeq *out) {
  const afMiniHit *r = (const afMiniHit *)qafGetSeqElem(out, 0, MNull);
  MapFindToFrame(band, r->x, r->y, r->width, r->height, result->rects + 4 * i);
  result->flags[i] = 1;
  result->hits += 1;
}

}  // namespace

}  // namespace qsb

using namespace qsb;

extern "C" {

// Each face is matched to a track, whose history is loaded into the working slot, scanned at one
// scale with one cascade, and stored back. A face that isn't found is thus tried over several
// frames with other scales and cascades, which keeps the work per frame small.
QM_API MRESULT QSSD_SmileDetect(MHandle mem, SmileEngine *e, const DetectorFrame *frame,
                                const DetectorFaceList *faces, DetectorResult *result,
                                DetectorAbortCallback cb, MVoid *user) {
  MRESULT st = StartDetect(mem, e, frame, faces, result);
  if (st != QM_OK) return st;
  SmileParams *p = e->params;
  SmileTrackState *t = e->tracks;
  p->previewMode = 1;
  for (MLong i = 0; i < faces->count; ++i) {
    const MLong *face = faces->rects + 4 * i;
    const MLong j = MatchTrack(t, face);
    MLong scale = kNewTrackScale;
    if (j >= 0) {
      // Marked before the band is cut, so a matched face with an empty band keeps its track and
      // old rectangle through CompactTracks.
      t->used[j] = 1;
      p->kidMode = t->kidFlag[j] ? 1 : 0;
      scale = t->scaleIndex[j];
      if (scale < 0 || scale >= kSmileScales) scale = kNewTrackScale;
      // Only the history of the cascade about to run is loaded, since the scan touches no other
      // part of the working slot.
      CopyHistory(t, j, kWorkingSlot, p->kidMode);
    } else {
      p->kidMode = 0;
      ClearHistory(t, kWorkingSlot, 0);
      ClearHistory(t, kWorkingSlot, 1);
    }
    BandGeometry band;
    const bool cut = CutMouth(e, frame, face, faces->orientations[i], &band);
    if (AbortRequested(cb, user)) return QM_ERR_ABORTED;
    if (!cut) continue;
    p->scaleIndex = scale;
    // Saved because kidMode is changed below to the next frame's choice, while the history must go
    // back to the cascade that ran now.
    const MLong scannedKids = p->kidMode;
    afSeq *out = SmilePreviewScan(e->workImage, scannedKids ? e->kidsCascade : e->smileCascade,
                                  e->storage, mem, p, t);
    if (!out) return QM_ERR_NO_MEMORY;
    const bool found = out->total > 0;
    // A kids' scan is followed by the smile cascade whether or not it found something; a missed
    // smile scan is followed by the kids' cascade if that has priority.
    if (scannedKids) p->kidMode = 0;
    else if (!found && p->kidsPriority) p->kidMode = 1;
    if (AbortRequested(cb, user)) return QM_ERR_ABORTED;
    // The scale steps down only once both cascades have had their turn at it. With kids priority,
    // misses run smile at 4, kids at 4, smile at 3, kids at 3 and so on; without it each miss
    // steps down. A find keeps the scale.
    if (!found && p->kidMode == 0) scale = scale == 0 ? kNewTrackScale : scale - 1;
    MLong slot = j;
    if (slot < 0) slot = FreeSlot(t);
    // With no slot left the face isn't tracked, but its find is still recorded below.
    if (slot >= 0) {
      memcpy(t->trackRects[slot], face, sizeof(MLong) * 4);
      t->scaleIndex[slot] = scale;
      t->kidFlag[slot] = p->kidMode;
      /* The working copy holds the history of the cascade just scanned; a
       * new track starts with an empty history of the other one. */
      CopyHistory(t, kWorkingSlot, slot, scannedKids);
      if (j < 0) {
        // A new track was scanned with kidMode 0, so the kids' history is the one still to be
        // emptied.
        ClearHistory(t, slot, 1);
        t->used[slot] = 1;
      }
    }
    if (found) RecordFind(result, i, band, out);
  }
  t->trackCount = faces->count;
  // Compaction comes before the last abort check, so an abort reported there leaves the tracks
  // complete for the next frame.
  CompactTracks(t);
  return AbortRequested(cb, user) ? QM_ERR_ABORTED : QM_OK;
}

QM_API MRESULT QSSD_SmileDetect_STATICIMG(MHandle mem, SmileEngine *e, const DetectorFrame *frame,
                                          const DetectorFaceList *faces, DetectorResult *result,
                                          DetectorAbortCallback cb, MVoid *user) {
  MRESULT st = StartDetect(mem, e, frame, faces, result);
  if (st != QM_OK) return st;
  SmileParams *p = e->params;
  p->previewMode = 0;
  for (MLong i = 0; i < faces->count; ++i) {
    BandGeometry band;
    const bool cut = CutMouth(e, frame, faces->rects + 4 * i, faces->orientations[i], &band);
    if (AbortRequested(cb, user)) return QM_ERR_ABORTED;
    if (!cut) continue;
    // Must be reset for each face, because the previous one may have left kidMode at 1.
    p->kidMode = 0;
    afSeq *out = SmileStillScan(e->workImage, e->smileCascade, e->storage, mem, p, cb, user);
    if (!out) return QM_ERR_NO_MEMORY;
    if (out->total == 0) {
      // Set before the second scan because ModeStages and ModeGroupSize read it, and its settings
      // must belong to the cascade being passed.
      p->kidMode = 1;
      if (p->kidsPriority) {
        out = SmileStillScan(e->workImage, e->kidsCascade, e->storage, mem, p, cb, user);
        if (!out) return QM_ERR_NO_MEMORY;
      }
    }
    // Asked before recording, since a scan cut short by the callback returns a sequence just as a
    // finished one does.
    if (AbortRequested(cb, user)) return QM_ERR_ABORTED;
    if (out->total > 0) RecordFind(result, i, band, out);
  }
  return AbortRequested(cb, user) ? QM_ERR_ABORTED : QM_OK;
}

}  // extern "C"
