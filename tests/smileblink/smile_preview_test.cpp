// The smile engine on preview frames, with fixture cascades that answer
// planted two-tone patterns (the smile cascade a dark left half, the kids'
// one a dark top half): the scale schedule of a track, kids alternation,
// window pooling and its clear, the history bound, track slots, matching
// and the abort contract.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "smileblink/engine/scan_common.h"
#include "smileblink/engine/smile_scan.h"
#include "smileblink/engine_rig.h"

namespace {

using sbtest::FaceAt;
using sbtest::Faces;
using sbtest::GreyFrame;
using sbtest::SmileRig;

const FaceAt kFace{100, 100};

// Frames on which one face is found, over `frames` calls, and the scale
// each call left on the face's track.
struct FrameRun {
  std::vector<int> found, scales, kids;
};
FrameRun RunFrames(SmileRig &rig, GreyFrame &f, int frames) {
  FrameRun r;
  for (int i = 0; i < frames; ++i) {
    Faces faces;
    faces.Add(kFace);
    EXPECT_EQ(rig.Preview(f, faces), 0);
    r.found.push_back(rig.result.flags[0]);
    r.scales.push_back(rig.engine->tracks->scaleIndex[0]);
    r.kids.push_back(rig.engine->tracks->kidFlag[0]);
  }
  return r;
}

TEST(SmilePreview, ATrackStepsThroughTheScalesAndFindsAPlantAtItsScale) {
  {  // Nothing to find, kids' cascade off: 4, 3, 2, 1, 0, then 4 again.
    SmileRig rig(4);
    ASSERT_EQ(rig.status, 0);
    GreyFrame f(640, 480);
    const FrameRun r = RunFrames(rig, f, 6);
    EXPECT_EQ(r.scales, (std::vector<int>{3, 2, 1, 0, 4, 3}));  // the scale of the next frame
    EXPECT_EQ(r.found, (std::vector<int>{0, 0, 0, 0, 0, 0}));
  }
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(testing::Message() << "pattern of scale " << k);
    SmileRig rig(4);
    GreyFrame f(640, 480);
    const sbtest::ScalePlant p = sbtest::SmilePlantFor(k);
    sbtest::PlantMouth(f, kFace, p.x, p.y, p.w, p.h, false);
    const FrameRun r = RunFrames(rig, f, 6);
    const int hit = 4 - k;  // frame on which the track reaches scale k
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.found[i], i >= hit ? 1 : 0) << "frame " << i;
    EXPECT_EQ(r.scales.back(), k);  // a smiling face keeps its scale
    // The find maps back onto the plant in frame pixels.
    const MLong *rect = rig.result.rects;
    EXPECT_NEAR(rect[0], kFace.MouthX() + p.x, 3);
    EXPECT_NEAR(rect[1], kFace.MouthY() + p.y, 3);
    EXPECT_NEAR(rect[2] - rect[0], p.w, 3);
    EXPECT_EQ(rig.result.hits, 1);
  }
}

// Kids priority on (level 1): a face the smile cascade misses is scanned
// with the kids' cascade on the next frame at the same scale, then goes back
// to the smile cascade; the scale steps down only after both missed. At
// level 4 the kids' cascade waits for the setter or a reset.
TEST(SmilePreview, KidsCascadeAlternatesAtTheSameScale) {
  {
    SmileRig rig(1);
    GreyFrame f(640, 480);
    const FrameRun r = RunFrames(rig, f, 4);
    EXPECT_EQ(r.kids, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(r.scales, (std::vector<int>{4, 3, 3, 2}));
  }
  const sbtest::ScalePlant p = sbtest::SmilePlantFor(4);
  {  // The kids' pattern is found on the kids' frame.
    SmileRig rig(1);
    GreyFrame f(640, 480);
    sbtest::PlantMouth(f, kFace, p.x, p.y, p.w, p.h, true);
    const FrameRun r = RunFrames(rig, f, 2);
    EXPECT_EQ(r.found, (std::vector<int>{0, 1}));
  }
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(testing::Message() << "level 4, " << (how == 0 ? "as set up" : how == 1 ? "setter" : "reset"));
    SmileRig rig(4);
    GreyFrame f(640, 480);
    sbtest::PlantMouth(f, kFace, p.x, p.y, p.w, p.h, true);
    if (how == 1) { EXPECT_EQ(QSSD_SetKidsPriority(rig.engine, 7), 0); }
    if (how == 2) { EXPECT_EQ(QSSD_ResestEngine(rig.engine), 0); }
    const FrameRun r = RunFrames(rig, f, 2);
    EXPECT_EQ(r.found[1], how == 0 ? 0 : 1);
  }
  {  // The setter's 0 is undone by a reset.
    SmileRig rig(2);
    EXPECT_EQ(QSSD_SetKidsPriority(rig.engine, 0), 0);
    EXPECT_EQ(rig.engine->params->kidsPriority, 0);
    EXPECT_EQ(QSSD_ResestEngine(rig.engine), 0);
    EXPECT_EQ(rig.engine->params->kidsPriority, 1);
    EXPECT_EQ(QSSD_SetKidsPriority(nullptr, 1), 2);
    EXPECT_EQ(QSSD_ResestEngine(nullptr), 2);
  }
}

// The scan's window history on the working copy: windows of frames without
// a group are pooled with the next frames' windows; the fifth frame without
// a group clears it; more than 128 windows keep this frame's first 128.
struct ScanBed {
  SmileRig rig{1};
  SmileParams *p() { return rig.engine->params; }
  SmileTrackState *t() { return rig.engine->tracks; }
  afSeq *Scan() {
    return qsb::SmilePreviewScan(rig.engine->workImage, rig.engine->smileCascade, rig.engine->storage,
                                 nullptr, p(), t());
  }
  void Fill(uint32_t seed) { sbtest::Noise(rig.engine->workImage->data, 72 * 57, seed); }
  void Plant(const sbtest::ScalePlant &pl) {
    sbtest::PaintPlant(rig.engine->workImage->data, rig.engine->workImage->rowBytes, 72, 57, pl.x, pl.y,
                       pl.w, pl.h, false);
  }
};

TEST(SmilePreviewScan, PoolsFourMissedFramesAndClearsOnTheFifth) {
  ScanBed b;
  b.p()->scaleIndex = 2;
  b.p()->kidMode = 0;
  b.p()->smileMinNeighbours = 1000;  // never a group: every frame is a miss
  const sbtest::ScalePlant pl = sbtest::SmilePlantFor(2);
  b.Fill(1);
  b.Plant(pl);
  std::vector<MLong> counts, misses;
  for (int frame = 0; frame < 6; ++frame) {
    afSeq *out = b.Scan();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->total, 0);
    counts.push_back(b.t()->smileHistoryCount[kWorkingSlot]);
    misses.push_back(b.t()->smileMisses[kWorkingSlot]);
  }
  ASSERT_GT(counts[0], 0);
  EXPECT_EQ(counts[1], 2 * counts[0]);  // this frame's windows plus the pooled ones
  EXPECT_EQ(counts[3], 4 * counts[0]);
  EXPECT_EQ(misses, (std::vector<MLong>{1, 2, 3, 4, 0, 1}));
  EXPECT_EQ(counts[4], 0);
  EXPECT_EQ(counts[5], counts[0]);
  // Pooled windows complete a group: two frames of one window each, then a
  // third, with a group size of 3.
  ScanBed g;
  g.p()->scaleIndex = 2;
  g.p()->smileMinNeighbours = 3;
  g.Fill(2);
  g.Scan();
  EXPECT_EQ(g.t()->smileHistoryCount[kWorkingSlot], 0);
  MLong(*h)[4] = g.t()->smileHistory[kWorkingSlot];
  const MLong pooled[2][4] = {{16, 12, 56, 40}, {16, 14, 56, 42}};
  memcpy(h, pooled, sizeof pooled);
  g.t()->smileHistoryCount[kWorkingSlot] = 2;
  g.t()->smileMisses[kWorkingSlot] = 2;
  // One window of this frame: a plant whose vertical neighbours fail.
  g.Plant(pl);
  afSeq *out = g.Scan();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->total, 1);
  EXPECT_EQ(g.t()->smileMisses[kWorkingSlot], 2);  // a group leaves history and misses alone
  EXPECT_EQ(g.t()->smileHistoryCount[kWorkingSlot], 2);
}

TEST(SmilePreviewScan, MoreThan128WindowsKeepThisFramesFirst128) {
  ScanBed b;
  b.p()->scaleIndex = 1;  // 272 windows listed
  b.p()->smileStages = 0; // every window passes
  b.p()->smileMinNeighbours = 100000;
  b.Fill(3);
  MLong(*h)[4] = b.t()->smileHistory[kWorkingSlot];
  for (int k = 0; k < kHistoryRects; ++k) h[k][0] = -1, h[k][1] = -1, h[k][2] = 0, h[k][3] = 0;
  b.t()->smileHistoryCount[kWorkingSlot] = kHistoryRects;
  afSeq *out = b.Scan();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(b.t()->smileHistoryCount[kWorkingSlot], kHistoryRects);
  // Row 0 of scale 1 first: x = 0, 2, 4 ... (17 columns), y = 0.
  for (int k = 0; k < kHistoryRects; ++k) {
    const qsb::ScanGrid g = qsb::GridAt(1, 20, 14, 72, 57);
    EXPECT_EQ(h[k][0], g.X(k % g.nx)) << k;
    EXPECT_EQ(h[k][1], g.Y(k / g.nx)) << k;
    EXPECT_EQ(h[k][2] - h[k][0], 35);
  }
}

// Track slots: twenty faces leave slot 19 to the working copy (the
// twentieth face gets no track); a face in a reused slot starts with empty
// histories of both cascades; faces take tracks in list order; a face
// that moved away starts over at scale 4.
TEST(SmilePreviewTracks, SlotsStayApartAndMatchInListOrder) {
  SmileRig rig(1);
  GreyFrame f(640, 480);
  Faces twenty;
  for (int i = 0; i < 20; ++i) twenty.Add(FaceAt{10 + (i % 7) * 88, 10 + (i / 7) * 150});
  ASSERT_EQ(rig.Preview(f, twenty), 0);
  SmileTrackState *t = rig.engine->tracks;
  EXPECT_EQ(t->trackCount, 20);
  for (int j = 0; j < 19; ++j) EXPECT_EQ(t->trackRects[j][0], twenty.rects[4 * j]) << j;
  EXPECT_EQ(t->trackRects[19][0], 0);  // slot 19 is never a track
  // Each track now waits for the kids' cascade with its own smile history.
  for (int j = 0; j < 19; ++j) EXPECT_EQ(t->kidFlag[j], 1);
  // With twenty tracks a face that overlaps none gets no track; slot 0
  // keeps its old content beyond the face count.
  Faces one;
  one.Add(FaceAt{560, 400});
  ASSERT_EQ(rig.Preview(f, one), 0);
  EXPECT_EQ(t->trackCount, 1);
  EXPECT_EQ(t->trackRects[0][0], 10);
  // Next frame it takes slot 1, whose old kids' history must not leak.
  t->kidsHistoryCount[1] = 5;
  t->kidsMisses[1] = 3;
  ASSERT_EQ(rig.Preview(f, one), 0);
  EXPECT_EQ(t->trackRects[0][0], 560);  // compacted into slot 0
  EXPECT_EQ(t->kidFlag[0], 1);
  EXPECT_EQ(t->kidsHistoryCount[0], 0);
  EXPECT_EQ(t->kidsMisses[0], 0);

  // Two faces over one track: the first in list order takes it.
  SmileRig m(4);
  Faces a;
  a.Add(FaceAt{100, 100});
  ASSERT_EQ(m.Preview(f, a), 0);
  ASSERT_EQ(m.engine->tracks->scaleIndex[0], 3);
  Faces both;
  both.Add(FaceAt{104, 100});
  both.Add(FaceAt{100, 104});
  ASSERT_EQ(m.Preview(f, both), 0);
  EXPECT_EQ(m.engine->tracks->trackRects[0][0], 104);
  EXPECT_EQ(m.engine->tracks->scaleIndex[0], 2);  // the matched track moved on
  EXPECT_EQ(m.engine->tracks->scaleIndex[1], 3);  // the second face started afresh
  // A face that moved far starts over at scale 4; the old slot is dropped.
  Faces moved;
  moved.Add(FaceAt{400, 300});
  ASSERT_EQ(m.Preview(f, moved), 0);
  EXPECT_EQ(m.engine->tracks->trackCount, 1);
  EXPECT_EQ(m.engine->tracks->trackRects[0][0], 400);
  EXPECT_EQ(m.engine->tracks->scaleIndex[0], 3);
}

// A 1 at each of the call's own polls in turn: 6, the faces before
// complete, the rest zero; marks kept and no compaction except at the last
// poll. Other answers never stop.
TEST(SmilePreviewAbort, EachPollStopsTheCallThere) {
  const int kFaces = 3, kPolls = 2 * kFaces + 1;
  const sbtest::ScalePlant p = sbtest::SmilePlantFor(4);
  for (int stop = 1; stop <= kPolls; ++stop) {
    SCOPED_TRACE(testing::Message() << "stop at poll " << stop);
    SmileRig rig(4);
    GreyFrame f(640, 480);
    Faces faces;
    for (int i = 0; i < kFaces; ++i) {
      const FaceAt at{20 + 150 * i, 100};
      sbtest::PlantMouth(f, at, p.x, p.y, p.w, p.h, false);
      faces.Add(at);
    }
    sbtest::PollCounter cb;
    cb.stopAt = stop;
    EXPECT_EQ(rig.Preview(f, faces, sbtest::PollCounter::Poll, &cb), 6);
    EXPECT_EQ(cb.polls, stop);
    const int done = (stop - 1) / 2;  // faces whose second poll came before the stop
    for (int i = 0; i < kFaces; ++i) EXPECT_EQ(rig.result.flags[i], i < done ? 1 : 0) << i;
    EXPECT_EQ(rig.result.hits, stop == kPolls ? kFaces : done);
    SmileTrackState *t = rig.engine->tracks;
    if (stop == kPolls) {
      EXPECT_EQ(t->trackCount, kFaces);
      for (int i = 0; i < kFaces; ++i) EXPECT_EQ(t->used[i], 0);
    } else {
      EXPECT_EQ(t->trackCount, 0);
      EXPECT_EQ(t->used[0], stop >= 3 ? 1 : 0);  // the first face's mark stays
    }
  }
  SmileRig rig(4);
  GreyFrame f(640, 480);
  Faces faces;
  faces.Add(kFace);
  sbtest::PollCounter cb;
  cb.other = 2;
  EXPECT_EQ(rig.Preview(f, faces, sbtest::PollCounter::Poll, &cb), 0);
  EXPECT_EQ(cb.polls, 3);
}

}  // namespace
