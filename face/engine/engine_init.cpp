/*
 * engine_init.cpp - creating and ending a face engine: the detection
 * geometry for the frame size and face scale, the model, the tracking
 * block, and one work arena sized for every image and table the frame calls
 * use, so that frame calls allocate no image memory.
 */
#include "qmfpaf.h"

#include <string.h>

#include "qmmem.h"
#include "face/core/af_memory.h"
#include "face/core/face_context.h"
#include "face/core/face_context_images.h"
#include "face/core/face_track.h"
#include "face/engine/engine_internal.h"
#include "face/model/face_cascade.h"
#include "face/prep/detect_geometry.h"
#include "face/prep/layouts.h"
#include "face/prep/walk45.h"
#include "face/search/face_search.h"

namespace {

using qm_face::DetectGeometry;

/* Every detection side of face scales up to this one is at most 160, so the
 * 45-degree walk (byte columns) and its span tables serve them. */
const MLong kRotatedScaleLimit = 16;
const MLong kSpanTables = 6;

struct EngineParts {
  FaceEngineContext *ctx = nullptr;
  FaceTrackState *tracks = nullptr;
  FaceCascade *model = nullptr;
  MLong *rects = nullptr;
};

void ReleaseParts(EngineParts *p, MHandle mem) {
  if (p->ctx != nullptr) fpaf_afDestroyMemManager(&p->ctx->workArena);
  if (p->model != nullptr) fpaf_ReleaseLUTHidCascade(&p->model, mem);
  fpaf_afFree(reinterpret_cast<MVoid **>(&p->tracks), mem);
  fpaf_afFree(reinterpret_cast<MVoid **>(&p->ctx), mem);
  fpaf_afFree(reinterpret_cast<MVoid **>(&p->rects), mem);
}

/* 2 channels for the 16-bit and planar layouts, 4 for the 24- and 32-bit. */
MLong InputChannels(MLong code) {
  const qm_face::PixelLayout *layout = qm_face::GetPixelLayout(code);
  return (layout->kind == qm_face::kLayoutRgb24 || layout->kind == qm_face::kLayoutRgb32) ? 4 : 2;
}

/* The window records the scans collect per scale. */
MInt64 CandidateBytes(MLong detW, MLong detH) {
  return (MInt64)FaceCandidateBufferCapacity(detW, detH) * (MInt64)sizeof(WindowRecord);
}

bool HasSpanTables(const DetectGeometry &g) { return g.faceScale <= kRotatedScaleLimit; }

/* The arena: the work images, the candidate buffer and the span tables. */
MInt64 ArenaBytes(const DetectGeometry &g) {
  const MDWord images = FaceContextArenaBytes(g.detW, g.detH, g.wideSquares);
  if (images == 0) return 0;
  const MInt64 candidates = CandidateBytes(g.detW, g.detH);
  if (candidates > (MInt64)AF_ALLOC_MAX) return 0;
  MInt64 total = (MInt64)images + fpaf_afArenaBytes((MDWord)candidates);
  if (HasSpanTables(g)) total += kSpanTables * (MInt64)fpaf_afArenaBytes((MDWord)(2 * g.detH));
  return total;
}

/* A block of the arena; null when it would have to come from the heap. */
MVoid *ArenaBlock(afMemManager *arena, MDWord bytes) {
  MVoid *p = fpaf_afAllocMem(bytes, arena);
  if (p != nullptr && !fpaf_afArenaOwns(arena, p)) fpaf_afFreeMem(&p, arena);
  return p;
}

void SetGeometry(FaceEngineContext *ctx, const DetectGeometry &g) {
  ctx->faceScale = g.faceScale;
  ctx->zoom = g.zoom;
  ctx->zoomInv = g.zoomInv;
  ctx->midZoom = g.midZoom;
  ctx->midZoomInv = g.midZoomInv;
  ctx->fineZoom = g.fineZoom;
  ctx->fineZoomInv = g.fineZoomInv;
  ctx->zoomDiag = g.zoomDiag;
  ctx->midZoomDiag = g.midZoomDiag;
  ctx->fineZoomDiag = g.fineZoomDiag;
  ctx->zoomInvDiag = g.zoomInvDiag;
  ctx->midZoomInvDiag = g.midZoomInvDiag;
  ctx->fineZoomInvDiag = g.fineZoomInvDiag;
  ctx->fineLeft = g.fineLeft;
  ctx->fineTop = g.fineTop;
  ctx->midLeft = g.midLeft;
  ctx->midTop = g.midTop;
  for (int i = 0; i < 4; ++i) ctx->centreBox[i] = g.centreBox[i];
}

/* The start values of a fresh engine (every other field is 0). */
void SetStartValues(FaceEngineContext *ctx, const FaceImageInfo *info, FaceResult *result,
                    MLong priority, MLong maxFaces) {
  ctx->pixelFormat = info->pixelFormat;
  ctx->orientationPriority = priority;
  ctx->orientationTryLimit = priority == 8 ? 15 : 10;
  ctx->orientation = qm_face::StartOrientation(priority);
  ctx->orientationCount = priority < 7 ? 3 : 4;
  ctx->maxFaces = maxFaces;
  ctx->outNumber = maxFaces;
  ctx->result = result;
  ctx->searchArea = MRECT{0, 0, info->width - 1, info->height - 1};
  ctx->outputArea = ctx->searchArea;
  ctx->fullDetection = 1;
  ctx->faceOrientation = -1;
  ctx->meanBrightness = 255;
  ctx->bufferRead = 1;
  ctx->twoScaleFirst = 0;
  ctx->twoScaleSecond = 1;
  ctx->rotatedAllowed = 1;
  ctx->scheduleQuadrant = -1;
  ctx->trackQuadrant = -1;
  ctx->scheduledMode = FACE_MODE_ROTATED;
  ctx->darkTryMode = 2;
  ctx->trackingEnabled = 1;
  ctx->trackingFrames = 2;
}

MRESULT BuildEngine(MHandle mem, const FaceImageInfo *info, FaceResult *result, MLong priority,
                    MLong scale, MLong maxFaces, const MByte *table, MDWord tableBytes,
                    EngineParts *parts, FaceEngine **out) {
  MRESULT status = qm_face::CheckFaceImageInfo(info, false);
  if (status != QM_OK) return status;
  if (FaceTrackStateBytes(maxFaces) == 0) return QM_ERR_BAD_ARG;
  if (priority < 1 || priority > 9) priority = 1;

  DetectGeometry g;
  if (qm_face::ComputeDetectGeometry(info->width, info->height, scale, &g) != QM_OK)
    return QM_ERR_BAD_ARG;
  if (g.detW < qm_face::kMinDetectionSide || g.detH < qm_face::kMinDetectionSide)
    return QM_ERR_BAD_ARG;
  const MInt64 arenaBytes = ArenaBytes(g);
  if (arenaBytes <= 0 || arenaBytes > 0x7FFFFFFF) return QM_ERR_NO_MEMORY;

  parts->ctx = static_cast<FaceEngineContext *>(fpaf_afAlloc(sizeof(FaceEngineContext), mem));
  if (parts->ctx == nullptr) return QM_ERR_NO_MEMORY;
  FaceEngineContext *ctx = parts->ctx;
  memset(ctx, 0, sizeof(*ctx));
  ctx->memHandle = mem;
  const MDWord rectBytes = (MDWord)maxFaces * 4u * (MDWord)sizeof(MLong);
  parts->rects = static_cast<MLong *>(fpaf_afAlloc(rectBytes, mem));
  if (parts->rects == nullptr) return QM_ERR_NO_MEMORY;
  memset(parts->rects, 0, rectBytes);
  parts->tracks = FaceTrackStateCreate(maxFaces, mem);
  if (parts->tracks == nullptr) return QM_ERR_NO_MEMORY;

  // 1 only for a model that does not validate; a block that does not fit is 4.
  MRESULT loaded = QM_ERR_FAILED;
  parts->model = table != nullptr
                     ? fpaf_LoadLUTHidCascade(mem, table, tableBytes, g.scaleCount, &loaded)
                     : fpaf_LoadBuiltinFaceCascade(mem, g.scaleCount, &loaded);
  if (parts->model == nullptr) return loaded == QM_OK ? QM_ERR_FAILED : loaded;

  afMemManager *arena = fpaf_afCreateMemManager((MLong)arenaBytes, mem);
  if (arena == nullptr) return QM_ERR_NO_MEMORY;
  ctx->workArena = arena;
  SetGeometry(ctx, g);
  SetStartValues(ctx, info, result, priority, maxFaces);

  status = FaceContextCreateImages(ctx, arena, info, InputChannels(info->pixelFormat), g.detW,
                                   g.detH, g.wideSquares);
  if (status != QM_OK) return status;
  ctx->candidateBuffer =
      static_cast<WindowRecord *>(ArenaBlock(arena, (MDWord)CandidateBytes(g.detW, g.detH)));
  if (ctx->candidateBuffer == nullptr) return QM_ERR_NO_MEMORY;
  if (HasSpanTables(g)) {
    MByte **spans[kSpanTables] = {&ctx->spanRoughA, &ctx->spanRoughB, &ctx->spanMidA,
                                  &ctx->spanMidB,   &ctx->spanFineA,  &ctx->spanFineB};
    for (MByte **table : spans) {
      *table = static_cast<MByte *>(ArenaBlock(arena, (MDWord)(2 * g.detH)));
      if (*table == nullptr) return QM_ERR_NO_MEMORY;
    }
    const MLong w = info->width, h = info->height;
    qm_face::BuildSpanTables(ctx->spanRoughA, ctx->spanRoughB, w, h, g.detW, g.detH, g.zoom);
    qm_face::BuildSpanTables(ctx->spanMidA, ctx->spanMidB, w, h, g.detW, g.detH, g.midZoom);
    qm_face::BuildSpanTables(ctx->spanFineA, ctx->spanFineB, w, h, g.detW, g.detH, g.fineZoom);
  }
  fpaf_afInitialCascade(parts->model, ctx->sumImage, ctx->sqSumImage);

  FaceEngine *engine = static_cast<FaceEngine *>(fpaf_afAlloc(sizeof(FaceEngine), mem));
  if (engine == nullptr) return QM_ERR_NO_MEMORY;
  engine->model = parts->model;
  engine->context = ctx;
  engine->tracks = parts->tracks;
  result->rects = parts->rects;
  *out = engine;
  return QM_OK;
}

}  // namespace

MRESULT qm_face::InitialFaceEngineWithModel(MHandle hMemMgr, const FaceImageInfo *info,
                                            FaceResult *result, FaceEngine **engine,
                                            MLong orientationPriority, MLong faceScale,
                                            MLong maxFaces, const MByte *table, MDWord tableBytes) {
  // Every refusal clears the host's result: a stale array left there would
  // be freed by a later uninit.
  if (result != nullptr) {
    result->count = 0;
    result->rects = nullptr;
  }
  if (result == nullptr || info == nullptr || engine == nullptr || maxFaces < 1)
    return QM_ERR_BAD_ARG;
  EngineParts parts;
  const MRESULT status = BuildEngine(hMemMgr, info, result, orientationPriority, faceScale,
                                     maxFaces, table, tableBytes, &parts, engine);
  // A failed start keeps nothing: a host retrying on a static heap does not
  // lose memory, and the result holds no array for the uninit call to free.
  if (status != QM_OK) ReleaseParts(&parts, hMemMgr);
  return status;
}

MRESULT QMFPAF_InitialFaceEngine(MHandle hMemMgr, const FaceImageInfo *info, FaceResult *result,
                                 FaceEngine **engine, MLong orientationPriority, MLong faceScale,
                                 MLong maxFaces) {
  return qm_face::InitialFaceEngineWithModel(hMemMgr, info, result, engine, orientationPriority,
                                             faceScale, maxFaces, nullptr, 0);
}

MRESULT QMFPAF_UninitialFaceEngine(MHandle hMemMgr, FaceEngine **engine, FaceResult *result) {
  if (engine != nullptr && *engine != nullptr) {
    FaceEngine *e = *engine;
    // Called from a callback of a running frame or photo call: the search
    // still reads the engine, so it stays (the host ends it afterwards).
    if (e->context != nullptr && e->context->callRunning) return QM_OK;
    // Everything goes back to the heap it came from, whichever handle the
    // host passes now: blocks of a static heap given to the process heap
    // (or the other way round) would corrupt both.
    if (e->context != nullptr) hMemMgr = e->context->memHandle;
    EngineParts parts;
    parts.ctx = e->context;
    parts.tracks = e->tracks;
    parts.model = e->model;
    ReleaseParts(&parts, hMemMgr);
    fpaf_afFree(reinterpret_cast<MVoid **>(engine), hMemMgr);
    *engine = nullptr;
  }
  if (result != nullptr && result->rects != nullptr) {
    fpaf_afFree(reinterpret_cast<MVoid **>(&result->rects), hMemMgr);
    result->rects = nullptr;
  }
  return QM_OK;
}
