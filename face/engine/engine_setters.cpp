/*
 * engine_setters.cpp - the face engine's settings between frames: process
 * and output areas, output priority and number, tracking rhythm, smoothing
 * strength, the tracking switch, the buffer signal and the version.
 */
#include "qmfpaf.h"

#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/core/face_version.h"
#include "face/engine/engine_internal.h"

namespace {

// The right and bottom edges are inclusive, so a frame 640 wide accepts right up to 639.
bool InsideFrame(const MRECT &r, MLong w, MLong h) {
  return r.left >= 0 && r.right <= w - 1 && r.top >= 0 && r.bottom <= h - 1;
}

}  // namespace

// A null `areas` resets both areas to the whole frame; otherwise areas[0] limits the search and
// areas[1] the output.
MRESULT QMFPAF_SetProcessArea(FaceEngine *engine, const MRECT *areas) {
  if (!qm_face::FaceEngineValid(engine)) return QM_ERR_BAD_ARG;
  FaceEngineContext *ctx = engine->context;
  const MLong w = ctx->inputImage->width, h = ctx->inputImage->height;
  if (areas == nullptr) {
    ctx->searchArea = MRECT{0, 0, w - 1, h - 1};
    ctx->outputArea = ctx->searchArea;
    return QM_OK;
  }
  // Both rectangles are checked before either is stored, so a rejected call leaves the earlier
  // pair in force.
  if (!InsideFrame(areas[0], w, h) || !InsideFrame(areas[1], w, h)) return QM_ERR_BAD_ARG;
  ctx->searchArea = areas[0];
  ctx->outputArea = areas[1];
  return QM_OK;
}

MRESULT QMFPAF_SetFaceOutPriority(FaceEngine *engine, MLong priority) {
  if (!qm_face::FaceEngineValid(engine)) return QM_ERR_BAD_ARG;
  // The unsigned cast turns a negative priority into a large value, so one comparison sends
  // everything outside 0 to 3 to 0.
  engine->context->outPriority = (MDWord)priority <= 3u ? priority : 0;
  return QM_OK;
}

MRESULT QMFPAF_SetFaceOutNumber(FaceEngine *engine, MLong number) {
  if (!qm_face::FaceEngineValid(engine)) return QM_ERR_BAD_ARG;
  FaceEngineContext *ctx = engine->context;
  ctx->outNumber = (number >= 1 && number <= ctx->maxFaces) ? number : ctx->maxFaces;
  return QM_OK;
}

MRESULT QMFPAF_SetTrackingFrameNumber(FaceEngine *engine, MLong frames) {
  if (!qm_face::FaceEngineValid(engine)) return QM_ERR_BAD_ARG;
  // A negative count is ignored yet still returns QM_OK. With 0, the next frame call drops the
  // existing tracks and every frame is a full detection.
  if (frames >= 0) engine->context->trackingFrames = frames;
  return QM_OK;
}

MRESULT QMFPAF_TuneRectangleStability(FaceEngine *engine, MLong level) {
  if (!qm_face::FaceEngineValid(engine)) return QM_ERR_BAD_ARG;
  if (level < 0) level = 0;
  // Q10 weight: level 3 gives 1024 - 153 = 871, and level 10 gives 514, where higher levels stay.
  engine->tracks->centerWeight = level <= 10 ? 1024 - 51 * level : 514;
  return QM_OK;
}

MRESULT QMFPAF_EnableFaceTracking(FaceEngine *engine, MBool on) {
  if (!qm_face::FaceEngineValid(engine)) return QM_ERR_BAD_ARG;
  FaceEngineContext *ctx = engine->context;
  FaceTrackState *tracks = engine->tracks;
  const MLong enable = on != 0 ? 1 : 0;
  // Repeating the current setting must not restart the dark-mode trial or cancel a pending
  // follow-up.
  if (enable == ctx->trackingEnabled) return QM_OK;
  ctx->trackingEnabled = enable;
  ctx->darkTryCount = 0;
  ctx->darkTry = 0;
  ctx->darkTryMode = 2;
  ctx->rotatedScale = FACE_ROTATED_FINE;
  ctx->lastFaceCount = 0;
  ctx->newFaceFollowUp = 0;
  if (enable == 0) {
    ctx->framesSinceDetection = 0;
    const MLong orientation = qm_face::ResetOrientation(ctx->orientationPriority);
    // ResetOrientation returns -1 for priorities that keep their orientation.
    if (orientation > 0) ctx->orientation = orientation;
    if (tracks->faceCount > 0) FaceTrackStateClear(tracks, ctx->maxFaces);
    // This writes to the caller's record from the latest frame call, so that record must still
    // exist.
    if (ctx->result != nullptr) ctx->result->count = 0;
  }
  return QM_OK;
}

MLong QMFPAF_UpdateBufferSignaled(FaceEngine *engine) {
  if (!qm_face::FaceEngineValid(engine)) return QM_ERR_BAD_ARG;
  // The frame call holds this at 0 while preparation reads the pixels and sets it to 1 afterwards,
  // before the search.
  return engine->context->bufferRead;
}

const FaceVersion *Quorvel_Face_Tracking_GetVersion(MVoid) { return &pfaf_Version; }
