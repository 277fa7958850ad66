/*
 * face_search_rig.cpp - the face search's test engine.
 */
#include "support/face_search_rig.h"

#include <string.h>

#include "face/core/af_integral.h"
#include "face/core/face_context_images.h"
#include "face/model/window_prefilter.h"
#include "face/search/face_search.h"

namespace facesearch_test {

MLong ScaleCountFor(MLong detW, MLong detH) {
  const MLong m = detW < detH ? detW : detH;
  const double x = (m - 1) / 20.0;
  if (!(x > 1.0)) return 10;
  MLong k = 1;
  double p = 1.2;
  while (p < x) {
    p *= 1.2;
    ++k;
  }
  return k < 10 ? 10 : k;
}

// Any failed step returns early with ok_ not yet set, so a test must check that before using the
// rig. What was made up to then is left for the destructor.
SearchRig::SearchRig(MLong detW, MLong detH, MLong maxFaces, MLong faceScale) {
  const MBool wide = 0;
  arena_ = fpaf_afCreateMemManager((MLong)FaceContextArenaBytes(detW, detH, wide), mem);
  if (!arena_) return;
  const FaceImageInfo info = {detW, detH, 5, detW};
  if (FaceContextCreateImages(&ctx, arena_, &info, 2, detW, detH, wide) != QM_OK) return;
  tracks = FaceTrackStateCreate(maxFaces, mem);
  cascade = fpaf_LoadBuiltinFaceCascade(mem, ScaleCountFor(detW, detH));
  storage = fpaf_afCreateMemStorage(AF_STORAGE_DEFAULT_BLOCK, mem);
  if (!tracks || !cascade || !storage) return;
  // Takes the integral images of the context, so those must exist by now.
  fpaf_afInitialCascade(cascade, ctx.sumImage, ctx.sqSumImage);

  // The context and result keep raw pointers into these vectors, so neither may be resized while
  // the rig is in use.
  buffer_.assign((size_t)FaceCandidateBufferCapacity(detW, detH) + 1, WindowRecord{0, 0});
  ctx.candidateBuffer = buffer_.data();
  rects_.assign((size_t)maxFaces * 4, 0);
  result.rects = rects_.data();

  ctx.faceScale = faceScale;
  ctx.zoom = ctx.zoomInv = ctx.midZoom = ctx.midZoomInv = ctx.fineZoom = ctx.fineZoomInv = 1024;
  ctx.zoomDiag = ctx.midZoomDiag = ctx.fineZoomDiag = 1024 * 181;
  ctx.zoomInvDiag = ctx.midZoomInvDiag = ctx.fineZoomInvDiag = 1024 * 181;
  ctx.meanBrightness = 255;
  ctx.darkTryMode = 2;
  ctx.twoScaleSecond = 1;
  ctx.rotatedAllowed = 1;
  ctx.scheduleQuadrant = ctx.trackQuadrant = -1;
  ctx.scheduledMode = FACE_MODE_WHOLE;
  ctx.searchMode = FACE_MODE_WHOLE;
  ctx.trackingEnabled = 1;
  // Right and bottom are inclusive, hence the - 1.
  ctx.searchArea = ctx.outputArea = MRECT{0, 0, detW - 1, detH - 1};
  ctx.pixelFormat = 5;
  ctx.orientationPriority = 3;
  ctx.orientationCount = 3;
  ctx.orientation = FACE_ORIENT_UPRIGHT;
  ctx.maxFaces = maxFaces;
  ctx.fullDetection = 1;
  ctx.faceOrientation = -1;
  ctx.orientationTryLimit = 10;
  ctx.outPriority = 0;
  ctx.outNumber = maxFaces;
  ctx.trackingFrames = 2;
  // Scales a box given for a 160 x 120 picture, adding half the divisor to round. At 160 x 120 it
  // is (32, 35, 127, 85); at 320 x 240 it becomes (64, 70, 254, 170).
  ctx.centreBox[0] = (detW * 32 + 80) / 160;
  ctx.centreBox[1] = (detH * 35 + 60) / 120;
  ctx.centreBox[2] = (detW * 127 + 80) / 160;
  ctx.centreBox[3] = (detH * 85 + 60) / 120;
  ctx.nextGroupId = 1;
  ctx.result = &result;
  // Starts from an even grey, padding included, so a test that sets no picture still has defined
  // pixels.
  memset(ctx.grayImage->data, 128, (size_t)ctx.grayImage->rowBytes * detH);
  ok_ = true;
}

// Each member is tested because construction may have stopped part-way. The arena goes last, after
// the cascade that was set up with its images.
SearchRig::~SearchRig() {
  if (storage) fpaf_afReleaseMemStorage(&storage, mem);
  if (cascade) fpaf_ReleaseLUTHidCascade(&cascade, mem);
  if (tracks) {
    // The free call takes the address of an MVoid pointer, so the typed member is copied into one
    // first.
    MVoid *block = tracks;
    fpaf_afFree(&block, mem);
  }
  if (arena_) fpaf_afDestroyMemManager(&arena_);
}

// Expects rows without padding and copies them one by one, since the image's rowBytes may exceed
// its width. The integrals are not updated here; call Prepare afterwards.
void SearchRig::SetGrey(const std::vector<MByte> &grey) {
  const afImage *g = ctx.grayImage;
  for (MLong y = 0; y < g->height; ++y)
    memcpy(g->data + (size_t)y * g->rowBytes, grey.data() + (size_t)y * g->width,
           (size_t)g->width);
}

// Run this after SetGrey and before a search. It refills the whole mask, so calls to SetMask must
// come after it, and it resets the per-frame state so that the next search starts as a full
// detection.
void SearchRig::Prepare(MByte mask) {
  fpaf_afIntegral(ctx.grayImage, ctx.sumImage, ctx.sqSumImage);
  fpaf_GetHaarEdgeSumMap(&ctx, 1);
  fpaf_GetHaarEdgeSumMap(&ctx, 2);
  memset(ctx.searchMask->data, mask, (size_t)ctx.searchMask->rowBytes * ctx.searchMask->height);
  ctx.framesSinceDetection = 0;
  ctx.fullDetection = 1;
  ctx.searchAborted = 0;
  ctx.resultReported = 0;
}

// Column and row count mask cells, not picture pixels, and must lie inside the mask.
void SearchRig::SetMask(MLong col, MLong row, MByte v) {
  ctx.searchMask->data[(size_t)row * ctx.searchMask->rowBytes + col] = v;
}

MByte SearchRig::Mask(MLong col, MLong row) const {
  return ctx.searchMask->data[(size_t)row * ctx.searchMask->rowBytes + col];
}

// Appends at faceCount and returns the index; there must be room left for another face.
MLong SearchRig::AddTrack(MRECT rect, MLong hitCount, MLong confirmed) {
  const MLong i = tracks->faceCount;
  tracks->faceRect[i] = rect;
  tracks->trackState[i] = FACE_TRACK_UPDATED;
  tracks->hitCount[i] = hitCount;
  tracks->confirmed[i] = confirmed;
  tracks->shiftCount[i] = 0;
  tracks->histSlot[i] = 0;
  // The rectangle is inclusive: left 10 and right 29 give a centre of 20 and a width of 20. Both
  // history entries get the same values, so the track starts without movement.
  const MLong cx = (rect.left + rect.right + 1) >> 1, cy = (rect.top + rect.bottom + 1) >> 1;
  const MLong w = rect.right + 1 - rect.left;
  tracks->rectHistory[i] = FaceTrackHistory{{cx, cx}, {cy, cy}, {w, w}};
  tracks->faceCount = i + 1;
  return i;
}

void SearchRig::ClearTracks() { FaceTrackStateClear(tracks, ctx.maxFaces); }

}  // namespace facesearch_test
