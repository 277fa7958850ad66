// Loading model tables into the in-memory cascade: the structural table's
// exact parse, the per-scale window areas, the kept threshold and bin
// offset, the built-in model's geometry, and refusal of malformed tables.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "face/model/cascade_geometry.h"
#include "face/model/face_cascade.h"
#include "support/face_model_tables.h"

using facetest::Feature;
using facetest::ModelWriter;
using facetest::PlaceholderFeature;
using facetest::RectWord;

namespace {

// Owns one loaded cascade and releases it at scope exit, so an ASSERT that returns early from a
// test still frees it. The null second argument pairs with the null first argument the loads here
// pass. The refusal tests wrap a null cascade, so release also has to cope with that.
struct CascadeHolder {
  FaceCascade *c = nullptr;
  explicit CascadeHolder(FaceCascade *p) : c(p) {}
  ~CascadeHolder() { fpaf_ReleaseLUTHidCascade(&c, nullptr); }
};

FaceCascade *Load(const std::vector<uint8_t> &t, int scales = 10) {
  return fpaf_LoadLUTHidCascade(nullptr, t.data(), (MDWord)t.size(), scales);
}

TEST(FaceModelLoad, StructuralTableParsesInExactWordCount) {
  std::vector<uint8_t> t = facetest::StructuralFixture();
  MLong stages = 0;
  // The count follows from the layout: 4 header words, 8 per stage, 52 per feature, and one more
  // for the third rectangle of each type 2 feature. That is 4 + 12 x 8 + 424 x 52 + 49 = 22197
  // words, or 88788 bytes.
  EXPECT_EQ(fpaf_FaceModelTableWords(t.data(), (MDWord)t.size(), &stages), 22197u);
  EXPECT_EQ(stages, 12);
  EXPECT_EQ(t.size(), 88788u);

  CascadeHolder h(Load(t));
  ASSERT_NE(h.c, nullptr);
  EXPECT_EQ(h.c->stageCount, 12);
  EXPECT_EQ(h.c->windowWidth, 20);
  int features = 0, type2 = 0;
  for (int s = 0; s < 12; ++s) {
    features += h.c->stages[s].featureCount;
    type2 += h.c->stages[s].typeCounts[2];
  }
  EXPECT_EQ(features, 424);
  EXPECT_EQ(type2, 49);
  // Thresholds are kept 358 lower, bin offsets as 8192 minus the stored word.
  EXPECT_EQ(h.c->stages[0].threshold, -70252206 - 358);
  EXPECT_EQ(h.c->stages[11].threshold, -27756208 - 358);
  EXPECT_EQ(h.c->stages[0].binMaps[0].offset, 84035928);
  EXPECT_EQ(h.c->stages[0].binMaps[0].scale, 8499);
  const MByte *r = h.c->stages[0].featureRects[0].rect[0];
  // Folds the four bytes into one number, so a single check covers x 1, y 0, width 18 and height
  // 4: 1184.
  EXPECT_EQ(r[0] * 1000 + r[1] * 100 + r[2] * 10 + r[3], 1 * 1000 + 0 + 18 * 10 + 4);
  EXPECT_EQ(h.c->stages[0].scoreTables[0], -35791394);
  EXPECT_EQ(h.c->stages[0].scoreTables[47], 35791394);
}

TEST(FaceModelLoad, WindowAreasRunFromLargestScale) {
  std::vector<uint8_t> t = facetest::StructuralFixture();
  CascadeHolder h(Load(t, 10));
  ASSERT_NE(h.c, nullptr);
  EXPECT_EQ(h.c->windowArea[0], 8649);  // (int)(18 * 1.2^9 + 0.5) = 93
  // The last entry is scale 1.0, where the side is 18 and the area 18 x 18 = 324.
  EXPECT_EQ(h.c->windowArea[9], 324);
  for (int k = 1; k < 10; ++k) EXPECT_LT(h.c->windowArea[k], h.c->windowArea[k - 1]);
}

TEST(FaceModelLoad, BlockIsSizedFromTheModel) {
  std::vector<uint8_t> t = facetest::StructuralFixture();
  // The two loads differ only in scale count, so subtracting their block sizes cancels everything
  // that does not depend on it.
  CascadeHolder a(Load(t, 10)), b(Load(t, 11));
  ASSERT_NE(a.c, nullptr);
  ASSERT_NE(b.c, nullptr);
  // One more scale adds its corner tables: 3 orientations x (8 x 424 + 4 x 49)
  // offsets of 4 bytes (per stage rounded to 8), a table pointer per stage
  // and orientation and a window-area entry.
  MDWord perScale = b.c->blockBytes - a.c->blockBytes;
  // The offsets alone take 3 x (3392 + 196) x 4 = 43056 bytes. The upper bound adds, per stage and
  // orientation, up to 4 bytes of rounding and one pointer, then 8 bytes for the area entry and
  // its alignment.
  EXPECT_GE(perScale, 3u * (8 * 424 + 4 * 49) * 4);
  EXPECT_LE(perScale, 3u * (8 * 424 + 4 * 49) * 4 + 12 * 3 * (4 + sizeof(void *)) + 8);
}

TEST(FaceModelLoad, ConvertedModelKeepsItsStagesAndStoredRectanglesAtScaleOne) {
  const std::vector<uint8_t> converted = facetest::ConvertedModelTable();
  const MByte *table = converted.data();
  const MDWord bytes = (MDWord)converted.size();
  MLong stages = 0;
  ASSERT_NE(fpaf_FaceModelTableWords(table, bytes, &stages), 0u);
  EXPECT_EQ(stages, 22);
  for (int scales : {10, 16, 17, 20}) {
    CascadeHolder h(fpaf_LoadLUTHidCascade(nullptr, table, bytes, scales));
    ASSERT_NE(h.c, nullptr) << scales;
    // The table may declare more stages than the loader keeps, so the expected count is capped.
    EXPECT_EQ(h.c->stageCount, stages < FACE_CASCADE_KEPT_STAGES ? stages : FACE_CASCADE_KEPT_STAGES);
    double sigma[FACE_CASCADE_MAX_SCALES];
    ASSERT_EQ(facemodel::ScaleSigmas(scales, sigma), scales);
    // Scales run from largest to smallest, so the last sigma is the one at or just below 1.0. Even
    // 1023 leaves stored sizes intact: (18 * 1023 + 512) >> 10 is still 18.
    MLong s = facemodel::ScaleQ10(sigma[scales - 1]);
    EXPECT_EQ(facemodel::WindowSide(20, sigma[scales - 1]), 20);
    if (scales >= 17) {
      EXPECT_EQ(s, 1023);  // the walk ends just below 1.0
    }
    int checked = 0;
    for (int st = 0; st < h.c->stageCount; ++st) {
      const FaceCascadeStage &stage = h.c->stages[st];
      // Features lie grouped by type within a stage, so this index runs on across the types and
      // must not restart with each one.
      int i = 0;
      for (int ty = 0; ty < 6; ++ty)
        for (int n = 0; n < stage.typeCounts[ty]; ++n, ++i) {
          const FaceFeatureRects &fr = stage.featureRects[i];
          facemodel::ScaledRect r[5];
          facemodel::ScaleFeatureRects(ty, fr, s, 20, r);
          // Stored rectangle 1 is the whole area (type 3: rectangle 1).
          EXPECT_EQ(r[0].x, fr.rect[0][0]);
          EXPECT_EQ(r[0].y, fr.rect[0][1]);
          EXPECT_EQ(r[0].w, fr.rect[0][2]);
          EXPECT_EQ(r[0].h, fr.rect[0][3]);
          if (ty == 2) {  // top-left quarter, and bottom-right from the centre
            EXPECT_EQ(r[1].x, fr.rect[1][0]);
            EXPECT_EQ(r[1].w, fr.rect[1][2]);
            EXPECT_EQ(r[2].x, fr.rect[2][0]);
            EXPECT_EQ(r[2].y, fr.rect[2][1]);
          } else {
            // Outside type 2 the second rectangle's size must match for each type, but its
            // position is compared for type 1 alone; a type 3 pair, for instance, is laid from the
            // anchor.
            EXPECT_EQ(r[1].w, fr.rect[1][2]);
            EXPECT_EQ(r[1].h, fr.rect[1][3]);
            if (ty == 1) {
              EXPECT_EQ(r[1].x, fr.rect[1][0]);
              EXPECT_EQ(r[1].y, fr.rect[1][1]);
            }
          }
          ++checked;
        }
    }
    // Proves the nested loops really visited the kept features, and that the number is the same
    // for each scale count.
    EXPECT_EQ(checked, 2135);
  }
}

// Rounding whole and half separately would break the balance: at s = 1061, 18 columns round to 19
// but 9 columns to 9, and 19 is not twice 9. The whole therefore has to agree with the doubled
// half.
TEST(FaceModelLoad, TypeZeroHalvesStayEqualWhenTheScaledWidthIsOdd) {
  Feature f = PlaceholderFeature(0);
  f.rects[0] = RectWord(1, 2, 18, 6);  // side by side
  f.rects[1] = RectWord(1, 2, 9, 6);
  FaceFeatureRects fr;
  memset(&fr, 0, sizeof(fr));
  for (int r = 0; r < 2; ++r)
    for (int b = 0; b < 4; ++b) fr.rect[r][b] = (MByte)(f.rects[r] >> (8 * b));
  int odd = 0;
  for (MLong s = 1024; s < 8000; s += 37) {
    facemodel::ScaledRect r[5];
    facemodel::ScaleFeatureRects(0, fr, s, 20 * s / 1024 + 1, r);
    EXPECT_EQ(r[0].w, 2 * r[1].w) << s;
    EXPECT_EQ(r[0].x, r[1].x);
    if (((18 * s + 512) >> 10) % 2 == 1) ++odd;
  }
  // Guards against a vacuous pass: the sweep must meet enough scales where plain rounding gives an
  // odd width.
  EXPECT_GT(odd, 10);
}

// One stage of one feature, then a change that makes the table malformed.
struct Malformed {
  const char *what;
  // Edits the word list in place and may change its length, as the last two cases do.
  void (*spoil)(std::vector<int32_t> &w);
};

// Yields 64 words: w[1] stage count, w[2] and w[3] window sides, w[4] feature count, w[5] to w[10]
// type counts, w[11] threshold, w[12] and w[13] rectangles, w[14] to w[61] scores, w[62] bin
// offset, w[63] bin scale. The spoilers below index by this layout.
std::vector<int32_t> OneFeatureWords() {
  ModelWriter m;
  Feature f = PlaceholderFeature(1);
  for (int b = 0; b < 48; ++b) f.scores[b] = 1000;
  m.Stage(0, {f});
  return m.Words();
}

// Each entry aims at one check. The negative type count raises its neighbour to 2 so the sum still
// equals 1; the rectangle ends at 15 + 9 = 24 in a window of 20; the offset would be kept as 8192
// + 2147483648, past the signed 32-bit range.
const Malformed kMalformed[] = {
    {"negative stage count", [](std::vector<int32_t> &w) { w[1] = -1; }},
    {"too many stages", [](std::vector<int32_t> &w) { w[1] = FACE_CASCADE_MAX_STAGES + 1; }},
    {"one stage more than written", [](std::vector<int32_t> &w) { w[1] = 2; }},
    {"window not square", [](std::vector<int32_t> &w) { w[3] = 24; }},
    {"window too large", [](std::vector<int32_t> &w) { w[2] = w[3] = 4096; }},
    {"type counts do not sum to F", [](std::vector<int32_t> &w) { w[4] = 2; }},
    {"negative type count", [](std::vector<int32_t> &w) { w[5] = -1; w[6] = 2; }},
    {"rectangle past the window", [](std::vector<int32_t> &w) { w[12] = (int32_t)RectWord(15, 3, 9, 3); }},
    {"empty rectangle", [](std::vector<int32_t> &w) { w[13] = (int32_t)RectWord(6, 3, 0, 3); }},
    {"bin scale 0", [](std::vector<int32_t> &w) { w[12 + 51] = 0; }},
    {"bin scale that wraps", [](std::vector<int32_t> &w) { w[12 + 51] = FACE_CASCADE_MAX_BIN_SCALE + 1; }},
    {"kept offset beyond 32 bits", [](std::vector<int32_t> &w) { w[12 + 50] = INT32_MIN; }},
    {"stage sum could overflow", [](std::vector<int32_t> &w) { w[12 + 2 + 7] = INT32_MAX; w[11] = -2000000000; }},
    {"trailing word", [](std::vector<int32_t> &w) { w.push_back(0); }},
    {"truncated record", [](std::vector<int32_t> &w) { w.pop_back(); }},
};

TEST(FaceModelLoad, MalformedTablesAreRefused) {
  {
    // The control case: without it, the refusals below could come from a fault in the base table.
    std::vector<int32_t> w = OneFeatureWords();
    ModelWriter ok;
    ok.Words() = w;
    CascadeHolder h(Load(ok.Bytes()));
    ASSERT_NE(h.c, nullptr) << "the unspoilt table loads";
  }
  for (const Malformed &m : kMalformed) {
    ModelWriter bad;
    bad.Words() = OneFeatureWords();
    m.spoil(bad.Words());
    std::vector<uint8_t> b = bad.Bytes();
    // The word counter and the loader must both refuse, and the counter accepts a null stage
    // pointer.
    EXPECT_EQ(fpaf_FaceModelTableWords(b.data(), (MDWord)b.size(), nullptr), 0u) << m.what;
    CascadeHolder h(Load(b));
    EXPECT_EQ(h.c, nullptr) << m.what;
  }
}

TEST(FaceModelLoad, FeatureThatCannotFitItsWindowIsRefused) {
  // Type 3 with a turned partner: both stored rectangles lie inside, but
  // the scaled pair, laid from the anchor, spans 24 columns.
  ModelWriter m;
  Feature f = PlaceholderFeature(3);
  f.rects[0] = RectWord(0, 4, 20, 4);
  f.rects[1] = RectWord(0, 0, 4, 8);
  m.Stage(0, {f});
  std::vector<uint8_t> b = m.Bytes();
  // The word count accepts this table because each rectangle fits by itself; only the loader,
  // which lays out the scaled pair, can refuse it.
  EXPECT_NE(fpaf_FaceModelTableWords(b.data(), (MDWord)b.size(), nullptr), 0u);
  CascadeHolder h(Load(b));
  EXPECT_EQ(h.c, nullptr);
}

TEST(FaceModelLoad, EveryTruncationOfTheBuiltinTableIsRefused) {
  MDWord bytes = 0;
  const MByte *table = fpaf_BuiltinFaceModelTable(&bytes);
  // Samples the lengths rather than trying each one. As 997 is odd, cuts fall both on and off
  // four-byte word boundaries, starting with the empty prefix.
  for (MDWord cut = 0; cut < bytes; cut += 997) {
    // Copying gives a buffer of exactly the cut length, so the parser has no valid bytes beyond
    // the end to lean on.
    std::vector<uint8_t> prefix(table, table + cut);
    EXPECT_EQ(fpaf_FaceModelTableWords(prefix.data(), cut, nullptr), 0u) << cut;
  }
  EXPECT_EQ(fpaf_FaceModelTableWords(nullptr, bytes, nullptr), 0u);
}

TEST(FaceModelLoad, ScaleCountOutOfRangeIsRefused) {
  std::vector<uint8_t> t = facetest::StructuralFixture();
  for (int scales : {0, -1, FACE_CASCADE_MAX_SCALES + 1}) {
    CascadeHolder h(Load(t, scales));
    EXPECT_EQ(h.c, nullptr) << scales;
  }
  // The upper limit is inclusive: the maximum itself loads, one more does not.
  CascadeHolder h(Load(t, FACE_CASCADE_MAX_SCALES));
  EXPECT_NE(h.c, nullptr);
}

}  // namespace
