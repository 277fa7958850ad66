// The blink engine with a fixture eye cascade that answers a planted
// two-tone window: band A first, band B mirrored only when A has no eye,
// the result rectangle mirrored across the face's centre line, the eye
// search's passes, polls and second looks, and the abort contract.
#include <gtest/gtest.h>

#include <vector>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/engine/eye_search.h"
#include "smileblink/engine/face_bands.h"
#include "smileblink/engine_rig.h"

namespace {

using sbtest::BlinkRig;
using sbtest::EyeFaceAt;
using sbtest::Faces;
using sbtest::GreyFrame;

const EyeFaceAt kFace{100, 100};
constexpr int kPlantX = 8, kPlantY = 8, kPlantW = 51, kPlantH = 32;  // scale 4's window

TEST(BlinkDetect, AnEyeOnBandALeavesBandBUncut) {
  BlinkRig rig;
  ASSERT_EQ(rig.status, 0);
  GreyFrame f(640, 480);
  sbtest::PlantEye(f, kFace, false, kPlantX, kPlantY, kPlantW, kPlantH);
  Faces faces;
  faces.Add(kFace);
  sbtest::PollCounter cb;
  ASSERT_EQ(rig.Detect(f, faces, sbtest::PollCounter::Poll, &cb), 0);
  EXPECT_EQ(cb.polls, 2);  // after band A's crop and after its search
  ASSERT_EQ(rig.result.flags[0], 1);
  EXPECT_EQ(rig.result.hits, 1);
  const MLong *r = rig.result.rects;
  EXPECT_NEAR(r[0], kFace.BandX(false) + kPlantX, 3);
  EXPECT_NEAR(r[1], kFace.BandY() + kPlantY, 3);
  EXPECT_EQ(r[2], 100 + 268 - r[0]);  // the other eye's outer side
}

TEST(BlinkDetect, AnEyeOnlyOnBandBIsFoundMirroredAndMappedBack) {
  BlinkRig rig;
  GreyFrame f(640, 480);
  sbtest::PlantEye(f, kFace, true, kPlantX, kPlantY, kPlantW, kPlantH);
  Faces faces;
  faces.Add(kFace);
  sbtest::PollCounter cb;
  ASSERT_EQ(rig.Detect(f, faces, sbtest::PollCounter::Poll, &cb), 0);
  EXPECT_EQ(cb.polls, 1 + 6 + 1 + 1);  // band A's crop, its six, between, the end
  ASSERT_EQ(rig.result.flags[0], 1);
  const MLong *r = rig.result.rects;
  // In the frame the plant spans band B's columns 72 - 8 - 51 .. 72 - 8.
  EXPECT_NEAR(r[2], kFace.BandX(true) + 72 - kPlantX, 3);
  EXPECT_EQ(r[0], 100 + 268 - r[2]);
}

TEST(BlinkDetect, NoEyeGivesZerosAndAllPolls) {
  BlinkRig rig;
  GreyFrame f(640, 480);
  Faces faces;
  faces.Add(kFace);
  faces.Add(EyeFaceAt{400, 200});
  sbtest::PollCounter cb;
  ASSERT_EQ(rig.Detect(f, faces, sbtest::PollCounter::Poll, &cb), 0);
  EXPECT_EQ(cb.polls, 2 * (1 + 6 + 1 + 6 + 1));
  EXPECT_EQ(rig.result.hits, 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(rig.result.rects[k], 0);
  // A 1 at each of the call's own polls stops it with 6 there.
  const int own[] = {1, 8, 15};
  for (int stop : own) {
    sbtest::PollCounter s;
    s.stopAt = stop;
    EXPECT_EQ(rig.Detect(f, faces, sbtest::PollCounter::Poll, &s), 6) << stop;
    EXPECT_EQ(s.polls, stop);
  }
  // A lone 1 inside a search only shortens it.
  sbtest::PollCounter inside;
  inside.stopAt = 2;
  EXPECT_EQ(rig.Detect(f, faces, sbtest::PollCounter::Poll, &inside), 0);
  EXPECT_EQ(inside.polls, 2 * 15 - 5);
}

TEST(BlinkResultRect, TheInnerSideMirroredAcrossTheFaceCentre) {
  struct Case {
    MLong orientation;
    bool onB;
    MLong eye[4], face[4], want[4];
  };
  const Case kCases[] = {
      {1, false, {110, 120, 140, 135}, {100, 100, 200, 220}, {110, 120, 190, 135}},
      {1, true, {160, 120, 185, 135}, {100, 100, 200, 220}, {115, 120, 185, 135}},
      {2, false, {110, 170, 130, 190}, {100, 100, 200, 220}, {110, 130, 130, 190}},
      {2, true, {110, 110, 130, 140}, {100, 100, 200, 220}, {110, 110, 130, 210}},
      {3, false, {150, 110, 170, 140}, {100, 100, 200, 220}, {150, 110, 170, 210}},
      {3, true, {150, 170, 170, 190}, {100, 100, 200, 220}, {150, 130, 170, 190}},
  };
  for (const Case &c : kCases) {
    MLong out[4];
    qsb::EyeResultRect(c.eye, c.face, c.orientation, c.onB, out);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.want[k]) << c.orientation << c.onB << k;
  }
}

TEST(BlinkBands, EyeBandsByOrientation) {
  const MLong box[4] = {0, 0, 100, 50};
  struct Case {
    MLong orientation;
    bool second;
    MLong x0, y0, bw, bh;
  };
  const Case kCases[] = {{1, false, 10, 8, 40, 18}, {1, true, 50, 8, 40, 18},
                         {2, false, 16, 25, 36, 20}, {2, true, 16, 5, 36, 20},
                         {3, false, 48, 5, 36, 20}, {3, true, 48, 25, 36, 20}};
  for (const Case &c : kCases) {
    const qsb::BandGeometry g = qsb::EyeBand(box, c.orientation, c.second);
    EXPECT_EQ(g.x0, c.x0);
    EXPECT_EQ(g.y0, c.y0);
    EXPECT_EQ(g.bw, c.bw);
    EXPECT_EQ(g.bh, c.bh);
    EXPECT_EQ(g.mirrored, c.second ? 1 : 0);
  }
}

// The second look: a window that fails at stage 6 of scale 4's full pass is
// evaluated again at scale 5 at the same origin; one that fails at stage 5
// is not. The plant is sized for scale 5; stages are loose except one
// strict stage that scale 4's windows over it fail.
TEST(EyeSearch, ASecondLookAfterAFailureAtStageSixNotFive) {
  for (int strict : {6, 5}) {
    SCOPED_TRACE(testing::Message() << "strict stage " << strict);
    std::vector<double> ratios(7, -1.0);
    ratios[strict - 1] = -2.2;  // scale 4's windows over the plant reach -2.06, scale 5's -2.3 to -2.5
    const std::vector<uint8_t> blob = sbtest::Write(sbtest::TwoToneBlob(19, 12, false, 7, 1000, -1000, ratios));
    BlinkEngine *e = nullptr;
    ASSERT_EQ(qsb::InitBlinkEngineFromBlob(nullptr, &e, blob.data(), (MDWord)blob.size()), 0);
    sbtest::Noise(e->workImage->data, 72 * 65, 9);
    sbtest::PaintPlant(e->workImage->data, e->workImage->rowBytes, 72, 65, 13, 8, 58, 37, false);  // at scale 4's last column
    sbtest::PollCounter cb;
    afSeq *out = qsb::EyeSearch(e->workImage, e->sumImage, e->sqSumImage, e->eyeCascade, e->storage,
                                e->positions, nullptr, sbtest::PollCounter::Poll, &cb);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->total, 1);
    const afGroupRect *r = (const afGroupRect *)qsb::qafGetSeqElem(out, 0, nullptr);
    if (strict == 6) {
      EXPECT_EQ(r->width, 58);  // found by the second look
      EXPECT_EQ(cb.polls, 1);
    } else {
      EXPECT_NE(r->width, 58);  // found later, by smaller windows
      EXPECT_GT(cb.polls, 1);
    }
    QSBD_UninitBlinkEngine(nullptr, &e);
  }
}

// The column stride: after a flat window (or a failure at stage 1 or 2)
// the full pass moves two columns on, after a later failure one. A cascade
// whose first five stages pass every window and whose sixth fails it keeps
// every evaluated non-flat window, so the last full pass's kept origins
// show which windows it evaluated: on a band whose top-left corner is flat,
// the flat windows of each of its rows are taken every second column.
TEST(EyeSearch, FlatWindowsAreTakenEverySecondColumn) {
  sbtest::Blob b = sbtest::TwoToneBlob(19, 12, false, 6);
  for (int s = 0; s < 6; ++s) {
    for (int32_t &v : b.stages[s].features[0].scores) v = s < 5 ? 1000 : -1000;
  }
  const std::vector<uint8_t> blob = sbtest::Write(b);
  BlinkEngine *e = nullptr;
  ASSERT_EQ(qsb::InitBlinkEngineFromBlob(nullptr, &e, blob.data(), (MDWord)blob.size()), 0);
  sbtest::Noise(e->workImage->data, 72 * 65, 10);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c) e->workImage->data[r * e->workImage->rowBytes + c] = 128;
  afSeq *out = qsb::EyeSearch(e->workImage, e->sumImage, e->sqSumImage, e->eyeCascade, e->storage,
                              e->positions, nullptr, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->total, 0);
  // Scale 1: 18 columns at x = 2i, 21 rows at y = 2j; windows with x <= 8
  // and y <= 10 are flat (their variance window lies in the flat corner).
  std::vector<std::pair<MLong, MLong>> want;
  for (int j = 0; j < 21; ++j)
    for (int i = 0; i < 18; ++i)
      if (!(i <= 5 && 2 * j <= 10)) want.push_back({2 * i, 2 * j});
  // In the flat rows i = 0, 2, 4 are flat and the pass moves two on from
  // each, so i = 5 is never evaluated and i = 6 is the first kept.
  ASSERT_EQ(want.size(), 21u * 18u - 6u * 6u);
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(e->positions[2 * k], want[k].first) << k;
    EXPECT_EQ(e->positions[2 * k + 1], want[k].second) << k;
  }
  QSBD_UninitBlinkEngine(nullptr, &e);
}

// The column stride over every full pass: after a flat window or a failure
// at stage 1 or 2 the walk moves two columns on, after a later failure one;
// a window that passes leaves the stride as it was, also from the end of
// one row, or of the first full pass, into the start of the next; the last
// full pass starts again at 1. The bands: random vertical stripes with
// blocks whose windows fail at stage 1 (ending a row or a pass on a stride
// of 2) and the two-tone pattern of one scale's window at the start of a
// row; the stages' thresholds step down so that windows fail at every
// stage and only windows over the pattern pass them all. The origins each
// full pass keeps (failures at stage 6 or later), read at the polls after
// the passes, are those of a walk that follows these rules over the stage
// at which each window fails.
TEST(EyeSearch, TheColumnStrideAfterEachKindOfWindow) {
  struct Block {
    int top, bottom, left, split;  // rows top..bottom-1, columns left..71: bright, then dark from split
  };
  struct Case {
    const char *what;
    double lastRatio;
    Block blocks[2];
    int plantX, plantY, plantW, plantH;
    int fullPasses;  // full passes the search reaches before a group ends it
    int passedOn2[3];  // windows passing on a stride of 2, by full pass
    int passedOn1[3];
  };
  const Case cases[] = {
      {"into the second full pass", -2.5, {{27, 65, 13, 39}, {0, 0, 0, 0}}, -1, 0, 38, 24, 2,
       {0, 1, 0}, {0, 0, 0}},
      {"from row to row, and 1 at the last full pass", -2.3, {{0, 23, 34, 51}, {34, 65, 26, 47}},
       0, 0, 33, 21, 3, {0, 0, 1}, {0, 0, 1}},
  };
  int byStage[10] = {0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> ratios = {0.35, 0.2, 0.1, 0.0, -0.1, -0.2, -0.3, c.lastRatio};
    const std::vector<uint8_t> blob =
        sbtest::Write(sbtest::TwoToneBlob(19, 12, false, (int)ratios.size(), 1000, -1000, ratios));
    BlinkEngine *e = nullptr;
    ASSERT_EQ(qsb::InitBlinkEngineFromBlob(nullptr, &e, blob.data(), (MDWord)blob.size()), 0);
    std::mt19937 rng(3);
    std::vector<int> column(72);
    for (int &v : column) v = (int)(rng() % 200) + 20;
    uint8_t *band = e->workImage->data;
    const int rowBytes = e->workImage->rowBytes;
    for (int r = 0; r < 65; ++r)
      for (int x = 0; x < 72; ++x) band[r * rowBytes + x] = (uint8_t)(column[x] + (int)(rng() % 9) - 4);
    for (const Block &b : c.blocks)
      for (int r = b.top; r < b.bottom; ++r)
        for (int x = b.left; x < 72; ++x) band[r * rowBytes + x] = x < b.split ? 230 : 20;
    sbtest::PaintPlant(band, rowBytes, 72, 65, c.plantX, c.plantY, c.plantW, c.plantH, false);

    // Snapshots of the kept origins at the polls after the full passes
    // (polls 1, 3 and 5 while no pass groups).
    struct Snap {
      BlinkEngine *e;
      int polls = 0;
      std::vector<std::vector<MLong>> kept;
      static MLong Poll(MLong, MVoid *user) {
        Snap *s = (Snap *)user;
        if (++s->polls % 2 == 1) s->kept.emplace_back(s->e->positions, s->e->positions + 2 * kEyePositions);
        return 0;
      }
    } snap;
    snap.e = e;
    for (MLong k = 0; k < 2 * kEyePositions; ++k) e->positions[k] = -7;
    afSeq *out = qsb::EyeSearch(e->workImage, e->sumImage, e->sqSumImage, e->eyeCascade,
                                e->storage, e->positions, nullptr, Snap::Poll, &snap);
    ASSERT_NE(out, nullptr);
    ASSERT_GE(snap.kept.size(), (size_t)c.fullPasses);

    // The walk, over the stage at which each window fails (the sums hold
    // the band after the search).
    struct Pass {
      MLong slot;
      double step;
      int nx, ny;
    };
    const Pass passes[3] = {{4, 2.66002, 6, 11}, {2, 2.011357, 15, 19}, {1, 2.0, 18, 21}};
    std::vector<MLong> want(2 * kEyePositions, -7);
    int stride = 1;
    for (int p = 0; p < c.fullPasses; ++p) {
      qsb::afOneTimeForSetImages(e->eyeCascade, passes[p].slot);
      qsb::afSetImagesForHaarClassifierCascade(e->eyeCascade, passes[p].slot);
      if (p == 2) stride = 1;
      int kept = 0, passedOn[2] = {0, 0};
      for (int j = 0; j < passes[p].ny; ++j) {
        const MLong y = (MLong)(j * passes[p].step + 0.5);
        for (int i = 0; i < passes[p].nx; i += stride) {
          const MLong x = (MLong)(i * passes[p].step + 0.5);
          MInt64 margin = 0;
          const MLong r = qsb::afRunHaarClassifierCascade(e->eyeCascade, x, y, &margin);
          if (r > 5) want[2 * kept] = x, want[2 * kept + 1] = y, ++kept;
          if (r == -1) {
            ++passedOn[stride - 1];
            continue;
          }
          ++byStage[r];
          stride = r <= 2 ? 2 : 1;
        }
      }
      EXPECT_EQ(snap.kept[p], want) << "full pass at scale " << passes[p].slot;
      // The pattern's window is met on the stride the case is about.
      EXPECT_EQ(passedOn[1], c.passedOn2[p]) << "full pass at scale " << passes[p].slot;
      EXPECT_EQ(passedOn[0], c.passedOn1[p]) << "full pass at scale " << passes[p].slot;
    }
    QSBD_UninitBlinkEngine(nullptr, &e);
  }
  // Failures at stages 1 and 2, at 3 to 5 and at 6 or later all occur
  // (flat windows: FlatWindowsAreTakenEverySecondColumn).
  EXPECT_GT(byStage[1] + byStage[2], 20);
  EXPECT_GT(byStage[3] + byStage[4] + byStage[5], 20);
  EXPECT_GT(byStage[6] + byStage[7] + byStage[8], 20);
}

}  // namespace
