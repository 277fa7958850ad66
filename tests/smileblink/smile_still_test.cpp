// The smile engine on photos: every scale from the largest window down
// with an early stop, the windows of larger scales grouped with a smaller
// one's, the kids' cascade only with kids priority on, tracks untouched,
// and the abort contract of the call and of its scans.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/engine/smile_scan.h"
#include "smileblink/engine_rig.h"

namespace {

using sbtest::FaceAt;
using sbtest::Faces;
using sbtest::GreyFrame;
using sbtest::SmileRig;

const FaceAt kFace{100, 100};

TEST(SmileStill, FindsAPlantOfEveryScaleAndStopsAtTheFirstGroup) {
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(testing::Message() << "pattern of scale " << k);
    SmileRig rig(4);
    GreyFrame f(640, 480);
    const sbtest::ScalePlant p = sbtest::SmilePlantFor(k);
    sbtest::PlantMouth(f, kFace, p.x, p.y, p.w, p.h, false);
    Faces faces;
    faces.Add(kFace);
    sbtest::PollCounter cb;
    ASSERT_EQ(rig.Still(f, faces, sbtest::PollCounter::Poll, &cb), 0);
    EXPECT_EQ(rig.result.flags[0], 1);
    EXPECT_NEAR(rig.result.rects[0], kFace.MouthX() + p.x, 3);
    EXPECT_NEAR(rig.result.rects[2] - rig.result.rects[0], p.w, 4);
    // Polls: after the crop, one per scale without a group (4 - k), after
    // the scans, at the end.
    EXPECT_EQ(cb.polls, 3 + (4 - k));
  }
}

// The still scan tries every scale until a group forms, and a 1 inside it
// ends it at that scale.
TEST(SmileStillScan, TriesEveryScaleUntilAGroupAndStopsOnAOne) {
  SmileRig rig(1);
  SmileEngine *e = rig.engine;
  sbtest::PlantOnSmileWork(e, 4, 0);
  e->params->kidMode = 0;
  e->params->smileMinNeighbours = 3;
  afSeq *alone = qsb::SmileStillScan(e->workImage, e->smileCascade, e->storage, nullptr, e->params, nullptr,
                                     nullptr);
  ASSERT_NE(alone, nullptr);
  ASSERT_EQ(alone->total, 1);
  // With a group size no scale reaches, every scale is tried.
  e->params->smileMinNeighbours = 1000;
  sbtest::PollCounter cb;
  afSeq *none = qsb::SmileStillScan(e->workImage, e->smileCascade, e->storage, nullptr, e->params,
                                    sbtest::PollCounter::Poll, &cb);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->total, 0);
  EXPECT_EQ(cb.polls, 5);
  // A 1 inside the scan ends it after the first scale.
  sbtest::PollCounter stop;
  stop.stopAt = 1;
  e->params->smileMinNeighbours = 3;
  afSeq *cut = qsb::SmileStillScan(e->workImage, e->smileCascade, e->storage, nullptr, e->params,
                                   sbtest::PollCounter::Poll, &stop);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->total, 0);
  EXPECT_EQ(stop.polls, 1);
}

TEST(SmileStill, KidsOnlyWithPriorityAndTracksUntouched) {
  const sbtest::ScalePlant p = sbtest::SmilePlantFor(3);
  for (int priority = 0; priority < 2; ++priority) {
    SmileRig rig(1);
    GreyFrame f(640, 480);
    sbtest::PlantMouth(f, kFace, p.x, p.y, p.w, p.h, true);
    Faces faces;
    faces.Add(kFace);
    ASSERT_EQ(rig.Preview(f, faces), 0);  // a track at scale 4, kids next
    SmileTrackState *t = rig.engine->tracks;
    const std::vector<uint8_t> before((uint8_t *)t, (uint8_t *)(t->kidsHistory + 20));
    QSSD_SetKidsPriority(rig.engine, priority);
    ASSERT_EQ(rig.Still(f, faces), 0);
    EXPECT_EQ(rig.result.flags[0], priority);
    EXPECT_EQ(memcmp(before.data(), rig.engine->tracks, before.size()), 0);
  }
}

// The windows of larger scales stay in the candidates: a group that the
// windows of scale 1 alone are one short of forms with scale 0's, and its
// averaged width lies between the two window widths.
TEST(SmileStillScan, LargerScalesWindowsJoinASmallerScalesGroup) {
  SmileRig rig(1);
  SmileEngine *e = rig.engine;
  sbtest::PlantOnSmileWork(e, 6, 1);
  // Scale 1's windows over the plant, counted by a preview scan that never
  // groups (its history keeps them).
  e->params->kidMode = 0;
  e->params->scaleIndex = 1;
  e->params->smileMinNeighbours = 100000;
  ASSERT_NE(qsb::SmilePreviewScan(e->workImage, e->smileCascade, e->storage, nullptr, e->params, e->tracks),
            nullptr);
  const MLong atScale1 = e->tracks->smileHistoryCount[kWorkingSlot];
  ASSERT_GT(atScale1, 0);
  e->params->smileMinNeighbours = atScale1 + 1;
  afSeq *out = qsb::SmileStillScan(e->workImage, e->smileCascade, e->storage, nullptr, e->params, nullptr,
                                   nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->total, 1);
  const afGroupRect *r = (const afGroupRect *)qsb::qafGetSeqElem(out, 0, nullptr);
  EXPECT_GT(r->width, 30);
  EXPECT_LT(r->width, 35);
}

// A lone 1 inside a scan only shortens it; a 1 at the call's own polls
// stops the call with the faces before complete.
TEST(SmileStillAbort, PollsOfTheCallAndOfTheScans) {
  const sbtest::ScalePlant p = sbtest::SmilePlantFor(4);
  GreyFrame f(640, 480);
  Faces faces;
  for (int i = 0; i < 2; ++i) {
    const FaceAt at{20 + 150 * i, 100};
    sbtest::PlantMouth(f, at, p.x, p.y, p.w, p.h, false);
    faces.Add(at);
  }
  // Polls of a face found at scale 4: crop, after scans; then the end.
  const int kPolls = 5;
  for (int stop = 1; stop <= kPolls; ++stop) {
    SmileRig rig(1);
    sbtest::PollCounter cb;
    cb.stopAt = stop;
    EXPECT_EQ(rig.Still(f, faces, sbtest::PollCounter::Poll, &cb), 6) << stop;
    const int done = (stop - 1) / 2;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(rig.result.flags[i], stop == kPolls || i < done ? 1 : 0) << stop;
  }
  // Nothing to find: a 1 at the first poll inside the smile scan (poll 2)
  // shortens it; the kids' scan still runs and the call ends with 0.
  SmileRig rig(1);
  GreyFrame empty(640, 480);
  Faces one;
  one.Add(kFace);
  sbtest::PollCounter cb;
  cb.stopAt = 2;
  EXPECT_EQ(rig.Still(empty, one, sbtest::PollCounter::Poll, &cb), 0);
  EXPECT_EQ(cb.polls, 1 + 1 + 5 + 1 + 1);  // crop, cut smile scan, kids' scan, after, end
}

}  // namespace
