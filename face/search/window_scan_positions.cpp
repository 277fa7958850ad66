/*
 * window_scan_positions.cpp - the position walk of the window scans and the
 * band scanners built on it.
 */
#include "face/search/search_run.h"
#include "face/search/window_scan.h"

namespace qm_search {

namespace {

// Turns a rectangle of window start positions into candidate records. Each band scanner fills a
// PositionTest through MakePositionTest, overrides the fields that differ for its scan, and hands
// it to WalkPositions, which applies the mask, six-segment and edge tests in that order and
// appends the survivors. The record cursor and count belong to the caller and are advanced through
// pointers, so several bands can append to one batch. Ranges are half-open and in Q10 inside the
// walk; the two-scale entry points take whole pixels and convert.
bool MaskAccepts(const PositionTest &t, MLong mv) {
  if (mv == 0) return false;
  if (mv >= 2) {
    // Mask values from 2 up carry a face index plus 2. With value 3 the face is 1; if its scale
    // index is 6, only k from 4 to 8 is accepted.
    const MLong face = mv - 2;
    if (!t.trackedFaces || !t.faceScaleIndex || face >= t.ctx->maxFaces) return false;
    const MLong d = t.k - t.faceScaleIndex[face];
    return d >= -2 && d <= 2;
  }
  // Reached only for mask value 1. The rule has no lower limit on k: with minFaceScaleIndex 2,
  // every k up to 5 passes and 6 fails. Two-scale scans skip the rule.
  return t.twoScale || t.minFaceScaleIndex > t.scaleCount || t.k - t.minFaceScaleIndex <= 3;
}

// Tests one window at integral-image element p, with the grid that was prepared for that window
// size and orientation. The cast only matches the parameter type of the feature functions.
bool SixSegment(MLong *const *points, MLong p, MLong orientation) {
  MLong **pts = const_cast<MLong **>(points);
  if (Turned(orientation))
    return afSixSeg23_feature(pts, p, orientation) != 0;
  return afSixSeg1_feature(pts, p) != 0;
}

}  // namespace

// The tests run from cheapest lookup to feature evaluation, and a position is recorded only after
// it has passed them all. Start positions are not checked against the image size here, so the
// caller must choose ranges where the whole window fits.
void WalkPositions(const PositionTest &t, MLong yFrom, MLong yTo, MLong xFrom, MLong xTo,
                   MLong stepY, MLong stepX) {
  // A step below 1 would keep the loops from ever reaching their end, so it ends the walk before
  // it starts.
  if (!t.mask || !t.mask->data || stepY < 1 || stepX < 1) return;
  // The edge test runs only while framesSinceDetection is 0, and a null edgeSum switches it off.
  const bool edge = t.ctx->framesSinceDetection == 0 && t.edgeSum;
  const bool upright = !Turned(t.orientation);
  for (MLong Y = yFrom; Y < yTo; Y += stepY) {
    const MLong y = (Y + 512) >> 10;
    // The mask has half the resolution of the image. For win 40 and Y 10240, y is 10 and the row
    // is 10 + 5 = 15, which is half of the centre row 30.
    const MLong row = t.quarterWin + ((Y + 512) >> 11);
    if (row < 0 || row >= t.mask->height) continue;
    const MByte *maskRow = t.mask->data + (intptr_t)row * t.mask->rowBytes;
    for (MLong X = xFrom; X < xTo; X += stepX) {
      const MLong x = (X + 512) >> 10;
      const MLong col = t.quarterWin + ((X + 512) >> 11);
      if (col < 0 || col >= t.mask->width || !MaskAccepts(t, maskRow[col])) continue;
      // The integral image is one column wider than the grey image, so the row stride is
      // integralWidth and not the image width.
      const MLong p = y * t.integralWidth + x;
      // In two-scale scans one passing window is enough: the smaller one is tried only after the
      // larger has failed, at its own start element p + innerOffset.
      if (t.sixSegment && !SixSegment(t.points, p, t.orientation) &&
          !(t.innerPoints && SixSegment(t.innerPoints, p + t.innerOffset, t.orientation)))
        continue;
      if (edge && !afHaarEdge(t.edgeSum, x, y, t.edgeWin, t.edgeThreshold, upright ? 1 : 0))
        continue;
      // A full buffer ends the whole walk. The count stays at capacity, so a later band on the
      // same batch stops at its first surviving position.
      if (*t.count >= t.capacity) return;
      (*t.cursor)->position = p;
      (*t.cursor)->invDeviation = 0;
      // Cursor and count must move together, because the capacity check looks at the count while
      // the write goes through the cursor.
      ++*t.cursor;
      ++*t.count;
    }
  }
}

// The defaults describe a single-scale scan that accepts open mask cells and rejects tracked-face
// cells: k and minFaceScaleIndex are both 0, so the scale rule holds until a caller sets them. It
// reads ctx->grayImage without a check, so that image must exist.
PositionTest MakePositionTest(const FaceEngineContext *ctx, MLong orientation, MLong win,
                              MLong *const *points, WindowRecord **cursor, MLong *count) {
  PositionTest t;
  t.ctx = ctx;
  t.mask = ctx->searchMask;
  t.integralWidth = ctx->grayImage->width + 1;
  t.quarterWin = win >> 2;
  t.orientation = orientation;
  t.points = points;
  t.innerPoints = MNull;
  t.innerOffset = 0;
  t.sixSegment = true;
  t.trackedFaces = false;
  t.twoScale = false;
  t.k = 0;
  t.scaleCount = 0;
  t.minFaceScaleIndex = 0;
  t.faceScaleIndex = MNull;
  const bool upright = !Turned(orientation);
  t.edgeSum = upright ? ctx->edgeSumUpright : ctx->edgeSumTurned;
  t.edgeWin = win;
  // A sixteenth of the window area, for example 100 for win 40. The product is formed in 64 bits
  // before the shift.
  t.edgeThreshold = (MLong)(((MInt64)win * win) >> 4);
  t.cursor = cursor;
  t.count = count;
  t.capacity = FaceCandidateBufferCapacity(ctx->grayImage->width, ctx->grayImage->height);
  return t;
}

}  // namespace qm_search

using namespace qm_search;

// The record limit that the walk enforces, so the candidate buffer must hold at least this many. A
// 320 x 240 image gives 2 * 149 * 109 = 32482. Sizes below 21 give 0, and so do 21 and 22 because
// of the integer division.
MLong FaceCandidateBufferCapacity(MLong detW, MLong detH) {
  if (detW < 21 || detH < 21) return 0;
  const MInt64 n = 2 * (MInt64)((detW - 21) / 2) * ((detH - 21) / 2);
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : (MLong)n;
}

namespace {

// Leaves trackedFaces false, so mask cells of 2 and above are rejected whatever faceScaleIndex
// holds.
void BandQ10(MLong yEnd, MLong xEnd, MLong stepY, MLong stepX, MLong quarterWin, MLong xStart,
             MLong yStart, const afImage *searchMask, MLong k, const MLong *faceScaleIndex,
             MLong minFaceScaleIndex, MLong scaleCount, MLong *points[SIXSEG_POINTS], MLong win,
             MLong edgeThreshold, WindowRecord **cursor, const afImage *edgeSum, MLong *count,
             MLong orientation, const FaceEngineContext *ctx) {
  if (!ctx || !cursor || !*cursor || !count || !points) return;
  PositionTest t = MakePositionTest(ctx, orientation, win, points, cursor, count);
  t.mask = searchMask;
  t.quarterWin = quarterWin;
  t.k = k;
  t.scaleCount = scaleCount;
  t.minFaceScaleIndex = minFaceScaleIndex;
  t.faceScaleIndex = faceScaleIndex;
  t.edgeSum = edgeSum;
  t.edgeThreshold = edgeThreshold;
  WalkPositions(t, yStart, yEnd, xStart, xEnd, stepY, stepX);
}

// Takes whole pixels, unlike BandQ10, and visits every second row and column. A null points2
// leaves only the larger window's test.
void BandTwoScale(MLong yEnd, MLong xEnd, MLong quarterWin, MLong xStart, MLong yStart,
                  const afImage *searchMask, MLong *points1[SIXSEG_POINTS],
                  MLong *points2[SIXSEG_POINTS], MLong innerOffset, MLong win1,
                  MLong edgeThreshold, WindowRecord **cursor, const afImage *edgeSum,
                  MLong *count, MLong orientation, const FaceEngineContext *ctx) {
  if (!ctx || !cursor || !*cursor || !count || !points1) return;
  PositionTest t = MakePositionTest(ctx, orientation, win1, points1, cursor, count);
  t.mask = searchMask;
  t.quarterWin = quarterWin;
  t.innerPoints = points2;
  t.innerOffset = innerOffset;
  t.twoScale = true;
  t.edgeSum = edgeSum;
  t.edgeThreshold = edgeThreshold;
  WalkPositions(t, yStart * 1024, yEnd * 1024, xStart * 1024, xEnd * 1024, 2048, 2048);
}

}  // namespace

// The end of each range comes before its start in the parameter list, and y before x.
MVoid GetFaceCandidates(MLong yEndQ10, MLong xEndQ10, MLong stepY, MLong stepX, MLong quarterWin,
                        MLong xStartQ10, MLong yStartQ10, const afImage *searchMask,
                        const afImage *sumImage, MLong k, const MLong *faceScaleIndex,
                        MLong minFaceScaleIndex, MLong scaleCount,
                        MLong *points[SIXSEG_POINTS], MLong win, MLong edgeThreshold,
                        WindowRecord **cursor, const afImage *edgeSum, MLong *count,
                        const FaceEngineContext *ctx) {
  (void)sumImage;
  BandQ10(yEndQ10, xEndQ10, stepY, stepX, quarterWin, xStartQ10, yStartQ10, searchMask, k,
          faceScaleIndex, minFaceScaleIndex, scaleCount, points, win, edgeThreshold, cursor,
          edgeSum, count, FACE_ORIENT_UPRIGHT, ctx);
}

MVoid GetFaceCandidates23(MLong yEndQ10, MLong xEndQ10, MLong stepY, MLong stepX,
                          MLong quarterWin, MLong xStartQ10, MLong yStartQ10,
                          const afImage *searchMask, const afImage *sumImage, MLong k,
                          const MLong *faceScaleIndex, MLong minFaceScaleIndex,
                          MLong scaleCount, MLong *points[SIXSEG_POINTS], MLong win,
                          MLong edgeThreshold, WindowRecord **cursor, const afImage *edgeSum,
                          MLong *count, MLong orientation, const FaceEngineContext *ctx) {
  (void)sumImage;
  BandQ10(yEndQ10, xEndQ10, stepY, stepX, quarterWin, xStartQ10, yStartQ10, searchMask, k,
          faceScaleIndex, minFaceScaleIndex, scaleCount, points, win, edgeThreshold, cursor,
          edgeSum, count, orientation, ctx);
}

// Bounds here are whole pixels, where GetFaceCandidates expects Q10.
MVoid GetFaceCandidates_TwoScale(MLong yEnd, MLong xEnd, MLong quarterWin, MLong xStart,
                                 MLong yStart, const afImage *searchMask,
                                 const afImage *sumImage, MLong unused1, MLong unused2,
                                 MLong *points1[SIXSEG_POINTS], MLong *points2[SIXSEG_POINTS],
                                 MLong innerOffset, MLong win1, MLong edgeThreshold,
                                 WindowRecord **cursor, const afImage *edgeSum, MLong *count,
                                 const FaceEngineContext *ctx) {
  (void)sumImage, (void)unused1, (void)unused2;
  BandTwoScale(yEnd, xEnd, quarterWin, xStart, yStart, searchMask, points1, points2, innerOffset,
               win1, edgeThreshold, cursor, edgeSum, count, FACE_ORIENT_UPRIGHT, ctx);
}

MVoid GetFaceCandidates_TwoScale23(MLong yEnd, MLong xEnd, MLong quarterWin, MLong xStart,
                                   MLong yStart, const afImage *searchMask,
                                   const afImage *sumImage, MLong unused1, MLong unused2,
                                   MLong *points1[SIXSEG_POINTS], MLong *points2[SIXSEG_POINTS],
                                   MLong innerOffset, MLong win1, MLong edgeThreshold,
                                   WindowRecord **cursor, const afImage *edgeSum, MLong *count,
                                   MLong orientation, const FaceEngineContext *ctx) {
  (void)sumImage, (void)unused1, (void)unused2;
  BandTwoScale(yEnd, xEnd, quarterWin, xStart, yStart, searchMask, points1, points2, innerOffset,
               win1, edgeThreshold, cursor, edgeSum, count, orientation, ctx);
}
