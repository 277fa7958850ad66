/*
 * redetect.cpp - looking for a tracked face again around its last place:
 * at its own scale with the looser first stages of the cascade, where one
 * hit is enough, then at the two neighbouring scales on each side with the
 * whole cascade, where two agreeing hits are needed. A face found this way
 * updates its track directly.
 */
#include "face/core/af_transform.h"
#include "face/search/search_run.h"
#include "face/search/track_edit.h"
#include "face/track/meanshift.h"

namespace qm_search {

namespace {

/* The scale nearest to a face of `size` detection pixels: its index and
 * factor (a tie keeps the larger factor). */
void NearestScale(MLong size, MLong scaleCount, MLong *index, double *factor) {
  const double s = size / 20.0;
  MLong n = scaleCount - 1;
  double f = 1.0;
  if (s > 1.0) {
    do {
      f *= 1.2;
      --n;
    } while (!(s <= f || n == 0));
  }
  const double g = f * 0.8333333333333334;
  if ((f - s) > (s - g)) {
    ++n;
    f = g;
  }
  *index = n;
  *factor = f;
}

/* Track i takes the face of the window (x, y, w) in detection pixels. */
void UpdateTrack(FaceTrackState *tracks, const FaceEngineContext *ctx, MLong orientation, MLong i,
                 MLong x, MLong y, MLong w) {
  const MRECT old = tracks->faceRect[i];
  CountDetection(tracks, i);
  FaceTrackShiftHistory(tracks, i, &old);
  MLong dx, dy, X, Y, S;
  TurnedWindowLead(orientation, &dx, &dy);
  TransformDetectionCoordinatestoImageCoordinates(x - dx + (w >> 1), y - dy + (w >> 1), w, ctx, &X,
                                                  &Y, &S);
  const MLong r = S >> 1;
  const MLong W = ctx->inputImage->width, H = ctx->inputImage->height;
  MRECT now = {Max(0, X - r), Max(0, Y - r), Min(W - 1, X + r), Min(H - 1, Y + r)};
  tracks->faceRect[i] = now;
}

enum ScaleOutcome { kNoFace, kFound, kStop };

/* One scale of the search around (X, Y): windows whose centre stays within
 * t of it, on the scale's grid. Pushes every window the cascade accepts and
 * pairs it; kFound when a pair updated the track, kStop when a hit could
 * not be stored. */
ScaleOutcome SearchScale(FaceCascade *cascade, FaceEngineContext *ctx, FaceTrackState *tracks,
                         afSeq *hits, MHandle mem, MLong orientation, MLong X, MLong Y, MLong t,
                         double sigma, MLong k, MLong i) {
  const MLong step = sigma > 2.0 ? (MLong)(sigma * 1024.0) : 2048;
  const MLong win = (MLong)(20.0 * sigma + 0.5);
  const MLong h = win >> 1;
  const MLong W = ctx->grayImage->width, H = ctx->grayImage->height;
  const MLong xs = Max(0, X + 1 - t - h), xe = Min(X + t - h, W - win);
  const MLong ys = Max(0, Y + 1 - t - h), ye = Min(Y + t - h, H - win);
  if (xs > xe || ys > ye) return kNoFace;

  MLong *points[SIXSEG_POINTS];
  afSetImagesForHaarClassifierCascade(cascade, orientation - 1, sigma);
  const bool turned = Turned(orientation);
  if (turned)
    PreCalculateSigFilter23(points, win, ctx->sumImage, orientation);
  else
    PreCalculateSigFilter(points, win, ctx->sumImage);
  const MLong iw = cascade->sumHeader.cols;
  for (MLong Yq = ys * 1024; Yq < ye * 1024; Yq += step) {
    const MLong y = (Yq + 512) >> 10;
    for (MLong Xq = xs * 1024; Xq < xe * 1024; Xq += step) {
      const MLong x = (Xq + 512) >> 10;
      WindowRecord w = {y * iw + x, 0};
      const bool pass = turned ? afSixSeg23_feature(points, w.position, orientation) != 0
                               : afSixSeg1_feature(points, w.position) != 0;
      if (!pass) continue;
      ComputeInvVar(cascade, k, &w, 1);
      if (w.invDeviation == 0) continue; /* flat: no face */
      MLong confidence = 0;
      const MLong r = turned ? runClassifier23(cascade, &w, k, orientation, &confidence)
                             : runClassifier(cascade, &w, k, &confidence);
      if (r != 1) continue;
      const afCandidate hit = {confidence, x, y, win, 0, 1};
      if (!fpaf_afSeqPush(hits, &hit, mem)) return kStop;
      afCandidate pair;
      if (PairNewestHit(hits, ctx, &pair)) {
        UpdateTrack(tracks, ctx, orientation, i, pair.x, pair.y, pair.width);
        return kFound;
      }
    }
  }
  return kNoFace;
}

}  // namespace

MRESULT RedetectTrack(FaceCascade *cascade, FaceEngineContext *ctx, FaceTrackState *tracks,
                      afSeq *hits, MHandle mem, MLong orientation, MLong X, MLong Y, MLong S,
                      MLong i) {
  ctx->nextGroupId = 1;
  fpaf_afClearSeq(hits);
  if (S < 20 || i < 0 || i >= ctx->maxFaces) return QM_OK;
  const MLong scales = cascade->scaleCount;
  MLong n;
  double f;
  NearestScale(S, scales, &n, &f);
  const MLong t = S / 3;
  /* The windows that hold a face centred at (X, Y). */
  MLong dx, dy;
  TurnedWindowLead(orientation, &dx, &dy);
  X += dx, Y += dy;
  const MLong savedStages = cascade->stageCount;
  MRESULT status = QM_OK;
  /* The own scale first, then one and two scales larger and smaller. */
  static const MLong kOffsets[5] = {0, 1, -1, 2, -2};
  for (MLong v = 0; v < 5; ++v) {
    const MLong d = kOffsets[v];
    const MLong k = n - d;
    cascade->stageCount = d == 0 ? FaceRedetectStages(savedStages) : savedStages;
    if (k < 0 || k >= scales || (ctx->searchMode != FACE_MODE_WHOLE && k <= 5)) continue;
    double sigma = f;
    for (MLong j = 0; j < d; ++j) sigma *= 1.2;
    for (MLong j = 0; j < -d; ++j) sigma *= 0.8333333333333334;
    const ScaleOutcome o =
        SearchScale(cascade, ctx, tracks, hits, mem, orientation, X, Y, t, sigma, k, i);
    if (o == kStop) status = QM_ERR_NO_MEMORY;
    if (o != kNoFace) break;
    if (d == 0 && hits->total >= 1) {
      /* At the face's own scale one hit is enough. */
      const afCandidate first = *SeqCandidate(hits, 0);
      UpdateTrack(tracks, ctx, orientation, i, first.x, first.y, first.width);
      break;
    }
  }
  cascade->stageCount = savedStages;
  fpaf_afClearSeq(hits);
  return status;
}

}  // namespace qm_search

using namespace qm_search;

MLong FaceRedetectStages(MLong stageCount) {
  const MLong n = (MLong)(((MInt64)stageCount * 3) / 4);
  return n < 1 ? (stageCount < 1 ? stageCount : 1) : n;
}

MVoid DetectFaceinRegion(FaceCascade *cascade, FaceEngineContext *ctx, FaceTrackState *tracks,
                         afSeq *hits, MHandle mem, MLong orientation, MLong X, MLong Y, MLong S,
                         MLong i) {
  if (!cascade || !ctx || !tracks || !hits || !ctx->grayImage) return;
  RedetectTrack(cascade, ctx, tracks, hits, mem, orientation, X, Y, S, i);
}

MRESULT fpaf_LocalFaceDetect(MHandle mem, FaceTrackState *tracks, FaceEngineContext *ctx,
                             FaceCascade *cascade, FaceResult *result, afMemStorage *storage,
                             MLong orientation, FaceReportCallback report, MVoid *reportUser,
                             DetectorAbortCallback abort, MVoid *abortUser) {
  (void)result, (void)report, (void)reportUser;
  if (!tracks || !ctx || !cascade || !storage || !ctx->grayImage) return QM_ERR_BAD_ARG;
  ClearTrackStates(tracks, ctx);
  afMemStorage *child = fpaf_afCreateChildMemStorage(storage, mem);
  afSeq *hits = child ? fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), child, mem)
                      : MNull;
  if (!hits) {
    if (child) fpaf_afReleaseMemStorage(&child, mem);
    return QM_ERR_NO_MEMORY;
  }
  MRESULT status = QM_OK;
  for (MLong i = 0; i < LiveTracks(tracks, ctx); ++i) {
    const MRECT &r = tracks->faceRect[i];
    MLong x, y, s;
    TransformImageCoordinatestoDetectionCoordinates(RectCentreX(r), RectCentreY(r), RectWidth(r),
                                                    ctx, &x, &y, &s);
    if (RedetectTrack(cascade, ctx, tracks, hits, mem, orientation, x, y, s, i) != QM_OK)
      status = QM_ERR_NO_MEMORY;
    if (status != QM_OK) break;
    if (abort && abort(0, abortUser)) {
      ctx->searchAborted = 1;
      break;
    }
  }
  if (status == QM_OK) {
    /* The faces not found again are followed by mean shift or dropped. */
    for (MLong i = 0; i < LiveTracks(tracks, ctx); ++i)
      if (tracks->trackState[i] == FACE_TRACK_STALE) afMeanshiftFollowTrack(tracks, ctx, i);
    MoveTrackHist(tracks, ctx);
  }
  fpaf_afClearSeq(hits);
  fpaf_afReleaseMemStorage(&child, mem);
  return status;
}
