/*
 * engine_driver.cpp - the per-frame driver: after the scheduler has
 * prepared the work images it stretches dark frames, turns the images for
 * the upside-down orientation, builds the integral images, runs the search
 * (or the re-detection of a tracking frame), moves the orientation schedule
 * on while nothing is found, writes the smoothed faces into the result and
 * keeps the colour models, and decides when dark mode starts and ends.
 */
#include "face/engine/engine_internal.h"

#include "face/core/af_integral.h"
#include "face/core/af_storage.h"
#include "face/core/af_transform.h"
#include "face/model/window_prefilter.h"
#include "face/search/face_search.h"
#include "face/track/colour_model.h"
#include "face/track/exp_smooth.h"

namespace qm_face {

namespace {

/* Edge-map kinds of fpaf_GetHaarEdgeSumMap. */
const MLong kEdgeUpright = 1;
const MLong kEdgeLeft = 2;
const MLong kEdgeRight = 3;

bool IsTrialFrame(const FaceEngineContext *ctx) {
  return ctx->stillImageMode == 0 && ctx->darkTry != 0 &&
         ctx->scheduledMode == ctx->darkTryMode;
}

/* The mean grey level from the whole integral image (the sum of every
 * pixel), read without wrapping for any detection size. */
MLong MeanFromIntegral(const FaceEngineContext *ctx, const afImage *source) {
  const MInt64 pixels = (MInt64)source->width * source->height;
  if (pixels <= 0) return 0;
  MInt64 total;
  if (pixels * 255 <= (MInt64)0xFFFFFFFFu) {
    const afImage *sum = ctx->sumImage;
    const MByte *last = sum->data + (size_t)source->height * sum->rowBytes;
    total = reinterpret_cast<const MDWord *>(last)[source->width];
  } else {
    total = 0;
    for (MLong y = 0; y < source->height; ++y) {
      const MByte *row = source->data + (size_t)y * source->rowBytes;
      for (MLong x = 0; x < source->width; ++x) total += row[x];
    }
  }
  return (MLong)(total / pixels);
}

/* Integral images of a tracking frame over one rectangle covering every
 * tracked face with a margin of 0.864 of its size. */
void IntegralAroundTracks(FaceEngineContext *ctx, const FaceTrackState *tracks,
                          const afImage *source) {
  const MLong W = source->width, H = source->height;
  MLong x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (MLong i = 0; i < tracks->faceCount; ++i) {
    const MRECT &r = tracks->faceRect[i];
    MLong x, y, s;
    TransformImageCoordinatestoDetectionCoordinates(r.left, r.top, r.right + 1 - r.left, ctx, &x,
                                                    &y, &s);
    const MLong m = (MLong)(s * 1.728 * 0.5 + 0.5);
    const MLong l = x - m > 0 ? x - m : 0, t = y - m > 0 ? y - m : 0;
    const MLong rr = x + s + m < W - 1 ? x + s + m : W - 1;
    const MLong bb = y + s + m < H - 1 ? y + s + m : H - 1;
    if (l < x0) x0 = l;
    if (t < y0) y0 = t;
    if (rr > x1) x1 = rr;
    if (bb > y1) y1 = bb;
  }
  // The rebuilt block starts on a multiple of 4 columns and rows.
  if (x0 > 0) x0 = ((x0 + 3) & ~3) - 4 > 0 ? ((x0 + 3) & ~3) - 4 : 0;
  if (y0 > 0) y0 = ((y0 + 3) & ~3) - 4 > 0 ? ((y0 + 3) & ~3) - 4 : 0;
  if (x0 > x1 || y0 > y1) return;
  fpaf_afIntegral_RECT(source, x0, y0, x1, y1, ctx->sumImage, ctx->sqSumImage);
}

/* The dark-mode stretch and the trial stretch (driver step 5, before the
 * integral images). */
void StretchFrame(FaceEngineContext *ctx) {
  if (ctx->darkMode == 0) {
    ctx->stretchApplied = 0;
    if (ctx->orientation == FACE_ORIENT_UPRIGHT && ctx->fullDetection && IsTrialFrame(ctx))
      LogTransform(ctx->grayImage, ctx->sumImage);
    return;
  }
  if (ctx->fullDetection && ctx->searchMode == FACE_MODE_WHOLE) {
    const MInt64 pixels = (MInt64)ctx->grayImage->width * ctx->grayImage->height;
    const MInt64 sum = LogTransformSum(ctx->grayImage, ctx->sumImage);
    ctx->meanBrightness = pixels > 0 ? (MLong)(sum / pixels) : 0;
  } else {
    LogTransform(ctx->grayImage, ctx->sumImage);
    if (ctx->searchMode != FACE_MODE_WHOLE) LogTransform(ctx->frameY, ctx->sumImage);
  }
  ctx->stretchApplied = 1;
}

MRESULT RunDetector(MHandle mem, FaceEngine *engine, FaceEngineContext *ctx,
                    FaceTrackState *tracks, FaceResult *result, afMemStorage *storage,
                    FaceReportCallback report, MVoid *reportUser, DetectorAbortCallback abort,
                    MVoid *abortUser) {
  const MLong o = ctx->orientation == FACE_ORIENT_FLIPPED ? FACE_ORIENT_UPRIGHT : ctx->orientation;
  FaceCascade *model = engine->model;
  if (!ctx->fullDetection)
    return fpaf_LocalFaceDetect(mem, tracks, ctx, model, result, storage, o, report, reportUser,
                                abort, abortUser);
  if (ctx->faceScale > 16)
    return fpaf_afHaarDetectObjects(mem, tracks, ctx, model, result, storage, o, report,
                                    reportUser, abort, abortUser);
  if (ctx->searchMode == FACE_MODE_WHOLE ||
      (ctx->searchMode == FACE_MODE_ROTATED && ctx->rotatedScale == FACE_ROTATED_WHOLE))
    return fpaf_afHaarDetectObjects_TwoScale(mem, tracks, ctx, model, result, storage, o, report,
                                             reportUser, abort, abortUser);
  return fpaf_afHaarDetectObjects_FineScale(mem, tracks, ctx, model, result, storage, o, report,
                                            reportUser, abort, abortUser);
}

}  // namespace

void AdvanceOrientation(FaceEngineContext *ctx, const FaceTrackState *tracks, MLong searched) {
  const bool faces = tracks->faceCount > 0;
  const MLong p = ctx->orientationPriority;
  MLong &t = ctx->orientationTries;
  if (searched == FACE_ORIENT_UPRIGHT && !faces) {
    if (t == 0) ctx->scheduledMode = FACE_MODE_WHOLE;
    if (++t > ctx->orientationTryLimit) t = 1;
    if (ctx->scheduledMode == FACE_MODE_ROTATED && ctx->stretchApplied == 0) {
      if (++ctx->darkTryCount == 2) {
        ctx->darkTryMode = ctx->darkTryMode >= 2 || ctx->darkTryMode < 0 ? 0 : ctx->darkTryMode + 1;
        ctx->darkTry = 1;
        ctx->darkTryCount = 0;
      } else {
        ctx->darkTry = 0;
      }
    }
    switch (p) {
      case 1: ctx->orientation = ctx->searchMode == FACE_MODE_ROTATED ? 1 : 2; break;
      case 7: ctx->orientation = ctx->searchMode == FACE_MODE_ROTATED ? 4 : 2; break;
      case 8: {
        // A fixed 15-step sequence of the other three orientations.
        const MLong v = (t == 1 || t == 4 || t == 7 || t == 13) ? 2
                        : (t == 2 || t == 8 || t == 11 || t == 14) ? 3
                                                                   : 4;
        ctx->orientation = ctx->orientationCount = v;
        break;
      }
      case 2:
        if (t == 5 || t == 10)
          ctx->orientation = 1;
        else
          ctx->orientation = ctx->orientationCount = (t & 1) ? 2 : 3;
        break;
      default: break;
    }
  } else if (faces) {
    t = 0;
  } else if (searched == FACE_ORIENT_LEFT) {
    if (p == 1 || p == 7) ctx->orientation = 3;
    if (p == 2 || p == 8) ctx->orientation = 1;
  } else if (searched == FACE_ORIENT_RIGHT) {
    if (p == 7) ctx->orientation = 4;
    if (p == 1 || p == 2 || p == 8) ctx->orientation = 1;
  } else if (searched == FACE_ORIENT_FLIPPED) {
    if (p < 3 || p > 6) ctx->orientation = 1;
  }
  // The rotated search turns the other way after every upright whole-frame
  // schedule step, and moves to the next region after both turns.
  if (ctx->fullDetection && ctx->scheduledMode == FACE_MODE_WHOLE &&
      (searched == FACE_ORIENT_UPRIGHT || faces)) {
    ctx->rotatedDirection = ctx->rotatedDirection == 0 ? 1 : 0;
    if (ctx->rotatedDirection == 0)
      ctx->rotatedScale = (ctx->rotatedScale >= 0 && ctx->rotatedScale < 2) ? ctx->rotatedScale + 1
                                                                            : 0;
  }
}

}  // namespace qm_face

using namespace qm_face;

MRESULT DetectFace(MHandle mem, FaceEngine *engine, FaceEngineContext *ctx,
                   FaceTrackState *tracks, FaceResult *result,
                   FaceReportCallback reportCallback, MVoid *reportUser,
                   DetectorAbortCallback abortCallback, MVoid *abortUser) {
  if (engine->model == nullptr) return QM_ERR_NO_MEMORY;
  const bool flipped = ctx->orientation == FACE_ORIENT_FLIPPED;
  const afImage *searched = flipped ? ctx->flippedImage : ctx->grayImage;
  MRESULT searchStatus = QM_OK;

  afMemStorage *storage = fpaf_afCreateMemStorage(0, mem);
  if (storage == nullptr) {
    searchStatus = QM_ERR_NO_MEMORY;
  } else {
    const bool integralFrame = ctx->framesSinceDetection == 0;
    if (ctx->stillImageMode)
      ctx->resultReported = 1;
    else if (tracks->faceCount == 0)
      ctx->resultReported = 0;

    if (ctx->reusePrepared) {
      // Another orientation tried on the last prepared frame: only the
      // upside-down one needs new images.
      if (flipped) {
        FlipYandMask(ctx->grayImage, ctx->searchMask, ctx->flippedImage);
        fpaf_afIntegral(ctx->flippedImage, ctx->sumImage, ctx->sqSumImage);
      }
    } else {
      // The stretch comes before the flip, so that the upside-down search
      // sees the stretched image too.
      StretchFrame(ctx);
      if (flipped) FlipYandMask(ctx->grayImage, ctx->searchMask, ctx->flippedImage);
      if (integralFrame) {
        fpaf_afIntegral(searched, ctx->sumImage, ctx->sqSumImage);
        if (ctx->stretchApplied == 0 && ctx->fullDetection && ctx->searchMode == FACE_MODE_WHOLE)
          ctx->meanBrightness = IsTrialFrame(ctx) ? 255 : MeanFromIntegral(ctx, searched);
      } else if (tracks->faceCount > 0) {
        IntegralAroundTracks(ctx, tracks, searched);
      }
    }

    if (integralFrame) {
      MLong kind = kEdgeUpright;
      if (ctx->orientation == FACE_ORIENT_LEFT) kind = kEdgeLeft;
      if (ctx->orientation == FACE_ORIENT_RIGHT) kind = kEdgeRight;
      if (!(ctx->orientation == FACE_ORIENT_RIGHT && ctx->orientationPriority == 1 &&
            ctx->reusePrepared))
        fpaf_GetHaarEdgeSumMap(ctx, kind);
    }
    const MLong searchedOrientation = ctx->orientation;
    searchStatus = RunDetector(mem, engine, ctx, tracks, result, storage, reportCallback,
                               reportUser, abortCallback, abortUser);
    if (searchStatus == QM_OK) {
      AdvanceOrientation(ctx, tracks, searchedOrientation);
      fpaf_PostProcessDarkMode(tracks, ctx);
      fpaf_afExpSmooth(result, tracks, ctx);
    } else {
      searchStatus = QM_ERR_NO_MEMORY;
    }
    fpaf_afReleaseMemStorage(&storage, mem);
  }

  const MRESULT status = HistogramMaintenance(ctx, tracks);
  if (ctx->fullDetection && ctx->stillImageMode == 0 && ctx->searchMode == FACE_MODE_ROTATED) {
    if (ctx->meanBrightness < FACE_DARK_LEVEL) {
      ctx->darkMode = 1;
      ctx->darkTry = 0;
    } else {
      ctx->darkMode = 0;
    }
  }
  // Running out of memory outranks the colour-model upkeep's status.
  return searchStatus != QM_OK ? searchStatus : status;
}
