// The face trainer against the library on a synthetic problem trained in
// seconds: every stage sum the trainer computes equals the library's
// afComputeStageSum on the same window at every scale trained, the
// verdicts agree with runClassifier, the table passes the validator and
// reads back to the same bytes, and a seed gives the same bytes at any
// thread count.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/cascade_trainer/face_cascade_train.h"
#include "tools/cascade_trainer/model_check.h"

namespace {

constexpr int kScales = 10;
constexpr int kFirstTrained = 4; /* scale indices 4..9: sigma 2.49 down to 1 */

#if defined(__arm__)
constexpr int kThreads = 1;  // threads do not start under the ARM emulator
#else
constexpr int kThreads = 4;
#endif

// A tile: noise, and for faces two dark eye blobs and a dark mouth bar at
// the framing's places; non-faces get the same marks at a random shift, or
// none.
std::vector<uint8_t> Tile(std::mt19937 &rng, int side, bool face) {
  std::vector<uint8_t> px((size_t)side * side);
  std::uniform_int_distribution<int> noise(100, 160);
  for (uint8_t &p : px) p = (uint8_t)noise(rng);
  const double f = side / 20.0;
  int dx = 0, dy = 0;
  if (!face) {
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) return px;
    dx = std::uniform_int_distribution<int>(-6, 6)(rng);
    dy = std::uniform_int_distribution<int>(-6, 6)(rng);
  }
  auto mark = [&](int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, (int)(y0 * f) + dy); y < std::min(side, (int)(y1 * f) + dy); ++y)
      for (int x = std::max(0, (int)(x0 * f) + dx); x < std::min(side, (int)(x1 * f) + dx); ++x)
        px[(size_t)y * side + x] = 50;
  };
  mark(4, 4, 8, 7);
  mark(12, 4, 16, 7);
  mark(7, 13, 13, 15);
  return px;
}

struct Problem {
  Problem() : train(kScales), validation(kScales), rng(5) {
    for (int i = 0; i < 240; ++i) {
      const int k = kFirstTrained + i % (kScales - kFirstTrained);
      train.Add(k, 1, Tile(rng, train.Side(k), true).data());
      validation.Add(k, 1, Tile(rng, train.Side(k), true).data());
    }
    EXPECT_TRUE(train.Finish());
    EXPECT_TRUE(validation.Finish());
  }
  trainer::FaceModel Train(int threads) {
    trainer::FacePlan plan;
    plan.stageFeatures = {3, 6};
    plan.stageType2 = {0, 2};
    plan.negatives = 300;
    trainer::BoostOptions o;
    o.seed = 3;
    o.threads = threads;
    o.candidates = 240;
    // Fresh non-faces for each stage, those the stages so far accept.
    trainer::FaceNegativeSource source = [&](trainer::FaceSampleSet &set,
                                             const trainer::FaceModel &m, int, int wanted) {
      int n = 0;
      for (int batch = 0; n < wanted && batch < 20; ++batch) {
        trainer::FaceSampleSet some(kScales);
        std::vector<std::vector<uint8_t>> tiles;
        for (int i = 0; i < 300; ++i) {
          const int k = kFirstTrained + i % (kScales - kFirstTrained);
          tiles.push_back(Tile(rng, set.Side(k), false));
          some.Add(k, -1, tiles.back().data());
        }
        if (!some.Finish()) break;
        for (const trainer::FaceSample &s : some.samples())
          if (n < wanted && trainer::FaceCascadeAccepts(m, some, s)) {
            set.Add(s.scale, -1, tiles[s.added].data());
            ++n;
          }
      }
      return n;
    };
    trainer::FaceModel m;
    EXPECT_TRUE(trainer::TrainFaceCascade(plan, train, validation, source, o, &m, nullptr));
    return m;
  }
  trainer::FaceSampleSet train, validation;
  std::mt19937 rng;
};

// Every sample against the library's cascade prepared on its atlas.
void ExpectLibraryAgrees(const trainer::FaceModel &m, const std::vector<uint8_t> &table,
                         const trainer::FaceSampleSet &set, int *accepted) {
  int checked = 0;
  for (size_t a = 0; a < set.atlases().size(); ++a) {
    const trainer::FaceAtlas &atlas = set.atlases()[a];
    FaceCascade *lib = fpaf_LoadLUTHidCascade(MNull, table.data(), (MDWord)table.size(), kScales);
    ASSERT_NE(lib, nullptr);
    fpaf_afInitialCascade(lib, atlas.sum, atlas.sqSum);
    afSetImagesForHaarClassifierCascade(lib, 0, set.Sigma(atlas.scale));
    for (const trainer::FaceSample &s : set.samples()) {
      if (s.atlas != a) continue;
      SCOPED_TRACE(testing::Message() << "scale " << (int)s.scale << " position " << s.position);
      WindowRecord w = {s.position, 0};
      ComputeInvVar(lib, s.scale, &w, 1);
      EXPECT_EQ(w.invDeviation, s.invDev);
      for (size_t k = 0; k < m.stages.size(); ++k)
        EXPECT_EQ((int64_t)afComputeStageSum(&lib->stages[k], lib->stages[k].cornerTables[0][s.scale],
                                             w.invDeviation, w.position),
                  trainer::FaceStageSum(m.stages[k], set, s));
      MLong confidence = 0;
      const bool libAccepts = runClassifier(lib, &w, s.scale, &confidence) == 1;
      EXPECT_EQ(libAccepts, trainer::FaceCascadeAccepts(m, set, s));
      *accepted += libAccepts;
      ++checked;
    }
    fpaf_ReleaseLUTHidCascade(&lib, MNull);
  }
  EXPECT_GT(checked, 0);
}

TEST(CascadeTrainerFace, StageSumsEqualTheLibrarysAtEveryScale) {
  Problem p;
  const trainer::FaceModel m = p.Train(kThreads);
  ASSERT_EQ(m.stages.size(), 2u);
  const std::vector<uint8_t> table = trainer::WriteFaceTable(m);
  EXPECT_TRUE(trainer::FaceTableProblems(table.data(), table.size(), kScales).empty());
  int accepted = 0;
  ExpectLibraryAgrees(m, table, p.train, &accepted);
  ExpectLibraryAgrees(m, table, p.validation, &accepted);
  EXPECT_GT(accepted, 0);

  // It learnt the marks: most fresh faces pass, most fresh non-faces not.
  trainer::FaceSampleSet fresh(kScales);
  for (int i = 0; i < 600; ++i) {
    const int k = kFirstTrained + i % (kScales - kFirstTrained);
    fresh.Add(k, i % 2 ? 1 : -1, Tile(p.rng, fresh.Side(k), i % 2).data());
  }
  ASSERT_TRUE(fresh.Finish());
  int faces = 0, others = 0;
  for (const trainer::FaceSample &s : fresh.samples())
    (s.label > 0 ? faces : others) += trainer::FaceCascadeAccepts(m, fresh, s);
  EXPECT_GE(faces, 300 * 90 / 100);
  EXPECT_LE(others, 300 / 4);
  int freshAccepted = 0;
  ExpectLibraryAgrees(m, table, fresh, &freshAccepted);

  // A checkpoint reads back to the same bytes.
  trainer::FaceModel back;
  ASSERT_TRUE(trainer::ReadFaceTable(table, &back));
  EXPECT_EQ(trainer::WriteFaceTable(back), table);
}

TEST(CascadeTrainerFace, ASeedGivesTheSameBytesAtAnyThreadCount) {
  if (kThreads == 1) GTEST_SKIP() << "threads do not run under the ARM emulator";
  Problem one, four;
  EXPECT_EQ(trainer::WriteFaceTable(one.Train(1)), trainer::WriteFaceTable(four.Train(kThreads)));
}

}  // namespace
