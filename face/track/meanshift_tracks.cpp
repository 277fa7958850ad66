/*
 * meanshift_tracks.cpp - the mean-shift update of a track and the following
 * of every track on a frame where the search found nothing.
 */
#include "face/track/meanshift.h"
#include "face/track/track_images.h"

namespace {

/* Tracks followed for longer than this many frames in a row are dropped. */
const MLong kMaxShiftUnconfirmed = 0x1FFFFFFF;
const MLong kMaxShiftConfirmed = 0x3FFFFFFE;

inline MLong CentreX(const MRECT &r) { return (r.left + r.right + 1) >> 1; }
inline MLong CentreY(const MRECT &r) { return (r.top + r.bottom + 1) >> 1; }
inline MLong Width(const MRECT &r) { return r.right + 1 - r.left; }

/* Counters saturate instead of wrapping on endless runs. */
inline MLong Bump(MLong v) { return v < 0x7FFFFFFF ? v + 1 : v; }

}  // namespace

MVoid afDropTrack(FaceTrackState *tracks, const FaceEngineContext *ctx, MLong index) {
  tracks->shiftCount[index] = 0;
  tracks->confirmed[index] = 0;
  tracks->hitCount[index] = 0;
  const MLong slot = tracks->histSlot[index];
  if (slot > 0 && slot <= ctx->maxFaces) tracks->slotUsed[slot - 1] = 0;
  tracks->histSlot[index] = 0;
}

MLong afMeanshiftFollowTrack(FaceTrackState *tracks, FaceEngineContext *ctx, MLong index) {
  if (!tracks || !ctx || index < 0 || index >= ctx->maxFaces) return 0;
  const MRECT old = tracks->faceRect[index];
  const MLong oldRect[4] = {old.left, old.top, old.right, old.bottom};
  MLong det[4];
  qmface::ScaleRectQ10(oldRect, ctx->zoomInv, det);

  const MLong slot = tracks->histSlot[index];
  const MLong limit = tracks->confirmed[index] ? kMaxShiftConfirmed : kMaxShiftUnconfirmed;
  if (slot < 1 || slot > ctx->maxFaces || tracks->shiftCount[index] > limit ||
      !afTrackFaceMeanshift_FineScale(tracks, det, FaceTrackSlotHistogram(tracks, slot - 1),
                                      ctx) ||
      !isValidShift_callbackbased_FineScale(det, tracks, index, ctx)) {
    afDropTrack(tracks, ctx, index);
    return 0;
  }

  MLong img[4];
  qmface::ScaleRectQ10(det, ctx->zoom, img);
  const MRECT now = {img[0], img[1], img[2], img[3]};
  tracks->trackState[index] = FACE_TRACK_UPDATED;
  tracks->hitCount[index] = Bump(tracks->hitCount[index]);
  tracks->shiftCount[index] = Bump(tracks->shiftCount[index]);
  if (tracks->hitCount[index] == 2) {
    tracks->sizeTrend[index] = Width(now) - Width(old);
    tracks->centerXTrend[index] = CentreX(now) - CentreX(old);
    tracks->centerYTrend[index] = CentreY(now) - CentreY(old);
  }
  FaceTrackShiftHistory(tracks, index, &old);
  tracks->faceRect[index] = now;
  return 1;
}

MVoid afTrackAllFacesMeanshift(FaceTrackState *tracks, FaceEngineContext *ctx) {
  if (!tracks || !ctx) return;
  for (MLong i = 0; i < ctx->maxFaces; ++i) tracks->trackState[i] = FACE_TRACK_STALE;
  const MLong count = tracks->faceCount < ctx->maxFaces ? tracks->faceCount : ctx->maxFaces;
  /* In index order, so that a later track cannot move onto one already
   * followed this frame. */
  for (MLong i = 0; i < count; ++i) afMeanshiftFollowTrack(tracks, ctx, i);
  MoveTrackHist(tracks, ctx);
}
