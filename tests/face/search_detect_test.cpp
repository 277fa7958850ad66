// The searches on grey scenes with data faces pasted in: every search finds
// its faces at the right place and scale, re-detection finds a face that
// moved, and the output priorities, stop signals, abort polls, report
// callback and pass alternation behave as the frame schedule expects.
// Skipped when the face data or the converted scenes are missing.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "face/search/face_search.h"
#include "qmmem.h"
#include "support/face_paste.h"
#include "support/face_search_rig.h"

namespace {

using facepaste::DataFace;
using facepaste::Grey;
using facesearch_test::SearchRig;

typedef MRESULT (*Search)(MHandle, FaceTrackState *, FaceEngineContext *, FaceCascade *,
                          FaceResult *, afMemStorage *, MLong, FaceReportCallback, MVoid *,
                          DetectorAbortCallback, MVoid *);

struct Placed {
  MLong face;  // index into the loaded faces
  double x, y, side;
};

class DetectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    faces = facepaste::LoadCaltechFaces({0, 1, 2, 5, 7});
    if (faces.empty()) GTEST_SKIP() << facepaste::MissingDataMessage();
  }
  /* A scene of the rig's size with the faces pasted in, prepared for a
   * full-detection frame. */
  bool Compose(SearchRig &rig, const char *scene, std::initializer_list<Placed> placed) {
    Grey s;
    if (!facepaste::LoadScene(scene, rig.W(), rig.H(), &s)) return false;
    for (const Placed &p : placed) facepaste::PasteFace(&s, faces[p.face], p.x, p.y, p.side);
    rig.SetGrey(s.px);
    rig.Prepare();
    return true;
  }
  MRESULT Run(SearchRig &rig, Search search, MLong orientation = 1,
              FaceReportCallback report = nullptr, MVoid *reportUser = nullptr,
              DetectorAbortCallback abort = nullptr, MVoid *abortUser = nullptr) {
    return search(rig.mem, rig.tracks, &rig.ctx, rig.cascade, &rig.result, rig.storage,
                  orientation, report, reportUser, abort, abortUser);
  }
  /* The track of a placed face: centre within a quarter of its side, width
   * within 0.7 to 1.45 of it; -1 when none. */
  static MLong TrackOf(const SearchRig &rig, const Placed &p) {
    for (MLong i = 0; i < rig.tracks->faceCount; ++i) {
      const MRECT r = rig.Track(i);
      const double cx = (r.left + r.right + 1) / 2.0, cy = (r.top + r.bottom + 1) / 2.0;
      const double w = r.right + 1 - r.left;
      if (std::abs(cx - (p.x + p.side / 2)) <= p.side / 4 &&
          std::abs(cy - (p.y + p.side / 2)) <= p.side / 4 && w >= 0.7 * p.side &&
          w <= 1.45 * p.side)
        return i;
    }
    return -1;
  }
  std::vector<DataFace> faces;
};

#define COMPOSE(rig, scene, ...) \
  if (!Compose(rig, scene, __VA_ARGS__)) GTEST_SKIP() << facepaste::MissingDataMessage()

TEST_F(DetectTest, EverySearchFindsTheFacesAtTheirPlaceAndScale) {
  struct Case {
    const char *name;
    Search search;
    MLong detW, detH, faceScale, searchMode;
    Placed face;
    const char *scene;
  } cases[] = {
      {"whole, large", fpaf_afHaarDetectObjects, 200, 150, 20, 0, {2, 70, 40, 64}, "urban100/img_001"},
      {"whole, small band", fpaf_afHaarDetectObjects, 200, 150, 20, 0, {1, 6, 8, 26}, "urban100/img_012"},
      {"two-scale, centre", fpaf_afHaarDetectObjects_TwoScale, 160, 120, 12, 0, {2, 60, 40, 40}, "urban100/img_012"},
      {"two-scale, band", fpaf_afHaarDetectObjects_TwoScale, 160, 120, 12, 0, {3, 122, 80, 28}, "urban100/img_001"},
      {"fine scale", fpaf_afHaarDetectObjects_FineScale, 160, 120, 12, 2, {4, 10, 70, 30}, "nonface/114740"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SearchRig rig(c.detW, c.detH, 4, c.faceScale);
    ASSERT_TRUE(rig.ok());
    COMPOSE(rig, c.scene, {c.face});
    rig.ctx.searchMode = c.searchMode;
    rig.ctx.stillImageMode = 1;
    rig.ctx.outPriority = 2;
    ASSERT_EQ(Run(rig, c.search), QM_OK);
    EXPECT_EQ(rig.tracks->faceCount, 1);
    EXPECT_GE(TrackOf(rig, c.face), 0);
  }
}

TEST_F(DetectTest, QuarterTurnedFacesAreFoundInTheirOrientation) {
  SearchRig rig(160, 120, 4, 12);
  ASSERT_TRUE(rig.ok());
  COMPOSE(rig, "urban100/img_012", {{2, 60, 40, 40}});
  // Turn the picture a quarter turn counter-clockwise: the top of the head
  // towards the image's left edge (orientation 2), centred on the square.
  const afImage *g = rig.ctx.grayImage;
  std::vector<MByte> src((size_t)g->width * g->height), turned(src.size(), 90);
  for (MLong y = 0; y < g->height; ++y)
    for (MLong x = 0; x < g->width; ++x) src[(size_t)y * g->width + x] = g->data[y * g->rowBytes + x];
  for (MLong y = 0; y < 120; ++y)
    for (MLong x = 20; x < 140; ++x) {
      const MLong sx = 20 + (119 - y), sy = x - 20;  // counter-clockwise
      turned[(size_t)y * 160 + x] = src[(size_t)sy * 160 + sx];
    }
  rig.SetGrey(turned);
  rig.Prepare();
  rig.ctx.stillImageMode = 1;
  rig.ctx.orientation = 2;
  rig.ctx.outPriority = 2;
  ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects_TwoScale, 2), QM_OK);
  ASSERT_EQ(rig.tracks->faceCount, 1);
  // The face square (60, 40, side 40) is centred on the turn: it stays.
  EXPECT_GE(TrackOf(rig, Placed{0, 60, 40, 40}), 0);
}

TEST_F(DetectTest, ReDetectionFindsAFaceMovedByAThirdOfItsSizeLessTwoPixels) {
  SearchRig rig(160, 120, 4, 12);
  ASSERT_TRUE(rig.ok());
  const Placed face{0, 60, 40, 42};
  COMPOSE(rig, "urban100/img_001", {face});
  rig.ctx.framesSinceDetection = 1;
  rig.ctx.fullDetection = 0;
  for (MLong dx : {-1, 1}) {
    for (MLong dy : {-1, 1}) {
      rig.ClearTracks();
      // The track's size is the face's; its centre is t - 2 away on both
      // axes, t = 42 / 3.
      const MLong m = 42 / 3 - 2;
      rig.AddTrack(MRECT{60 + dx * m, 40 + dy * m, 60 + dx * m + 41, 40 + dy * m + 41});
      ASSERT_EQ(Run(rig, fpaf_LocalFaceDetect), QM_OK);
      ASSERT_EQ(rig.tracks->faceCount, 1) << dx << "," << dy;  // no colour model: found or dropped
      EXPECT_EQ(rig.tracks->shiftCount[0], 0);
      EXPECT_EQ(rig.tracks->hitCount[0], 3);
      EXPECT_GE(TrackOf(rig, face), 0) << dx << "," << dy;
      EXPECT_EQ(rig.cascade->stageCount, rig.cascade->loadedStageCount);
    }
  }
  // A face far from every track is not searched: the track is dropped.
  rig.ClearTracks();
  rig.AddTrack(MRECT{2, 2, 43, 43});
  ASSERT_EQ(Run(rig, fpaf_LocalFaceDetect), QM_OK);
  EXPECT_EQ(rig.tracks->faceCount, 0);
}

struct Calls {
  int reports = 0;
  int polls = 0;
  int stopAt = 1 << 30;  // poll that answers 1
  MLong reportedCount = -1;
};

MLong OnReport(FaceResult *result, MVoid *user) {
  Calls *c = (Calls *)user;
  ++c->reports;
  c->reportedCount = result->count;
  return 0;
}

MLong OnAbort(MLong reserved, MVoid *user) {
  Calls *c = (Calls *)user;
  EXPECT_EQ(reserved, 0);
  return ++c->polls >= c->stopAt ? 1 : 0;
}

TEST_F(DetectTest, AFullListEndsTheSearchAtTheFirstFaceForPriorityZeroOrACallback) {
  // A large face in the centre box, a small one in the top band. With one
  // face wanted, priority 0 or a report callback end the search at the
  // large face's scale: the polls of the smaller scales and of the whole
  // band pass never come. Priority 2 scans everything.
  const Placed big{2, 70, 40, 64}, small{1, 6, 8, 26};
  struct Case {
    MLong priority;
    bool callback;
    bool stops;
  } cases[] = {{0, false, true}, {2, true, true}, {2, false, false}};
  for (const Case &c : cases) {
    SearchRig rig(200, 150, 1, 20);
    ASSERT_TRUE(rig.ok());
    COMPOSE(rig, "urban100/img_001", {big, small});
    rig.ctx.outPriority = c.priority;
    Calls calls;
    ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects, 1, c.callback ? OnReport : nullptr, &calls,
                  OnAbort, &calls),
              QM_OK);
    ASSERT_EQ(rig.tracks->faceCount, 1);
    EXPECT_GE(TrackOf(rig, big), 0);
    const int all = 2 * (rig.cascade->scaleCount - 3);
    if (c.stops)
      EXPECT_LT(calls.polls, all / 2) << c.priority << c.callback;
    else
      EXPECT_EQ(calls.polls, all);
    EXPECT_EQ(calls.reports, c.callback ? 1 : 0);
  }
}

TEST_F(DetectTest, TheReportCallbackIsCalledOnceWithTheFirstFaces) {
  SearchRig rig(200, 150, 4, 20);
  ASSERT_TRUE(rig.ok());
  COMPOSE(rig, "urban100/img_001", {{2, 70, 40, 64}, {1, 6, 8, 26}});
  rig.ctx.outPriority = 2;
  Calls calls;
  ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects, 1, OnReport, &calls), QM_OK);
  EXPECT_EQ(rig.tracks->faceCount, 2);
  EXPECT_EQ(calls.reports, 1);
  EXPECT_EQ(calls.reportedCount, 1);
  EXPECT_EQ(rig.ctx.resultReported, 1);
}

TEST_F(DetectTest, AbortIsPolledBetweenScalesOnly) {
  // Whole-frame search: ladder from index 0; polls before indices 3 .. 9
  // of the centre pass and the band pass.
  {
    SearchRig rig(200, 150, 4, 20);
    ASSERT_TRUE(rig.ok());
    COMPOSE(rig, "urban100/img_012", {});
    Calls calls;
    rig.ctx.outPriority = 2;
    ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects, 1, nullptr, nullptr, OnAbort, &calls), QM_OK);
    EXPECT_EQ(calls.polls, 2 * (rig.cascade->scaleCount - 3));
    EXPECT_EQ(rig.ctx.searchAborted, 0);
  }
  // Stopped at the first poll: the small face (found only at index 8 or 9)
  // is missed, the search is marked aborted.
  {
    SearchRig rig(200, 150, 4, 20);
    ASSERT_TRUE(rig.ok());
    const Placed small{1, 80, 55, 24};
    COMPOSE(rig, "urban100/img_012", {small});
    Calls calls;
    calls.stopAt = 1;
    ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects, 1, nullptr, nullptr, OnAbort, &calls), QM_OK);
    EXPECT_EQ(calls.polls, 1);
    EXPECT_EQ(rig.tracks->faceCount, 0);
    EXPECT_EQ(rig.ctx.searchAborted, 1);
  }
  // Two-scale search, both passes: the centre pass polls before indices 4,
  // 3, 6 and 8, the band pass before 3, 4, 5, 6 and 8; re-detection after
  // each tracked face it searched.
  {
    SearchRig rig(160, 120, 4, 12);
    ASSERT_TRUE(rig.ok());
    COMPOSE(rig, "urban100/img_001", {});
    rig.AddTrack(MRECT{10, 10, 39, 39});
    rig.ctx.stillImageMode = 1;
    Calls calls;
    ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects_TwoScale, 1, nullptr, nullptr, OnAbort, &calls),
              QM_OK);
    EXPECT_EQ(calls.polls, 4 + 5 + 1);
  }
}

TEST_F(DetectTest, TwoScalePassesAlternateOnPreviewFrames) {
  const Placed centre{2, 60, 40, 40}, band{3, 122, 80, 28};
  SearchRig rig(160, 120, 4, 12);
  ASSERT_TRUE(rig.ok());
  COMPOSE(rig, "urban100/img_001", {centre, band});
  rig.ctx.outPriority = 2;
  rig.ctx.twoScaleFirst = 0;
  // Frame 1: the bands; frame 2: the centre box.
  ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects_TwoScale), QM_OK);
  EXPECT_EQ(rig.ctx.twoScaleFirst, 1);
  EXPECT_EQ(rig.ctx.twoScaleSecond, 0);
  EXPECT_EQ(rig.tracks->faceCount, 1);
  EXPECT_GE(TrackOf(rig, band), 0);
  rig.ClearTracks();
  rig.Prepare();
  ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects_TwoScale), QM_OK);
  EXPECT_EQ(rig.ctx.twoScaleFirst, 0);
  EXPECT_EQ(rig.ctx.twoScaleSecond, 1);
  EXPECT_EQ(rig.tracks->faceCount, 1);
  EXPECT_GE(TrackOf(rig, centre), 0);
}

TEST_F(DetectTest, AFullListStillLetsABetterFaceReplaceATrack) {
  // One track, on the small face; a larger face appears. Output priority 2
  // gives the larger one the place once the search has seen both.
  const Placed small{1, 20, 60, 26}, large{0, 90, 30, 44};
  SearchRig rig(160, 120, 1, 12);
  ASSERT_TRUE(rig.ok());
  COMPOSE(rig, "urban100/img_012", {small, large});
  rig.AddTrack(MRECT{20, 60, 45, 85});
  rig.ctx.stillImageMode = 1;
  rig.ctx.outPriority = 2;
  ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects_TwoScale), QM_OK);
  ASSERT_EQ(rig.tracks->faceCount, 1);
  EXPECT_GE(TrackOf(rig, large), 0);
}

TEST_F(DetectTest, FineScaleSearchRestoresTheCentreBox) {
  SearchRig rig(160, 120, 4, 12);
  ASSERT_TRUE(rig.ok());
  COMPOSE(rig, "nonface/114740", {{4, 10, 70, 30}});
  rig.ctx.searchMode = FACE_MODE_FINE;
  const MLong box[4] = {rig.ctx.centreBox[0], rig.ctx.centreBox[1], rig.ctx.centreBox[2],
                        rig.ctx.centreBox[3]};
  for (int stopAt : {1 << 30, 1}) {
    rig.ClearTracks();
    Calls calls;
    calls.stopAt = stopAt;
    ASSERT_EQ(Run(rig, fpaf_afHaarDetectObjects_FineScale, 1, nullptr, nullptr, OnAbort, &calls),
              QM_OK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.ctx.centreBox[i], box[i]);
    EXPECT_EQ(calls.polls, stopAt == 1 ? 1 : 2);
  }
}

TEST(SearchLimitsTest, AnImageNoWindowFitsIsNotSearched) {
  SearchRig rig(40, 20, 4, 12);
  ASSERT_TRUE(rig.ok());
  rig.Prepare();
  rig.AddTrack(MRECT{5, 2, 24, 19});  // no colour model: mean shift drops it
  Calls calls;
  for (Search s : {fpaf_afHaarDetectObjects, fpaf_afHaarDetectObjects_TwoScale,
                   fpaf_afHaarDetectObjects_FineScale}) {
    rig.ClearTracks();
    rig.AddTrack(MRECT{5, 2, 24, 19});
    ASSERT_EQ(s(rig.mem, rig.tracks, &rig.ctx, rig.cascade, &rig.result, rig.storage, 1, nullptr,
                nullptr, OnAbort, &calls),
              QM_OK);
    EXPECT_EQ(rig.tracks->faceCount, 0);
  }
  EXPECT_EQ(calls.polls, 0);
}

TEST(SearchLimitsTest, NoMemoryForTheWorkStateIsStatusFour) {
  SearchRig rig(160, 120, 4, 12);
  ASSERT_TRUE(rig.ok());
  rig.Prepare();
  static MByte heap[2048];
  MHandle tiny = MMemMgrCreate(heap, sizeof(heap));
  ASSERT_TRUE(tiny != MNull);
  for (Search s : {fpaf_afHaarDetectObjects, fpaf_afHaarDetectObjects_TwoScale,
                   fpaf_afHaarDetectObjects_FineScale, fpaf_LocalFaceDetect}) {
    EXPECT_EQ(s(tiny, rig.tracks, &rig.ctx, rig.cascade, &rig.result, rig.storage, 1, nullptr,
                nullptr, nullptr, nullptr),
              QM_ERR_NO_MEMORY);
  }
  MMemMgrDestroy(tiny);
}

TEST_F(DetectTest, RunningOutOfMemoryDuringTheSearchIsStatusFour) {
  // The frame storage (of small blocks) and the search's work memory come
  // from a small heap; a scene with many faces needs more blocks for its
  // hits as the search goes on. Every heap size gives 0 or 4, and some run
  // out after faces were already confirmed (those stay tracked).
  static MByte heap[4096];
  bool midSearch = false;
  SearchRig rig(160, 120, 8, 12);
  ASSERT_TRUE(rig.ok());
  COMPOSE(rig, "urban100/img_001",
          {{0, 4, 4, 30}, {1, 44, 4, 30}, {2, 84, 4, 30}, {3, 124, 4, 30},
           {4, 4, 60, 30}, {1, 44, 60, 30}, {2, 84, 60, 30}, {3, 124, 60, 30}});
  rig.ctx.stillImageMode = 1;
  rig.ctx.outPriority = 2;
  for (MLong size = 1024; size <= 4096; size += 32) {
    MHandle small = MMemMgrCreate(heap, size);
    ASSERT_TRUE(small != MNull);
    afMemStorage *frame = fpaf_afCreateMemStorage(160, small);
    rig.ClearTracks();
    rig.Prepare();
    if (frame) {
      const MRESULT st = fpaf_afHaarDetectObjects_TwoScale(small, rig.tracks, &rig.ctx,
                                                           rig.cascade, &rig.result, frame, 1,
                                                           nullptr, nullptr, nullptr, nullptr);
      EXPECT_TRUE(st == QM_OK || st == QM_ERR_NO_MEMORY) << size;
      if (st == QM_ERR_NO_MEMORY && rig.tracks->faceCount > 0) midSearch = true;
      fpaf_afReleaseMemStorage(&frame, small);
    }
    MMemMgrDestroy(small);
  }
  EXPECT_TRUE(midSearch);
}

}  // namespace
