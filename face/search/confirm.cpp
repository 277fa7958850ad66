/*
 * confirm.cpp - the cascade run over a batch of scanned windows: windows
 * next to an early rejection and windows centred inside a face confirmed
 * this frame are skipped; every accepted window becomes a hit in input
 * pixels (at the face it holds: turned windows lead theirs) and goes at
 * once to the data association, so that a search that wants only its
 * first face can stop.
 */
#include "face/core/af_transform.h"
#include "face/search/search_run.h"

namespace qm_search {

namespace {

/* The classifier's answer for a window: 1 face, -s rejected at stage s. */
MLong Classify(const SearchRun &run, const WindowRecord &w, MLong k, MLong *confidence) {
  if (Turned(run.orientation))
    return runClassifier23(run.cascade, &w, k, run.orientation, confidence);
  return runClassifier(run.cascade, &w, k, confidence);
}

/* State of the neighbour skip: after a rejection within the first stages,
 * windows a little further along the same walk are not worth a cascade run.
 * Only positions at or after the rejected one count as its neighbours: a
 * batch whose next band lies above or left of the last one starts afresh. */
struct NeighbourSkip {
  bool evaluated = false;
  MLong lastPos = 0;
  MLong lastResult = 0;

  bool Skips(MLong p, MLong gap) const {
    if (!evaluated || lastResult > 0 || lastResult <= -FACE_NEIGHBOUR_SKIP_STAGES) return false;
    const MInt64 d = (MInt64)p - lastPos;
    return d >= 0 && d < gap;
  }
};

/* Pushes a hit and associates it. Returns false when the caller should
 * return now: the push failed, or a face was confirmed and the search stops
 * at its first face. */
bool Report(SearchRun &run, MLong confidence, MLong x, MLong y, MLong size, MLong *result) {
  const afCandidate hit = {confidence, x, y, size, 0, 1};
  if (!fpaf_afSeqPush(run.hitSeq, &hit, run.mem)) {
    run.outOfMemory = 1;
    return false;
  }
  *result = AssociateNewHit(run);
  if (run.outOfMemory) return false;
  return !StopSignal(run, *result);
}

/* Where the face of a window lies (TurnedWindowLead). */
struct Lead {
  MLong x, y;
  explicit Lead(MLong orientation) { TurnedWindowLead(orientation, &x, &y); }
};

/* The Q10 zoom of the searched region. */
MLong RegionZoom(const FaceEngineContext *ctx) {
  switch (ctx->searchMode) {
    case FACE_MODE_WHOLE: return ctx->zoom;
    case FACE_MODE_MID: return ctx->midZoom;
    case FACE_MODE_ROTATED:
      if (ctx->rotatedScale == FACE_ROTATED_WHOLE) return ctx->zoom;
      if (ctx->rotatedScale == FACE_ROTATED_MID) return ctx->midZoom;
      return ctx->fineZoom;
    default: return ctx->fineZoom;
  }
}

}  // namespace

MLong ConfirmOneScale(SearchRun &run, WindowRecord *records, MLong count, MLong win, MLong k,
                      MLong gap) {
  MLong result = 0;
  if (count < 1 || !records) return 0;
  const MLong iw = run.cascade->sumHeader.cols;
  if (iw < 1) return 0;
  const Lead lead(run.orientation);
  NeighbourSkip skip;
  for (MLong n = 0; n < count; ++n) {
    const WindowRecord &w = records[n];
    const MLong p = w.position;
    if (skip.Skips(p, gap)) continue;
    const MLong y = p / iw - lead.y, x = p % iw - lead.x;
    MLong X, Y, S;
    TransformDetectionCoordinatestoImageCoordinates(x + (win >> 1), y + (win >> 1), win, run.ctx,
                                                    &X, &Y, &S);
    if (isInVeryfiedArea(run.tracks, run.ctx, Y, X)) continue;
    skip.evaluated = true;
    skip.lastPos = p;
    MLong confidence = 0;
    skip.lastResult = Classify(run, w, k, &confidence);
    if (skip.lastResult != 1) continue;
    if (!Report(run, confidence, X - (S >> 1), Y - (S >> 1), S, &result)) return result;
  }
  return result;
}

MLong ConfirmTwoScales(SearchRun &run, WindowRecord *records, MLong count, const MLong wins[2],
                       MLong k) {
  MLong result = 0;
  if (count < 1 || !records) return 0;
  const MLong iw = run.cascade->sumHeader.cols;
  if (iw < 1) return 0;
  const MLong win1 = wins[0];
  const MLong shift = (wins[0] - wins[1]) >> 1;
  const MLong innerOffset = shift * (iw + 1);
  const MLong margin = (MLong)(((MInt64)RegionZoom(run.ctx) * shift + 512) >> 10);
  const Lead lead(run.orientation);
  NeighbourSkip skip;
  for (MLong n = 0; n < count; ++n) {
    WindowRecord &w = records[n];
    const MLong p = w.position;
    if (skip.Skips(p, 4)) continue;
    const MLong y = p / iw - lead.y, x = p % iw - lead.x;
    MLong X, Y, S;
    TransformDetectionCoordinatestoImageCoordinates(x + (win1 >> 1), y + (win1 >> 1), win1,
                                                    run.ctx, &X, &Y, &S);
    if (isInVeryfiedArea(run.tracks, run.ctx, Y, X)) continue;
    skip.evaluated = true;
    skip.lastPos = p;
    MLong confidence = 0;
    const MLong r = Classify(run, w, k, &confidence);
    skip.lastResult = r;
    if (r == 1 && !Report(run, confidence, X - (S >> 1), Y - (S >> 1), S, &result)) return result;
    if (r != 1 && r > -FACE_TWO_SCALE_CUT_STAGE) continue;
    /* Close to a face at the larger scale: try the centred smaller window,
     * whose spread is about 1/1.44 of the larger one's. */
    w.position = p + innerOffset;
    w.invDeviation = (MLong)(((MInt64)w.invDeviation * 46) >> 5);
    const MLong r2 = Classify(run, w, k + 1, &confidence);
    skip.lastResult = r2;
    if (r2 == 1 &&
        !Report(run, confidence, X - (S >> 1) + margin, Y - (S >> 1) + margin, S - 2 * margin,
                &result))
      return result;
  }
  return result;
}

}  // namespace qm_search

using namespace qm_search;

MLong FaceBasedSearching(MHandle mem, FaceCascade *cascade, WindowRecord *records, MLong count,
                         afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq, MLong win, MLong k,
                         MLong gap, FaceEngineContext *ctx, FaceTrackState *tracks,
                         FaceResult *result, FaceReportCallback report, MVoid *reportUser) {
  if (!cascade || !ctx || !tracks || !hitSeq || !newFaceSeq) return 0;
  SearchRun run = MakeRun(mem, cascade, ctx, tracks, result, report, reportUser, hitSeq,
                          newFaceSeq, groupSeq, FACE_ORIENT_UPRIGHT);
  return ConfirmOneScale(run, records, count, win, k, gap);
}

MLong FaceBasedSearching23(MHandle mem, FaceCascade *cascade, WindowRecord *records,
                           MLong count, afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                           MLong win, MLong k, MLong gap, FaceEngineContext *ctx,
                           FaceTrackState *tracks, FaceResult *result,
                           FaceReportCallback report, MVoid *reportUser, MLong orientation) {
  if (!cascade || !ctx || !tracks || !hitSeq || !newFaceSeq) return 0;
  SearchRun run = MakeRun(mem, cascade, ctx, tracks, result, report, reportUser, hitSeq,
                          newFaceSeq, groupSeq, orientation);
  return ConfirmOneScale(run, records, count, win, k, gap);
}

MLong FineSearching_2scales(MHandle mem, FaceCascade *cascade, WindowRecord *records,
                            MLong count, afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                            const MLong wins[2], MLong k, FaceEngineContext *ctx,
                            FaceTrackState *tracks, FaceResult *result,
                            FaceReportCallback report, MVoid *reportUser) {
  if (!cascade || !ctx || !tracks || !hitSeq || !newFaceSeq || !wins) return 0;
  SearchRun run = MakeRun(mem, cascade, ctx, tracks, result, report, reportUser, hitSeq,
                          newFaceSeq, groupSeq, FACE_ORIENT_UPRIGHT);
  return ConfirmTwoScales(run, records, count, wins, k);
}

MLong FineSearching_2scales23(MHandle mem, FaceCascade *cascade, WindowRecord *records,
                              MLong count, afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                              const MLong wins[2], MLong k, MLong orientation,
                              FaceEngineContext *ctx, FaceTrackState *tracks,
                              FaceResult *result, FaceReportCallback report,
                              MVoid *reportUser) {
  if (!cascade || !ctx || !tracks || !hitSeq || !newFaceSeq || !wins) return 0;
  SearchRun run = MakeRun(mem, cascade, ctx, tracks, result, report, reportUser, hitSeq,
                          newFaceSeq, groupSeq, orientation);
  return ConfirmTwoScales(run, records, count, wins, k);
}
