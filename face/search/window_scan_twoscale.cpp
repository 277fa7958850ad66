/*
 * window_scan_twoscale.cpp - the scans of two adjacent scales from one
 * 2-pixel position grid: the centre box and the four bands. A position
 * enters the batch when the larger window or the smaller one centred in it
 * passes the six-segment test; the confirmation tries the smaller window
 * where the larger one came close.
 */
#include "face/search/search_run.h"
#include "face/search/window_scan.h"

namespace qm_search {

namespace {

// Derives both window sizes, their shared half size and their two six-segment grids from one
// sigma, then walks positions of the larger window and confirms them as one batch.
// PrepareTwoScales has to succeed before anything else is read from the structure. The centre scan
// drives WalkPositions directly, while the band scan goes through the two-scale band functions
// with a shared cursor and count. RunScan supplies the checks and the run state, and the exported
// functions only choose the scan and the orientation.
struct TwoScales {
  MLong wins[2]; /* larger, smaller */
  // Half of the larger window, rounded down, where the single-scale scans round up.
  MLong h;
  // Distance in integral-image elements from the start of the larger window to the start of the
  // smaller one centred in it.
  MLong innerOffset;
  MLong *points1[SIXSEG_POINTS];
  MLong *points2[SIXSEG_POINTS];
};

/* False when the pair of scales k, k + 1 is not in the cascade. */
bool PrepareTwoScales(const SearchRun &run, double sigma, MLong k, TwoScales *t) {
  // Scale k + 1 must exist as well, so the last scale of the cascade cannot start a pair. On false
  // the structure is left unfilled.
  if (k < 0 || k + 1 >= run.cascade->scaleCount || !run.ctx->candidateBuffer) return false;
  const MLong ww = run.cascade->windowWidth;
  t->wins[0] = (MLong)(ww * sigma + 0.5);
  // The smaller window is five sixths of the larger. With windowWidth 20 and sigma 2 the sizes are
  // 40 and 33.
  t->wins[1] = (MLong)(ww * sigma * 0.8333333333333334 + 0.5);
  t->h = t->wins[0] >> 1;
  // Centring shifts the smaller window by half the size difference in both directions. For sizes
  // 40 and 33 the shift is 3, and with an image width of 320 the offset is 3 * 321 + 3 = 966.
  t->innerOffset = ((t->wins[0] - t->wins[1]) >> 1) * (run.ctx->grayImage->width + 1);
  t->innerOffset += (t->wins[0] - t->wins[1]) >> 1;
  // The cascade is set up for the larger window's sigma only; the smaller window gets its own grid
  // below.
  afSetImagesForHaarClassifierCascade(run.cascade, run.orientation - 1, sigma);
  afImage *sum = run.ctx->sumImage;
  if (Turned(run.orientation)) {
    PreCalculateSigFilter23(t->points1, t->wins[0], sum, run.orientation);
    PreCalculateSigFilter23(t->points2, t->wins[1], sum, run.orientation);
  } else {
    PreCalculateSigFilter(t->points1, t->wins[0], sum);
    PreCalculateSigFilter(t->points2, t->wins[1], sum);
  }
  return true;
}

// Deviations are computed for scale k. Both window sizes go along so that the smaller one can be
// tried too.
MLong Confirm(SearchRun &run, MLong count, const TwoScales &t, MLong k) {
  ComputeInvVar(run.cascade, k, run.ctx->candidateBuffer, count);
  return StopSignal(run, ConfirmTwoScales(run, run.ctx->candidateBuffer, count, t.wins, k));
}

}  // namespace

// An empty box is not singled out: the walk then visits nothing and a batch of 0 records is
// confirmed.
MLong ScanCentreTwoScales(SearchRun &run, double sigma, MLong k) {
  TwoScales t;
  if (!PrepareTwoScales(run, sigma, k, &t)) return 0;
  FaceEngineContext *ctx = run.ctx;
  const MLong W = ctx->grayImage->width, H = ctx->grayImage->height;
  const MLong *box = ctx->centreBox;
  const MLong xs = Max(0, box[0] + 1 - t.h), ys = Max(0, box[1] + 1 - t.h);
  // The image limits use the larger window, because the smaller one lies within it. For a box from
  // 100 to 220 and h 20, starts run from 81 in steps of 2 and end before 201, so the last is 199.
  const MLong xe = Min(box[2] + 1 - t.h, W - t.wins[0] - 2);
  const MLong ye = Min(box[3] + 1 - t.h, H - t.wins[0] - 2);
  WindowRecord *cursor = ctx->candidateBuffer;
  MLong count = 0;
  PositionTest p = MakePositionTest(ctx, run.orientation, t.wins[0], t.points1, &cursor, &count);
  p.innerPoints = t.points2;
  p.innerOffset = t.innerOffset;
  // Opens every mask cell of value 1 regardless of k. Cells of tracked faces stay closed, since
  // trackedFaces keeps its default of false.
  p.twoScale = true;
  WalkPositions(p, ys * 1024, ye * 1024, xs * 1024, xe * 1024, 2048, 2048);
  return Confirm(run, count, t, k);
}

// Here the bands meet edge to edge. With y0 60, y1 180 and h 20 the top covers rows 0 to 39, the
// sides 40 to 159, and the bottom starts at 160. Each band begins its 2-pixel grid at its own
// first row and column.
MLong ScanBandsTwoScales(SearchRun &run, double sigma, MLong k) {
  TwoScales t;
  if (!PrepareTwoScales(run, sigma, k, &t)) return 0;
  FaceEngineContext *ctx = run.ctx;
  const MLong W = ctx->grayImage->width, H = ctx->grayImage->height;
  const MLong x0 = ctx->centreBox[0], y0 = ctx->centreBox[1];
  const MLong x1 = ctx->centreBox[2], y1 = ctx->centreBox[3];
  const MLong h = t.h, win1 = t.wins[0];
  const MLong thr = (MLong)(((MInt64)win1 * win1) >> 4);
  const bool turned = Turned(run.orientation);
  const afImage *edge = turned ? ctx->edgeSumTurned : ctx->edgeSumUpright;
  WindowRecord *cursor = ctx->candidateBuffer;
  MLong count = 0;
  // Bounds stay in whole pixels, because the two-scale functions do the Q10 conversion; converting
  // here too would scale them twice. The two zeros fill parameters those functions ignore.
  auto band = [&](MLong yFrom, MLong yTo, MLong xFrom, MLong xTo) {
    if (turned)
      GetFaceCandidates_TwoScale23(yTo, xTo, win1 >> 2, xFrom, yFrom, ctx->searchMask,
                                   ctx->sumImage, 0, 0, t.points1, t.points2, t.innerOffset,
                                   win1, thr, &cursor, edge, &count, run.orientation, ctx);
    else
      GetFaceCandidates_TwoScale(yTo, xTo, win1 >> 2, xFrom, yFrom, ctx->searchMask,
                                 ctx->sumImage, 0, 0, t.points1, t.points2, t.innerOffset, win1,
                                 thr, &cursor, edge, &count, ctx);
  };
  if (y0 - h >= 0 && W - 1 - win1 >= 0) band(0, y0 - h, 0, W - 1 - win1);
  if (y1 - h >= 0 && W - 1 - win1 >= 0 && H - 1 - win1 >= y1 - h)
    band(y1 - h, H - 1 - win1, 0, W - 1 - win1);
  if (y0 - h >= 0 && x0 - h >= 0 && y1 - h >= y0 - h) band(y0 - h, y1 - h, 0, x0 - h);
  // When the box starts less than h rows from the top, the top and left bands are skipped and the
  // right band begins at row 0.
  const MLong rightTop = Max(0, y0 - h);
  if (x1 - h >= 0 && W - 1 - win1 >= x1 - h && rightTop <= y1 - h)
    band(rightTop, y1 - h, x1 - h, W - 1 - win1);
  return Confirm(run, count, t, k);
}

}  // namespace qm_search

using namespace qm_search;

// Passes no face scale table and a minimum index of 0, because the two-scale mask rule reads
// neither.
MLong TwoScaleSearching_center1(FaceCascade *cascade, FaceEngineContext *ctx, double sigma,
                                MLong k, const MLong *faceScaleIndex, MHandle mem,
                                afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                FaceTrackState *tracks, FaceResult *result,
                                FaceReportCallback report, MVoid *reportUser) {
  (void)faceScaleIndex;
  return RunScan(ScanCentreTwoScales, cascade, ctx, sigma, k, MNull, 0, mem, hitSeq, newFaceSeq,
                 groupSeq, tracks, result, report, reportUser, FACE_ORIENT_UPRIGHT);
}

// Same scan for a caller-given orientation, which also selects the turned grids for both window
// sizes.
MLong TwoScaleSearching_center23(FaceCascade *cascade, FaceEngineContext *ctx, double sigma,
                                 MLong k, const MLong *faceScaleIndex, MHandle mem,
                                 afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                 FaceTrackState *tracks, FaceResult *result,
                                 FaceReportCallback report, MVoid *reportUser,
                                 MLong orientation) {
  (void)faceScaleIndex;
  return RunScan(ScanCentreTwoScales, cascade, ctx, sigma, k, MNull, 0, mem, hitSeq, newFaceSeq,
                 groupSeq, tracks, result, report, reportUser, orientation);
}
