/*
 * multiscale_search.cpp - the three searches of a full-detection frame.
 *
 * fpaf_afHaarDetectObjects (engine scales above 16) walks every scale from
 * the largest that fits, the centre box first at every scale, then the
 * bands around it. The two-scale search (whole frame at scales up to 16)
 * spreads a centre-box pass and a band pass over alternate frames and
 * covers the smallest scales two at a time; the fine-scale search (the
 * cropped regions) covers the four smallest scales over the whole image.
 * Both end by re-detecting the tracked faces their passes did not confirm.
 * After the scans the hits are associated with the tracks; a search that
 * confirmed nothing follows the tracks by mean shift.
 */
#include "face/core/af_transform.h"
#include "face/search/scale_ladder.h"
#include "face/search/search_run.h"
#include "face/search/track_edit.h"
#include "face/track/meanshift.h"

namespace qm_search {

namespace {

/* Everything a search allocates; released by ReleaseWork on every exit. */
struct SearchWork {
  MHandle mem = MNull;
  afMemStorage *storage = MNull;
  afSeq *hitSeq = MNull;
  afSeq *groupSeq = MNull;
  afSeq *newFaceSeq = MNull;
  afSeq *redetectSeq = MNull; /* re-detection's own work sequence */
  MLong *faceScaleIndex = MNull;
};

afSeq *CandidateSeq(afMemStorage *storage, MHandle mem) {
  return fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), storage, mem);
}

void ReleaseWork(SearchWork &w) {
  if (w.faceScaleIndex) {
    MVoid *block = w.faceScaleIndex;
    fpaf_afFree(&block, w.mem);
    w.faceScaleIndex = MNull;
  }
  if (w.hitSeq) fpaf_afClearSeq(w.hitSeq);
  if (w.groupSeq) fpaf_afClearSeq(w.groupSeq);
  if (w.newFaceSeq) fpaf_afClearSeq(w.newFaceSeq);
  if (w.redetectSeq) fpaf_afClearSeq(w.redetectSeq);
  if (w.storage) fpaf_afReleaseMemStorage(&w.storage, w.mem);
}

/* The allocations of CreateWork, stopping at the first that fails. */
bool AllocateWork(SearchWork &w, MHandle mem, afMemStorage *frame, FaceTrackState *tracks,
                  const FaceEngineContext *ctx, bool withIndex) {
  w.mem = mem;
  if (withIndex) {
    w.faceScaleIndex = (MLong *)fpaf_afAlloc((MDWord)(ctx->maxFaces * sizeof(MLong)), mem);
    if (!w.faceScaleIndex) return false;
  }
  w.storage = fpaf_afCreateChildMemStorage(frame, mem);
  if (!w.storage) return false;
  w.hitSeq = CandidateSeq(w.storage, mem);
  if (!w.hitSeq) return false;
  ClearTrackStates(tracks, ctx);
  w.groupSeq = CandidateSeq(w.storage, mem);
  w.newFaceSeq = w.groupSeq ? CandidateSeq(w.storage, mem) : MNull;
  w.redetectSeq = w.newFaceSeq ? CandidateSeq(w.storage, mem) : MNull;
  return w.redetectSeq != MNull;
}

/* Allocates the work state of `run` (the per-face scale indices when
 * asked), clears trackState once the first sequence exists and hands the
 * sequences to `run`; false, with whatever was made released, without
 * memory. */
bool CreateWork(SearchWork &w, SearchRun &run, afMemStorage *frame, bool withIndex) {
  if (!AllocateWork(w, run.mem, frame, run.tracks, run.ctx, withIndex)) {
    ReleaseWork(w);
    return false;
  }
  run.hitSeq = w.hitSeq;
  run.newFaceSeq = w.newFaceSeq;
  run.groupSeq = w.groupSeq;
  return true;
}

bool ArgsValid(const FaceTrackState *tracks, const FaceEngineContext *ctx,
               const FaceCascade *cascade, const afMemStorage *storage) {
  return tracks && ctx && cascade && storage && ctx->grayImage && ctx->searchMask &&
         ctx->inputImage && ctx->maxFaces >= 1 && ctx->maxFaces <= 0x10000;
}

MLong MinSide(const FaceEngineContext *ctx) {
  return Min(ctx->grayImage->width, ctx->grayImage->height);
}

/* No window of the cascade fits an image of this shorter side. */
bool TooSmall(const FaceEngineContext *ctx, const FaceCascade *cascade) {
  return FindLadderStart(MinSide(ctx), cascade->windowWidth, cascade->scaleCount).k >=
         cascade->scaleCount;
}

/* The per-face scale indices and their minimum. `detection` converts the
 * track widths to detection pixels first (faces below 20 of them get
 * kNoScaleIndex). */
void ComputeFaceScaleIndex(SearchRun &run, MLong *index, const LadderStart &start,
                           bool detection) {
  const FaceTrackState *tracks = run.tracks;
  const MLong scales = run.cascade->scaleCount;
  const MLong n = LiveTracks(tracks, run.ctx);
  MLong minIndex = n > 0 ? scales : scales + 1;
  for (MLong i = 0; i < n; ++i) {
    const MRECT &r = tracks->faceRect[i];
    MLong width = RectWidth(r);
    MLong idx;
    if (detection) {
      MLong x, y;
      TransformImageCoordinatestoDetectionCoordinates(RectCentreX(r), RectCentreY(r), width,
                                                      run.ctx, &x, &y, &width);
      idx = width <= 19 ? kNoScaleIndex : NearestLadderIndex(width / 20.0, start);
    } else {
      idx = NearestLadderIndex(width / 20.0, start);
    }
    index[i] = idx;
    if (idx < minIndex) minIndex = idx;
  }
  run.faceScaleIndex = index;
  run.minFaceScaleIndex = minIndex;
}

inline bool AnyHit(const SearchWork &w) {
  return w.hitSeq->total > 0 || w.newFaceSeq->total > 0;
}

inline bool Polls(DetectorAbortCallback abort, MVoid *user) {
  return abort && abort(0, user) != 0;
}

/* After one step of a pass of the two-scale search, with k and sigma
 * already moved to the next step: true when the pass ends there, for want
 * of memory, on a stop signal, below the smallest scale or on an abort
 * (polled once k is past 2). */
bool PassEnds(SearchRun &run, const SearchWork &w, bool *noHitYet, MLong stop, double sigma,
              MLong k, DetectorAbortCallback abort, MVoid *abortUser) {
  if (run.outOfMemory) return true;
  if (AnyHit(w)) *noHitYet = false;
  if (stop || sigma < 1.0) return true;
  if (k > 2 && Polls(abort, abortUser)) {
    run.ctx->searchAborted = 1;
    return true;
  }
  return false;
}

/* The hits become faces and tracks. */
MRESULT Finish(SearchRun &run, SearchWork &w) {
  MRESULT status = PurifyFaceSeqEle(run.mem, w.hitSeq, w.groupSeq);
  if (status == QM_OK)
    status = AssociateAfterSearch(run.mem, w.hitSeq, w.groupSeq, run.tracks, run.ctx);
  if (status == QM_OK && !run.report && run.ctx->outPriority != 0)
    OutputOrderedFaceList(w.newFaceSeq, run.tracks, run.ctx);
  return status;
}

/* Nothing confirmed: the tracks are followed by mean shift. */
void FollowTracks(SearchRun &run) {
  if (run.tracks->faceCount > 0) afTrackAllFacesMeanshift(run.tracks, run.ctx);
}

/* The end of the two-scale and fine-scale searches: the hits become faces,
 * or the tracks are followed when none was confirmed; the work state is
 * released. */
MRESULT EndSearch(SearchRun &run, SearchWork &w, bool noHitYet) {
  MRESULT status = QM_OK;
  if (run.outOfMemory)
    status = QM_ERR_NO_MEMORY;
  else if (!noHitYet)
    status = Finish(run, w);
  else
    FollowTracks(run);
  ReleaseWork(w);
  return status;
}

/* The whole-frame search found nothing while faces are still followed:
 * the next frames try another orientation, by orientation priority. */
void TurnOrientation(FaceEngineContext *ctx) {
  const MLong o = ctx->orientation;
  if (ctx->orientationPriority == 1) {
    if (o == 1) ctx->orientation = 2;
    else if (o == 2) ctx->orientation = 3;
    else if (o == 3) ctx->orientation = 1;
  } else if (ctx->orientationPriority == 2) {
    if (o == 1) {
      ctx->orientation = ctx->orientationCount == 3 ? 2 : 3;
      ctx->orientationCount = ctx->orientation;
    } else if (o == 2 || o == 3) {
      ctx->orientation = 1;
    }
  }
}

/* Re-detection of every tracked face the passes did not confirm. */
void RedetectUnconfirmed(SearchRun &run, SearchWork &w, bool *noHitYet,
                         DetectorAbortCallback abort, MVoid *abortUser) {
  FaceTrackState *tracks = run.tracks;
  for (MLong i = 0; i < LiveTracks(tracks, run.ctx); ++i) {
    if (tracks->trackState[i] != FACE_TRACK_STALE) continue;
    const MRECT &r = tracks->faceRect[i];
    MLong x, y, s;
    TransformImageCoordinatestoDetectionCoordinates(RectCentreX(r), RectCentreY(r), RectWidth(r),
                                                    run.ctx, &x, &y, &s);
    if (RedetectTrack(run.cascade, run.ctx, tracks, w.redetectSeq, run.mem, run.orientation, x,
                      y, s, i) != QM_OK) {
      run.outOfMemory = 1;
      return;
    }
    if (tracks->trackState[i] != FACE_TRACK_STALE) *noHitYet = false;
    if (Polls(abort, abortUser)) {
      run.ctx->searchAborted = 1;
      return;
    }
  }
}

inline MLong Flip(MLong v) { return v > 1 ? 0 : 1 - v; }

}  // namespace

}  // namespace qm_search

using namespace qm_search;

MRESULT fpaf_afHaarDetectObjects(MHandle mem, FaceTrackState *tracks, FaceEngineContext *ctx,
                                 FaceCascade *cascade, FaceResult *result,
                                 afMemStorage *storage, MLong orientation,
                                 FaceReportCallback report, MVoid *reportUser,
                                 DetectorAbortCallback abort, MVoid *abortUser) {
  if (!ArgsValid(tracks, ctx, cascade, storage)) return QM_ERR_BAD_ARG;
  SearchWork w;
  SearchRun run = MakeRun(mem, cascade, ctx, tracks, result, report, reportUser, MNull, MNull,
                          MNull, orientation);
  bool noHitYet = true;
  MRESULT status = QM_OK;
  if (ctx->framesSinceDetection == 0) {
    if (!CreateWork(w, run, storage, true)) return QM_ERR_NO_MEMORY;
    const LadderStart start =
        FindLadderStart(MinSide(ctx), cascade->windowWidth, cascade->scaleCount);
    ComputeFaceScaleIndex(run, w.faceScaleIndex, start, false);
    ctx->nextGroupId = 1;
    bool ended = TooSmall(ctx, cascade);
    /* The centre box at every scale, then the bands; a stop signal or an
     * abort ends the whole search. */
    for (int pass = 0; pass < 2 && !ended; ++pass) {
      double sigma = start.sigma;
      for (MLong k = start.k;;) {
        const MLong stop = pass == 0 ? ScanCentre(run, sigma, k) : ScanBands(run, sigma, k);
        if (run.outOfMemory) break;
        if (AnyHit(w)) noHitYet = false;
        if (stop) {
          ended = true;
          break;
        }
        sigma *= kScaleDown;
        if (sigma < 1.0) break;
        ++k;
        if (k > 2 && Polls(abort, abortUser)) {
          ctx->searchAborted = 1;
          ended = true;
          break;
        }
      }
      if (run.outOfMemory) break;
    }
    if (run.outOfMemory) status = QM_ERR_NO_MEMORY;
  }
  if (status == QM_OK && !noHitYet) {
    status = Finish(run, w);
  } else if (status == QM_OK) {
    FollowTracks(run);
    if (tracks->faceCount > 0 && ctx->framesSinceDetection == 0) TurnOrientation(ctx);
  }
  ReleaseWork(w);
  return status;
}

MRESULT fpaf_afHaarDetectObjects_TwoScale(MHandle mem, FaceTrackState *tracks,
                                          FaceEngineContext *ctx, FaceCascade *cascade,
                                          FaceResult *result, afMemStorage *storage,
                                          MLong orientation, FaceReportCallback report,
                                          MVoid *reportUser, DetectorAbortCallback abort,
                                          MVoid *abortUser) {
  if (!ArgsValid(tracks, ctx, cascade, storage)) return QM_ERR_BAD_ARG;
  SearchWork w;
  SearchRun run = MakeRun(mem, cascade, ctx, tracks, result, report, reportUser, MNull, MNull,
                          MNull, orientation);
  if (!CreateWork(w, run, storage, true)) return QM_ERR_NO_MEMORY;
  const MLong S = cascade->scaleCount;
  const LadderStart start = FindLadderStart(MinSide(ctx), cascade->windowWidth, S);
  ComputeFaceScaleIndex(run, w.faceScaleIndex, start, true);
  ctx->nextGroupId = 1;
  bool noHitYet = true;

  /* Passes of this frame: at engine scales 9 to 16 a preview frame
   * searches the centre box or the bands, alternately. */
  if (ctx->searchMode == FACE_MODE_WHOLE &&
      (ctx->orientation == FACE_ORIENT_UPRIGHT || tracks->faceCount > 0))
    ctx->twoScaleFirst = Flip(ctx->twoScaleFirst);
  if (ctx->newFaceFollowUp) ctx->twoScaleFirst = 1;
  ctx->twoScaleSecond = Flip(ctx->twoScaleFirst);
  if (ctx->stillImageMode || ctx->faceScale <= 8) ctx->twoScaleFirst = ctx->twoScaleSecond = 1;
  const bool rotatedWhole =
      ctx->searchMode == FACE_MODE_ROTATED && ctx->rotatedScale == FACE_ROTATED_WHOLE;
  if (rotatedWhole) ctx->twoScaleSecond = 1;

  const bool tooSmall = TooSmall(ctx, cascade);
  if (!tooSmall && ctx->twoScaleSecond == 1) {
    /* Centre box: from index S - 5 up to the largest scale, then the four
     * smallest two at a time. */
    double sigma = 2.0736;
    for (MLong k = S - 5;;) {
      MLong stop;
      if (k < S - 4 || sigma < 1.2) {
        stop = ScanCentre(run, sigma, k);
        if (k < S - 4) {
          --k;
          sigma *= kScaleUp;
          if (k < 0) {
            k = S - 4;
            sigma = 1.728;
          }
        } else {
          ++k;
          sigma *= kScaleDown;
        }
      } else {
        stop = ScanCentreTwoScales(run, sigma, k);
        k += 2;
        sigma *= kScaleDown;
        sigma *= kScaleDown;
      }
      if (PassEnds(run, w, &noHitYet, stop, sigma, k, abort, abortUser)) break;
    }
  }
  if (!tooSmall && !run.outOfMemory && ctx->twoScaleFirst == 1 && !ctx->searchAborted &&
      !rotatedWhole) {
    /* Bands: from the largest scale down, the smallest two at a time. */
    double sigma = start.sigma;
    for (MLong k = start.k;;) {
      MLong stop;
      if (k < S - 4 || sigma < 1.2) {
        stop = ScanBands(run, sigma, k);
        ++k;
        sigma *= kScaleDown;
      } else {
        stop = ScanBandsTwoScales(run, sigma, k);
        k += 2;
        sigma *= kScaleDown;
        sigma *= kScaleDown;
      }
      if (PassEnds(run, w, &noHitYet, stop, sigma, k, abort, abortUser)) break;
    }
  }
  if (!tooSmall && !run.outOfMemory) RedetectUnconfirmed(run, w, &noHitYet, abort, abortUser);
  return EndSearch(run, w, noHitYet);
}

MRESULT fpaf_afHaarDetectObjects_FineScale(MHandle mem, FaceTrackState *tracks,
                                           FaceEngineContext *ctx, FaceCascade *cascade,
                                           FaceResult *result, afMemStorage *storage,
                                           MLong orientation, FaceReportCallback report,
                                           MVoid *reportUser, DetectorAbortCallback abort,
                                           MVoid *abortUser) {
  if (!ArgsValid(tracks, ctx, cascade, storage)) return QM_ERR_BAD_ARG;
  SearchWork w;
  SearchRun run = MakeRun(mem, cascade, ctx, tracks, result, report, reportUser, MNull, MNull,
                          MNull, orientation);
  if (!CreateWork(w, run, storage, false)) return QM_ERR_NO_MEMORY;
  MLong savedBox[4];
  for (int i = 0; i < 4; ++i) savedBox[i] = ctx->centreBox[i];
  ctx->centreBox[0] = 0;
  ctx->centreBox[1] = 0;
  ctx->centreBox[2] = ctx->grayImage->width - 1;
  ctx->centreBox[3] = ctx->grayImage->height - 1;
  ctx->nextGroupId = 1;
  bool noHitYet = true;
  const bool tooSmall = TooSmall(ctx, cascade);
  if (!tooSmall) {
    /* The four smallest scales, two at a time, over the whole image. */
    double sigma = 1.728;
    MLong k = cascade->scaleCount - 4;
    for (int step = 0; step < 2; ++step, sigma *= kScaleDown2, k += 2) {
      ScanCentreTwoScales(run, sigma, k);
      if (run.outOfMemory) break;
      if (AnyHit(w)) noHitYet = false;
      if (Polls(abort, abortUser)) {
        ctx->searchAborted = 1;
        break;
      }
    }
  }
  for (int i = 0; i < 4; ++i) ctx->centreBox[i] = savedBox[i];
  if (!tooSmall && !run.outOfMemory) RedetectUnconfirmed(run, w, &noHitYet, abort, abortUser);
  return EndSearch(run, w, noHitYet);
}
