/*
 * track_edit.cpp - track edits shared by grouping, association and
 * re-detection.
 */
#include "face/search/track_edit.h"

namespace qm_search {

// Keeps the per-track state that tells a search which faces it has seen: entries are first marked
// stale, then a hit either counts toward an existing track or fills an entry as a new face. Live
// tracks still stale afterwards go to mean shift in fpaf_LocalFaceDetect.
bool CountDetection(FaceTrackState *tracks, MLong i) {
  tracks->shiftCount[i] = 0;
  tracks->trackState[i] = FACE_TRACK_UPDATED;
  tracks->hitCount[i] = Bump(tracks->hitCount[i]);
  // PlaceNewFace starts the count at 1, so the first detection after it gives 2 and restarts the
  // trends.
  if (tracks->hitCount[i] != 2) return false;
  tracks->sizeTrend[i] = 0;
  tracks->centerXTrend[i] = 0;
  tracks->centerYTrend[i] = 0;
  return true;
}

void PlaceNewFace(FaceTrackState *tracks, const FaceEngineContext *ctx, MLong i,
                  const afCandidate &face) {
  tracks->trackState[i] = FACE_TRACK_UPDATED;
  tracks->hitCount[i] = 1;
  tracks->faceRect[i] = CandidateRect(face);
  const MLong cx = (2 * face.x + face.width) >> 1;
  const MLong cy = (2 * face.y + face.height) >> 1;
  FaceTrackHistory &h = tracks->rectHistory[i];
  h.centerX[0] = h.centerX[1] = cx;
  h.centerY[0] = h.centerY[1] = cy;
  h.width[0] = h.width[1] = face.width;
  const MLong slot = tracks->histSlot[i];
  // Slots are numbered from 1, with 0 for none: slot 3 frees slotUsed[2].
  if (slot > 0 && slot <= ctx->maxFaces) tracks->slotUsed[slot - 1] = 0;
  tracks->histSlot[i] = 0;
  tracks->confirmed[i] = 1;
}

bool AppendNewFace(FaceTrackState *tracks, const FaceEngineContext *ctx, const afCandidate &face) {
  const MLong i = tracks->faceCount;
  if (i < 0 || i >= ctx->maxFaces) return false;
  PlaceNewFace(tracks, ctx, i, face);
  // Reset here because PlaceNewFace leaves the entry's old shiftCount in place.
  tracks->shiftCount[i] = 0;
  tracks->faceCount = i + 1;
  return true;
}

void ClearTrackStates(FaceTrackState *tracks, const FaceEngineContext *ctx) {
  for (MLong i = 0; i < ctx->maxFaces; ++i) tracks->trackState[i] = FACE_TRACK_STALE;
}

}  // namespace qm_search
