/*
 * face_track_rig.cpp - the colour tracker's test setting.
 */
#include "support/face_track_rig.h"

#include "face/track/colour_model.h"
#include "support/prep_images.h"

namespace facetrack_test {

void Plane::Make(MLong width, MLong height, MByte fill) {
  qmtest::MakeGreyImage(width, height, fill, &header, &pixels);
}

void ImageSet::Make(MLong width, MLong height) {
  y.Make(width, height);
  // Halves round up so that an odd image still has a chroma sample for its last column and row: a
  // width of 5 gives 3 samples, and x = 4 uses sample 4 >> 1 = 2.
  u.Make((width + 1) / 2, (height + 1) / 2, 128);
  v.Make((width + 1) / 2, (height + 1) / 2, 128);
}

void ImageSet::Paint(const std::function<Yuv(MLong x, MLong y)> &colour) {
  for (MLong py = 0; py < y.header.height; ++py)
    for (MLong px = 0; px < y.header.width; ++px) {
      const Yuv c = colour(px, py);
      y.At(px, py) = c.y;
      if (!(px & 1) && !(py & 1)) {
        u.At(px >> 1, py >> 1) = c.u;
        v.At(px >> 1, py >> 1) = c.v;
      }
    }
}

// Each pixel is clipped on its own, so the rectangle may hang over the image edge. Chroma is
// written for every pixel inside, odd or even; with l = 3 the sample shared with column 2 changes
// too.
void ImageSet::Fill(MLong l, MLong t, MLong r, MLong b, Yuv c) {
  for (MLong py = t; py <= b; ++py)
    for (MLong px = l; px <= r; ++px) {
      if (px < 0 || py < 0 || px >= y.header.width || py >= y.header.height) continue;
      y.At(px, py) = c.y;
      u.At(px >> 1, py >> 1) = c.u;
      v.At(px >> 1, py >> 1) = c.v;
    }
}

// The context and the track block hold plain pointers into the rig's own members. Resizing an
// image or one of the vectors afterwards would leave those pointers dangling.
Rig::Rig(MLong detW, MLong detH, MLong maxFaces) {
  region.Make(detW, detH);
  frame.Make(detW, detH);
  backProjection.Make(detW, detH, 0xEE);

  ctx.grayImage = &region.y.header;
  ctx.regionU = &region.u.header;
  ctx.regionV = &region.v.header;
  ctx.frameY = &frame.y.header;
  ctx.frameU = &frame.u.header;
  ctx.frameV = &frame.v.header;
  ctx.backProjection = &backProjection.header;
  ctx.zoom = 1024;
  ctx.zoomInv = 1024;
  ctx.searchMode = FACE_MODE_WHOLE;
  ctx.maxFaces = maxFaces;
  ctx.orientation = FACE_ORIENT_UPRIGHT;
  ctx.faceOrientation = -1;
  ctx.outNumber = maxFaces;
  ctx.outputArea = MRECT{0, 0, detW - 1, detH - 1};
  ctx.fullDetection = 1;
  ctx.darkTryMode = 2;

  /* Per-face word arrays, then the slots and the scratch histogram. */
  const size_t n = (size_t)maxFaces;
  // The 12 must equal the number of entries in the arrays list below. For 4 faces the block holds
  // 48 per-face words, then 8 histograms of FACE_TRACK_HIST_BINS words (two per slot), then one
  // scratch histogram.
  const size_t faceWords = 12 * n;
  words_.assign(faceWords + n * 2 * FACE_TRACK_HIST_BINS + FACE_TRACK_HIST_BINS, 0);
  rects_.assign(2 * n, MRECT{0, 0, 0, 0});
  history_.assign(n, FaceTrackHistory{});
  MLong *w = words_.data();
  MLong **arrays[] = {&tracks.smoothSize,    &tracks.trackState,   &tracks.sizeTrend,
                      &tracks.hitCount,      &tracks.smoothCenterX, &tracks.centerXTrend,
                      &tracks.smoothCenterY, &tracks.centerYTrend,  &tracks.shiftCount,
                      &tracks.confirmed,     &tracks.histSlot,      &tracks.slotUsed};
  for (MLong **a : arrays) {
    *a = w;
    w += n;
  }
  tracks.histograms = w;
  tracks.scratchHist = w + n * 2 * FACE_TRACK_HIST_BINS;
  tracks.faceRect = rects_.data();
  tracks.outRect = rects_.data() + n;
  tracks.rectHistory = history_.data();
  tracks.centerWeight = FACE_TRACK_CENTER_WEIGHT;
  tracks.trendWeight = FACE_TRACK_TREND_WEIGHT;

  resultRects.assign(4 * n, -7);
  result.rects = resultRects.data();
  ctx.result = &result;
}

// The arrays have room for exactly maxFaces tracks, so the caller must not add more than that.
MLong Rig::AddTrack(MRECT rect, MLong hitCount, MLong confirmed) {
  const MLong i = tracks.faceCount++;
  tracks.faceRect[i] = rect;
  tracks.hitCount[i] = hitCount;
  tracks.confirmed[i] = confirmed;
  tracks.trackState[i] = FACE_TRACK_UPDATED;
  // Edges are inclusive, hence the + 1: left 10 and right 19 give a width of 10 and a centre of 30
  // >> 1 = 15. Both history entries get the same values, so the track starts without any movement.
  const MLong cx = (rect.left + rect.right + 1) >> 1, cy = (rect.top + rect.bottom + 1) >> 1;
  const MLong w = rect.right + 1 - rect.left;
  tracks.rectHistory[i] = FaceTrackHistory{{cx, cx}, {cy, cy}, {w, w}};
  return i;
}

void Rig::BuildModel(MLong i) {
  tracks.confirmed[i] = 1;
  if (tracks.hitCount[i] < 1) tracks.hitCount[i] = 1;
  HistogramMaintenance(&ctx, &tracks);
}

}  // namespace facetrack_test
