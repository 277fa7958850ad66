/*
 * association.cpp - the data association of a search: after every hit the
 * cascade accepts (pairing, mask clearing, matching, new tracks and the
 * early report) and once at the end over the unmerged hits.
 */
#include "face/core/af_transform.h"
#include "face/search/association.h"
#include "face/search/search_run.h"
#include "face/search/track_edit.h"
#include "face/track/exp_smooth.h"

namespace qm_search {

namespace {

/* Closes the search mask over a new face (with a margin of about 0.15 of
 * its size), so that later windows and scales centred there are skipped.
 * The square is clipped to the mask in both directions. */
void ClearMaskOver(const afCandidate &face, const FaceEngineContext *ctx) {
  const afImage *mask = ctx->searchMask;
  if (!mask || !mask->data) return;
  MLong x, y, s;
  TransformImageCoordinatestoDetectionCoordinates(CandidateCentreX(face), CandidateCentreY(face),
                                                  face.width, ctx, &x, &y, &s);
  // 307 / 2048 is about 0.15; s = 100 gives a margin of 14. The product is formed in 64 bits so
  // that a large s cannot overflow it.
  const MLong m = (MLong)(((MInt64)s * 307) >> 11);
  // The mask has half the resolution of detection coordinates, hence the shifts. With x = y = 100
  // and s = 40, m is 5, top and left are 37, side is 25, right is 61 and bottom is 60.
  MLong top = (y - s / 2 - m) >> 1;
  MLong left = (x - s / 2 - m) >> 1;
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  const MLong side = (2 * m + s) >> 1;
  MLong right = left + side - 1;
  MLong bottom = top + side - 2;
  if (right > mask->width - 1) right = mask->width - 1;
  if (bottom > mask->height - 1) bottom = mask->height - 1;
  // A square wholly beyond the right or bottom edge leaves an empty range, so nothing is written.
  for (MLong r = top; r <= bottom; ++r) {
    MByte *row = mask->data + (intptr_t)r * mask->rowBytes;
    for (MLong c = left; c <= right; ++c) row[c] = 0;
  }
}

}  // namespace

// Returns 1 only when each track awaiting an update found a face and the track list is full. An
// unpaired hit or a lack of memory also gives 0, the latter noted in run.outOfMemory.
MLong AssociateNewHit(SearchRun &run) {
  FaceEngineContext *ctx = run.ctx;
  FaceTrackState *tracks = run.tracks;
  afCandidate face;
  if (!PairNewestHit(run.hitSeq, ctx, &face)) return 0;
  ClearMaskOver(face, ctx);
  if (ctx->searchMode == FACE_MODE_ROTATED) ctx->rotatedAllowed = 1;
  ctx->faceOrientation = ctx->orientation;
  // The new face joins those left over from earlier hits, so all of them are matched again below.
  if (!fpaf_afSeqPush(run.newFaceSeq, &face, run.mem)) {
    run.outOfMemory = 1;
    return 0;
  }
  FaceList list;
  if (!LoadFaceList(run.newFaceSeq, run.mem, &list)) {
    run.outOfMemory = 1;
    return 0;
  }
  bool matched = false;
  MLong result = MatchTracks(kPerHit, list, tracks, ctx, &matched) ? 1 : 0;
  bool added = false;
  if (LiveTracks(tracks, ctx) >= ctx->maxFaces) {
    // MakeNewFaces is skipped here, so the fates must be set by hand: aux starts at 0, which is
    // kNested, and StoreFaces would drop the unclaimed faces too.
    for (MLong n = 0; n < list.count; ++n) list.aux[n] = list.mark[n] ? kTracked : kRemaining;
  } else {
    added = MakeNewFaces(kPerHit, list, tracks, ctx);
  }
  // Only faces that are still without a track wait for the next hit; claimed, picked and nested
  // ones leave the sequence.
  if (!StoreFaces(run.newFaceSeq, list, FateBit(kRemaining), run.mem)) run.outOfMemory = 1;
  FreeFaceList(&list, run.mem);
  if (run.groupSeq) fpaf_afClearSeq(run.groupSeq);
  // Tested after MakeNewFaces, which may just have filled the list. With no tracks at all
  // MatchTracks returns true, and this turns that into 0.
  if (result && tracks->faceCount < ctx->maxFaces) result = 0;
  if ((matched || added) && run.report && !ctx->resultReported) {
    if (run.result) fpaf_afExpSmooth(run.result, tracks, ctx);
    // Set before the callback runs, and it keeps later hits from reporting again while it stays
    // set.
    ctx->resultReported = 1;
    run.report(run.result, run.reportUser);
  }
  return result;
}

MRESULT AssociateAfterSearch(MHandle mem, afSeq *hitSeq, afSeq *groupSeq, FaceTrackState *tracks,
                             FaceEngineContext *ctx) {
  FaceList list;
  if (!LoadFaceList(hitSeq, mem, &list)) return QM_ERR_NO_MEMORY;
  bool matched = false;
  MatchTracks(kAfterSearch, list, tracks, ctx, &matched);
  MoveTrackHist(tracks, ctx);
  MRESULT status = QM_OK;
  const bool full = tracks->faceCount >= ctx->maxFaces;
  // New tracks need room, and either framesSinceDetection at 0 or no track at all. Otherwise both
  // sequences keep their contents.
  if (!full && !(ctx->framesSinceDetection != 0 && tracks->faceCount > 0)) {
    MakeNewFaces(kAfterSearch, list, tracks, ctx);
    // MakeNewFaces has already removed the claimed faces, so hitSeq gets one face per group,
    // nested ones included, while groupSeq goes without the nested ones.
    if (!StoreFaces(hitSeq, list, kAnyFate, mem) ||
        (groupSeq &&
         !StoreFaces(groupSeq, list, FateBit(kRemaining) | FateBit(kTracked), mem)))
      status = QM_ERR_NO_MEMORY;
  }
  FreeFaceList(&list, mem);
  return status;
}

}  // namespace qm_search

using namespace qm_search;

MLong GroupSeqEleandDataAssociation(MHandle mem, afSeq *hitSeq, afSeq *newFaceSeq,
                                    afSeq *groupSeq, FaceEngineContext *ctx,
                                    FaceTrackState *tracks, FaceResult *result,
                                    FaceReportCallback report, MVoid *reportUser) {
  // groupSeq, result and report may be null, as AssociateNewHit tests them before use.
  if (!hitSeq || !newFaceSeq || !ctx || !tracks) return 0;
  SearchRun run = MakeRun(mem, MNull, ctx, tracks, result, report, reportUser, hitSeq,
                          newFaceSeq, groupSeq, ctx->orientation);
  return AssociateNewHit(run);
}

MRESULT PostProcess_callbackbased(MHandle mem, afSeq *hitSeq, afSeq *groupSeq,
                                  FaceTrackState *tracks, FaceEngineContext *ctx) {
  if (!hitSeq || !tracks || !ctx) return QM_ERR_BAD_ARG;
  return AssociateAfterSearch(mem, hitSeq, groupSeq, tracks, ctx);
}
