/*
 * Rectangle smoothing and the face result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "face/track/exp_smooth.h"
#include "support/face_track_rig.h"

namespace {

using facetrack_test::Rig;

// Drives the smoothing with scripted rectangles and checks the filtered centre, size and trends,
// the square held for a track, and the faces that reach the result. AddTrack or Redetect puts a
// raw rectangle into rig.tracks, fpaf_afExpSmooth filters it and fills rig.result and
// rig.resultRects, and the tests read both sides. Raw rectangles have inclusive edges, so 100 to
// 159 is 60 wide with its centre at 130. After a first call, a track needs a Redetect before the
// next call is expected to filter it again.
MLong Cx(const MRECT &r) { return (r.left + r.right + 1) >> 1; }
MLong Cy(const MRECT &r) { return (r.top + r.bottom + 1) >> 1; }
MLong W(const MRECT &r) { return r.right + 1 - r.left; }

/* What detection does to a track it finds again (the smoothing's input). */
void Redetect(Rig &rig, MLong i, MRECT rect) {
  FaceTrackState &t = rig.tracks;
  t.trackState[i] = FACE_TRACK_UPDATED;
  // The hit that brings the count to 2 restarts the three trends from zero; later hits leave them
  // as the smoothing set them.
  if (++t.hitCount[i] == 2) t.sizeTrend[i] = t.centerXTrend[i] = t.centerYTrend[i] = 0;
  FaceTrackHistory &h = t.rectHistory[i];
  // This is a reference, so the history must take its values before the last line overwrites
  // faceRect.
  const MRECT &old = t.faceRect[i];
  // Slot 1 is the newer past value and slot 0 the older, so slot 0 is filled first; the other
  // order would put one value in both.
  h.centerX[0] = h.centerX[1];
  h.centerX[1] = Cx(old);
  h.centerY[0] = h.centerY[1];
  h.centerY[1] = Cy(old);
  h.width[0] = h.width[1];
  h.width[1] = W(old);
  t.faceRect[i] = rect;
}

struct Expected {
  MLong size, sizeTrend, x, xTrend, y, yTrend;
  // The square held for the track as left, top, right, bottom; it can trail behind x and y.
  MLong rect[4];
  MLong counted;
};

// The raw centres across are 130, 134, 140, 146, 147, 148, 171 and 172: a drift, a near stop, then
// a jump of 23.
const MRECT kSequence[] = {{100, 80, 159, 139}, {104, 82, 163, 141}, {109, 83, 170, 144},
                           {115, 85, 176, 146}, {116, 85, 177, 146}, {117, 86, 178, 147},
                           {140, 90, 201, 151}, {141, 90, 202, 151}};

/* From tools/face_track/smooth_reference.py (default weights, then 1024). */
const Expected kDefault[] = {
    {60, 0, 130, 0, 110, 0, {100, 80, 160, 140}, 1},
    {60, 0, 131, 0, 111, 0, {100, 80, 160, 140}, 1},
    {60, 0, 134, 1, 112, 0, {100, 80, 160, 140}, 1},
    {61, 0, 138, 2, 113, 0, {108, 83, 168, 143}, 1},
    {61, 0, 143, 3, 114, 0, {108, 83, 168, 143}, 1},
    {61, 0, 147, 3, 115, 0, {117, 85, 177, 145}, 1},
    {61, 0, 153, 4, 117, 1, {117, 85, 177, 145}, 1},
    {61, 0, 162, 6, 119, 1, {132, 89, 192, 149}, 1},
};
// The x column is the rounded mean of the raw centre and the two before it: row four is (134 + 140
// + 146) / 3 = 140, where the default weight still gives 138. The sizes equal those of kDefault,
// as only the centre weight differs.
const Expected kNoLag[] = {
    {60, 0, 130, 0, 110, 0, {100, 80, 160, 140}, 1},
    {60, 0, 131, 0, 111, 0, {100, 80, 160, 140}, 1},
    {60, 0, 135, 2, 112, 0, {100, 80, 160, 140}, 1},
    {61, 0, 140, 3, 114, 1, {110, 84, 170, 144}, 1},
    {61, 0, 144, 3, 115, 1, {110, 84, 170, 144}, 1},
    {61, 0, 147, 3, 116, 1, {117, 86, 177, 146}, 1},
    {61, 0, 155, 5, 118, 1, {125, 88, 185, 148}, 1},
    {61, 0, 164, 7, 120, 1, {134, 90, 194, 150}, 1},
};

// One rig serves the whole sequence, because each row builds on the trends, history and held
// square left by the row before. A table needs a row for each entry of kSequence, which sets the
// loop's length.
void RunSequence(MLong centerWeight, const Expected *expected) {
  Rig rig(320, 240, 2);
  rig.tracks.centerWeight = centerWeight;
  for (size_t k = 0; k < sizeof(kSequence) / sizeof(kSequence[0]); ++k) {
    if (k == 0)
      rig.AddTrack(kSequence[0], 1, 1);
    else
      Redetect(rig, 0, kSequence[k]);
    fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
    const Expected &e = expected[k];
    SCOPED_TRACE(testing::Message() << "frame " << k << " weight " << centerWeight);
    EXPECT_EQ(rig.tracks.trackState[0], FACE_TRACK_REPORTED);
    EXPECT_EQ(rig.tracks.smoothSize[0], e.size);
    EXPECT_EQ(rig.tracks.sizeTrend[0], e.sizeTrend);
    EXPECT_EQ(rig.tracks.smoothCenterX[0], e.x);
    EXPECT_EQ(rig.tracks.centerXTrend[0], e.xTrend);
    EXPECT_EQ(rig.tracks.smoothCenterY[0], e.y);
    EXPECT_EQ(rig.tracks.centerYTrend[0], e.yTrend);
    EXPECT_EQ(rig.result.count, e.counted);
    // Checked apart from the filtered centre: in frame 6 of kDefault x goes from 147 to 153, but
    // 61 < 10 * 6 fails, so the square stays at 117 to 177.
    EXPECT_EQ(std::vector<MLong>(rig.resultRects.begin(), rig.resultRects.begin() + 4),
              std::vector<MLong>(e.rect, e.rect + 4));
  }
}

TEST(ExpSmooth, ScriptedSequenceWithDefaultWeights) { RunSequence(716, kDefault); }

TEST(ExpSmooth, FullCentreWeightFollowsTheMeanOfThree) { RunSequence(1024, kNoLag); }

TEST(ExpSmooth, SecondCallInOneFrameDoesNotFilterAgain) {
  Rig rig(320, 240, 1);
  rig.AddTrack(kSequence[0], 1, 1);
  fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
  Redetect(rig, 0, kSequence[1]);
  Redetect(rig, 0, kSequence[2]);
  // The two redetections raised the count twice with no smoothing between them; this makes the
  // track look like one on its second hit.
  rig.tracks.hitCount[0] = 2;
  fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
  const MLong x = rig.tracks.smoothCenterX[0], s = rig.tracks.smoothSize[0];
  // No Redetect precedes this call, so the track is still in the reported state: its values must
  // stay, yet the face must still be counted.
  fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
  EXPECT_EQ(rig.tracks.smoothCenterX[0], x);
  EXPECT_EQ(rig.tracks.smoothSize[0], s);
  EXPECT_EQ(rig.result.count, 1);
}

/* The reported square is (100, 100) .. (150, 150): width 51, centre
 * (125, 125). A first-frame track takes its raw centre and width, so the
 * filtered square is set directly. */
TEST(ExpSmooth, HysteresisHoldsSmallMovesHorizontalCountingTwice) {
  struct Case {
    MLong cx, cy, w;
    bool replaced;
  };
  const Case cases[] = {
      {130, 125, 51, false}, /* 5 across: 51 < 50 fails, held */
      {131, 125, 51, true},  /* 6 across */
      {120, 125, 51, false},
      {125, 135, 51, false}, /* 10 down: 51 < 50 fails, held */
      {125, 136, 51, true},
      {125, 125, 61, false}, /* width change 10 */
      {125, 125, 63, true},  /* width change 12 */
      {125, 125, 41, false},
      {125, 125, 39, true},
  };
  for (const Case &c : cases) {
    Rig rig(320, 240, 1);
    const MLong h = c.w >> 1;
    // The right and bottom edges are inclusive, hence the - 1: centre 125 and width 51 give 100 to
    // 150.
    const MRECT raw = {c.cx - h, c.cy - h, c.cx - h + c.w - 1, c.cy - h + c.w - 1};
    rig.AddTrack(raw, 1, 1);
    // Set after AddTrack, so the smoothing finds a square that seems to have been reported
    // earlier.
    rig.tracks.outRect[0] = MRECT{100, 100, 150, 150};
    fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
    // The replacement is built from the filtered values, so a case decides only between held and
    // replaced. For centre 131 and width 51, s is 25 and the square runs from 106 to 156 across.
    const MLong s = rig.tracks.smoothSize[0] >> 1;
    const MLong x = rig.tracks.smoothCenterX[0], y = rig.tracks.smoothCenterY[0];
    const std::vector<MLong> want =
        c.replaced ? std::vector<MLong>{x - s, y - s, x + s, y + s}
                   : std::vector<MLong>{100, 100, 150, 150};
    SCOPED_TRACE(testing::Message() << "centre " << c.cx << "," << c.cy << " width " << c.w);
    EXPECT_EQ(std::vector<MLong>(rig.resultRects.begin(), rig.resultRects.begin() + 4), want);
    // The stored square must equal the reported one, since later moves are measured against it.
    const MRECT &o = rig.tracks.outRect[0];
    EXPECT_EQ((std::vector<MLong>{o.left, o.top, o.right, o.bottom}), want);
  }
}

TEST(ExpSmooth, FirstFrameSquareIsOddSized) {
  Rig rig(320, 240, 1);
  rig.AddTrack(MRECT{10, 20, 49, 59}, 1, 1); /* width 40, centre (30, 40) */
  fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
  EXPECT_EQ(std::vector<MLong>(rig.resultRects.begin(), rig.resultRects.begin() + 4),
            (std::vector<MLong>{10, 20, 50, 60}));
}

TEST(ExpSmooth, ClippingAtTheOutputAreaAndSlotReuse) {
  /* Output area (20, 10) .. (299, 229); squares of width 41 (half 20). */
  struct Case {
    MLong cx, cy;
    // Compared only for counted cases; otherwise the second face takes over the slot.
    MLong rect[4];
    bool counted;
  };
  const Case cases[] = {
      {100, 100, {80, 80, 120, 120}, true},
      {30, 100, {20, 80, 50, 120}, true},    /* 10 columns cut: 20 + 20 < 50 */
      {40, 100, {20, 80, 60, 120}, true},    /* touching the edge */
      {20, 100, {20, 80, 40, 120}, false},   /* half outside: 20 + 20 < 40 fails */
      {100, 0, {80, 10, 120, 20}, false},    /* off the top */
      {300, 230, {280, 210, 299, 229}, false},
      {-100, 100, {20, 80, -80, 120}, false}, /* entirely outside */
  };
  for (const Case &c : cases) {
    Rig rig(320, 240, 2);
    rig.ctx.outputArea = MRECT{20, 10, 299, 229};
    rig.AddTrack(MRECT{c.cx - 20, c.cy - 20, c.cx + 20, c.cy + 20}, 1, 1);
    // Lies wholly inside the output area, so it is counted in each case and its place in the
    // result shows whether the first face kept a slot.
    rig.AddTrack(MRECT{180, 100, 220, 140}, 1, 1);
    fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
    SCOPED_TRACE(testing::Message() << "centre " << c.cx << "," << c.cy);
    // A face takes four values in resultRects, so the second one starts at 4 or, if the first was
    // dropped, at 0.
    const size_t second = c.counted ? 4 : 0;
    EXPECT_EQ(rig.result.count, c.counted ? 2 : 1);
    if (c.counted) {
      EXPECT_EQ(std::vector<MLong>(rig.resultRects.begin(), rig.resultRects.begin() + 4),
                std::vector<MLong>(c.rect, c.rect + 4));
    }
    /* A face that is not counted gives its slot to the next one. */
    EXPECT_EQ(std::vector<MLong>(rig.resultRects.begin() + second,
                                 rig.resultRects.begin() + second + 4),
              (std::vector<MLong>{180, 100, 220, 140}));
  }
}

TEST(ExpSmooth, UnconfirmedTracksAreFilteredButNotReported) {
  Rig rig(320, 240, 2);
  rig.AddTrack(MRECT{10, 10, 49, 49}, 1, 0);
  rig.AddTrack(MRECT{100, 100, 139, 139}, 1, 1);
  fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
  EXPECT_EQ(rig.tracks.smoothSize[0], 40);
  EXPECT_EQ(rig.tracks.trackState[0], FACE_TRACK_REPORTED);
  EXPECT_EQ(rig.result.count, 1);
  // The confirmed track has centre 120 and half size 20, so a left edge of 100 in the first slot
  // shows that the unconfirmed one took no space.
  EXPECT_EQ(rig.resultRects[0], 100);
}

TEST(ExpSmooth, CountCutToOutNumberAndOrientation) {
  // Room for three faces is needed although two are reported, because the third rectangle is
  // written as well.
  Rig rig(320, 240, 3);
  rig.AddTrack(MRECT{10, 10, 49, 49}, 1, 1);
  rig.AddTrack(MRECT{100, 10, 139, 49}, 1, 1);
  rig.AddTrack(MRECT{200, 10, 239, 49}, 1, 1);
  rig.ctx.outNumber = 2;
  rig.ctx.orientation = 3;
  fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
  EXPECT_EQ(rig.result.count, 2);
  EXPECT_EQ(rig.resultRects[8], 200); /* the slot beyond the count is written */
  EXPECT_EQ(rig.result.orientation, 3);

  // Once faceOrientation is set it wins over orientation, which still holds 3.
  rig.ctx.faceOrientation = 2;
  fpaf_afExpSmooth(&rig.result, &rig.tracks, &rig.ctx);
  EXPECT_EQ(rig.result.orientation, 2);
}

}  // namespace
