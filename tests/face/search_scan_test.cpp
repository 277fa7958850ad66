// Window scans: the positions each scan visits (centre box, the four bands,
// two scales from one grid), the search-mask and scale-index rules, the
// edge test of full-detection frames, and the scale ladder's start.
//
// On a uniform grey image the six-segment test of orientation 2 passes every
// window (its bridge and eye cells have equal means), so with the edge test
// off (a tracking-phase frame) every open position of a scan lands in the
// candidate buffer, which is pre-filled with a marker to count them.
#include <gtest/gtest.h>

#include <vector>

#include "face/search/face_search.h"
#include "face/search/scale_ladder.h"
#include "support/face_search_rig.h"

namespace {

using facesearch_test::SearchRig;

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() : rig(160, 120) {
    rig.Prepare();
    rig.ctx.framesSinceDetection = 1;  // no edge test
    hits = NewSeq();
    faces = NewSeq();
    group = NewSeq();
  }
  afSeq *NewSeq() {
    return fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), rig.storage, rig.mem);
  }
  void Mark() {
    const MLong n = FaceCandidateBufferCapacity(rig.W(), rig.H());
    for (MLong i = 0; i <= n; ++i) rig.ctx.candidateBuffer[i].position = -1;
  }
  /* The positions the last scan collected, as (x, y). */
  std::vector<std::pair<MLong, MLong>> Visited() const {
    std::vector<std::pair<MLong, MLong>> out;
    const MLong iw = rig.W() + 1;
    for (const WindowRecord *r = rig.ctx.candidateBuffer; r->position >= 0; ++r)
      out.push_back({r->position % iw, r->position / iw});
    return out;
  }
  MLong Centre23(double sigma, MLong k, const MLong *index = nullptr, MLong minIndex = 11) {
    Mark();
    return SearchLoopBasingonFeature_center23(rig.cascade, &rig.ctx, sigma, k, index, minIndex, 0,
                                              rig.mem, hits, faces, group, rig.tracks,
                                              &rig.result, nullptr, nullptr, 2);
  }
  SearchRig rig;
  afSeq *hits, *faces, *group;
};

TEST_F(ScanTest, CentreScanVisitsTheCentreBoxOnItsGrid) {
  ASSERT_TRUE(rig.ok());
  ASSERT_EQ(rig.cascade->scaleCount, 10);
  // Centre box (32, 35, 127, 85); window 20: rows 26..74 by 2, columns
  // 23..116 by 3.
  EXPECT_EQ(Centre23(1.0, 9), 0);
  const auto v = Visited();
  ASSERT_EQ(v.size(), 25u * 32u);
  EXPECT_EQ(v.front(), std::make_pair(23, 26));
  EXPECT_EQ(v[1], std::make_pair(26, 26));
  EXPECT_EQ(v[32], std::make_pair(23, 28));
  EXPECT_EQ(v.back(), std::make_pair(116, 74));
  EXPECT_EQ(hits->total, 0);  // uniform windows are no faces
}

TEST_F(ScanTest, OuterBandsAreScannedTopBottomLeftRight) {
  ASSERT_TRUE(rig.ok());
  Mark();
  EXPECT_EQ(SearchLoopBasingonFeature_around23(rig.cascade, &rig.ctx, 1.0, 9, nullptr, 11, 0,
                                               rig.mem, hits, faces, group, rig.tracks,
                                               &rig.result, nullptr, nullptr, 2),
            0);
  const auto v = Visited();
  // Index above 5: 2-pixel columns. Top rows 0..22 and bottom rows 76..98
  // over columns 0..138 (12 x 70 each), left and right rows 26..72 over
  // columns 0..20 and 118..138 (24 x 11 each).
  ASSERT_EQ(v.size(), 840u + 840u + 264u + 264u);
  EXPECT_EQ(v[0], std::make_pair(0, 0));
  EXPECT_EQ(v[839], std::make_pair(138, 22));
  EXPECT_EQ(v[840], std::make_pair(0, 76));
  EXPECT_EQ(v[1679], std::make_pair(138, 98));
  EXPECT_EQ(v[1680], std::make_pair(0, 26));
  EXPECT_EQ(v[1943], std::make_pair(20, 72));
  EXPECT_EQ(v[1944], std::make_pair(118, 26));
  EXPECT_EQ(v.back(), std::make_pair(138, 72));
}

TEST_F(ScanTest, TwoScaleCentreScanWalksATwoPixelGrid) {
  ASSERT_TRUE(rig.ok());
  Mark();
  EXPECT_EQ(TwoScaleSearching_center23(rig.cascade, &rig.ctx, 1.2, 8, nullptr, rig.mem, hits,
                                       faces, group, rig.tracks, &rig.result, nullptr, nullptr,
                                       2),
            0);
  const auto v = Visited();
  // Window 24 (h 12): rows 24..72, columns 21..115, both by 2.
  ASSERT_EQ(v.size(), 25u * 48u);
  EXPECT_EQ(v.front(), std::make_pair(21, 24));
  EXPECT_EQ(v.back(), std::make_pair(115, 72));
}

TEST_F(ScanTest, AWindowLargerThanTheImageScansNothing) {
  ASSERT_TRUE(rig.ok());
  EXPECT_EQ(Centre23(1.2 * 1.2 * 1.2 * 1.2 * 1.2 * 1.2 * 1.2 * 1.2 * 1.2, 0), 0);  // window 103
  EXPECT_EQ(Visited().size(), 0u);
}

TEST_F(ScanTest, FullDetectionFramesApplyTheEdgeTest) {
  ASSERT_TRUE(rig.ok());
  rig.ctx.framesSinceDetection = 0;  // a uniform image has no edges
  Centre23(1.0, 9);
  EXPECT_EQ(Visited().size(), 0u);
}

TEST_F(ScanTest, TrackedFacesLimitTheScalesOfOpenPositions) {
  ASSERT_TRUE(rig.ok());
  // A face tracked at index 4: open positions up to three scales smaller.
  Centre23(1.44, 7, nullptr, 4);
  EXPECT_GT(Visited().size(), 0u);
  Centre23(1.2, 8, nullptr, 4);
  EXPECT_EQ(Visited().size(), 0u);
}

TEST_F(ScanTest, OnlyTheQuarterTurnCentreScanSearchesTrackedFacesNearTheirScale) {
  ASSERT_TRUE(rig.ok());
  // Mark face 0 over the whole mask.
  for (MLong r = 0; r < rig.ctx.searchMask->height; ++r)
    for (MLong c = 0; c < rig.ctx.searchMask->width; ++c) rig.SetMask(c, r, 2);
  const MLong near[1] = {7}, far[1] = {6};
  Centre23(1.0, 9, near, 7);
  EXPECT_EQ(Visited().size(), 800u);
  Centre23(1.0, 9, far, 6);
  EXPECT_EQ(Visited().size(), 0u);

  Mark();
  SearchLoopBasingonFeature_around23(rig.cascade, &rig.ctx, 1.0, 9, near, 7, 0, rig.mem, hits,
                                     faces, group, rig.tracks, &rig.result, nullptr, nullptr, 2);
  EXPECT_EQ(Visited().size(), 0u);
  Mark();
  TwoScaleSearching_center23(rig.cascade, &rig.ctx, 1.2, 8, near, rig.mem, hits, faces, group,
                             rig.tracks, &rig.result, nullptr, nullptr, 2);
  EXPECT_EQ(Visited().size(), 0u);
  // The upright centre scan, with its six-segment test off while a trial
  // stretch is pending, still rejects them.
  rig.ctx.darkTry = 1;
  rig.ctx.darkTryMode = 0;
  Mark();
  SearchLoopBasingonFeature_center1(rig.cascade, &rig.ctx, 1.0, 9, near, 7, 0, rig.mem, hits,
                                    faces, group, rig.tracks, &rig.result, nullptr, nullptr);
  EXPECT_EQ(Visited().size(), 0u);
  for (MLong r = 0; r < rig.ctx.searchMask->height; ++r)
    for (MLong c = 0; c < rig.ctx.searchMask->width; ++c) rig.SetMask(c, r, 1);
  Mark();
  SearchLoopBasingonFeature_center1(rig.cascade, &rig.ctx, 1.0, 9, near, 7, 0, rig.mem, hits,
                                    faces, group, rig.tracks, &rig.result, nullptr, nullptr);
  EXPECT_EQ(Visited().size(), 800u);
}

TEST(ScaleLadderTest, StartsAtTheLargestWindowThatFits) {
  using qm_search::FindLadderStart;
  struct Case {
    MLong minSide, scales, k;
    double sigma;
  } cases[] = {
      {120, 10, 0, 5.159780352},   // 1.2^9 = 103-pixel window in 119
      {22, 10, 9, 1.0},
      {21, 10, 10, 0.8333333333333334},  // no window fits: one past the last
      {1000, 10, 0, 5.159780352},  // clamped to the largest scale
      {240, 12, 0, 7.430083706879999},
  };
  for (const Case &c : cases) {
    const qm_search::LadderStart s = FindLadderStart(c.minSide, 20, c.scales);
    EXPECT_EQ(s.k, c.k) << c.minSide;
    EXPECT_NEAR(s.sigma, c.sigma, 1e-9) << c.minSide;
  }
  // Nearest index of a face.
  const qm_search::LadderStart s = FindLadderStart(120, 20, 10);
  EXPECT_EQ(qm_search::NearestLadderIndex(1.0, s), 9);
  EXPECT_EQ(qm_search::NearestLadderIndex(1.09, s), 9);
  EXPECT_EQ(qm_search::NearestLadderIndex(1.15, s), 8);
  EXPECT_EQ(qm_search::NearestLadderIndex(0.0, s), qm_search::kNoScaleIndex);
}

}  // namespace
