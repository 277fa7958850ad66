/*
 * window_scan_single.cpp - the scans at one scale: the centre box, and the
 * four bands around it.
 */
#include "face/search/search_run.h"
#include "face/search/window_scan.h"

namespace qm_search {

namespace {

/* Geometry of a single-scale scan at sigma. */
struct OneScale {
  MLong step;  /* Q10 row step, never below 2 pixels */
  MLong stepX; /* Q10 column step */
  // Side of the scaled window in pixels, rounded to nearest.
  MLong win;
  // Half of win, rounded up; the scans subtract it to turn a centre coordinate into a start
  // coordinate.
  MLong h;
};

// Columns are stepped one and a half times as far as rows; the scans reset stepX where they need
// the finer grid. With windowWidth 20 and sigma 2.5, step is 2560, stepX 3840 (3.75 pixels), win
// 50 and h 25. At sigma 2.0 or less the row step stays at 2048.
OneScale OneScaleAt(const FaceCascade *cascade, double sigma) {
  OneScale s;
  s.step = sigma > 2.0 ? (MLong)(sigma * 1024.0) : 2048;
  s.stepX = (3 * s.step) >> 1;
  s.win = (MLong)(cascade->windowWidth * sigma + 0.5);
  s.h = (s.win + 1) >> 1;
  return s;
}

// Guards both scans before they touch the cascade or the candidate buffer: k must index an
// existing scale and the buffer must be there.
bool ScaleInCascade(const SearchRun &run, MLong k) {
  return k >= 0 && k < run.cascade->scaleCount && run.ctx->candidateBuffer;
}

/* Selects the scale for the spread and prepares the six-segment grid. */
void PrepareScale(const SearchRun &run, double sigma, MLong win, MLong *points[SIXSEG_POINTS]) {
  // The run counts orientations from 1 and this call takes them from 0, hence the subtraction. The
  // cascade keeps this setup, so it has to be done for the current sigma before Confirm passes the
  // same cascade on.
  afSetImagesForHaarClassifierCascade(run.cascade, run.orientation - 1, sigma);
  if (Turned(run.orientation))
    PreCalculateSigFilter23(points, win, run.ctx->sumImage, run.orientation);
  else
    PreCalculateSigFilter(points, win, run.ctx->sumImage);
}

// ComputeInvVar must go first, since the walk leaves invDeviation at 0 in each record. Only the
// first count records belong to this batch. StopSignal turns the outcome into the value the scan
// returns.
MLong Confirm(SearchRun &run, MLong count, MLong win, MLong k, MLong gap) {
  ComputeInvVar(run.cascade, k, run.ctx->candidateBuffer, count);
  return StopSignal(run, ConfirmOneScale(run, run.ctx->candidateBuffer, count, win, k, gap));
}

}  // namespace

// Visits the windows whose centre falls inside the context's centre box. The return value is 0
// when there is nothing to scan, otherwise whatever StopSignal gives for the batch.
MLong ScanCentre(SearchRun &run, double sigma, MLong k) {
  if (!ScaleInCascade(run, k)) return 0;
  FaceEngineContext *ctx = run.ctx;
  OneScale s = OneScaleAt(run.cascade, sigma);
  // In these cases columns are stepped as finely as rows, which costs half as many positions
  // again.
  if (ctx->faceScale > 16 ||
      (ctx->scheduledMode == FACE_MODE_ROTATED && ctx->rotatedScale == FACE_ROTATED_WHOLE))
    s.stepX = s.step;
  const MLong W = ctx->grayImage->width, H = ctx->grayImage->height;
  const MLong *box = ctx->centreBox;
  // Adding h back gives the window centre. For a box from 100 to 220 with win 40 and h 20, starts
  // run from 81 up to but not including 200, so centres run from 101 to 219. The limit W - win - 2
  // keeps the whole window inside the image.
  const MLong xs = Max(0, box[0] + 1 - s.h), ys = Max(0, box[1] + 1 - s.h);
  const MLong xe = Min(box[2] - s.h, W - s.win - 2), ye = Min(box[3] - s.h, H - s.win - 2);
  // Returns before the cascade is set up. Equal bounds do get through; the walk then visits
  // nothing and an empty batch is confirmed.
  if (xs > xe || ys > ye) return 0;

  MLong *points[SIXSEG_POINTS];
  PrepareScale(run, sigma, s.win, points);
  // Every scan fills the buffer from its start and overwrites the previous batch, so a batch has
  // to be confirmed before the next scan begins.
  WindowRecord *cursor = ctx->candidateBuffer;
  MLong count = 0;
  PositionTest t = MakePositionTest(ctx, run.orientation, s.win, points, &cursor, &count);
  t.k = k;
  t.scaleCount = run.cascade->scaleCount;
  t.minFaceScaleIndex = run.minFaceScaleIndex;
  t.faceScaleIndex = run.faceScaleIndex;
  // Turned scans also look at cells of tracked faces, within two scale indices of the face's own;
  // upright scans leave those cells out.
  t.trackedFaces = Turned(run.orientation);
  /* A trial stretch is pending for the whole-frame search but this frame
   * was not stretched: the upright scan lets the darker faces past the
   * six-segment test. */
  if (!Turned(run.orientation) && ctx->darkTry && ctx->fullDetection &&
      ctx->searchMode == FACE_MODE_WHOLE && ctx->darkTryMode == 0 && !ctx->stretchApplied)
    t.sixSegment = false;
  WalkPositions(t, ys * 1024, ye * 1024, xs * 1024, xe * 1024, s.step, s.stepX);
  // The gap is the largest distance rounding can leave between neighbouring columns. With stepX
  // 3840 the columns are 0, 4, 8, 11, and the gap is 3 + 1 = 4.
  return Confirm(run, count, s.win, k, (s.stepX >> 10) + 1);
}

// Covers the windows centred outside the centre box in up to four bands, all appended to one batch
// and confirmed once. The left and right bands span only the rows between the top and bottom ones,
// so no position is recorded twice.
MLong ScanBands(SearchRun &run, double sigma, MLong k) {
  if (!ScaleInCascade(run, k)) return 0;
  FaceEngineContext *ctx = run.ctx;
  OneScale s = OneScaleAt(run.cascade, sigma);
  // The condition differs from the one in ScanCentre: here the finer columns also apply to every k
  // above 5.
  if (ctx->faceScale > 16 || k > 5) s.stepX = s.step;
  const MLong W = ctx->grayImage->width, H = ctx->grayImage->height;
  const MLong x0 = ctx->centreBox[0], y0 = ctx->centreBox[1];
  const MLong x1 = ctx->centreBox[2], y1 = ctx->centreBox[3];
  const MLong h = s.h, win = s.win;

  MLong *points[SIXSEG_POINTS];
  PrepareScale(run, sigma, win, points);
  WindowRecord *cursor = ctx->candidateBuffer;
  MLong count = 0;
  const MLong scales = run.cascade->scaleCount;
  const MLong thr = (MLong)(((MInt64)win * win) >> 4);
  const bool turned = Turned(run.orientation);
  const afImage *edge = turned ? ctx->edgeSumTurned : ctx->edgeSumUpright;
  // Takes pixel bounds as from, to and converts them to Q10. The called functions want the ends
  // first, so the order is swapped here. Cursor and count are captured by reference, which makes
  // each band continue where the last one stopped.
  auto band = [&](MLong yFrom, MLong yTo, MLong xFrom, MLong xTo) {
    if (turned)
      GetFaceCandidates23(yTo * 1024, xTo * 1024, s.step, s.stepX, win >> 2, xFrom * 1024,
                          yFrom * 1024, ctx->searchMask, ctx->sumImage, k, run.faceScaleIndex,
                          run.minFaceScaleIndex, scales, points, win, thr, &cursor, edge, &count,
                          run.orientation, ctx);
    else
      GetFaceCandidates(yTo * 1024, xTo * 1024, s.step, s.stepX, win >> 2, xFrom * 1024,
                        yFrom * 1024, ctx->searchMask, ctx->sumImage, k, run.faceScaleIndex,
                        run.minFaceScaleIndex, scales, points, win, thr, &cursor, edge, &count,
                        ctx);
  };
  /* Top, bottom, left, right; the left band needs the rows above the box
   * to exist, the right one starts at row 0 otherwise. */
  if (y0 - h - 1 >= 0 && W - 1 - win >= 0) band(0, y0 - h - 1, 0, W - 1 - win);
  // The last comparison drops the band when the box reaches so low that no window fits beneath it.
  // With y1 180, h 20, H 240 and win 40 it covers rows 161 to 198.
  if (y1 + 1 - h >= 0 && W - 1 - win >= 0 && H - 1 - win >= y1 + 1 - h)
    band(y1 + 1 - h, H - 1 - win, 0, W - 1 - win);
  // With y0 60, y1 180 and h 20 the side bands start at row 41 and end before 159, while the top
  // band ends before 39.
  if (y0 + 1 - h >= 0 && x0 - h - 1 >= 0 && y1 - h - 1 >= y0 + 1 - h)
    band(y0 + 1 - h, y1 - h - 1, 0, x0 - h - 1);
  // For y0 10 and h 20 the start would be -9, so it is raised to 0. The top and left bands are
  // both skipped in that case.
  const MLong rightTop = Max(0, y0 + 1 - h);
  if (x1 + 1 - h >= 0 && W - 1 - win >= x1 + 1 - h && rightTop <= y1 - h - 1)
    band(rightTop, y1 - h - 1, x1 + 1 - h, W - 1 - win);
  // Reached even when every band was skipped; the batch then has count 0.
  return Confirm(run, count, win, k, (s.stepX >> 10) + 1);
}

// Common entry for all scans, two-scale ones included: checks the required inputs, builds the
// SearchRun and calls the scan. A missing input gives 0, the same value as a scale outside the
// cascade. groupSeq and result are passed on unchecked.
MLong RunScan(MLong (*scan)(SearchRun &, double, MLong), FaceCascade *cascade,
              FaceEngineContext *ctx, double sigma, MLong k, const MLong *faceScaleIndex,
              MLong minFaceScaleIndex, MHandle mem, afSeq *hitSeq, afSeq *newFaceSeq,
              afSeq *groupSeq, FaceTrackState *tracks, FaceResult *result,
              FaceReportCallback report, MVoid *reportUser, MLong orientation) {
  if (!cascade || !ctx || !tracks || !hitSeq || !newFaceSeq || !ctx->grayImage ||
      !ctx->searchMask)
    return 0;
  SearchRun run = MakeRun(mem, cascade, ctx, tracks, result, report, reportUser, hitSeq,
                          newFaceSeq, groupSeq, orientation);
  // MakeRun does not receive these two, so they must be set before the scan reads them.
  run.faceScaleIndex = faceScaleIndex;
  run.minFaceScaleIndex = minFaceScaleIndex;
  return scan(run, sigma, k);
}

}  // namespace qm_search

using namespace qm_search;

// Centre box, upright. The context must supply both grayImage and searchMask, or the call returns
// 0 without scanning.
MLong SearchLoopBasingonFeature_center1(FaceCascade *cascade, FaceEngineContext *ctx,
                                        double sigma, MLong k, const MLong *faceScaleIndex,
                                        MLong minFaceScaleIndex, MLong unused, MHandle mem,
                                        afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                        FaceTrackState *tracks, FaceResult *result,
                                        FaceReportCallback report, MVoid *reportUser) {
  (void)unused;
  return RunScan(ScanCentre, cascade, ctx, sigma, k, faceScaleIndex, minFaceScaleIndex, mem,
                 hitSeq, newFaceSeq, groupSeq, tracks, result, report, reportUser,
                 FACE_ORIENT_UPRIGHT);
}

// Centre box for a caller-given orientation, where tracked-face cells become eligible if the
// orientation is a turned one.
MLong SearchLoopBasingonFeature_center23(FaceCascade *cascade, FaceEngineContext *ctx,
                                         double sigma, MLong k, const MLong *faceScaleIndex,
                                         MLong minFaceScaleIndex, MLong unused, MHandle mem,
                                         afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                         FaceTrackState *tracks, FaceResult *result,
                                         FaceReportCallback report, MVoid *reportUser,
                                         MLong orientation) {
  (void)unused;
  return RunScan(ScanCentre, cascade, ctx, sigma, k, faceScaleIndex, minFaceScaleIndex, mem,
                 hitSeq, newFaceSeq, groupSeq, tracks, result, report, reportUser,
                 orientation);
}

// Upright bands; meant for the area that the centre scan leaves out, with the same scale
// arguments.
MLong SearchLoopBasingonFeature_around1(FaceCascade *cascade, FaceEngineContext *ctx,
                                        double sigma, MLong k, const MLong *faceScaleIndex,
                                        MLong minFaceScaleIndex, MLong unused, MHandle mem,
                                        afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                        FaceTrackState *tracks, FaceResult *result,
                                        FaceReportCallback report, MVoid *reportUser) {
  (void)unused;
  return RunScan(ScanBands, cascade, ctx, sigma, k, faceScaleIndex, minFaceScaleIndex, mem,
                 hitSeq, newFaceSeq, groupSeq, tracks, result, report, reportUser,
                 FACE_ORIENT_UPRIGHT);
}

// Bands for a caller-given orientation, which selects the turned grid and edge sums when it is not
// upright.
MLong SearchLoopBasingonFeature_around23(FaceCascade *cascade, FaceEngineContext *ctx,
                                         double sigma, MLong k, const MLong *faceScaleIndex,
                                         MLong minFaceScaleIndex, MLong unused, MHandle mem,
                                         afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                         FaceTrackState *tracks, FaceResult *result,
                                         FaceReportCallback report, MVoid *reportUser,
                                         MLong orientation) {
  (void)unused;
  return RunScan(ScanBands, cascade, ctx, sigma, k, faceScaleIndex, minFaceScaleIndex, mem,
                 hitSeq, newFaceSeq, groupSeq, tracks, result, report, reportUser,
                 orientation);
}
