/*
 * track_edit.h - the small track and hit edits that grouping, association
 * and re-detection share: centres and widths of rectangles, the counts of a
 * track detected again, a new track from a face, and sequence element
 * access.
 */
#ifndef FACE_SEARCH_TRACK_EDIT_H
#define FACE_SEARCH_TRACK_EDIT_H

#include "face/core/af_candidate.h"
#include "face/core/af_storage.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"

namespace qm_search {

inline MLong RectCentreX(const MRECT &r) { return (r.left + r.right + 1) >> 1; }
inline MLong RectCentreY(const MRECT &r) { return (r.top + r.bottom + 1) >> 1; }
inline MLong RectWidth(const MRECT &r) { return r.right + 1 - r.left; }

/* A face's inclusive rectangle. */
inline MRECT CandidateRect(const afCandidate &c) {
  MRECT r = {c.x, c.y, c.x + c.width - 1, c.y + c.height - 1};
  return r;
}
inline MLong CandidateCentreX(const afCandidate &c) { return c.x + c.width / 2; }
inline MLong CandidateCentreY(const afCandidate &c) { return c.y + c.height / 2; }
inline MInt64 CandidateArea(const afCandidate &c) { return (MInt64)c.width * c.height; }

/* Counters saturate instead of wrapping. */
inline MLong Bump(MLong v) { return v < 0x7FFFFFFF ? v + 1 : v; }

/* Track i was detected again: no longer followed by mean shift
 * (shiftCount 0), trackState 1, one hit more; true when that was its
 * second hit, which also restarts its three trends. */
bool CountDetection(FaceTrackState *tracks, MLong i);

/* Track i becomes a new face: trackState 1, hitCount 1, confirmed 1, no
 * colour model (a slot it held is released), rectangle and history from the
 * face. shiftCount and the smoothing state are left to the caller. */
void PlaceNewFace(FaceTrackState *tracks, const FaceEngineContext *ctx, MLong i,
                  const afCandidate &face);

/* Appends a new face when the list has room; false when it is full. */
bool AppendNewFace(FaceTrackState *tracks, const FaceEngineContext *ctx, const afCandidate &face);

/* The element of a sequence of afCandidate records. */
inline afCandidate *SeqCandidate(const afSeq *seq, MLong index) {
  return (afCandidate *)fpaf_afGetSeqElem(seq, index, MNull);
}

/* Live tracks: faceCount, never more than maxFaces. */
inline MLong LiveTracks(const FaceTrackState *tracks, const FaceEngineContext *ctx) {
  MLong n = tracks->faceCount;
  if (n > ctx->maxFaces) n = ctx->maxFaces;
  return n < 0 ? 0 : n;
}

/* Clears trackState of every entry. */
void ClearTrackStates(FaceTrackState *tracks, const FaceEngineContext *ctx);

}  // namespace qm_search

#endif /* FACE_SEARCH_TRACK_EDIT_H */
