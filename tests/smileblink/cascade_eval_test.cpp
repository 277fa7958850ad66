// Cascade evaluation: the whole-cascade and the batch evaluators agree
// exactly with a numpy path that sums the rectangles straight from the
// pixels (every_type_eval.txt) at every slot; flat windows, a stage score
// equal to its threshold, the abort poll and saved positions; the integer
// square root.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/cascade_blob_builder.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_memory.h"

namespace {

using namespace qsb;

using Prepared = sbtest::PreparedCascade;

// One reference window, read from a line of every_type_eval.txt after the slot number. A result of
// 0 marks a flat window and -1 one that passes every stage; the margin is compared only when the
// result is not 0.
struct Expected {
  int x, y, result;
  long long margin;
  int inv;
};

TEST(CascadeEval, EvaluatorsAgreeWithSumsFromThePixelsAtEverySlot) {
  Prepared p(sbtest::ReadFixture("every_type.bin"), 8);
  ASSERT_NE(p.c, nullptr);
  uint32_t x = 77;
  for (int i = 0; i < 72 * 57; ++i) {
    // The reference values hold for exactly these pixels, so the seed and constants must not
    // change. The top byte is taken because the low bits of such a generator repeat after a few
    // steps.
    x = x * 1664525u + 1013904223u;
    p.img->data[i] = (MByte)(x >> 24);
  }
  p.Integrate();
  std::string path = std::string(QM_TEST_SOURCE_DIR) + "/smileblink/fixtures/every_type_eval.txt";
  FILE *f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::map<int, std::vector<Expected>> bySlot;
  char line[128];
  while (fgets(line, sizeof line, f)) {
    int slot;
    Expected e;
    if (sscanf(line, "%d %d %d %d %lld %d", &slot, &e.x, &e.y, &e.result, &e.margin, &e.inv) == 6)
      bySlot[slot].push_back(e);
  }
  fclose(f);
  ASSERT_EQ(bySlot.size(), 8u);
  int passed = 0;
  for (auto &[slot, windows] : bySlot) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    // The evaluators take no slot argument: they work on the slot selected here, from the tables
    // that Integrate built.
    p.Select(slot);
    std::vector<MLong> pos, inv;
    std::vector<MInt64> margins;
    std::vector<const Expected *> want;  // windows passing every stage, in order
    for (const Expected &e : windows) {
      // The value -77 shows whether the evaluator wrote the margin, which a flat window must leave
      // alone.
      MInt64 margin = -77;
      ASSERT_EQ(afRunHaarClassifierCascade(p.c, e.x, e.y, &margin), e.result) << e.x << "," << e.y;
      MLong d = -1;
      // Positions count cells of the integral image, which is 73 wide, one more than the work
      // image: window (10, 10) is 10 + 73 x 10 = 740.
      const MLong position = e.x + 73 * e.y;
      if (e.result == 0) {
        EXPECT_EQ(margin, -77);
        EXPECT_EQ(afRunPositionTb(p.c, position, &d), 0);
        continue;
      }
      EXPECT_EQ(margin, e.margin);
      ASSERT_EQ(afRunPositionTb(p.c, position, &d), 1);
      EXPECT_EQ(d, e.inv);
      pos.push_back(position);
      inv.push_back(d);
      margins.push_back(1000);  // the batch adds to what the caller set
      if (e.result == -1) want.push_back(&e);
    }
    passed += (int)want.size();
    // The batch evaluators keep exactly the windows that pass every stage.
    for (int withMargins = 0; withMargins < 2; ++withMargins) {
      // The evaluators move the surviving windows to the front of these arrays in place, so each
      // run needs fresh copies.
      std::vector<MLong> bp = pos, bi = inv, scores(pos.size() + 1);
      std::vector<MInt64> bm = margins;
      MLong count = (MLong)pos.size(), survivors = -1;
      if (withMargins)
        afRunLookTbOrigin(p.c, bm.data(), nullptr, bp.data(), bi.data(), scores.data(),
                          &survivors, &count, nullptr, nullptr);
      else
        afRunLookTbOrigin_Mini(p.c, 0, nullptr, bp.data(), bi.data(), scores.data(), &survivors,
                               &count, nullptr, nullptr);
      // Without a save buffer the count comes back 0; BatchPollsSavesAndStops passes a buffer and
      // expects the number of saved positions.
      EXPECT_EQ(count, 0);
      ASSERT_EQ(survivors, (MLong)want.size());
      for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(bp[k], want[k]->x + 73 * want[k]->y);
        EXPECT_EQ(bi[k], want[k]->inv);
        if (withMargins) {
          EXPECT_EQ(bm[k], 1000 + want[k]->margin);
        }
      }
    }
  }
  EXPECT_GT(passed, 20);
}

// One stage, one type-0 feature whose every bin scores `score`.
std::vector<uint8_t> ConstantStage(int32_t score, int32_t threshold, int stages = 1) {
  sbtest::Blob b;
  for (int s = 0; s < stages; ++s) {
    sbtest::Feature f;
    // The part is the left half of the whole. All 48 bins hold the same score, so the stage sum is
    // `score` whatever the pixels are.
    const uint8_t r1[4] = {1, 1, 8, 6}, r2[4] = {1, 1, 4, 6};
    memcpy(f.rects[0], r1, 4);
    memcpy(f.rects[1], r2, 4);
    for (int32_t &v : f.scores) v = score;
    sbtest::Stage st;
    st.threshold = threshold;
    st.features.push_back(f);
    b.stages.push_back(st);
  }
  return sbtest::Write(b);
}

void Noise(afImage *img) {
  std::mt19937 rng(5);
  for (int i = 0; i < 72 * 57; ++i) img->data[i] = (MByte)rng();
}

TEST(CascadeEval, FlatWindowsAndThresholdTies) {
  struct Case {
    const char *what;
    int32_t score, threshold;
    bool flat;
    MLong result;
    // For a flat window this is the untouched starting value -9. Otherwise it is the score above
    // the threshold, 5 - 4 = 1, and 0 when the first stage rejects.
    MInt64 margin;
  } cases[] = {
      {"constant grey is flat", 5, 0, true, 0, -9},
      {"a score equal to the threshold rejects", 5, 5, false, 1, 0},
      {"a score above it passes", 5, 4, false, -1, 1},
      {"rejected by the first stage", -3, 0, false, 1, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Prepared p(ConstantStage(k.score, k.threshold), 5);
    ASSERT_NE(p.c, nullptr);
    if (k.flat)
      memset(p.img->data, 128, 72 * 57);
    else
      Noise(p.img);
    p.Integrate();
    // Slot 2 uses factor entry 5, about 2.01, so the 20 x 14 window covers some 40 x 28 pixels and
    // fits in the work image from (10, 10).
    p.Select(2);
    MInt64 margin = -9;
    EXPECT_EQ(afRunHaarClassifierCascade(p.c, 10, 10, &margin), k.result);
    EXPECT_EQ(margin, k.margin);
    MLong d = -1;
    // Only flatness gives 0 here; a window that a stage rejects still gets 1.
    EXPECT_EQ(afRunPositionTb(p.c, 10 + 73 * 10, &d), k.flat ? 0 : 1);
  }
}

MLong AnswerOne(MLong, MVoid *user) {
  ++*(int *)user;
  return 1;
}
MLong AnswerTwo(MLong, MVoid *user) {
  ++*(int *)user;
  return 2;
}

TEST(CascadeEval, BatchPollsSavesAndStops) {
  Prepared p(ConstantStage(5, 0, 8), 5);
  ASSERT_NE(p.c, nullptr);
  Noise(p.img);
  p.Integrate();
  p.Select(0);
  std::vector<MLong> pos, inv;
  // Slot 0 scales the window to about 30 x 21, so the last of the 50 windows, at (36, 16), still
  // ends inside the 72 x 57 image.
  for (MLong y = 0; y < 20; y += 4)
    for (MLong x = 0; x < 40; x += 4) {
      MLong d;
      ASSERT_EQ(afRunPositionTb(p.c, x + 73 * y, &d), 1);
      pos.push_back(x + 73 * y);
      inv.push_back(d);
    }
  const MLong n = (MLong)pos.size();
  std::vector<MLong> scores(n), saved(n, -1);
  // Every window passes every stage; a callback answering 2 is polled after
  // each stage and never stops; the positions after stage 6 are saved.
  int polls = 0;
  MLong count = n, survivors = -1;
  std::vector<MLong> bp = pos, bi = inv;
  afRunLookTbOrigin_Mini(p.c, 0, saved.data(), bp.data(), bi.data(), scores.data(), &survivors,
                         &count, AnswerTwo, &polls);
  EXPECT_EQ(survivors, n);
  EXPECT_EQ(count, n);
  EXPECT_EQ(saved, pos);
  EXPECT_EQ(polls, 8);
  // Answering 1 ends after the first stage with no survivors.
  polls = 0;
  // The count goes in as the number of candidates and comes back as an output, so it is set again
  // before each run.
  count = n;
  bp = pos, bi = inv;
  afRunLookTbOrigin_Mini(p.c, 0, nullptr, bp.data(), bi.data(), scores.data(), &survivors, &count,
                         AnswerOne, &polls);
  EXPECT_EQ(survivors, 0);
  EXPECT_EQ(polls, 1);
  // No candidates: the first stage ends it.
  polls = 0;
  count = 0;
  survivors = -1;
  afRunLookTbOrigin_Mini(p.c, 0, nullptr, bp.data(), bi.data(), scores.data(), &survivors, &count,
                         AnswerTwo, &polls);
  EXPECT_EQ(survivors, 0);
  EXPECT_EQ(polls, 0);
}

TEST(IntegerRoot, ExactOnSquaresAndTheirNeighbours) {
  EXPECT_EQ(afSqrt64(0xFFFFFFFFu, 0), 65535u);
  // The low word comes first: (0, 1) is 2^32, whose root is 65536.
  EXPECT_EQ(afSqrt64(0, 1), 65536u);
  EXPECT_EQ(afSqrt64(0, 0), 0u);
  EXPECT_EQ(afSqrt64(1, 0), 1u);
  // The floating-point shortcut up to 2^52, the digits from there.
  EXPECT_EQ(IntegerRoot(((uint64_t)1 << 52) - 1), (1u << 26) - 1);
  EXPECT_EQ(IntegerRoot((uint64_t)1 << 52), 1u << 26);
  EXPECT_EQ(IntegerRoot(~(uint64_t)0), 0xFFFFFFFFu);
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t r = rng() >> 34;  // below 2^30
    // r^2 + 2r is (r + 1)^2 - 1, the largest number whose root is still r. For r = 5 the values
    // 25, 35 and 24 give 5, 5 and 4. For r = 0 the last value is held at 0, because 0 - 1 would
    // wrap.
    for (uint64_t v : {r * r, r * r + 2 * r, r * r == 0 ? 0 : r * r - 1}) {
      const uint64_t want = v == r * r - 1 && r > 0 ? r - 1 : r;
      ASSERT_EQ(afSqrt64((MUInt32)v, (MUInt32)(v >> 32)), want) << v;
      ASSERT_EQ(IntegerRoot(v), want) << v;
    }
  }
}

}  // namespace
