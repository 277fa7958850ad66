// The exported scans: the smile degree (30 or 80) from last-stage margins,
// graded on the first 50 windows with runs that re-select the scale, the
// graded scan, the window-by-window scan on a cascade with fewer than ten
// stages, and one table of the arguments every scan refuses.
#include <gtest/gtest.h>

#include <vector>

#include "qmsmilescan.h"
#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/engine/smile_degree.h"
#include "smileblink/engine_rig.h"

namespace {

using sbtest::SmileRig;

::ScaledHaarCascade *Pub(qsb::ScaledHaarCascade *c) { return reinterpret_cast<::ScaledHaarCascade *>(c); }

// An engine whose smile cascade's last (second) stage scores `plant` on the
// planted window and `noise` elsewhere (threshold 0: the margins).
struct DegreeBed {
  DegreeBed(int32_t plant, int32_t noise)
      : blob(sbtest::Write(sbtest::TwoToneBlob(20, 14, false, 2, plant, noise))),
        kids(sbtest::KidsBlob()) {
    EXPECT_EQ(qsb::InitSmileEngineFromBlobs(nullptr, &e, 1, blob.data(), (MDWord)blob.size(), kids.data(),
                                            (MDWord)kids.size()),
              0);
    sbtest::Noise(e->workImage->data, 72 * 57, 12);
    sbtest::PaintPlant(e->workImage->data, e->workImage->rowBytes, 72, 57, 8, 2, 30, 21, false);
    qsb::qafIntegral(e->workImage, e->sumImage, e->sqSumImage);
    windows = qsb::qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afMiniHit), e->storage, nullptr);
  }
  ~DegreeBed() { QSSD_UninitSmileEngine(nullptr, &e); }
  void Add(bool plant, int count = 1, MLong width = 30) {
    for (int k = 0; k < count; ++k) {
      afMiniHit h = plant ? afMiniHit{8, 2, width, 21} : afMiniHit{38, 30, width, 21};
      qsb::qafSeqPush(windows, &h, nullptr);
    }
  }
  MLong Degree() {
    return SmileDegreeOnSeq(windows, 0, Pub(e->smileCascade), margins, positions, invDevs, scores);
  }
  std::vector<uint8_t> blob, kids;
  SmileEngine *e = nullptr;
  afSeq *windows = nullptr;
  MInt64 margins[64] = {};
  MLong positions[64], invDevs[64], scores[64];
};

TEST(SmileDegree, ThirtyOrEightyByTheMarginsAndTheirAverage) {
  struct Case {
    int32_t plant, noise;
    int plants, noises, extraNoises, extraPlants;  // the extra ones after the 50th
    MLong want;
  };
  const Case kCases[] = {
      {30000000, 30000000, 1, 1, 0, 0, 30},    // every margin strong
      {29999999, 60000001, 1, 1, 0, 0, 80},    // one weak, average 45,000,000
      {29999999, 60000003, 1, 1, 0, 0, 30},    // one weak, average 45,000,001
      {29999973, 45306123, 1, 49, 10, 0, 80},  // the first 50 average exactly 45,000,000
      {29999999, 30000000, 0, 50, 0, 10, 30},  // the weak ones come after the 50th
      {29999999, 30000000, 0, 0, 0, 0, 30},    // nothing to grade
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.plant << " / " << c.noise << " x" << c.noises);
    DegreeBed b(c.plant, c.noise);
    b.Add(true, c.plants);
    b.Add(false, c.noises);
    b.Add(false, c.extraNoises);
    b.Add(true, c.extraPlants);
    EXPECT_EQ(b.Degree(), c.want);
    if (c.plants) {
      EXPECT_EQ(b.margins[0], c.plant);
    }
  }
}

// Alternating widths form one run each, each at its own scale: the margins
// equal the last stage's score at that window's scale.
TEST(SmileDegree, RunsReselectTheScale) {
  DegreeBed b(40000000, 50000000);
  const MLong widths[] = {30, 35, 30, 35, 33 /* takes the scale before */};
  for (MLong w : widths) b.Add(false, 1, w);
  EXPECT_EQ(b.Degree(), 30);
  qsb::ScaledHaarCascade *c = b.e->smileCascade;
  const MLong slots[] = {0, 1, 0, 1, 1};
  for (int k = 0; k < 5; ++k) {
    qsb::afOneTimeForSetImages(c, slots[k]);
    qsb::afSetImagesForHaarClassifierCascade(c, slots[k]);
    const MLong pos = 30 * 73 + 38;
    MLong inv = 0;
    qsb::afRunPositionTb(c, pos, &inv);
    EXPECT_EQ(b.margins[k], qsb::afStageScoreAt(c, 1, pos, inv)) << k;
  }
}

TEST(SmileDetectOld, RunsTheStagesItHasAndFindsThePlant) {
  const std::vector<uint8_t> blob = sbtest::SmileBlob(8);
  SmileRig rig(1);
  MVoid *old = rig.engine->smileCascade;
  qsb::qafFree(&old, nullptr);
  rig.engine->smileCascade = qsb::afLoadHidScaledHaarCascade(blob.data(), (MDWord)blob.size(), 5, nullptr);
  qsb::ScaledHaarCascade *c = rig.engine->smileCascade;
  ASSERT_NE(c, nullptr);
  qsb::afInitialOneTimeForSetImages(c, rig.engine->sumImage, rig.engine->sqSumImage, 1.15f, 5, 3);
  qsb::afInitialSetImagesFix(c, rig.engine->sumImage, rig.engine->sqSumImage, qsb::factorTable115, 5, 3);
  const sbtest::ScalePlant p = sbtest::PlantOnSmileWork(rig.engine, 3, 2);
  c->stageCount = 0;
  afSeq *out = afSmileDetectold(rig.engine->workImage, rig.engine->sumImage, rig.engine->sqSumImage, Pub(c),
                                rig.engine->storage, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(c->stageCount, 8);
  ASSERT_EQ(out->total, 1);
  const afGroupRect *r = (const afGroupRect *)qsb::qafGetSeqElem(out, 0, nullptr);
  EXPECT_NEAR(r->x, p.x, 3);
  EXPECT_NEAR(r->width, p.w, 6);
}

TEST(SmileDetectState, GradesAFindAndWritesNoDegreeWithout) {
  DegreeBed b(10000000, 50000000);
  SmileEngine *e = b.e;
  e->params->previewMode = 0;
  e->params->kidMode = 0;
  MLong degree = -1;
  afSeq *out = afSmileDetect_State(e->workImage, Pub(e->smileCascade), Pub(e->smileCascade), &degree,
                                   e->storage, nullptr, e->params, e->tracks, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->total, 1);
  EXPECT_EQ(degree, 80);  // the found windows' last-stage margins are weak
  sbtest::Noise(e->workImage->data, 72 * 57, 13);
  degree = -1;
  out = afSmileDetect_State(e->workImage, Pub(e->smileCascade), Pub(e->smileCascade), &degree, e->storage,
                            nullptr, e->params, e->tracks, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->total, 0);
  EXPECT_EQ(degree, -1);
}

// What the scans are given is checked: each case gives an empty output (a
// degree of 30, margins untouched) where the unchecked scan would read
// outside the engine's tables or images.
TEST(SmileScanRefusals, BadImagesSlotsStagesAndWindows) {
  DegreeBed b(10000000, 50000000);
  SmileEngine *e = b.e;
  sbtest::BlinkRig blink;
  afImage *small = qsb::qafCreateImage(72, 56, AF_DEPTH_8U, 1, nullptr);
  const MLong loaded = e->smileCascade->loadedStages;
  struct Case {
    const char *what;
    int scan;  // 0 preview, 1 still, 2 state, 3 old, 4 eye search
    afImage *work;
    MLong scale, stages;
    bool blinkCascade;
  };
  const Case kCases[] = {
      {"preview, image of another size", 0, small, 2, 1, false},
      {"preview, slot beyond the loaded ones", 0, nullptr, 5, 1, false},
      {"preview, more stages than loaded", 0, nullptr, 2, loaded + 1, false},
      {"still, image of another size", 1, small, 0, 1, false},
      {"still, more stages than loaded", 1, nullptr, 0, loaded + 1, false},
      {"state, a degree cascade on other sums", 2, nullptr, 2, 1, true},
      {"old, sums of another engine", 3, nullptr, 0, 1, true},
      {"eye search, a cascade of five slots", 4, nullptr, 0, 1, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    afImage *work = c.work ? c.work : e->workImage;
    e->params->previewMode = c.scan == 0 ? 1 : 0;
    e->params->scaleIndex = c.scale;
    e->params->kidMode = 0;
    e->params->smileStages = c.stages;
    MLong degree = -1;
    afSeq *out = nullptr;
    switch (c.scan) {
      case 0:
        out = afSmileDetect_PREVIEW(work, Pub(e->smileCascade), e->storage, nullptr, e->params, e->tracks,
                                    nullptr, nullptr);
        break;
      case 1:
        out = afSmileDetect_STATICIMG(work, Pub(e->smileCascade), e->storage, nullptr, e->params, nullptr,
                                      nullptr);
        break;
      case 2:
        out = afSmileDetect_State(work, Pub(e->smileCascade), Pub(blink.engine->eyeCascade), &degree,
                                  e->storage, nullptr, e->params, e->tracks, nullptr, nullptr);
        break;
      case 3:
        out = afSmileDetectold(work, blink.engine->sumImage, blink.engine->sqSumImage, Pub(e->smileCascade),
                               e->storage, nullptr, 0, nullptr, nullptr);
        break;
      default:
        out = afHaarDetectObjects(work, e->sumImage, e->sqSumImage, Pub(e->smileCascade), e->storage,
                                  blink.engine->positions, nullptr, nullptr, nullptr);
        break;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->total, 0);
    EXPECT_EQ(degree, -1);
  }
  e->params->smileStages = 2;
  // The degree functions: stage counts below 1 or above the loaded ones, a
  // window outside the image.
  b.Add(true);
  qsb::ScaledHaarCascade *c = e->smileCascade;
  for (MLong stages : {(MLong)0, loaded + 1}) {
    c->stageCount = stages;
    EXPECT_EQ(b.Degree(), 30);
    EXPECT_EQ(afRunLookTbOrigin_State(Pub(c), b.margins, b.positions, b.invDevs, b.scores, 1), 0);
    EXPECT_EQ(b.margins[0], 0);
  }
  c->stageCount = 2;
  EXPECT_EQ(b.Degree(), 80);  // the plant's weak margin
  b.margins[0] = 0;
  afMiniHit outside{50, 2, 30, 21};
  qsb::qafSeqPush(b.windows, &outside, nullptr);
  EXPECT_EQ(b.Degree(), 30);
  EXPECT_EQ(b.margins[0], 0);
  MLong far[1] = {56 * 73 + 60};
  EXPECT_EQ(afRunLookTbOrigin_State(Pub(c), b.margins, far, b.invDevs, b.scores, 1), 0);
  EXPECT_EQ(b.margins[0], 0);
  qsb::qafReleaseImage(&small, nullptr);
}

}  // namespace
