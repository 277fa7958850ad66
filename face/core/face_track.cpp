/*
 * face_track.cpp - the tracking block: layout, start values, clearing and
 * the compaction of the track list.
 */
#include "face/core/face_track.h"

#include <stdint.h>
#include <string.h>

#include "face/core/af_memory.h"

namespace {

/* Per-face words: eleven scalars, two rectangles, the history. */
const int64_t kScalarArrays = 11;
// One history entry is 6 words and a slot's two tables are 2662, so a face takes 11 + 8 + 6 + 1 +
// 2662 = 2688 words. The pointer steps in FaceTrackStateCreate must add up to the same number.
const int64_t kWordsPerFace =
    kScalarArrays + 2 * 4 + (int64_t)(sizeof(FaceTrackHistory) / sizeof(MLong)) +
    1 /* slotUsed */ + 2 * FACE_TRACK_HIST_BINS;

// Rounds up to a multiple of 8 (100 would become 104), which keeps the arrays behind the header
// aligned.
int64_t HeaderBytes() { return ((int64_t)sizeof(FaceTrackState) + 7) & ~(int64_t)7; }

}  // namespace

MDWord FaceTrackStateBytes(MLong maxFaces) {
  if (maxFaces < 1) return 0;
  // The 64-bit product cannot wrap before the limit test; the added 1331 words are the scratch
  // histogram, needed once whatever maxFaces is.
  int64_t words = kWordsPerFace * maxFaces + FACE_TRACK_HIST_BINS;
  int64_t bytes = HeaderBytes() + words * (int64_t)sizeof(MLong);
  if (bytes > (int64_t)AF_ALLOC_MAX) return 0;
  return (MDWord)bytes;
}

FaceTrackState *FaceTrackStateCreate(MLong maxFaces, MHandle mem) {
  MDWord bytes = FaceTrackStateBytes(maxFaces);
  if (bytes == 0) return MNull;
  MByte *block = (MByte *)fpaf_afAlloc(bytes, mem);
  if (!block) return MNull;
  memset(block, 0, bytes);
  FaceTrackState *t = (FaceTrackState *)block;
  MLong *p = (MLong *)(block + HeaderBytes());
  const size_t n = (size_t)maxFaces;
  // Each array begins where the previous one ends. A new array also needs its words in
  // kWordsPerFace, or scratchHist would run past the end of the block.
  t->smoothSize = p, p += n;
  t->faceRect = (MRECT *)p, p += 4 * n;
  t->trackState = p, p += n;
  t->sizeTrend = p, p += n;
  t->hitCount = p, p += n;
  t->smoothCenterX = p, p += n;
  t->centerXTrend = p, p += n;
  t->smoothCenterY = p, p += n;
  t->centerYTrend = p, p += n;
  t->rectHistory = (FaceTrackHistory *)p, p += (sizeof(FaceTrackHistory) / sizeof(MLong)) * n;
  t->outRect = (MRECT *)p, p += 4 * n;
  t->shiftCount = p, p += n;
  t->confirmed = p, p += n;
  t->histSlot = p, p += n;
  t->slotUsed = p, p += n;
  t->histograms = p, p += 2 * FACE_TRACK_HIST_BINS * n;
  t->scratchHist = p;
  t->faceCount = 0;
  t->centerWeight = FACE_TRACK_CENTER_WEIGHT;
  t->trendWeight = FACE_TRACK_TREND_WEIGHT;
  return t;
}

MVoid FaceTrackStateClear(FaceTrackState *tracks, MLong maxFaces) {
  if (!tracks || maxFaces < 1) return;
  const size_t bytes = (size_t)maxFaces * sizeof(MLong);
  tracks->faceCount = 0;
  memset(tracks->trackState, 0, bytes);
  memset(tracks->hitCount, 0, bytes);
  memset(tracks->shiftCount, 0, bytes);
  memset(tracks->confirmed, 0, bytes);
  memset(tracks->histSlot, 0, bytes);
  // Cleared together with histSlot, so no slot stays marked as taken while no track names it.
  memset(tracks->slotUsed, 0, bytes);
}

MVoid FaceTrackShiftHistory(FaceTrackState *tracks, MLong i, const MRECT *old) {
  FaceTrackHistory &h = tracks->rectHistory[i];
  h.centerX[0] = h.centerX[1];
  // The edges are inclusive: left 10 and right 19 give centre 15 and width 10.
  h.centerX[1] = (old->left + old->right + 1) >> 1;
  h.centerY[0] = h.centerY[1];
  h.centerY[1] = (old->top + old->bottom + 1) >> 1;
  h.width[0] = h.width[1];
  h.width[1] = old->right + 1 - old->left;
}

// Filling from the end does not keep the order: states 1, 0, 2, 1 move entry 3 into index 1, leave
// entry 2 in place and give faceCount 3.
MVoid MoveTrackHist(FaceTrackState *tracks, const FaceEngineContext *ctx) {
  if (!tracks || !ctx) return;
  const MLong n = ctx->maxFaces;
  tracks->faceCount = 0;
  for (MLong i = 0; i < n; ++i) {
    if (tracks->trackState[i]) {
      tracks->faceCount++;
      continue;
    }
    MLong j = n - 1;
    while (j > i && !tracks->trackState[j]) --j;
    /* Nothing later to move: the gap stays empty and is not counted. */
    if (j <= i) continue;
    tracks->smoothSize[i] = tracks->smoothSize[j];
    tracks->faceRect[i] = tracks->faceRect[j];
    tracks->trackState[i] = tracks->trackState[j];
    tracks->sizeTrend[i] = tracks->sizeTrend[j];
    tracks->hitCount[i] = tracks->hitCount[j];
    tracks->smoothCenterX[i] = tracks->smoothCenterX[j];
    tracks->centerXTrend[i] = tracks->centerXTrend[j];
    tracks->smoothCenterY[i] = tracks->smoothCenterY[j];
    tracks->centerYTrend[i] = tracks->centerYTrend[j];
    tracks->rectHistory[i] = tracks->rectHistory[j];
    tracks->outRect[i] = tracks->outRect[j];
    tracks->shiftCount[i] = tracks->shiftCount[j];
    tracks->confirmed[i] = tracks->confirmed[j];
    // Only the slot number moves. slotUsed and histograms are indexed by slot, not by track, so
    // they stay untouched.
    tracks->histSlot[i] = tracks->histSlot[j];
    tracks->hitCount[j] = 0;
    tracks->shiftCount[j] = 0;
    tracks->confirmed[j] = 0;
    tracks->histSlot[j] = 0;
    // The source must become stale, or the outer loop would count the same track again on reaching
    // j.
    tracks->trackState[j] = 0;
    tracks->faceCount++;
  }
}
