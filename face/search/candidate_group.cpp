/*
 * candidate_group.cpp - the equality of two hits, the pairing of a new hit
 * with an earlier one, the removal of merged hits, the admission of new
 * faces into a full track list by the output priority, and the dark-mode
 * border clean-up.
 */
#include "face/search/face_search.h"
#include "face/search/search_run.h"
#include "face/search/track_edit.h"
#include "face/track/meanshift.h"

using namespace qm_search;

namespace {

/* Group numbers kept in the height word of a raw hit. */
const MLong kNoGroup = 0;
// Set on both hits of a completed pair and on a later hit whose match is already merged;
// PurifyFaceSeqEle discards hits that carry it.
const MLong kMerged = -1;

// The cast truncates toward zero, so this rounds properly only for non-negative values such as
// widths.
inline MLong Round(double v) { return (MLong)(v + 0.5); }

/* The rounded mean of two values, half up. */
inline MLong PairMean(MLong a, MLong b) { return ((a + b) * 2 + 2) >> 2; }

void NewGroup(afCandidate *hit, FaceEngineContext *ctx) {
  hit->height = ctx->nextGroupId;
  // Wraps to 1 instead of overflowing, so counting up from 1 cannot reach the markers 0 and -1.
  ctx->nextGroupId = ctx->nextGroupId < 0x7FFFFFFF ? ctx->nextGroupId + 1 : 1;
}

MInt64 Abs64(MInt64 v) { return v < 0 ? -v : v; }

/* Ordering keys of OutputOrderedFaceList: larger keys give way first. */
MInt64 CentreDistance(MLong cx, MLong cy, const FaceEngineContext *ctx) {
  return Abs64((MInt64)cx - ctx->inputImage->width / 2) +
         Abs64((MInt64)cy - ctx->inputImage->height / 2);
}

MInt64 FaceKey(const afCandidate &f, MLong priority, const FaceEngineContext *ctx) {
  if (priority & 1)
    return CentreDistance(f.x + (f.width >> 1), f.y + (f.height >> 1), ctx);
  // Negated so that the narrower face gives way first: width 40 gives -40, which is larger than
  // the -60 of width 60.
  return -(MInt64)f.width;
}

MInt64 TrackKey(const MRECT &r, MLong priority, const FaceEngineContext *ctx) {
  if (priority & 1) return CentreDistance(RectCentreX(r), RectCentreY(r), ctx);
  return -(MInt64)(r.right - r.left + 1);
}

}  // namespace

MLong is_equal(const afCandidate *a, const afCandidate *b, MLong reserved) {
  (void)reserved;
  if (!a || !b) return 0;
  const MLong w = a->width;
  // For a width of 100 the corner may differ by up to 30 pixels on each axis, and b's width must
  // lie between 72 and 140.
  const MLong d = Round(0.3 * w);
  if (b->x < a->x - d || b->x > a->x + d) return 0;
  if (b->y < a->y - d || b->y > a->y + d) return 0;
  return b->width <= Round(1.4 * w) && w <= Round(1.4 * b->width) ? 1 : 0;
}

namespace qm_search {

MLong PairNewestHit(afSeq *hits, FaceEngineContext *ctx, afCandidate *pair) {
  const MLong total = hits->total;
  if (total < 1) return 0;
  afCandidate *newest = SeqCandidate(hits, total - 1);
  afCandidate *match = MNull;
  // Walks backwards so the latest equal hit wins. The earlier hit goes first because its width
  // sets the position tolerance.
  for (MLong j = total - 2; j >= 0; --j) {
    afCandidate *e = SeqCandidate(hits, j);
    if (is_equal(e, newest, 0)) {
      match = e;
      break;
    }
  }
  // The newest hit gets a real number even when its match has none, so the next hit equal to it
  // can form a pair.
  if (!match || match->height == kNoGroup) {
    NewGroup(newest, ctx);
    return 0;
  }
  // A third hit on a face already paired must not yield a second pair.
  if (match->height == kMerged) {
    newest->height = kMerged; /* absorbed into the pair it belongs to */
    return 0;
  }
  afCandidate p;
  p.confidence = newest->confidence > match->confidence ? newest->confidence : match->confidence;
  // Halves round up: 10 and 13 give (46 + 2) >> 2 = 12.
  p.x = PairMean(match->x, newest->x);
  p.y = PairMean(match->y, newest->y);
  p.width = PairMean(match->width, newest->width);
  // The hits' own height words hold group numbers here, so the height is taken from the width.
  p.height = p.width;
  p.neighbours = 2;
  match->height = kMerged;
  newest->height = kMerged;
  if (ctx->searchMode == FACE_MODE_ROTATED) ctx->rotatedAllowed = 1;
  *pair = p;
  return 1;
}

}  // namespace qm_search

MLong GroupSeqElement(MHandle mem, afSeq *hits, FaceEngineContext *ctx, afCandidate *pair) {
  (void)mem;
  if (!hits || !ctx || !pair) return 0;
  return PairNewestHit(hits, ctx, pair);
}

MRESULT PurifyFaceSeqEle(MHandle mem, afSeq *hits, afSeq *scratch) {
  if (!hits || !scratch) return QM_ERR_BAD_ARG;
  fpaf_afClearSeq(scratch);
  const MLong total = hits->total;
  for (MLong i = 0; i < total; ++i) {
    afCandidate c = *SeqCandidate(hits, i);
    if (c.height == kMerged) continue;
    c.height = c.width;
    if (!fpaf_afSeqPush(scratch, &c, mem)) {
      // Until every kept hit has been copied, the input sequence is untouched, so failing here
      // loses nothing.
      fpaf_afClearSeq(scratch);
      return QM_ERR_NO_MEMORY;
    }
  }
  fpaf_afClearSeq(hits);
  for (MLong i = 0; i < scratch->total; ++i) {
    if (!fpaf_afSeqPush(hits, SeqCandidate(scratch, i), mem)) return QM_ERR_NO_MEMORY;
  }
  return QM_OK;
}

MVoid OutputOrderedFaceList(afSeq *faces, FaceTrackState *tracks, FaceEngineContext *ctx) {
  if (!faces || !tracks || !ctx) return;
  const MLong priority = ctx->outPriority;
  for (MLong n = 0; n < faces->total; ++n) {
    const afCandidate f = *SeqCandidate(faces, n);
    if (AppendNewFace(tracks, ctx, f)) continue;
    const MInt64 own = FaceKey(f, priority, ctx);
    MLong chosen = -1;
    // Starting from the new face's own key means a tie keeps the existing track. With priority 2,
    // a face 50 wide facing tracks 40 and 30 wide replaces the one of 30.
    MInt64 best = own;
    for (MLong j = 0; j < LiveTracks(tracks, ctx); ++j) {
      const MInt64 key = TrackKey(tracks->faceRect[j], priority, ctx);
      if (key > best) {
        best = key;
        chosen = j;
      }
    }
    if (chosen >= 0) PlaceNewFace(tracks, ctx, chosen, f);
  }
}

MVoid fpaf_PostProcessDarkMode(FaceTrackState *tracks, FaceEngineContext *ctx) {
  if (!tracks || !ctx || tracks->faceCount == 0 || !ctx->stretchApplied) return;
  ClearTrackStates(tracks, ctx);
  const MLong w = ctx->inputImage->width;
  const MLong h = ctx->inputImage->height;
  for (MLong i = 0; i < LiveTracks(tracks, ctx); ++i) {
    const MRECT &r = tracks->faceRect[i];
    // In a 640-pixel-wide image, a left edge below 3 or a right edge above 637 counts as touching
    // the border.
    const bool border = r.left < 3 || r.top < 3 || r.right > w - 3 || r.bottom > h - 3;
    if (border && tracks->shiftCount[i] > 20)
      afDropTrack(tracks, ctx, i);
    else
      tracks->trackState[i] = FACE_TRACK_UPDATED;
  }
  // Compaction waits until the loop is done, since it would shift the indices still being visited.
  MoveTrackHist(tracks, ctx);
}
