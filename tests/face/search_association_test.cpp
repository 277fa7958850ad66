// Data association: pairing hits into faces during a scan, the search-mask
// clearing, matching faces to tracks, new tracks by output priority, the
// end-of-search association over single hits, and the early report.
#include <gtest/gtest.h>

#include <string.h>

#include "face/search/face_search.h"
#include "support/face_search_rig.h"
#include "support/guard_page.h"

namespace {

using facesearch_test::SearchRig;

afCandidate Hit(MLong x, MLong y, MLong w, MLong conf = 100, MLong nb = 1) {
  return afCandidate{conf, x, y, w, 0, nb};
}

class AssociationTest : public ::testing::Test {
 protected:
  explicit AssociationTest(MLong maxFaces = 4) : rig(160, 120, maxFaces) {
    hits = NewSeq();
    faces = NewSeq();
    group = NewSeq();
    rig.Prepare();
    rig.ClearTracks();
  }
  afSeq *NewSeq() {
    return fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), rig.storage, rig.mem);
  }
  /* Pushes a hit and runs the per-hit association. */
  MLong Push(const afCandidate &h, FaceReportCallback cb = nullptr, MVoid *user = nullptr) {
    fpaf_afSeqPush(hits, &h, rig.mem);
    return GroupSeqEleandDataAssociation(rig.mem, hits, faces, group, &rig.ctx, rig.tracks,
                                         &rig.result, cb, user);
  }
  /* Two equal hits: one face. */
  MLong PushFace(MLong x, MLong y, MLong w, FaceReportCallback cb = nullptr,
                 MVoid *user = nullptr) {
    Push(Hit(x, y, w), cb, user);
    return Push(Hit(x, y, w), cb, user);
  }
  /* The end-of-search association over single hits (height = width). */
  void AfterSearch(std::initializer_list<afCandidate> list) {
    fpaf_afClearSeq(hits);
    for (afCandidate c : list) {
      c.height = c.width;
      fpaf_afSeqPush(hits, &c, rig.mem);
    }
    ASSERT_EQ(PostProcess_callbackbased(rig.mem, hits, group, rig.tracks, &rig.ctx), QM_OK);
  }
  MLong Stale(MRECT r) {
    const MLong i = rig.AddTrack(r);
    rig.tracks->trackState[i] = 0;
    return i;
  }
  SearchRig rig;
  afSeq *hits, *faces, *group;
};

TEST_F(AssociationTest, TwoEqualHitsMakeATrackAndClearTheMaskOverIt) {
  ASSERT_TRUE(rig.ok());
  EXPECT_EQ(Push(Hit(60, 40, 30)), 0);
  EXPECT_EQ(rig.tracks->faceCount, 0);  // a single hit is no face
  EXPECT_EQ(Push(Hit(62, 40, 30)), 0);  // room for more faces: no stop
  ASSERT_EQ(rig.tracks->faceCount, 1);
  EXPECT_EQ(rig.Track(0).left, 61);
  EXPECT_EQ(rig.Track(0).right, 90);
  EXPECT_EQ(rig.tracks->trackState[0], 1);
  EXPECT_EQ(rig.ctx.faceOrientation, 1);
  EXPECT_EQ(faces->total, 0);  // the face became a track
  // Centre (76, 55), size 30, margin (30 x 307) >> 11 = 4: columns 28..46
  // (side 19), rows 18..35 of the half-size mask are closed.
  EXPECT_EQ(rig.Mask(28, 18), 0);
  EXPECT_EQ(rig.Mask(46, 35), 0);
  EXPECT_EQ(rig.Mask(27, 18), 1);
  EXPECT_EQ(rig.Mask(47, 25), 1);
  EXPECT_EQ(rig.Mask(30, 36), 1);
  EXPECT_EQ(rig.Mask(30, 17), 1);
  // A third equal hit finds its partner merged: nothing changes.
  EXPECT_EQ(Push(Hit(61, 41, 30)), 0);
  EXPECT_EQ(rig.tracks->faceCount, 1);
}

TEST_F(AssociationTest, MaskClearingStaysInsideTheMaskInBothDirections) {
  ASSERT_TRUE(rig.ok());
  // A mask whose last byte lies against an inaccessible page.
  const MLong w = rig.ctx.searchMask->width, h = rig.ctx.searchMask->height;
  qmtest::GuardedBuffer buf((size_t)w * h);
  ASSERT_NE(buf.data(), nullptr);
  memset(buf.data(), 1, (size_t)w * h);
  afImage mask = *rig.ctx.searchMask;
  mask.rowBytes = w;
  mask.data = buf.data();
  rig.ctx.searchMask = &mask;
  // A face centred on the image's bottom-right corner: columns 74 and
  // rows 54 on, clipped at the mask's last column and row.
  PushFace(150, 110, 20);
  EXPECT_EQ(buf.data()[(size_t)w * h - 1], 0);
  EXPECT_EQ(buf.data()[(size_t)54 * w + 74], 0);
  EXPECT_EQ(buf.data()[(size_t)54 * w + 73], 1);
  EXPECT_EQ(buf.data()[(size_t)53 * w + 74], 1);
}

TEST_F(AssociationTest, AFaceInsideTwoTracksGoesToTheFirst) {
  ASSERT_TRUE(rig.ok());
  Stale(MRECT{50, 40, 79, 69});
  Stale(MRECT{60, 40, 89, 69});
  EXPECT_EQ(PushFace(56, 41, 28), 0);  // track 1 found nothing
  EXPECT_EQ(rig.tracks->trackState[0], 1);
  EXPECT_EQ(rig.tracks->trackState[1], 0);
  EXPECT_EQ(rig.Track(0).left, 56);
  EXPECT_EQ(rig.tracks->faceCount, 2);
}

TEST_F(AssociationTest, PerHitMatchingKeepsTheFaceSizeTheEndOfSearchRecentresIt) {
  ASSERT_TRUE(rig.ok());
  Stale(MRECT{50, 50, 69, 69});  // width 20
  PushFace(45, 45, 30);          // 900 > 2 x 400
  EXPECT_EQ(rig.Track(0).left, 45);
  EXPECT_EQ(rig.Track(0).right, 74);

  rig.ClearTracks();
  Stale(MRECT{50, 50, 69, 69});
  AfterSearch({Hit(45, 45, 30)});
  // Re-centred on (60, 60) at the track's width.
  EXPECT_EQ(rig.Track(0).left, 50);
  EXPECT_EQ(rig.Track(0).top, 50);
  EXPECT_EQ(rig.Track(0).right, 69);
  EXPECT_EQ(rig.tracks->trackState[0], 1);
}

TEST_F(AssociationTest, RecentredFacesStayInsideTheImage) {
  ASSERT_TRUE(rig.ok());
  Stale(MRECT{130, 90, 159, 119});  // width 30 at the corner
  AfterSearch({Hit(140, 100, 20)}); // 2 x 400 < 900: re-centred at width 30
  EXPECT_EQ(rig.Track(0).right, 159);
  EXPECT_EQ(rig.Track(0).bottom, 119);
  EXPECT_EQ(rig.Track(0).left, 130);
}

TEST_F(AssociationTest, ASecondSingleHitConfirmsOnlySmallUprightFaces) {
  ASSERT_TRUE(rig.ok());
  struct Case {
    MLong width, confirmed, hitCount;
  } cases[] = {{30, 0, 1}, {24, 1, 2}};
  for (const Case &c : cases) {
    rig.ClearTracks();
    const MLong i = Stale(MRECT{50, 40, 50 + c.width - 1, 40 + c.width - 1});
    rig.tracks->hitCount[i] = 1;
    rig.tracks->confirmed[i] = 0;
    AfterSearch({Hit(51, 40, c.width)});
    EXPECT_EQ(rig.tracks->confirmed[0], c.confirmed) << c.width;
    EXPECT_EQ(rig.tracks->hitCount[0], c.hitCount) << c.width;
    EXPECT_EQ(rig.Track(0).left, 51) << c.width;
  }
}

TEST_F(AssociationTest, NewTracksFollowTheOutputPriority) {
  ASSERT_TRUE(rig.ok());
  rig.ctx.maxFaces = 1;
  struct Case {
    MLong priority, left;
  } cases[] = {{2, 10}, {0, 100}, {1, 70}};
  for (const Case &c : cases) {
    rig.ClearTracks();
    rig.ctx.outPriority = c.priority;
    // Equal widths (the first wins at priority 2), the highest confidence
    // last (priority 0), the one nearest the centre in between (1).
    AfterSearch({Hit(10, 10, 20, 100), Hit(70, 50, 20, 200), Hit(100, 90, 20, 300)});
    ASSERT_EQ(rig.tracks->faceCount, 1) << c.priority;
    EXPECT_EQ(rig.Track(0).left, c.left) << c.priority;
  }
}

TEST_F(AssociationTest, OverlappingHitsMakeOneTrackAndNestedOnesNone) {
  ASSERT_TRUE(rig.ok());
  AfterSearch({Hit(40, 30, 20, 100), Hit(42, 31, 20, 300),   // one group
               Hit(100, 30, 50, 100), Hit(115, 40, 10, 100)}); // 10 nested in 50
  // The wide one is weak (one neighbour, above 20 detection pixels).
  ASSERT_EQ(rig.tracks->faceCount, 1);
  EXPECT_EQ(rig.Track(0).left, 42);  // a later member of width below 25 replaces
}

TEST_F(AssociationTest, AFullTrackListKeepsTheUnmatchedFacesForOrdering) {
  ASSERT_TRUE(rig.ok());
  rig.ctx.maxFaces = 1;
  rig.AddTrack(MRECT{0, 0, 29, 29});  // already found this frame
  EXPECT_EQ(PushFace(100, 60, 30), 1);  // every track found, list full
  EXPECT_EQ(rig.tracks->faceCount, 1);
  ASSERT_EQ(faces->total, 1);
  EXPECT_EQ(((afCandidate *)fpaf_afGetSeqElem(faces, 0, nullptr))->x, 100);
}

TEST_F(AssociationTest, AFoundTrackConsumesFacesOnItsChinSide) {
  ASSERT_TRUE(rig.ok());
  struct Case {
    MLong orientation, x, y, tracks;
  } cases[] = {
      {1, 60, 79, 1},  // below the face, within a third of its width (10)
      {1, 60, 81, 2},
      {2, 99, 50, 1},  // right of it
      {3, 50, 50, 1},  // left of it
      {3, 48, 50, 2},
  };
  for (const Case &c : cases) {
    rig.ClearTracks();
    fpaf_afClearSeq(hits);
    rig.ctx.orientation = c.orientation;
    rig.AddTrack(MRECT{60, 40, 89, 69});
    PushFace(c.x - 10, c.y - 10, 20);  // centre (x, y)
    EXPECT_EQ(rig.tracks->faceCount, c.tracks) << c.orientation << " " << c.x << "," << c.y;
  }
}

struct Reports {
  int calls = 0;
  MLong count = -1;
};

MLong OnReport(FaceResult *result, MVoid *user) {
  Reports *r = (Reports *)user;
  ++r->calls;
  r->count = result->count;
  return 0;
}

TEST_F(AssociationTest, TheReportCallbackIsCalledOncePerAppearance) {
  ASSERT_TRUE(rig.ok());
  Reports reports;
  PushFace(20, 20, 24, OnReport, &reports);
  EXPECT_EQ(reports.calls, 1);
  EXPECT_EQ(reports.count, 1);  // the result was written before the call
  EXPECT_EQ(rig.ctx.resultReported, 1);
  PushFace(100, 60, 24, OnReport, &reports);
  EXPECT_EQ(rig.tracks->faceCount, 2);
  EXPECT_EQ(reports.calls, 1);
}

}  // namespace
