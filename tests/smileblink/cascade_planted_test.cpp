// Cascades end to end: one-feature micro-blobs of every type give the bin
// that rectangle sums taken straight from the pixels predict, at every
// slot; and the planted-pattern cascade (planted.bin) finds a planted
// dark-left window in a flat work image, whose grouped hits give back its
// place and size.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/cascade_geometry.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/cascade_blob_builder.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"

namespace {

using namespace qsb;

// The prepared cascade and sums taken straight from its work image's pixels.
struct Work : sbtest::PreparedCascade {
  explicit Work(const std::vector<uint8_t> &blob) : PreparedCascade(blob, 5) {}
  // Call it after the last pixel write and before setting a slot, as both tests do; pixels changed
  // later would leave the integral tables out of step with Sum.
  void Prepare() { Integrate(); }
  // Adds up the pixels one by one over x to x + w and y to y + h, ends excluded, without using the
  // integral tables, so a mistake in those cannot cancel out of the prediction.
  int64_t Sum(MLong x, MLong y, MLong w, MLong h, bool squares = false) {
    int64_t s = 0;
    for (MLong r = y; r < y + h; ++r)
      for (MLong k = x; k < x + w; ++k) s += squares ? Px(k, r) * Px(k, r) : Px(k, r);
    return s;
  }
};

TEST(CascadeBins, MicroBlobsOfEveryTypeGiveThePredictedBin) {
  std::mt19937 rng(21);
  for (int type = 0; type < 6; ++type) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    sbtest::Blob b;
    b.width = 12, b.height = 10;
    sbtest::Feature f = sbtest::RandomFeature(rng, type, 12, 10, 1);
    for (int k = 0; k < 48; ++k) f.scores[k] = k + 1;  // the stage score tells the bin
    f.binOffset = -13000000;  // windows of noise spread over the bins
    f.binScale = 31000;
    sbtest::Stage st;
    // Far below the lowest score of 1, so each window passes and the margin is its score plus
    // 1000: bin 5 scores 6, the margin is 1006, and 1006 - 1001 is 5 again.
    st.threshold = -1000;
    st.features.push_back(f);
    b.stages.push_back(st);
    Work w(sbtest::Write(b));
    ASSERT_NE(w.c, nullptr);
    for (int i = 0; i < 72 * 57; ++i) w.img->data[i] = (MByte)rng();
    w.Prepare();
    std::vector<int> seen(48);
    MByte rects[3][5] = {};
    for (int r = 0; r < 3; ++r) memcpy(rects[r], f.rects[r], 4);
    for (MLong slot = 0; slot < 5; ++slot) {
      afOneTimeForSetImages(w.c, slot);
      afSetImagesForHaarClassifierCascade(w.c, slot);
      // The factor is 1.15f to the power 3 + slot, the same index the factor table gets below.
      // Slot 0 gives 1.521, so the inner window for the contrast starts 2 pixels in and measures
      // 15 x 12.
      double fac = 1.0;
      for (int k = 0; k < 3 + slot; ++k) fac *= (double)1.15f;
      const MLong a = (MLong)(fac + 0.5), wv = (MLong)(10 * fac + 0.5), hv = (MLong)(8 * fac + 0.5);
      ScaledRect sr[3];
      const MLong n = ScaleFeature(rects, type, FixedScale(factorTable115[3 + slot]), sr);
      // The bounds 37 and 31 hold for every slot: the largest factor, 2.66, turns the 12 x 10
      // window into about 32 x 27. Steps of 5 give 48 windows a slot.
      for (MLong y = 0; y + 31 <= 57; y += 5)
        for (MLong x = 0; x + 37 <= 72; x += 5) {
          const int64_t s = w.Sum(x + a, y + a, wv, hv), q = w.Sum(x + a, y + a, wv, hv, true);
          // Pixel count times standard deviation. The noise keeps it above zero, which the
          // division for inv relies on, and the products need 64 bits.
          const int64_t d = (int64_t)std::sqrt((double)(q * wv * hv - s * s));
          int64_t v[3];
          for (MLong k = 0; k < n; ++k) v[k] = w.Sum(x + sr[k].x, y + sr[k].y, sr[k].w, sr[k].h);
          const int64_t mult[6] = {2, 3, 2, 1, 3, 4};
          // Type 2 is the one case that reads v[2]; sums of 100, 30 and 40 give 60 - 100 + 80 =
          // 40.
          const int64_t value = mult[type] * v[1] - v[0] + (type == 2 ? 2 * v[2] : 0);
          const int32_t inv = (int32_t)((1 << 27) / d);
          // The product wraps at 32 bits and the shift is then a signed one. A value of 0 leaves
          // 13000000 >> 14 = 793, and 31000 * 793 >> 20 is bin 23, near the middle of the 48.
          const int32_t t = (int32_t)((uint32_t)((uint32_t)value * (uint32_t)inv) - (uint32_t)f.binOffset) >> 14;
          int32_t bin = (int32_t)((uint32_t)f.binScale * (uint32_t)t) >> 20;
          bin = bin < 0 ? 0 : bin > 47 ? 47 : bin;
          MInt64 margin = 0;
          ASSERT_EQ(afRunHaarClassifierCascade(w.c, x, y, &margin), -1);
          EXPECT_EQ(margin - 1001, bin) << x << "," << y << " slot " << slot;
          seen[bin]++;
        }
    }
    // If all windows were clamped into one end bin, the comparisons above would hold while hardly
    // testing the arithmetic.
    int distinct = 0;
    for (int k : seen) distinct += k > 0;
    EXPECT_GT(distinct, 1);  // the windows spread over several bins
  }
}

TEST(CascadePlanted, FindsThePlantedWindowAndGroupsItBack) {
  Work w(sbtest::ReadFixture("planted.bin"));
  ASSERT_NE(w.c, nullptr);
  std::mt19937 rng(8);
  for (int i = 0; i < 72 * 57; ++i) w.img->data[i] = (MByte)(120 + rng() % 16);
  // Slot 2 (factor 2.011): a 40 x 28 window at (15, 12), dark on the left.
  const MLong px = 15, py = 12, pw = 40, ph = 28;
  for (MLong y = py; y < py + ph; ++y)
    for (MLong x = px; x < px + pw; ++x) w.Px(x, y) = x < px + pw / 2 ? 30 : 210;
  w.Prepare();
  afOneTimeForSetImages(w.c, 2);
  afSetImagesForHaarClassifierCascade(w.c, 2);
  afMemStorage *storage = qafCreateMemStorage(0, nullptr);
  afSeq *hits = qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afScoredCandidate), storage, nullptr);
  afSeq *groups = qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afHitGroup), storage, nullptr);
  afSeq *chosen = qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afGroupRect), storage, nullptr);
  // Tries each position where a 40 x 28 window fits the image, 33 across by 30 down.
  for (MLong y = 0; y + ph <= 57; ++y)
    for (MLong x = 0; x + pw <= 72; ++x) {
      afScoredCandidate h = {{0, x, y, pw, ph, 0}, 0};
      if (afRunHaarClassifierCascade(w.c, x, y, &h.margin) == -1) {
        EXPECT_LE(std::abs(x - px), pw / 4) << x << "," << y;
        EXPECT_LT(std::abs(y - py), ph) << x << "," << y;  // it overlaps the plant
        qafSeqPush(hits, &h, nullptr);
      }
    }
  ASSERT_GT(hits->total, 3);
  PatternRec(hits, groups, chosen, 3, nullptr);
  // Must hold before element 0 is read.
  ASSERT_EQ(chosen->total, 1);
  const afGroupRect *r = (const afGroupRect *)qafGetSeqElem(chosen, 0, nullptr);
  EXPECT_NEAR(r->x, px, 2);
  EXPECT_NEAR(r->y, py, 4);
  // Exact, because every hit was pushed with this width; the place may drift, more along the dark
  // edge than across it.
  EXPECT_EQ(r->width, pw);
  qafReleaseMemStorage(&storage, nullptr);
}

}  // namespace
