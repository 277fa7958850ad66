/*
 * engine_still.cpp - faces of one captured photo, found with an engine made
 * for preview frames. The photo is reduced once to a planar 4:2:0 image of
 * twice the detection size (engines of face scale 16 or less), the engine is
 * pointed at that image, and the frame call runs in still mode once per
 * search region and orientation; the distinct faces are collected and
 * scaled back to the photo. Every engine field the call changes is put
 * back, so preview frames go on as after a fresh start of the schedule.
 */
#include "qmfpaf.h"

#include <string.h>

#include "qmmem.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/engine/engine_internal.h"
#include "face/prep/layouts.h"
#include "face/prep/prep_family.h"
#include "face/prep/walk45.h"

namespace {

using namespace qm_face;

const MLong kMinStillSide = 160;
const MLong kConvertScaleLimit = 16;
const MLong kStillFormat = 5;  // planar 4:2:0
const MLong kPasses = 9;

/* The engine fields a converted photo replaces, kept to be put back. */
struct SavedGeometry {
  MLong pixelFormat;
  MLong inputWidth, inputHeight, inputRowBytes, inputChannels;
  MLong zoom, zoomInv, fineZoom, fineZoomInv, midZoom, midZoomInv;
  MLong fineLeft, fineTop, midLeft, midTop;
  MLong zoomDiag, midZoomDiag, fineZoomDiag, zoomInvDiag, midZoomInvDiag, fineZoomInvDiag;
  MRECT searchArea, outputArea;
};

SavedGeometry SaveGeometry(const FaceEngineContext *c) {
  SavedGeometry s;
  s.pixelFormat = c->pixelFormat;
  s.inputWidth = c->inputImage->width;
  s.inputHeight = c->inputImage->height;
  s.inputRowBytes = c->inputImage->rowBytes;
  s.inputChannels = c->inputImage->channels;
  s.zoom = c->zoom, s.zoomInv = c->zoomInv;
  s.fineZoom = c->fineZoom, s.fineZoomInv = c->fineZoomInv;
  s.midZoom = c->midZoom, s.midZoomInv = c->midZoomInv;
  s.fineLeft = c->fineLeft, s.fineTop = c->fineTop, s.midLeft = c->midLeft, s.midTop = c->midTop;
  s.zoomDiag = c->zoomDiag, s.midZoomDiag = c->midZoomDiag, s.fineZoomDiag = c->fineZoomDiag;
  s.zoomInvDiag = c->zoomInvDiag, s.midZoomInvDiag = c->midZoomInvDiag;
  s.fineZoomInvDiag = c->fineZoomInvDiag;
  s.searchArea = c->searchArea, s.outputArea = c->outputArea;
  return s;
}

void RestoreGeometry(FaceEngineContext *c, const SavedGeometry &s) {
  c->pixelFormat = s.pixelFormat;
  c->inputImage->width = s.inputWidth;
  c->inputImage->height = s.inputHeight;
  c->inputImage->rowBytes = s.inputRowBytes;
  c->inputImage->channels = s.inputChannels;
  c->zoom = s.zoom, c->zoomInv = s.zoomInv;
  c->fineZoom = s.fineZoom, c->fineZoomInv = s.fineZoomInv;
  c->midZoom = s.midZoom, c->midZoomInv = s.midZoomInv;
  c->fineLeft = s.fineLeft, c->fineTop = s.fineTop, c->midLeft = s.midLeft, c->midTop = s.midTop;
  c->zoomDiag = s.zoomDiag, c->midZoomDiag = s.midZoomDiag, c->fineZoomDiag = s.fineZoomDiag;
  c->zoomInvDiag = s.zoomInvDiag, c->midZoomInvDiag = s.midZoomInvDiag;
  c->fineZoomInvDiag = s.fineZoomInvDiag;
  c->searchArea = s.searchArea, c->outputArea = s.outputArea;
}

/* The geometry of a 2 detW x 2 detH planar image searched at zoom 2. */
void SetConvertedGeometry(FaceEngineContext *c, MLong detW, MLong detH) {
  const MLong w = 2 * detW, h = 2 * detH;
  c->pixelFormat = kStillFormat;
  c->inputImage->width = w;
  c->inputImage->height = h;
  c->inputImage->rowBytes = w;
  c->inputImage->channels = 2;
  c->zoom = 2048, c->zoomInv = 512;
  c->fineLeft = (w + 1 - detW) >> 1;
  c->fineTop = (h + 1 - detH) >> 1;
  c->fineZoom = c->fineZoomInv = 1024;
  c->midZoom = 1536;
  c->midZoomInv = 682;
  c->midLeft = (w + 1 - ((1536 * detW + 512) >> 10)) >> 1;
  c->midTop = (h + 1 - ((1536 * detH + 512) >> 10)) >> 1;
  c->fineZoomDiag = c->fineZoomInvDiag = 185344;
  c->midZoomDiag = 278016;
  c->midZoomInvDiag = 123442;
  c->zoomDiag = 370688;
  c->zoomInvDiag = 92672;
}

/* The whole-frame 45-degree walk of the image being searched. */
void BuildRoughSpans(FaceEngineContext *c) {
  if (c->spanRoughA == nullptr || c->spanRoughB == nullptr) return;
  BuildSpanTables(c->spanRoughA, c->spanRoughB, c->inputImage->width, c->inputImage->height,
                  FaceDetWidth(c), FaceDetHeight(c), c->zoom);
}

/* The schedule's start, as after initialisation. */
void RestoreSchedule(FaceEngineContext *c, MLong priority) {
  c->orientationPriority = priority;
  c->scheduledMode = FACE_MODE_ROTATED;
  c->faceOrientation = -1;
  c->darkTry = 0;
  c->darkTryMode = 2;
  c->darkTryCount = 0;
  c->stillImageMode = 0;
  c->framesSinceDetection = 0;
  c->twoScaleFirst = 1;
  c->rotatedDirection = 0;
  c->rotatedAllowed = 1;
  c->orientationTries = 0;
  c->scheduleQuadrant = -1;
  c->trackQuadrant = -1;
  c->searchAborted = 0;
  c->orientation = StartOrientation(priority);
  c->orientationCount = 3;
  // No tracks are left, so no follow-up of faces that appeared is pending.
  c->newFaceFollowUp = 0;
  c->lastFaceCount = 0;
}

/* Pass i of a converted photo: search mode and region. */
void SetPass(FaceEngineContext *c, MLong i) {
  if (i <= 2) {
    c->searchMode = i;
  } else if (i <= 6) {
    c->searchMode = FACE_MODE_QUADRANT;
    c->scheduleQuadrant = i - 3;
  } else {
    c->searchMode = FACE_MODE_ROTATED;
    c->rotatedScale = FACE_ROTATED_WHOLE;
    c->rotatedDirection = i - 7;
  }
}

/* Appends the result's faces whose centre lies strictly inside no kept
 * face; true when the list is full. */
bool MergeFaces(const FaceResult *result, MLong *kept, MLong *keptCount, MLong maxFaces) {
  for (MLong i = 0; i < result->count && *keptCount < maxFaces; ++i) {
    const MLong *r = result->rects + 4 * i;
    const MLong cx = (r[0] + r[2] + 1) >> 1, cy = (r[1] + r[3] + 1) >> 1;
    bool inside = false;
    for (MLong k = 0; k < *keptCount && !inside; ++k) {
      const MLong *q = kept + 4 * k;
      inside = q[0] < cx && cx < q[2] && q[1] < cy && cy < q[3];
    }
    if (!inside) {
      memcpy(kept + 4 * *keptCount, r, 4 * sizeof(MLong));
      ++*keptCount;
    }
  }
  return *keptCount >= maxFaces;
}

}  // namespace

MInt64 qm_face::StillBufferBytes(MLong detW, MLong detH) {
  return (MInt64)(2 * detW) * (2 * detH) * 3 / 2;
}

MLong ZoomInput2Yuv420(MByte *dst, MLong dstW, MLong dstH, MLong dstPitch, const MByte *pixels,
                       const FaceImageInfo *info, MLong *outW, MLong *outH) {
  const PrepFamily *family = GetPrepFamily(info->pixelFormat);
  if (family == nullptr || !IsStillConversionLayout(info->pixelFormat) || dstW < 1 || dstH < 1)
    return 0;
  const MInt64 W = info->width, H = info->height;
  if (W < 1 || H < 1) return 0;
  // One step serves both axes, so the photo keeps its aspect ratio; it is
  // the larger of the two sides' steps, so the whole photo fits (a portrait
  // photo is not cut at the bottom), and the other side is reduced.
  const MInt64 sx = (W * 1024) / dstW, sy = (H * 1024) / dstH;
  const MInt64 s = sx > sy ? sx : sy;
  if (s < 1 || s > 0x7FFFFFFF) return 0;
  MInt64 w = dstW, h = dstH;
  if (s == sx && ((s * (h - 1) + 512) >> 10) > H - 1) h = (MInt64)dstW * H / W;
  if (s != sx && (((w - 1) * s + 512) >> 10) > W - 1) w = (MInt64)dstH * W / H;
  // The last sample of each axis must lie inside the photo (the rounded
  // reduction can still reach one row or column past it).
  while (h > 0 && ((s * (h - 1) + 512) >> 10) > H - 1) --h;
  while (w > 0 && ((s * (w - 1) + 512) >> 10) > W - 1) --w;
  *outW = (MLong)w;
  *outH = (MLong)h;
  MByte *u = dst + (size_t)dstPitch * dstH;
  MByte *v = u + (size_t)(dstPitch / 2) * (dstH / 2);
  ZoomFramePlanes(family, pixels, info->width, info->height, info->pitch, (MLong)s, dst, dstPitch,
                  (MLong)w, (MLong)h, u, v, dstPitch / 2);
  return (MLong)s;
}

MRESULT QMFPAF_StillImageFaceDetection(MHandle hMemMgr, FaceEngine *engine, const MVoid *pixels,
                                       FaceResult *result, const FaceImageInfo *info,
                                       FaceReportCallback reportCallback, MVoid *reportUser,
                                       DetectorAbortCallback abortCallback, MVoid *abortUser) {
  if (!FaceEngineValid(engine) || result == nullptr || result->rects == nullptr ||
      engine->context->callRunning)
    return QM_ERR_BAD_ARG;
  FaceEngineContext *ctx = engine->context;
  FaceTrackState *tracks = engine->tracks;
  const MLong detW = FaceDetWidth(ctx), detH = FaceDetHeight(ctx);
  if (detW < kMinStillSide && detH < kMinStillSide) {
    result->count = 0;
    return QM_ERR_BAD_ARG;
  }
  if (pixels == nullptr || CheckFaceImageInfo(info, true) != QM_OK) {
    result->count = 0;
    return QM_ERR_BAD_ARG;
  }
  const bool convert = ctx->faceScale <= kConvertScaleLimit;
  if (!convert && (info->pixelFormat != ctx->pixelFormat ||
                   info->width != ctx->inputImage->width ||
                   info->height != ctx->inputImage->height ||
                   info->pitch != ctx->inputImage->rowBytes)) {
    result->count = 0;
    return QM_ERR_BAD_ARG;
  }

  const MLong maxFaces = ctx->maxFaces;
  MLong *kept = static_cast<MLong *>(MMemAlloc(hMemMgr, (MDWord)maxFaces * 4 * sizeof(MLong)));
  if (kept == nullptr) {
    result->count = 0;
    return QM_ERR_NO_MEMORY;
  }
  memset(kept, 0, (size_t)maxFaces * 4 * sizeof(MLong));
  MByte *buffer = nullptr;
  const MByte *searched = static_cast<const MByte *>(pixels);
  MLong step = 1024;
  MLong outW = 0, outH = 0;
  if (convert) {
    const MInt64 bytes = StillBufferBytes(detW, detH);
    buffer = static_cast<MByte *>(MMemAlloc(hMemMgr, (MDWord)bytes));
    if (buffer == nullptr) {
      MMemFree(hMemMgr, kept);
      result->count = 0;
      return QM_ERR_NO_MEMORY;
    }
    // Black, non-skin padding where a photo of another aspect ratio leaves
    // the buffer uncovered: nothing is searched there.
    memset(buffer, 0, (size_t)bytes);
    step = ZoomInput2Yuv420(buffer, 2 * detW, 2 * detH, 2 * detW, searched, info, &outW, &outH);
    if (step == 0) {
      MMemFree(hMemMgr, buffer);
      MMemFree(hMemMgr, kept);
      result->count = 0;
      return QM_ERR_BAD_ARG;
    }
    searched = buffer;
  }

  // From here every field the passes change is put back before returning.
  result->count = 0;
  const MLong priority = ctx->orientationPriority;
  const MLong maskCycle = ctx->maskCycle;
  const SavedGeometry saved = SaveGeometry(ctx);
  ctx->stillImageMode = 1;
  ctx->searchAborted = 0;
  ctx->orientationPriority = 9;
  // A photo is searched as by a fresh engine: the preview's mask cycle would
  // pick the fine skin test, which closes grey and pale photos entirely.
  ctx->maskCycle = 0;
  if (convert) {
    SetConvertedGeometry(ctx, detW, detH);
    ctx->searchArea = MRECT{0, 0, outW - 1, outH - 1};
    ctx->outputArea = ctx->searchArea;
    BuildRoughSpans(ctx);
  }

  MRESULT status = QM_OK;
  MLong keptCount = 0;
  MLong keptOrientation = FACE_ORIENT_UPRIGHT;
  const MLong orientations = priority >= 6 ? 4 : 3;
  const MLong passes = convert ? kPasses : 1;
  bool done = false;
  ctx->callRunning = 1;  // the callbacks may not re-enter the engine
  for (MLong o = 1; o <= orientations && !done; ++o) {
    for (MLong i = 0; i < passes && !done; ++i) {
      if (convert)
        SetPass(ctx, i);
      else
        ctx->searchMode = FACE_MODE_WHOLE;
      ctx->framesSinceDetection = 0;
      result->count = 0;
      const MRESULT frame = afDetectFaceAndFeature(hMemMgr, engine, searched, result, o,
                                                   reportCallback, reportUser, abortCallback,
                                                   abortUser);
      if (frame == QM_ERR_NO_MEMORY || frame == QM_ERR_BAD_ARG) {
        status = frame;
        done = true;
      } else {
        if (result->count > 0) keptOrientation = result->orientation;
        if (MergeFaces(result, kept, &keptCount, maxFaces)) done = true;
      }
      FaceTrackStateClear(tracks, maxFaces);
      if (ctx->searchAborted) done = true;
    }
    if (keptCount > 0) done = true;
  }
  ctx->callRunning = 0;

  if (status == QM_OK) {
    // Also after an abort: the faces kept so far, in photo pixels.
    result->count = keptCount;
    result->orientation = keptOrientation;
    for (MLong k = 0; k < 4 * keptCount; ++k)
      result->rects[k] = (MLong)(((MInt64)kept[k] * step) >> 10);
  } else {
    result->count = 0;
  }

  RestoreSchedule(ctx, priority);
  ctx->maskCycle = maskCycle;
  if (convert) {
    RestoreGeometry(ctx, saved);
    BuildRoughSpans(ctx);
  }
  if (buffer != nullptr) MMemFree(hMemMgr, buffer);
  MMemFree(hMemMgr, kept);
  return status;
}
