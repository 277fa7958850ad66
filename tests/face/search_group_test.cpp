// Hit grouping and output ordering: the equality of two hits, pairing,
// removal of merged hits, admission of new faces into the track list by
// output priority, and the dark-mode border clean-up.
#include <gtest/gtest.h>

#include "face/search/face_search.h"
#include "support/face_search_rig.h"

namespace {

using facesearch_test::SearchRig;

afCandidate Hit(MLong x, MLong y, MLong w, MLong conf = 10, MLong group = 0, MLong nb = 1) {
  return afCandidate{conf, x, y, w, group, nb};
}

afSeq *NewSeq(SearchRig &rig) {
  return fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), rig.storage, rig.mem);
}

afCandidate At(afSeq *seq, MLong i) { return *(afCandidate *)fpaf_afGetSeqElem(seq, i, nullptr); }

TEST(SearchGroupTest, IsEqualToleranceComesFromTheFirstHit) {
  struct Case {
    afCandidate a, b;
    MLong equal;
  } cases[] = {
      {Hit(100, 100, 20), Hit(106, 94, 20), 1},   // 0.3 x 20 = 6 pixels
      {Hit(100, 100, 20), Hit(107, 100, 20), 0},
      {Hit(100, 100, 20), Hit(100, 100, 28), 1},  // width up to rnd(1.4 x 20) = 28
      {Hit(100, 100, 20), Hit(100, 100, 29), 0},
      {Hit(100, 100, 21), Hit(106, 106, 29), 1},  // rnd(6.3) = 6, rnd(29.4) = 29
      {Hit(100, 100, 21), Hit(107, 100, 21), 0},
      {Hit(100, 100, 21), Hit(100, 100, 30), 0},
      {Hit(100, 100, 28), Hit(100, 100, 20), 1},  // 28 <= rnd(1.4 x 20)
      {Hit(100, 100, 29), Hit(100, 100, 20), 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(is_equal(&c.a, &c.b, 0), c.equal) << c.a.width << " " << c.b.x << "," << c.b.y;
  // Not symmetric: a narrow a with a wide b at the edge of a's tolerance.
  const afCandidate narrow = Hit(100, 100, 20), wide = Hit(106, 100, 27);
  EXPECT_EQ(is_equal(&narrow, &wide, 0), 1);
  EXPECT_EQ(is_equal(&wide, &narrow, 0), 1);
  const afCandidate wider = Hit(108, 100, 27);  // rnd(8.1) = 8 from the wide one
  EXPECT_EQ(is_equal(&narrow, &wider, 0), 0);
  EXPECT_EQ(is_equal(&wider, &narrow, 0), 1);
}

TEST(SearchGroupTest, ThreeEqualHitsMakeOnePairAndTheThirdIsAbsorbed) {
  SearchRig rig(64, 48);
  ASSERT_TRUE(rig.ok());
  afSeq *hits = NewSeq(rig);
  rig.ctx.nextGroupId = 7;
  afCandidate pair{};
  const afCandidate h[3] = {Hit(10, 10, 20, 30), Hit(13, 11, 22, 50), Hit(11, 12, 21, 90)};

  fpaf_afSeqPush(hits, &h[0], rig.mem);
  EXPECT_EQ(GroupSeqElement(rig.mem, hits, &rig.ctx, &pair), 0);
  EXPECT_EQ(At(hits, 0).height, 7);
  EXPECT_EQ(rig.ctx.nextGroupId, 8);

  fpaf_afSeqPush(hits, &h[1], rig.mem);
  ASSERT_EQ(GroupSeqElement(rig.mem, hits, &rig.ctx, &pair), 1);
  EXPECT_EQ(At(hits, 0).height, -1);
  EXPECT_EQ(At(hits, 1).height, -1);
  // The rounded means, half up: (10 + 13) / 2 = 11.5 -> 12, (10 + 11) / 2 -> 11 (10.5 up).
  EXPECT_EQ(pair.confidence, 50);
  EXPECT_EQ(pair.x, 12);
  EXPECT_EQ(pair.y, 11);
  EXPECT_EQ(pair.width, 21);
  EXPECT_EQ(pair.height, 21);
  EXPECT_EQ(pair.neighbours, 2);

  fpaf_afSeqPush(hits, &h[2], rig.mem);
  EXPECT_EQ(GroupSeqElement(rig.mem, hits, &rig.ctx, &pair), 0);
  EXPECT_EQ(At(hits, 2).height, -1);

  // A hit equal to none starts its own group.
  const afCandidate far = Hit(40, 20, 20);
  fpaf_afSeqPush(hits, &far, rig.mem);
  EXPECT_EQ(GroupSeqElement(rig.mem, hits, &rig.ctx, &pair), 0);
  EXPECT_EQ(At(hits, 3).height, 8);

  // Purification keeps the unmerged hit only, its height restored.
  afSeq *scratch = NewSeq(rig);
  EXPECT_EQ(PurifyFaceSeqEle(rig.mem, hits, scratch), QM_OK);
  ASSERT_EQ(hits->total, 1);
  EXPECT_EQ(At(hits, 0).x, 40);
  EXPECT_EQ(At(hits, 0).height, 20);
}

TEST(SearchGroupTest, PairingInTheRotatedSearchAllowsTheRotatedMode) {
  SearchRig rig(64, 48);
  ASSERT_TRUE(rig.ok());
  afSeq *hits = NewSeq(rig);
  rig.ctx.searchMode = FACE_MODE_ROTATED;
  rig.ctx.rotatedAllowed = 0;
  afCandidate pair{};
  const afCandidate a = Hit(10, 10, 20), b = Hit(11, 10, 20);
  fpaf_afSeqPush(hits, &a, rig.mem);
  GroupSeqElement(rig.mem, hits, &rig.ctx, &pair);
  EXPECT_EQ(rig.ctx.rotatedAllowed, 0);
  fpaf_afSeqPush(hits, &b, rig.mem);
  EXPECT_EQ(GroupSeqElement(rig.mem, hits, &rig.ctx, &pair), 1);
  EXPECT_EQ(rig.ctx.rotatedAllowed, 1);
}

class OutputOrderTest : public ::testing::Test {
 protected:
  OutputOrderTest() : rig(160, 120, 2) {}
  void Faces(std::initializer_list<afCandidate> list) {
    faces = NewSeq(rig);
    for (const afCandidate &c : list) fpaf_afSeqPush(faces, &c, rig.mem);
  }
  SearchRig rig;
  afSeq *faces = nullptr;
};

TEST_F(OutputOrderTest, FacesAreAppendedInOrderWhileThereIsRoom) {
  ASSERT_TRUE(rig.ok());
  Faces({Hit(0, 0, 30, 1, 30, 2), Hit(50, 40, 40, 1, 40, 2), Hit(90, 60, 50, 1, 50, 2)});
  rig.ctx.outPriority = 2;
  OutputOrderedFaceList(faces, rig.tracks, &rig.ctx);
  ASSERT_EQ(rig.tracks->faceCount, 2);
  // The first two fill the list; the third (widest) then replaces the narrowest.
  EXPECT_EQ(rig.Track(0).left, 90);
  EXPECT_EQ(rig.Track(0).right, 139);
  EXPECT_EQ(rig.Track(1).left, 50);
  EXPECT_EQ(rig.tracks->rectHistory[0].centerX[0], (2 * 90 + 50) >> 1);
  EXPECT_EQ(rig.tracks->hitCount[0], 1);
  EXPECT_EQ(rig.tracks->confirmed[0], 1);
}

TEST_F(OutputOrderTest, PriorityTwoReplacesOnlyANarrowerTrack) {
  ASSERT_TRUE(rig.ok());
  rig.ctx.outPriority = 2;
  rig.AddTrack(MRECT{0, 0, 29, 29});    // width 30
  rig.AddTrack(MRECT{60, 0, 99, 39});   // width 40
  rig.tracks->histSlot[0] = 2;
  rig.tracks->slotUsed[1] = 1;
  rig.tracks->shiftCount[0] = 5;
  Faces({Hit(10, 60, 30, 1, 30, 2),     // as wide as the narrowest: dropped
         Hit(100, 60, 40, 1, 40, 2)});  // wider: replaces track 0
  OutputOrderedFaceList(faces, rig.tracks, &rig.ctx);
  EXPECT_EQ(rig.Track(0).left, 100);
  EXPECT_EQ(rig.Track(1).left, 60);
  EXPECT_EQ(rig.tracks->histSlot[0], 0);
  EXPECT_EQ(rig.tracks->slotUsed[1], 0);
  EXPECT_EQ(rig.tracks->shiftCount[0], 5);  // left as it was
}

TEST_F(OutputOrderTest, CentrePrioritiesReplaceTheTrackFarthestFromTheCentre) {
  ASSERT_TRUE(rig.ok());
  for (MLong priority : {1, 3}) {
    rig.ClearTracks();
    rig.ctx.outPriority = priority;
    rig.AddTrack(MRECT{0, 0, 19, 19});      // far from (80, 60)
    rig.AddTrack(MRECT{60, 40, 79, 59});    // near
    Faces({Hit(130, 90, 20, 1, 20, 2),      // farther than track 1, nearer than track 0
           Hit(0, 100, 20, 1, 20, 2)});     // farther than both: dropped
    OutputOrderedFaceList(faces, rig.tracks, &rig.ctx);
    EXPECT_EQ(rig.Track(0).left, 130) << priority;
    EXPECT_EQ(rig.Track(1).left, 60) << priority;
  }
}

TEST(SearchGroupTest, DarkModeDropsLongShiftedBorderTracksOnlyOnStretchedFrames) {
  SearchRig rig(160, 120, 4);
  ASSERT_TRUE(rig.ok());
  const MLong kept = rig.AddTrack(MRECT{1, 40, 30, 69});
  const MLong dropped = rig.AddTrack(MRECT{130, 90, 159, 119});
  const MLong inside = rig.AddTrack(MRECT{60, 40, 89, 69});
  rig.tracks->shiftCount[kept] = 20;
  rig.tracks->shiftCount[dropped] = 21;
  rig.tracks->shiftCount[inside] = 100;
  rig.tracks->histSlot[dropped] = 1;
  rig.tracks->slotUsed[0] = 1;

  rig.ctx.stretchApplied = 0;
  fpaf_PostProcessDarkMode(rig.tracks, &rig.ctx);
  EXPECT_EQ(rig.tracks->faceCount, 3);

  rig.ctx.stretchApplied = 1;
  fpaf_PostProcessDarkMode(rig.tracks, &rig.ctx);
  ASSERT_EQ(rig.tracks->faceCount, 2);
  EXPECT_EQ(rig.Track(0).left, 1);
  EXPECT_EQ(rig.Track(1).left, 60);  // the last track fills the gap
  EXPECT_EQ(rig.tracks->slotUsed[0], 0);
}

}  // namespace
