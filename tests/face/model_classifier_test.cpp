// The classifier on tiny hand-made models (flat windows, rejection stage
// and confidence, the threshold boundary, bin clamping, both square
// roots), and the built-in model's turned corner tables: they give the
// upright values on the turned image and stay inside the integral image's
// guard at the image's edge.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "face/core/af_transform.h"
#include "face/model/face_cascade.h"
#include "support/face_model_tables.h"
#include "support/guard_page.h"

using facetest::Feature;
using facetest::ModelWriter;
using facetest::PlaceholderFeature;
using facetest::TestIntegral;

namespace {

struct Cascade {
  FaceCascade *c = nullptr;
  Cascade(const std::vector<uint8_t> &t, int scales) {
    c = fpaf_LoadLUTHidCascade(nullptr, t.data(), (MDWord)t.size(), scales);
  }
  explicit Cascade(int scales) : Cascade(facetest::ConvertedModelTable(), scales) {}
  ~Cascade() { fpaf_ReleaseLUTHidCascade(&c, nullptr); }
};

// A feature whose every bin scores `score`, or bins below `split` `low`
// and from it `high`; the stored offset puts a zero value into bin `bin`.
Feature Flat(int32_t score) {
  Feature f = PlaceholderFeature(0);
  for (int b = 0; b < 48; ++b) f.scores[b] = score;
  f.scale = 8192;
  return f;
}

int32_t StoredOffsetForBin(int bin) { return 8192 - bin * (1 << 22); }

// Runs the upright classifier on a 20x20 grey window.
MLong Classify(FaceCascade *c, const std::vector<uint8_t> &grey, MLong *conf,
               WindowRecord *rec = nullptr) {
  TestIntegral ii(20, 20, false);
  ii.Build(grey.data(), 20);
  fpaf_afInitialCascade(c, ii.Sum(), ii.Squares());
  afSetImagesForHaarClassifierCascade(c, 0, 1.0);
  WindowRecord w = {0, 0};
  ComputeInvVar(c, c->scaleCount - 1, &w, 1);
  if (rec) *rec = w;
  return runClassifier(c, &w, c->scaleCount - 1, conf);
}

TEST(FaceClassifier, FlatWindowBinsByOffsetAndTheCascadeStillRuns) {
  for (int bin : {10, 30}) {
    ModelWriter m;
    Feature f = Flat(0);
    for (int b = 0; b < 48; ++b) f.scores[b] = b < 24 ? -5000 : 5000;
    f.storedOffset = StoredOffsetForBin(bin);
    m.Stage(358, {f});  // kept threshold 0
    Cascade c(m.Bytes(), 10);
    ASSERT_NE(c.c, nullptr);
    MLong conf = -1;
    WindowRecord w;
    MLong r = Classify(c.c, std::vector<uint8_t>(400, 117), &conf, &w);
    EXPECT_EQ(w.invDeviation, 0);
    EXPECT_EQ(r, bin >= 24 ? 1 : 0) << bin;
    EXPECT_EQ(conf, bin >= 24 ? 5000 >> 10 : 0);
  }
}

struct StageCase {
  const char *what;
  int failing;        // stage whose sum equals its threshold, -1 none
  MLong result;
  MLong confidence;
};

TEST(FaceClassifier, FirstFailingStageAndConfidence) {
  // Seven stages of one feature scoring 5000 in every bin. A passing stage
  // i has threshold 5000 - 2048 (i + 1) (confidence + 2 (i + 1)); the
  // failing one has threshold 5000, equal to its sum, which fails.
  const StageCase cases[] = {
      {"all pass", -1, 1, 2 + 4 + 6 + 8 + 10 + 12 + 14},
      {"stage 0 fails", 0, 0, 0},
      {"stage 5 fails", 5, -5, 2 + 4 + 6 + 8 + 10},
      {"last stage fails", 6, -6, 2 + 4 + 6 + 8 + 10 + 12},
  };
  for (const StageCase &sc : cases) {
    ModelWriter m;
    for (int i = 0; i < 7; ++i) {
      int32_t kept = i == sc.failing ? 5000 : 5000 - 2048 * (i + 1);
      m.Stage(kept + 358, {Flat(5000)});
    }
    Cascade c(m.Bytes(), 10);
    ASSERT_NE(c.c, nullptr);
    MLong conf = -1;
    std::vector<uint8_t> grey(400);
    for (int i = 0; i < 400; ++i) grey[i] = (uint8_t)(i * 7);
    EXPECT_EQ(Classify(c.c, grey, &conf), sc.result) << sc.what;
    EXPECT_EQ(conf, sc.confidence) << sc.what;
  }
  // One above the threshold passes.
  ModelWriter m;
  m.Stage(4999 + 358, {Flat(5000)});
  Cascade c(m.Bytes(), 10);
  MLong conf = -1;
  EXPECT_EQ(Classify(c.c, std::vector<uint8_t>(400, 9), &conf), 1);
  EXPECT_EQ(conf, 0);
}

TEST(FaceClassifier, CascadeWithoutStagesAcceptsWithZeroConfidence) {
  ModelWriter m;
  m.Words() = {272824, 0, 20, 20};
  Cascade c(m.Bytes(), 10);
  ASSERT_NE(c.c, nullptr);
  MLong conf = -1;
  EXPECT_EQ(Classify(c.c, std::vector<uint8_t>(400, 50), &conf), 1);
  EXPECT_EQ(conf, 0);
}

TEST(FaceClassifier, BinsClampToTheFirstAndLastScore) {
  const struct {
    int bin;
    int32_t score;
  } cases[] = {{-3, 1}, {0, 1}, {5, 501}, {47, 4701}, {60, 4701}};
  for (const auto &cs : cases) {
    ModelWriter m;
    Feature f = Flat(0);
    for (int b = 0; b < 48; ++b) f.scores[b] = 100 * b + 1;
    f.storedOffset = StoredOffsetForBin(cs.bin);
    m.Stage(0, {f});
    Cascade c(m.Bytes(), 10);
    ASSERT_NE(c.c, nullptr);
    TestIntegral ii(20, 20, false);
    std::vector<uint8_t> grey(400, 80);
    ii.Build(grey.data(), 20);
    fpaf_afInitialCascade(c.c, ii.Sum(), ii.Squares());
    const FaceCascadeStage &st = c.c->stages[0];
    EXPECT_EQ(afComputeStageSum(&st, st.cornerTables[0][9], 0, 0), cs.score) << cs.bin;
  }
}

TEST(FaceClassifier, FeatureValueMovesTheBinByItsNormalisedSize) {
  // Type 0 over the whole window, left half minus right half: a window
  // whose left half is brighter lands above the offset's bin, the mirror
  // image below it.
  ModelWriter m;
  Feature f = Flat(0);
  f.rects[0] = facetest::RectWord(0, 0, 20, 20);
  f.rects[1] = facetest::RectWord(0, 0, 10, 20);
  for (int b = 0; b < 48; ++b) f.scores[b] = b;
  f.scale = 1024;  // a unit of normalised value spans 8 bins
  f.storedOffset = 8192 - 24 * (1 << 25);
  m.Stage(0, {f});
  Cascade c(m.Bytes(), 10);
  ASSERT_NE(c.c, nullptr);
  std::vector<uint8_t> grey(400);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) grey[y * 20 + x] = (uint8_t)(x < 10 ? 140 : 100);
  TestIntegral ii(20, 20, false);
  ii.Build(grey.data(), 20);
  fpaf_afInitialCascade(c.c, ii.Sum(), ii.Squares());
  afSetImagesForHaarClassifierCascade(c.c, 0, 1.0);
  WindowRecord w = {0, 0};
  ComputeInvVar(c.c, 9, &w, 1);
  // sigma of the inner 18x18 area is 20: n * sigma = 6480; v = 200 * 40.
  EXPECT_EQ(w.invDeviation, (1 << 28) / affastSqrt(324 * 324 * 400));
  const FaceCascadeStage &st = c.c->stages[0];
  MLong t = (MLong)((uint32_t)st.binMaps[0].offset + 8000u * (uint32_t)w.invDeviation);
  MLong bin = (1024 * (t >> 14) + (1 << 20)) >> 21;  // 24 + 8 x 1.23
  ASSERT_GT(bin, 24);
  ASSERT_LT(bin, 48);
  EXPECT_EQ(afComputeStageSum(&st, st.cornerTables[0][9], w.invDeviation, 0), bin);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) grey[y * 20 + x] = (uint8_t)(x < 10 ? 100 : 140);
  ii.Build(grey.data(), 20);
  EXPECT_EQ(afComputeStageSum(&st, st.cornerTables[0][9], w.invDeviation, 0), 48 - bin);
}

// Inverse deviation at the largest of 10 scales (variance area 93 x 93 at
// (5, 5)): variances of 2^31 and more take the exact 64-bit root, smaller
// ones the table root, with 32-bit and 64-bit squared sums alike.
TEST(FaceClassifier, InverseDeviationPicksTheRootByVarianceSize) {
  ModelWriter m;
  m.Stage(0, {Flat(1)});
  Cascade c(m.Bytes(), 10);
  ASSERT_NE(c.c, nullptr);
  const int W = 110;
  std::mt19937 rng(7);
  for (bool sq64 : {false, true}) {
    for (int spread : {2, 256}) {
      std::vector<uint8_t> grey(W * W);
      for (uint8_t &p : grey) p = (uint8_t)(spread == 2 ? 100 + rng() % 2 : rng() % 256);
      TestIntegral ii(W, W, sq64);
      ii.Build(grey.data(), W);
      fpaf_afInitialCascade(c.c, ii.Sum(), ii.Squares());
      afSetImagesForHaarClassifierCascade(c.c, 0, pow(1.2, 9));
      int64_t s = 0, q = 0;
      for (int y = 5; y < 98; ++y)
        for (int x = 5; x < 98; ++x) {
          s += grey[y * W + x];
          q += grey[y * W + x] * grey[y * W + x];
        }
      int64_t d = 8649 * q - s * s;
      ASSERT_EQ(c.c->windowArea[0], 8649);
      int64_t root;
      if (d < (1LL << 31)) {
        root = affastSqrt((MLong)d);
      } else {
        root = (int64_t)sqrt((double)d);
        while (root * root > d) --root;
        while ((root + 1) * (root + 1) <= d) ++root;
      }
      WindowRecord w = {0, -1};
      ComputeInvVar(c.c, 0, &w, 1);
      EXPECT_EQ(w.invDeviation, (MLong)((1LL << 28) / root)) << sq64 << " " << spread;
      EXPECT_EQ(d >= (1LL << 31), spread == 256);
    }
  }
}

TEST(FaceClassifier, OutOfRangeScaleOrOrientationIsARejection) {
  Cascade c(10);
  ASSERT_NE(c.c, nullptr);
  WindowRecord w = {0, 100};
  MLong conf = 5;
  EXPECT_EQ(runClassifier(c.c, &w, 10, &conf), 0);
  EXPECT_EQ(conf, 0);
  conf = 5;
  EXPECT_EQ(runClassifier23(c.c, &w, 9, 1, &conf), 0);
  EXPECT_EQ(conf, 0);
  // Not yet given integral images: nothing is read.
  EXPECT_EQ(runClassifier(c.c, &w, 9, &conf), 0);
}

// Value of feature i of a stage from a corner table, read at `base`.
int64_t FeatureValue(const FaceCascadeStage &st, const MLong *table, int index,
                     const int32_t *base, int *type) {
  static const int kWeight[6] = {2, 3, 2, 1, 3, 4};
  int i = 0;
  for (int ty = 0; ty < 6; ++ty)
    for (int n = 0; n < st.typeCounts[ty]; ++n, ++i) {
      const MLong *c = table;
      table += ty == 2 ? 12 : 8;
      if (i != index) continue;
      auto rect = [&](const MLong *k) {
        return (int64_t)base[k[0]] - base[k[1]] - base[k[2]] + base[k[3]];
      };
      *type = ty;
      int64_t v = kWeight[ty] * rect(c + 4) - rect(c);
      if (ty == 2) v = 2 * (rect(c + 4) + rect(c + 8)) - rect(c);
      return v;
    }
  return 0;
}

TEST(FaceClassifier, TurnedTablesGiveTheUprightValuesOnTheTurnedImage) {
  const int N = 128, scales = 10;
  std::mt19937 rng(11);
  std::vector<uint8_t> img(N * N), ccw(N * N), cw(N * N);
  for (uint8_t &p : img) p = (uint8_t)(rng() % 256);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      ccw[y * N + x] = img[x * N + (N - 1 - y)];  // face top towards the left
      cw[y * N + x] = img[(N - 1 - x) * N + y];   // towards the right
    }
  TestIntegral up(N, N, false), left(N, N, false), right(N, N, false);
  up.Build(img.data(), N);
  left.Build(ccw.data(), N);
  right.Build(cw.data(), N);
  Cascade cu(scales), cl(scales), cr(scales);
  ASSERT_NE(cu.c, nullptr);
  fpaf_afInitialCascade(cu.c, up.Sum(), up.Squares());
  fpaf_afInitialCascade(cl.c, left.Sum(), left.Squares());
  fpaf_afInitialCascade(cr.c, right.Sum(), right.Squares());
  const int x = 4, y = 6, stride = N + 1;
  double sigma = pow(1.2, scales - 1);
  long compared = 0;
  for (int k = 0; k < scales; ++k, sigma *= 0.8333333333333334) {
    int S = (int)(20 * sigma + 0.5);
    int p = y * stride + x;
    int pl = (N + 2 - x - S) * stride + y;  // orientation 2
    int pr = x * stride + (N + 2 - y - S);  // orientation 3
    for (int s = 0; s < cu.c->stageCount; ++s) {
      const FaceCascadeStage &su = cu.c->stages[s], &sl = cl.c->stages[s], &sr = cr.c->stages[s];
      for (int i = 0; i < su.featureCount; ++i) {
        int type = 0;
        int64_t v = FeatureValue(su, su.cornerTables[0][k], i, (const int32_t *)up.Sum()->data + p, &type);
        int64_t vl = FeatureValue(sl, sl.cornerTables[1][k], i, (const int32_t *)left.Sum()->data + pl, &type);
        int64_t vr = FeatureValue(sr, sr.cornerTables[2][k], i, (const int32_t *)right.Sum()->data + pr, &type);
        int64_t expect = type == 2 ? -v : v;  // the checkerboard comes out negated
        ASSERT_EQ(vl, expect) << "stage " << s << " feature " << i << " scale " << k;
        ASSERT_EQ(vr, expect) << "stage " << s << " feature " << i << " scale " << k;
        ++compared;
      }
      // The quarter-turn stage sum undoes the negation.
      EXPECT_EQ(afComputeStageSum23(&sl, sl.cornerTables[1][k], 4000, pl),
                afComputeStageSum(&su, su.cornerTables[0][k], 4000, p));
      EXPECT_EQ(afComputeStageSum23(&sr, sr.cornerTables[2][k], 4000, pr),
                afComputeStageSum(&su, su.cornerTables[0][k], 4000, p));
    }
  }
  EXPECT_EQ(compared, 2135L * scales);
}

// The integral image sits right after an inaccessible page with only the
// engine's guard (two rows and two entries of zeros) in front: windows at
// x < 2 or y < 2 read guard cells there, never before them.
TEST(FaceClassifier, TurnedWindowsAtTheImageEdgeReadOnlyGuardCells) {
  const int W = 64, H = 64, stride = W + 1, scales = 10;
  const size_t guard = 2 * stride + 2;
  qmtest::GuardedBuffer buf((guard + (size_t)stride * (H + 1)) * 4,
                            qmtest::GuardedBuffer::kStartAfterGuard);
  ASSERT_NE(buf.data(), nullptr);
  TestIntegral ii(W, H, false);
  std::vector<uint8_t> grey(W * H);
  std::mt19937 rng(3);
  for (uint8_t &p : grey) p = (uint8_t)(rng() % 256);
  ii.Build(grey.data(), W);
  memset(buf.data(), 0, guard * 4);
  memcpy(buf.data() + guard * 4, ii.Sum()->data, (size_t)stride * (H + 1) * 4);
  afImage sum = *ii.Sum();
  sum.data = buf.data() + guard * 4;
  Cascade c(scales);
  ASSERT_NE(c.c, nullptr);
  fpaf_afInitialCascade(c.c, &sum, ii.Squares());
  double sigma = pow(1.2, scales - 1);
  int windows = 0;
  for (int k = 0; k < scales; ++k, sigma *= 0.8333333333333334) {
    int S = (int)(20 * sigma + 0.5);
    if (S + 2 > W) continue;
    for (int o = 1; o <= 2; ++o) {
      for (int s = 0; s < c.c->stageCount; ++s) {
        const FaceCascadeStage &st = c.c->stages[s];
        int n = 8 * st.featureCount + 4 * st.typeCounts[2];
        for (int j = 0; j < n; ++j) ASSERT_GE(st.cornerTables[o][k][j], -(MLong)guard);
        for (int j = 0; j < n; ++j) ASSERT_GE(st.cornerTables[0][k][j], 0);
      }
      for (int y = 0; y + S + 2 <= H; ++y)
        for (int x = 0; x + S + 2 <= W; ++x) {
          if (x >= 2 && y >= 2) continue;
          for (int s = 0; s < c.c->stageCount; ++s) {
            const FaceCascadeStage &st = c.c->stages[s];
            afComputeStageSum23(&st, st.cornerTables[o][k], 5000, y * stride + x);
          }
          ++windows;
        }
    }
  }
  EXPECT_GT(windows, 100);
}

}  // namespace
