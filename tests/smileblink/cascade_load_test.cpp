// Cascade blobs: the six blob shapes parse in exactly their byte counts
// (also from an odd address), every crafted refusal gives null without a
// read outside the blob, the size-word formula, the corner tables against
// the Python reader's recomputation, and the variance windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "qmmem.h"
#include "smileblink/cascade/cascade_geometry.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/cascade_blob_builder.h"
#include "support/guard_page.h"
#include "support/heap_probe.h"

namespace {

using namespace qsb;
using sbtest::Blob;
using sbtest::Stage;

// qafFree takes the address of an MVoid pointer, so the cascade goes through a local copy and the
// caller's pointer is cleared by hand. This suits only cascades loaded with a null heap.
void Release(ScaledHaarCascade **c) {
  MVoid *p = *c;
  qafFree(&p, nullptr);
  *c = nullptr;
}

struct Shape {
  const char *name;
  int W, H, scales;
  std::vector<int> counts;
  int type2;
  // Size of the written blob: 24 header bytes, 32 per stage, 208 per feature and 4 more per type-2
  // feature. cascKidSmileOnly32 has 8 stages and 166 features, 2 of them type 2: 24 + 256 + 34528
  // + 8 = 34816.
  size_t bytes;
};

const Shape kShapes[] = {
    {"cascEye", 19, 12, 6, {10, 20, 25, 30, 35, 40, 50, 60, 70, 24}, 16, 76120},
    {"cascSmile26", 20, 14, 5, {10, 20, 25, 30, 40, 50, 60, 70, 80, 90}, 46, 99328},
    {"cascSmile27", 20, 14, 5, {10, 20, 25, 30, 40, 50, 60, 70, 55}, 33, 75324},
    {"cascSmile28", 20, 14, 5, {10, 20, 25, 30, 40, 50, 60, 64}, 39, 62628},
    {"cascSmile30", 20, 14, 5, {10, 20, 25, 30, 40, 50, 60, 60}, 36, 61784},
    {"cascKidSmileOnly32", 20, 14, 5, {8, 14, 17, 20, 26, 31, 33, 17}, 2, 34816},
};

TEST(CascadeLoad, SixBlobShapesParseInExactlyTheirBytes) {
  uint32_t seed = 1;
  for (const Shape &s : kShapes) {
    SCOPED_TRACE(s.name);
    Blob b = sbtest::RandomBlob(seed++, s.W, s.H, s.counts, s.type2);
    std::vector<uint8_t> bytes = sbtest::Write(b);
    ASSERT_EQ(bytes.size(), s.bytes);
    // From an odd address, with the blob ending at a guard page.
    qmtest::GuardedBuffer odd(bytes.size() + 1);
    odd.Fill(std::vector<uint8_t>(1, 0).data(), 1);
    memcpy(odd.data() + 1, bytes.data(), bytes.size());
    ScaledHaarCascade *c =
        afLoadHidScaledHaarCascade(odd.data() + 1, (MDWord)bytes.size(), s.scales, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->stageCount, (MLong)s.counts.size());
    EXPECT_EQ(c->scaleCount, s.scales);
    EXPECT_EQ(c->windowWidth, s.W);
    EXPECT_EQ(c->windowHeight, s.H);
    // The builder sets this to 32 bytes per feature and 16 more for type 2. cascEye has 364
    // features, 16 of type 2, so 11648 + 256 = 11904, the number SizeWordFormula uses.
    EXPECT_EQ(c->bytesPerScale, b.bytesPerScale);
    // Every stage and feature as written, types in stored order.
    for (size_t k = 0; k < s.counts.size(); ++k) {
      const ScaledHaarStage &st = c->stages[k];
      EXPECT_EQ(st.featureCount, s.counts[k]);
      EXPECT_EQ(st.threshold, b.stages[k].threshold);
      int j = 0;
      // Write stores the features by type and keeps their order within a type, so the same walk
      // here yields the classifier index j.
      for (int t = 0; t < 6; ++t)
        for (const sbtest::Feature &f : b.stages[k].features) {
          if (f.type != t) continue;
          const ScaledHaarClassifier &cl = st.classifiers[j++];
          EXPECT_EQ(0, memcmp(cl.scores, f.scores, sizeof f.scores));
          EXPECT_EQ(cl.binOffset, f.binOffset);
          EXPECT_EQ(cl.binScale, f.binScale);
          for (int r = 0; r < (t == 2 ? 3 : 2); ++r)
            EXPECT_EQ(0, memcmp(cl.rects[r], f.rects[r], 4));
          // A rectangle has four bytes in the blob but a fifth in memory, which must be 0.
          EXPECT_EQ(cl.rects[0][4], 0);
        }
    }
    // One byte short is a truncated blob.
    EXPECT_EQ(afLoadHidScaledHaarCascade(odd.data() + 1, (MDWord)bytes.size() - 1, s.scales,
                                         nullptr),
              nullptr);
    Release(&c);
  }
}

TEST(CascadeLoad, SizeWordFormula) {
  // The size word covers the tables of the base scales, so it is corrected by the difference in
  // scales: 193556 + (6 - 8) x 11904 = 169748.
  EXPECT_EQ(CascadeSizeWordBytes(193556, 8, 11904, 6), 169748);  // cascEye, 6 scales
  EXPECT_EQ(CascadeSizeWordBytes(191824, 4, 15936, 5), 207760);  // cascSmile26, 5 scales
  EXPECT_EQ(CascadeSizeWordBytes(66572, 4, 5344, 4), 66572);
}

// A one-stage blob with one feature; the cases below bend one thing each.
Blob OneFeature(int type, const uint8_t r1[4], const uint8_t r2[4], int W = 20, int H = 14) {
  Blob b;
  b.width = W;
  b.height = H;
  sbtest::Feature f;
  f.type = type;
  memcpy(f.rects[0], r1, 4);
  memcpy(f.rects[1], r2, 4);
  for (int k = 0; k < 48; ++k) f.scores[k] = k;
  f.binScale = 4096;
  Stage st;
  st.threshold = -5;
  st.features.push_back(f);
  b.stages.push_back(st);
  return b;
}
using sbtest::Stage;

TEST(CascadeLoad, CraftedBlobsAreRefused) {
  const uint8_t a[4] = {1, 2, 4, 3}, half[4] = {1, 2, 2, 3};
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int scales;
  };
  std::vector<Case> cases;
  Blob ok = OneFeature(0, a, half);
  std::vector<uint8_t> good = sbtest::Write(ok);
  // Loading the unbent blob first shows that a refusal below comes from what the case changed.
  ScaledHaarCascade *loaded = afLoadHidScaledHaarCascade(good.data(), (MDWord)good.size(), 8, nullptr);
  ASSERT_NE(loaded, nullptr);
  Release(&loaded);
  // Cuts around the edges of the layout: no byte, part of a word, the header one byte short (23)
  // and whole (24), the stage's words one byte short (24 + 32 - 1 = 55), after the first rectangle
  // (60), and without all or part of the last word.
  for (size_t n : {size_t(0), size_t(3), size_t(23), size_t(24), size_t(55), size_t(60),
                   good.size() - 4, good.size() - 1})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + n), 5});
  // The type counts now add up to 2, and to 0 in the next case, while the stage still says one
  // feature.
  cases.push_back({"type counts off by one", sbtest::Write(ok, 1), 5});
  cases.push_back({"type counts one short", sbtest::Write(ok, -1), 5});
  cases.push_back({"nine scales", good, 9});
  cases.push_back({"no scale", good, 0});
  {
    const uint8_t r1[4] = {15, 2, 6, 3}, r2[4] = {15, 2, 3, 3};  // 15 + 2 x 3 > 20
    cases.push_back({"leaves the window", sbtest::Write(OneFeature(0, r1, r2)), 5});
    const uint8_t t1a[4] = {0, 2, 6, 3}, t1b[4] = {1, 2, 3, 3};  // x2 - w2 < 0
    cases.push_back({"type 1 left of the window", sbtest::Write(OneFeature(1, t1a, t1b)), 5});
  }
  {
    // A part of half the window's width: the whole spans the window, and
    // its rounded parts pass the scaled window by one pixel at some slots,
    // within the rounding slack.
    const uint8_t r1[4] = {0, 0, 20, 14}, r2[4] = {0, 0, 10, 14};
    // Slot 4 is one of them: at about 2.66 the half of 10 becomes 27 and the whole 2 x 27 = 54,
    // while the 20-wide window becomes 53.
    std::vector<uint8_t> full = sbtest::Write(OneFeature(0, r1, r2));
    ScaledHaarCascade *c = afLoadHidScaledHaarCascade(full.data(), (MDWord)full.size(), 8, nullptr);
    EXPECT_NE(c, nullptr);
    Release(&c);
  }
  {
    // Inside a 200-pixel window but reaching 256 at slot 1 (100 + 60 at 1.749).
    const uint8_t r1[4] = {100, 0, 61, 2}, r2[4] = {100, 0, 30, 2};
    Blob wide = OneFeature(0, r1, r2, 200, 10);
    std::vector<uint8_t> w = sbtest::Write(wide);
    ScaledHaarCascade *c1 = afLoadHidScaledHaarCascade(w.data(), (MDWord)w.size(), 1, nullptr);
    EXPECT_NE(c1, nullptr);  // slot 0 alone: 152 + 92 = 244
    Release(&c1);
    // At slot 1 the left edge is 175 and the whole is 2 x 52 wide, so it ends at 279. Scaled
    // coordinates may not pass 255, and one bad slot refuses the whole load.
    cases.push_back({"reaches 256 at slot 1", w, 2});
  }
  {
    // OneFeature's largest score is 47, and |threshold| plus that score must stay within 2^31 - 1.
    // With + 40 the sum is 2147483607 + 47, seven too many; with + 47 it meets the limit exactly.
    Blob big = ok;
    big.stages[0].threshold = -2147483647 + 40;  // |threshold| + 47 >= 2^31
    cases.push_back({"stage sum can overflow", sbtest::Write(big), 5});
    big.stages[0].threshold = -2147483647 + 47;  // exactly 2^31 - 1: accepted
    std::vector<uint8_t> edge = sbtest::Write(big);
    ScaledHaarCascade *c = afLoadHidScaledHaarCascade(edge.data(), (MDWord)edge.size(), 5, nullptr);
    EXPECT_NE(c, nullptr);
    Release(&c);
  }
  {
    std::vector<uint8_t> neg = good;
    neg[4] = 0xFF, neg[5] = 0xFF, neg[6] = 0xFF, neg[7] = 0xFF;  // stage count -1
    cases.push_back({"negative stage count", neg, 5});
    std::vector<uint8_t> many = good;
    // Byte 7 is the top byte of the stage count. At 32 bytes a stage header, 2^28 + 1 stages need
    // 2^33 + 32 bytes, which 32-bit arithmetic would wrap to just 32.
    many[7] = 0x10;  // 2^28 stages
    cases.push_back({"stage count beyond the blob", many, 5});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", " << c.bytes.size() << " bytes");
    qmtest::GuardedBuffer buf(c.bytes.size());
    if (!c.bytes.empty()) buf.Fill(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(afLoadHidScaledHaarCascade(buf.data(), (MDWord)c.bytes.size(), c.scales, nullptr),
              nullptr);
  }
  EXPECT_EQ(afLoadHidScaledHaarCascade(nullptr, 100, 5, nullptr), nullptr);
}

TEST(CascadeLoad, StaticHeapComesBackAfterLoadsAndFailures) {
  const MLong kBytes = 1 << 20;
  std::vector<uint64_t> block(kBytes / 8);
  MHandle heap = MMemMgrCreate(block.data(), kBytes);
  // The largest free block stands for the state of the heap: it must return to this size after the
  // free and after each failed load.
  const MDWord before = qmtest::LargestHeapBlock(heap, kBytes);
  Blob b = sbtest::RandomBlob(9, 20, 14, {10, 20, 25}, 6);
  std::vector<uint8_t> bytes = sbtest::Write(b);
  ScaledHaarCascade *c = afLoadHidScaledHaarCascade(bytes.data(), (MDWord)bytes.size(), 5, heap);
  ASSERT_NE(c, nullptr);
  const MDWord needed = before - qmtest::LargestHeapBlock(heap, kBytes);
  MVoid *p = c;
  qafFree(&p, heap);
  EXPECT_EQ(qmtest::LargestHeapBlock(heap, kBytes), before);
  // Too little room: null, and nothing kept.
  for (MDWord room = 64; room < needed; room += needed / 7) {
    void *hog = MMemAlloc(heap, before - room);
    ASSERT_NE(hog, nullptr);
    EXPECT_EQ(afLoadHidScaledHaarCascade(bytes.data(), (MDWord)bytes.size(), 5, heap), nullptr);
    MMemFree(heap, hog);
    EXPECT_EQ(qmtest::LargestHeapBlock(heap, kBytes), before);
  }
  MMemMgrDestroy(heap);
}

// The sum and squared-sum images of a 72 x 57 work image.
struct Integrals {
  // One column and one row more than the work image. The tests here compare pointers into the
  // images, not their values, so the images stay unfilled.
  Integrals(MLong w = 73, MLong h = 58)
      : sum(qafCreateImage(w, h, AF_DEPTH_32S, 1, nullptr)),
        sq(qafCreateImage(w, h, AF_DEPTH_32S, 1, nullptr)) {}
  ~Integrals() {
    qafReleaseImage(&sum, nullptr);
    qafReleaseImage(&sq, nullptr);
  }
  // Turns a pointer into the sum image into "column,row". A cell has 4 bytes, so with rows of 292
  // bytes the offset 592 is row 2 with 8 bytes left over, column 2. A pointer into the squared
  // sums gives no meaningful name.
  std::string CellName(const MLong *p) const {
    const ptrdiff_t off = (const MByte *)p - sum->data;
    std::ostringstream s;
    s << (off % sum->rowBytes) / 4 << "," << off / sum->rowBytes;
    return s.str();
  }
  afImage *sum, *sq;
};

TEST(CascadeTables, CornerTablesEqualThePythonReadersAtEverySlot) {
  std::vector<uint8_t> blob = sbtest::ReadFixture("every_type.bin");
  ASSERT_FALSE(blob.empty());
  ScaledHaarCascade *c = afLoadHidScaledHaarCascade(blob.data(), (MDWord)blob.size(), 8, nullptr);
  ASSERT_NE(c, nullptr);
  Integrals im;
  afInitialOneTimeForSetImages(c, im.sum, im.sq, 1.15f, 8, 3);
  // The trailing 3 makes slot 0 use factor entry 3, so the 8 slots take entries 3 to 10.
  afInitialSetImagesFix(c, im.sum, im.sq, factorTable115, 8, 3);
  std::string path = std::string(QM_TEST_SOURCE_DIR) + "/smileblink/fixtures/every_type_corners.txt";
  FILE *f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<char> line(1 << 16);
  int slots = 0;
  while (fgets(line.data(), (int)line.size(), f)) {
    if (line[0] == '#') continue;
    std::istringstream in(line.data());
    int slot;
    in >> slot;
    std::string cell;
    // The tables of the slots follow each other, tableCells pointers each, so slot 2 begins at 2 x
    // tableCells.
    MLong **table = c->scaleTables + (size_t)slot * c->tableCells;
    int n = 0;
    while (in >> cell) {
      ASSERT_LT(n, c->tableCells);
      EXPECT_EQ(im.CellName(table[n]), cell) << "slot " << slot << " cell " << n;
      ++n;
    }
    EXPECT_EQ(n, c->tableCells);
    ++slots;
    // Selecting the slot puts the whole first, then the part (A and D).
    afSetImagesForHaarClassifierCascade(c, slot);
    const ScaledHaarClassifier &first = c->stages[0].classifiers[0];
    // The table holds the part's corners first, so the order is swapped on selection: table cell 4
    // becomes corner 0 and cell 0 becomes corner 4.
    EXPECT_EQ(first.corners[0], table[4]);
    EXPECT_EQ(first.corners[4], table[0]);
  }
  fclose(f);
  EXPECT_EQ(slots, 8);
  Release(&c);
}

TEST(CascadeTables, ScaledRectangleExamples) {
  const FeatureScale slot0 = FixedScale(factorTable115[3]);
  // Entry 3 is 1.15^3 = 1.520875, and products round to the nearest integer: 3 gives 4.56, so 5,
  // and 20 gives 30.4, so 30.
  const MLong stored[6] = {1, 2, 3, 4, 6, 20}, scaled[6] = {2, 3, 5, 6, 9, 30};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(ScaleValue(slot0, stored[k]), scaled[k]);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(factorTable115[k], (MLong)(std::pow(1.15, k) * 16777216.0)) << k;
  // Type 0: equal widths double the part's height, else its width.
  ScaledRect r[3];
  const MByte eq[3][5] = {{1, 2, 4, 3, 0}, {1, 2, 4, 3, 0}, {}};
  const MByte ne[3][5] = {{1, 2, 8, 3, 0}, {1, 2, 4, 3, 0}, {}};
  // The whole is built from the rounded part: height 3 becomes 5, so the whole is 10 high, while
  // scaling 6 directly would give 9.
  ScaleFeature(eq, 0, slot0, r);
  EXPECT_EQ(r[0].h, 2 * r[1].h);
  EXPECT_EQ(r[0].w, r[1].w);
  ScaleFeature(ne, 0, slot0, r);
  EXPECT_EQ(r[0].w, 2 * r[1].w);
  EXPECT_EQ(r[0].h, r[1].h);
  // Type 1, rectangle 2 = (4, 3, 11, 3), equal widths: rows R(3) - R(3) to
  // R(3) + 2 R(3) at every slot.
  const MByte t1[3][5] = {{4, 0, 11, 9, 0}, {4, 3, 11, 3, 0}, {}};
  for (int i = 0; i < 8; ++i) {
    const FeatureScale s = FixedScale(factorTable115[3 + i]);
    ScaleFeature(t1, 1, s, r);
    const MLong R3 = ScaleValue(s, 3);
    EXPECT_EQ(r[0].y, 0);
    EXPECT_EQ(r[0].y + r[0].h, 3 * R3);
  }
}

TEST(CascadeTables, VarianceWindowsOfTheSmileAndBlinkWindows) {
  struct Case {
    int W, H, scales;
    // The variance window leaves out a one-pixel border before scaling. For 20 x 14 it is 18 x 12,
    // which slot 0 turns into 27 x 18 = 486 and slot 4 into 48 x 32 = 1536.
    std::vector<MLong> areas;
  } cases[] = {{20, 14, 5, {486, 651, 864, 1176, 1536}},
               {19, 12, 6, {390, 510, 680, 897, 1215, 1612}}};
  for (const Case &k : cases) {
    const uint8_t a[4] = {1, 2, 4, 3}, half[4] = {1, 2, 2, 3};
    std::vector<uint8_t> bytes = sbtest::Write(OneFeature(0, a, half, k.W, k.H));
    ScaledHaarCascade *c = afLoadHidScaledHaarCascade(bytes.data(), (MDWord)bytes.size(), k.scales, nullptr);
    ASSERT_NE(c, nullptr);
    Integrals im;
    afInitialOneTimeForSetImages(c, im.sum, im.sq, 1.15f, k.scales, 3);
    for (int i = 0; i < k.scales; ++i) {
      EXPECT_EQ(c->windowArea[i], k.areas[i]) << k.W << " slot " << i;
      afOneTimeForSetImages(c, i);
      EXPECT_EQ(c->currentArea, k.areas[i]);
      // This is the one-pixel border after scaling: 2.31 rounds to 2 at slot 3, and 2.66 to 3 at
      // slot 4.
      const MLong a0 = i < 4 ? 2 : 3;
      EXPECT_EQ(im.CellName(c->varianceCorners[4]), std::to_string(a0) + "," + std::to_string(a0));
      // Corner 0 points into the squared sums and corner 4 into the sums, both at the same byte
      // offset.
      EXPECT_EQ((const MByte *)c->varianceCorners[0] - im.sq->data,
                (const MByte *)c->varianceCorners[4] - im.sum->data);
    }
    // Slots the cascade was not loaded for are left alone.
    afOneTimeForSetImages(c, k.scales);
    EXPECT_EQ(c->currentArea, k.areas[k.scales - 1]);
    Release(&c);
  }
}

TEST(CascadeTables, TablesAreBuiltOnlyForAcceptedScales) {
  // A table past the factor table's end, for more slots than were loaded,
  // or at a scale whose rectangles pass 255, is not built.
  const uint8_t r1[4] = {14, 2, 6, 3}, r2[4] = {14, 2, 2, 3};
  std::vector<uint8_t> bytes = sbtest::Write(OneFeature(0, r1, r2));
  ScaledHaarCascade *c = afLoadHidScaledHaarCascade(bytes.data(), (MDWord)bytes.size(), 5, nullptr);
  ASSERT_NE(c, nullptr);
  Integrals im;
  afInitialSetImagesFix(c, im.sum, im.sq, factorTable115, 5, 12);  // past entry 15
  EXPECT_EQ(c->scaleTables[0], nullptr);
  afInitialSetImagesFix(c, im.sum, im.sq, factorTable115, 6, 3);   // more slots than loaded
  EXPECT_EQ(c->scaleTables[0], nullptr);
  // The scales are powers of the given factor. Slot 0, at 8, would fit, but at slot 1 the feature
  // already ends at 14 x 16 + 2 x 32 = 288, and one bad slot keeps even table 0 unbuilt.
  afInitialSetImages(c, im.sum, im.sq, 2.0f, 5, 3);                // slot 4 at 128: past 255
  EXPECT_EQ(c->scaleTables[0], nullptr);
  afInitialSetImages(c, im.sum, im.sq, 1.15f, 5, 3);
  EXPECT_NE(c->scaleTables[0], nullptr);
  Release(&c);
}

}  // namespace
