/*
 * engine_schedule.cpp - the frame scheduler: what one preview frame is used
 * for. A frame is a full detection (the cascade searches one region) or a
 * tracking frame (the tracked faces are looked for near their last places);
 * the region sampled into the detection image follows a schedule while no
 * face is tracked and the faces' positions while some are.
 */
#include "qmfpaf.h"

#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/engine/engine_internal.h"
#include "face/prep/prep_family.h"

namespace qm_face {

namespace {

MLong LongSide(const FaceEngineContext *ctx) {
  const MLong w = ctx->inputImage->width, h = ctx->inputImage->height;
  return w > h ? w : h;
}

bool MidScaleScale(MLong faceScale) { return faceScale >= 9 && faceScale <= 16; }

/* Region extent of `count` detection pixels at a Q10 zoom. */
MLong Extent(MLong count, MLong zoom) { return (MLong)(((MInt64)count * zoom + 512) >> 10); }

MLong NextQuadrant(MLong q) { return (q < 0 || q >= 3) ? 0 : q + 1; }

}  // namespace

MLong FaceRegionBits(const FaceEngineContext *ctx, const FaceTrackState *tracks) {
  const MLong W = ctx->inputImage->width, H = ctx->inputImage->height;
  const MLong u = (MLong)(((MInt64)LongSide(ctx) * 1024) / 320);
  const MLong big = (MLong)(((MInt64)u * 55) >> 10);
  const MLong medium = (MLong)(((MInt64)u * 39) >> 10);
  const MLong small = (MLong)(((MInt64)u * 29) >> 10);
  const MLong detW = FaceDetWidth(ctx), detH = FaceDetHeight(ctx);
  const MLong MW = Extent(detW, ctx->midZoom), MH = Extent(detH, ctx->midZoom);
  const MLong FW = Extent(detW, ctx->fineZoom), FH = Extent(detH, ctx->fineZoom);
  const MLong ml = ctx->midLeft, mt = ctx->midTop, fl = ctx->fineLeft, ft = ctx->fineTop;
  MLong bits = 0;
  for (MLong i = 0; i < tracks->faceCount; ++i) {
    const MRECT &r = tracks->faceRect[i];
    const MLong w = r.right + 1 - r.left;
    const MLong cx = (r.left + r.right + 1) >> 1, cy = (r.top + r.bottom + 1) >> 1;
    const bool insideMidEdges = ml <= cx && cx <= ml + MW && mt <= cy && cy <= mt + MH;
    const bool insideMid = ml < cx && cx < ml + MW && mt < cy && cy < mt + MH;
    const bool insideFine = fl < cx && cx < fl + FW && ft < cy && cy < ft + FH;
    if (!MidScaleScale(ctx->faceScale) || w > big || (w > medium && !insideMidEdges)) {
      bits |= FACE_REGION_WHOLE;
    } else if (w > small && insideMid) {
      bits |= FACE_REGION_MID;
    } else if (insideFine) {
      bits |= FACE_REGION_FINE;
    } else {
      const MLong q = (cx < (W >> 1) ? 0 : 2) + (cy < (H >> 1) ? 0 : 1);
      bits |= FACE_REGION_QUADRANT0 << q;
    }
  }
  return bits;
}

void AdvanceSchedule(FaceEngineContext *ctx, MLong regionBits, MLong followUp) {
  if (regionBits == 0) ctx->rotatedAllowed = 1;
  const MLong scale = ctx->faceScale;
  MLong &mode = ctx->scheduledMode;
  if (!MidScaleScale(scale) || scale <= 12) {
    // These scales have no follow-up searches around new faces: the
    // follow-up ends here, so that tracking frames come back.
    ctx->newFaceFollowUp = 0;
    if (!MidScaleScale(scale)) {
      mode = FACE_MODE_WHOLE;
    } else {
      // Whole frame and fine region alternate.
      mode = (mode == FACE_MODE_WHOLE || mode == FACE_MODE_MID) ? FACE_MODE_FINE : FACE_MODE_WHOLE;
      ctx->rotatedAllowed = 0;
    }
    return;
  }
  if (followUp == 0) {
    switch (mode) {
      case FACE_MODE_ROTATED: mode = FACE_MODE_WHOLE; break;
      case FACE_MODE_WHOLE: mode = FACE_MODE_FINE; break;
      case FACE_MODE_FINE: mode = FACE_MODE_MID; break;
      case FACE_MODE_MID:
        if (scale == 16) {
          mode = FACE_MODE_QUADRANT;
          ctx->scheduleQuadrant = NextQuadrant(ctx->scheduleQuadrant);
        } else {
          mode = FACE_MODE_ROTATED;
        }
        break;
      case FACE_MODE_QUADRANT: mode = FACE_MODE_ROTATED; break;
      default: break;
    }
    if (mode == FACE_MODE_ROTATED && ctx->rotatedAllowed == 0) mode = FACE_MODE_WHOLE;
    return;
  }
  // A follow-up of faces that appeared after a frame without faces: search
  // around where they appeared until each neighbouring region had a turn.
  switch (ctx->newFaceMode) {
    case FACE_MODE_FINE:
      // A quadrant window of detW x detH at fineZoom needs a long side of 320.
      mode = LongSide(ctx) < 320 ? FACE_MODE_WHOLE : FACE_MODE_QUADRANT;
      if (++ctx->scheduleQuadrant > 3) {
        ctx->scheduleQuadrant = 0;
        ctx->newFaceFollowUp = 0;
      }
      break;
    case FACE_MODE_WHOLE:
    case FACE_MODE_MID:
      mode = mode + 1 > 1 ? FACE_MODE_WHOLE : mode + 1;
      if (mode == ctx->newFaceMode) ctx->newFaceFollowUp = 0;
      break;
    case FACE_MODE_QUADRANT:
      ctx->newFaceFollowUp = 0;
      if (mode == FACE_MODE_ROTATED && ctx->rotatedAllowed == 0) mode = FACE_MODE_WHOLE;
      break;
    default: break;
  }
}

void ChooseTrackingMode(FaceEngineContext *ctx, MLong regionBits) {
  const MLong L = LongSide(ctx);
  MLong best = 0, bestHits = -1;
  for (MLong i = 0; i < 4; ++i) {
    if (ctx->regionHits[i] != -1 && ctx->regionHits[i] > bestHits) {
      best = i;
      bestHits = ctx->regionHits[i];
    }
  }
  ctx->regionHits[best] = 0;
  ctx->searchMode = best;
  if (L < 240 && best == FACE_MODE_MID) {
    ctx->searchMode = FACE_MODE_WHOLE;
    ctx->regionHits[0] = 0;
  }
  if (L < 160 && ctx->searchMode == FACE_MODE_FINE) {
    ctx->searchMode = FACE_MODE_WHOLE;
    ctx->regionHits[0] = 0;
  } else if (ctx->searchMode == FACE_MODE_QUADRANT) {
    if (L < 320) {
      ctx->searchMode = FACE_MODE_WHOLE;
      ctx->regionHits[0] = 0;
    } else {
      MLong q = ctx->trackQuadrant;
      for (int step = 0; step < 4; ++step) {
        q = NextQuadrant(q);
        if (regionBits & (FACE_REGION_QUADRANT0 << q)) break;
      }
      ctx->trackQuadrant = q;
    }
  }
}

}  // namespace qm_face

using namespace qm_face;

MRESULT afDetectFaceAndFeature(MHandle mem, FaceEngine *engine, const MVoid *pixels,
                               FaceResult *result, MLong orientation,
                               FaceReportCallback reportCallback, MVoid *reportUser,
                               DetectorAbortCallback abortCallback, MVoid *abortUser) {
  FaceEngineContext *ctx = engine->context;
  FaceTrackState *tracks = engine->tracks;
  const MLong priority = ctx->orientationPriority;
  const bool still = ctx->stillImageMode != 0;

  if (ctx->trackingFrames == 0 && tracks->faceCount > 0) {
    FaceTrackStateClear(tracks, ctx->maxFaces);
    ctx->framesSinceDetection = 0;
    const MLong o = ResetOrientation(priority);
    if (o > 0) ctx->orientation = o;
  }
  if (ctx->trackingEnabled == 0 && !still) {
    result->count = 0;
    return QM_ERR_STATE;
  }
  if (priority == 9)
    ctx->orientation = (orientation >= 1 && orientation <= 4) ? orientation : FACE_ORIENT_UPRIGHT;
  ctx->inputImage->data = const_cast<MByte *>(static_cast<const MByte *>(pixels));
  ctx->firstFaceOnly = reportCallback != nullptr ? 1 : 0;

  // Frame kind.
  if (ctx->framesSinceDetection > ctx->trackingFrames) ctx->framesSinceDetection = 0;
  if (ctx->newFaceFollowUp != 0) ctx->framesSinceDetection = 0;
  ctx->searchAborted = 0;
  const MLong facesAtStart = tracks->faceCount;
  ctx->fullDetection = (ctx->framesSinceDetection == 0 || facesAtStart == 0) ? 1 : 0;

  // Orientation trials reuse the last prepared images while no face is
  // tracked; only the upright frames of the cycle advance the schedule.
  MLong regionBits = 0;
  if (!still && (priority == 1 || priority == 2 || priority == 7 || priority == 8)) {
    ctx->reusePrepared = (ctx->orientation >= 2 && facesAtStart == 0) ? 1 : 0;
    ctx->scheduleActive = (ctx->orientation == FACE_ORIENT_UPRIGHT || facesAtStart > 0) ? 1 : 0;
  } else {
    ctx->reusePrepared = 0;
    ctx->scheduleActive = 1;
  }
  if (ctx->scheduleActive) regionBits = FaceRegionBits(ctx, tracks);

  if (!still) {
    if (ctx->fullDetection && ctx->scheduleActive)
      AdvanceSchedule(ctx, regionBits, ctx->newFaceFollowUp);
    for (MLong i = 0; i < 3; ++i) {
      if (regionBits & (1 << i))
        ++ctx->regionHits[i];
      else
        ctx->regionHits[i] = -1;
    }
    if (regionBits & FACE_REGION_QUADRANTS)
      ++ctx->regionHits[3];
    else
      ctx->regionHits[3] = -1;
    if (ctx->fullDetection) {
      ctx->searchMode = ctx->scheduledMode;
      if (ctx->searchMode >= FACE_MODE_WHOLE && ctx->searchMode <= FACE_MODE_QUADRANT)
        ctx->regionHits[ctx->searchMode] = 0;
    } else {
      ChooseTrackingMode(ctx, regionBits);
    }
    if (ctx->fullDetection && ctx->searchMode == FACE_MODE_WHOLE &&
        (facesAtStart > 0 || ctx->orientation == FACE_ORIENT_UPRIGHT))
      ctx->maskCycle = (ctx->maskCycle + 1) & 3;
  }

  if (ctx->reusePrepared == 0) {
    ctx->bufferRead = 0;
    RunPreparation(ctx, tracks);
    ctx->bufferRead = 1;
  }

  MRESULT status;
  if (ctx->fullDetection)
    status = DetectFace(mem, engine, ctx, tracks, result, reportCallback, reportUser,
                        abortCallback, abortUser);
  else
    status = DetectFace(mem, engine, ctx, tracks, result, nullptr, nullptr, nullptr, nullptr);

  if (tracks->faceCount == 0)
    ctx->framesSinceDetection = 0;
  else
    ++ctx->framesSinceDetection;
  return status;
}

MRESULT QMFPAF_FaceFeatureDetect(MHandle hMemMgr, FaceEngine *engine, const MVoid *pixels,
                                 FaceResult *result, MLong orientation,
                                 FaceReportCallback reportCallback, MVoid *reportUser,
                                 DetectorAbortCallback abortCallback, MVoid *abortUser) {
  if (pixels == nullptr || result == nullptr || result->rects == nullptr ||
      !FaceEngineValid(engine))
    return QM_ERR_BAD_ARG;
  FaceEngineContext *ctx = engine->context;
  // A callback of a running call that calls again would change the images
  // and tracks the search is reading.
  if (ctx->callRunning) return QM_ERR_BAD_ARG;
  // The record of the latest frame call is the one tracking-off clears: a
  // host may have copied the record it gave at initialisation and let the
  // first one go.
  ctx->result = result;
  ctx->callRunning = 1;
  const MRESULT status = afDetectFaceAndFeature(hMemMgr, engine, pixels, result, orientation,
                                                reportCallback, reportUser, abortCallback, abortUser);
  ctx->callRunning = 0;
  return status;
}
