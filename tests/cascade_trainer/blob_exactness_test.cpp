// The trainer against the library on a synthetic problem trained in a
// second: every stage sum the trainer computed while boosting equals the
// library's on the same window at every slot, the verdicts agree, the
// blob loads, and a seed gives the same bytes at any thread count.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/core/qaf_memory.h"
#include "tools/cascade_trainer/blob_cascade.h"
#include "tools/cascade_trainer/blob_io.h"

namespace {

constexpr int kW = 20, kH = 14, kSlots = 5;

// The trainer is a host tool; threads do not start under the ARM
// emulator the cross build's tests run in, so there it runs on one.
#if defined(__arm__)
constexpr int kThreads = 1;
#else
constexpr int kThreads = 4;
#endif

// A tile at a slot: noise, and for positives a dark bar across the lower
// middle of the window; negatives get a bar at a random place instead.
std::vector<uint8_t> Tile(std::mt19937 &rng, int slot, bool positive) {
  const trainer::TileSize t = trainer::SlotTile(kW, kH, slot);
  std::vector<uint8_t> px((size_t)t.width * t.height);
  std::uniform_int_distribution<int> noise(90, 150);
  for (uint8_t &p : px) p = (uint8_t)noise(rng);
  const double f = (double)(t.width - 3) / kW;
  int x0 = (int)(5 * f), y0 = (int)(8 * f), x1 = (int)(15 * f), y1 = (int)(11 * f);
  if (!positive) {
    const int dx = std::uniform_int_distribution<int>(-5, 5)(rng);
    const int dy = std::uniform_int_distribution<int>(-8, 2)(rng);
    x0 += dx, x1 += dx, y0 += dy, y1 += dy;
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) return px;  // plain noise
  }
  for (int y = std::max(0, y0); y < std::min(t.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(t.width, x1); ++x) px[(size_t)y * t.width + x] = 40;
  return px;
}

struct Problem {
  Problem() : train(kW, kH, kSlots), validation(kW, kH, kSlots), rng(7) {
    for (int i = 0; i < 200; ++i) {
      const int slot = i % kSlots;
      train.Add(slot, 1, Tile(rng, slot, true).data());
      validation.Add(slot, 1, Tile(rng, slot, true).data());
      validation.Add(slot, -1, Tile(rng, slot, false).data());
    }
    EXPECT_TRUE(train.Finish());
    EXPECT_TRUE(validation.Finish());
  }
  trainer::TrainedCascade Train(int threads) {
    trainer::CascadePlan plan;
    plan.stageFeatures = {3, 6};
    plan.type2 = 2;
    plan.negatives = 300;
    trainer::BoostOptions o;
    o.seed = 11;
    o.threads = threads;
    o.candidates = 240;
    int served = 0;
    trainer::NegativeSource source = [&](trainer::BlobSampleSet &set, int wanted) {
      int n = 0;
      for (; n < wanted && served < 3000; ++n, ++served)
        set.Add(served % kSlots, -1, Tile(rng, served % kSlots, false).data());
      return n;
    };
    trainer::TrainedCascade c;
    EXPECT_TRUE(trainer::TrainBlobCascade(plan, train, validation, source, o, &c, nullptr));
    return c;
  }
  trainer::BlobSampleSet train, validation;
  std::mt19937 rng;
};

// Every sample of the set against the library's cascade prepared on the
// sample's own atlas.
void ExpectLibraryAgrees(const trainer::TrainedCascade &c, const std::vector<uint8_t> &blob,
                         const trainer::BlobSampleSet &set) {
  int checked = 0, accepted = 0;
  for (size_t a = 0; a < set.atlases().size(); ++a) {
    const trainer::SlotAtlas &atlas = set.atlases()[a];
    qsb::ScaledHaarCascade *lib =
        qsb::afLoadHidScaledHaarCascade(blob.data(), (MDWord)blob.size(), kSlots, nullptr);
    ASSERT_NE(lib, nullptr);
    qsb::afInitialOneTimeForSetImages(lib, atlas.sum, atlas.sqSum, 1.15f, kSlots, 3);
    qsb::afInitialSetImagesFix(lib, atlas.sum, atlas.sqSum, qsb::factorTable115, kSlots, 3);
    qsb::afOneTimeForSetImages(lib, atlas.slot);
    qsb::afSetImagesForHaarClassifierCascade(lib, atlas.slot);
    for (const trainer::BlobSample &s : set.samples()) {
      if (s.atlas != a) continue;
      SCOPED_TRACE(testing::Message() << "slot " << (int)s.slot << " position " << s.position);
      MLong inv = 0;
      EXPECT_EQ(qsb::afRunPositionTb(lib, s.position, &inv), s.invDev != 0 ? 1 : 0);
      if (s.invDev == 0) continue;
      EXPECT_EQ(inv, s.invDev);
      for (size_t k = 0; k < c.stages.size(); ++k)
        EXPECT_EQ((int64_t)qsb::afStageScoreAt(lib, (MLong)k, s.position, inv),
                  trainer::StageSum(c.stages[k], set, s));
      const int stride = atlas.SumStride();
      MInt64 margin = 0;
      const bool libAccepts =
          qsb::afRunHaarClassifierCascade(lib, s.position % stride, s.position / stride, &margin) == -1;
      EXPECT_EQ(libAccepts, trainer::CascadeAccepts(c, set, s));
      accepted += libAccepts;
      ++checked;
    }
    MVoid *p = lib;
    qsb::qafFree(&p, nullptr);
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(accepted, 0);
}

TEST(CascadeTrainerBlob, StageSumsEqualTheLibrarysAtEverySlot) {
  Problem p;
  const trainer::TrainedCascade c = p.Train(kThreads);
  ASSERT_EQ(c.stages.size(), 2u);
  const int32_t header[6] = {0, 2, 4, 0, kW, kH};
  const std::vector<uint8_t> blob = trainer::WriteBlob(c, header);
  ExpectLibraryAgrees(c, blob, p.train);
  ExpectLibraryAgrees(c, blob, p.validation);

  // It learnt the bar: validation positives pass, most fresh negatives
  // (the validation ones were bootstrapped away) do not.
  int pos = 0, posIn = 0, negIn = 0;
  for (const trainer::BlobSample &s : p.validation.samples()) {
    if (s.label < 0) continue;
    ++pos;
    posIn += trainer::CascadeAccepts(c, p.validation, s);
  }
  trainer::BlobSampleSet fresh(kW, kH, kSlots);
  for (int i = 0; i < 400; ++i) fresh.Add(i % kSlots, -1, Tile(p.rng, i % kSlots, false).data());
  ASSERT_TRUE(fresh.Finish());
  for (const trainer::BlobSample &s : fresh.samples()) negIn += trainer::CascadeAccepts(c, fresh, s);
  EXPECT_GE(posIn, pos * 95 / 100);
  EXPECT_LE(negIn, 400 / 4);
  ExpectLibraryAgrees(c, blob, fresh);

  // A checkpoint reads back to the same cascade.
  trainer::TrainedCascade back;
  ASSERT_TRUE(trainer::ReadBlob(blob, &back));
  EXPECT_EQ(trainer::WriteBlob(back, header), blob);
  EXPECT_EQ(trainer::StageType2({{3, 6}, 2, 0}, 0) + trainer::StageType2({{3, 6}, 2, 0}, 1), 2);
}

TEST(CascadeTrainerBlob, ASeedGivesTheSameBytesAtAnyThreadCount) {
  if (kThreads == 1) GTEST_SKIP() << "threads do not run under the ARM emulator";
  const int32_t header[6] = {0, 2, 4, 0, kW, kH};
  Problem one, four;
  EXPECT_EQ(trainer::WriteBlob(one.Train(1), header), trainer::WriteBlob(four.Train(kThreads), header));
}

}  // namespace
