/*
 * face_track.h - FaceTrackState, the engine's list of followed faces.
 *
 * One block holds a header (three scalars and a pointer to each per-face
 * array) followed by the arrays. Entries 0 .. faceCount - 1 are the live
 * tracks; every array has maxFaces entries, and there are maxFaces
 * colour-model slots. A track moves between indices only through the
 * compaction (MoveTrackHist); its colour model stays in its slot.
 */
#ifndef FACE_CORE_FACE_TRACK_H
#define FACE_CORE_FACE_TRACK_H

#include "qmcomdef.h"
#include "face/core/face_context.h"

/* Bins of a colour histogram: 11 x 11 x 11. */
#define FACE_TRACK_HIST_BINS 1331
/* Default smoothing weights, Q10. */
#define FACE_TRACK_CENTER_WEIGHT 716
#define FACE_TRACK_TREND_WEIGHT 409

/* trackState values. */
#define FACE_TRACK_STALE 0   /* not updated this frame: removed by compaction */
#define FACE_TRACK_UPDATED 1
#define FACE_TRACK_REPORTED 2

/* The two raw measurements before the current one, [0] older, [1] newer. */
typedef struct FaceTrackHistory {
  MLong centerX[2];
  MLong centerY[2];
  MLong width[2];
} FaceTrackHistory;

typedef struct FaceTrackState {
  MLong faceCount;            /* live tracks */
  MLong centerWeight;         /* Q10 weight of the new measurement (716) */
  MLong trendWeight;          /* Q10 weight of the new trend (409) */
  MLong *smoothSize;          /* smoothed face width */
  MRECT *faceRect;            /* current raw rectangle, inclusive, image px */
  MLong *trackState;          /* FACE_TRACK_* */
  MLong *sizeTrend;           /* trend of the width per frame */
  MLong *hitCount;            /* frames updated; 1 new or unconfirmed, 0 dropped */
  MLong *smoothCenterX;
  MLong *centerXTrend;
  MLong *smoothCenterY;
  MLong *centerYTrend;
  FaceTrackHistory *rectHistory;
  MRECT *outRect;             /* rectangle last written to the result */
  MLong *shiftCount;          /* consecutive frames followed by mean shift */
  MLong *confirmed;           /* a well supported detection confirmed it */
  MLong *histSlot;            /* colour-model slot + 1; 0 without a model */
  MLong *slotUsed;            /* per slot: 1 while it belongs to a track */
  MLong *histograms;          /* per slot: face histogram, then weight table */
  MLong *scratchHist;         /* one work histogram */
} FaceTrackState;

/* Bytes of a tracking block for maxFaces faces (0 when maxFaces < 1 or the
 * block would exceed 2^31 bytes). */
MDWord FaceTrackStateBytes(MLong maxFaces);
/* A tracking block for maxFaces faces from fpaf_afAlloc, with the start
 * values (no tracks, default weights, cleared per-face state); null when
 * maxFaces < 1 or no memory. Free it with fpaf_afFree. */
FaceTrackState *FaceTrackStateCreate(MLong maxFaces, MHandle mem);
/* Drops every track at once: faceCount, trackState, hitCount, shiftCount,
 * confirmed, histSlot and slotUsed become 0. */
MVoid FaceTrackStateClear(FaceTrackState *tracks, MLong maxFaces);

/* Face histogram and weight table of colour-model slot `slot`. */
static inline MLong *FaceTrackSlotHistogram(FaceTrackState *tracks, MLong slot) {
  return tracks->histograms + (size_t)slot * 2 * FACE_TRACK_HIST_BINS;
}
static inline MLong *FaceTrackSlotWeights(FaceTrackState *tracks, MLong slot) {
  return tracks->histograms + ((size_t)slot * 2 + 1) * FACE_TRACK_HIST_BINS;
}

/* rectHistory of track i moves its newer centre x, centre y and width into
 * the older places and takes those of `old` (centre ((left + right + 1)
 * >> 1, (top + bottom + 1) >> 1), width right + 1 - left) as the newer
 * ones: what every update of a track's rectangle does with the rectangle
 * it replaces. */
MVoid FaceTrackShiftHistory(FaceTrackState *tracks, MLong i, const MRECT *old);

/* Compacts the track list: gaps are filled from the end of the list; the
 * count covers the surviving tracks only. */
MVoid MoveTrackHist(FaceTrackState *tracks, const FaceEngineContext *ctx);

#endif /* FACE_CORE_FACE_TRACK_H */
