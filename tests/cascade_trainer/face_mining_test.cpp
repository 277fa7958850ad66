// The face trainer's negatives: windows of face-free scenes that the
// scans' walk accepts with the stages so far. The windows a stage gets
// depend on the seed and the stage, not on the thread count; the trainer's
// own stage sums accept every one of them; a stage nothing passes gives
// none.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/cascade_trainer/face_mining.h"

namespace {

constexpr int kScales = 10;

#if defined(__arm__)
constexpr int kThreads = 1;  // threads do not start under the ARM emulator
#else
constexpr int kThreads = 4;
#endif

// Noise with dark blobs: plenty of windows pass the pre-filters.
std::vector<trainer::GreyImage> Scenes() {
  std::mt19937 rng(9);
  std::vector<trainer::GreyImage> out;
  for (int s = 0; s < 3; ++s) {
    trainer::GreyImage g;
    g.width = 90 + 20 * s, g.height = 70 + 10 * s;
    g.px.resize((size_t)g.width * g.height);
    for (uint8_t &p : g.px) p = (uint8_t)(120 + rng() % 60);
    for (int b = 0; b < 40; ++b) {
      const int x0 = (int)(rng() % (g.width - 6)), y0 = (int)(rng() % (g.height - 4));
      for (int y = y0; y < y0 + 3; ++y)
        for (int x = x0; x < x0 + 5; ++x) g.px[(size_t)y * g.width + x] = 40;
    }
    out.push_back(g);
  }
  return out;
}

std::vector<uint8_t> Windows(int threads, const trainer::FaceModel &m, int stage, int *added) {
  trainer::SceneNegatives source(Scenes(), kScales, 7, 9, 5, threads);
  trainer::FaceSampleSet set(kScales);
  *added = source(set, m, stage, 60);
  EXPECT_TRUE(set.Finish());
  // The library accepted them in the scenes; the trainer's own sums agree.
  for (const trainer::FaceSample &s : set.samples()) EXPECT_TRUE(trainer::FaceCascadeAccepts(m, set, s));
  std::vector<uint8_t> bytes;
  for (const trainer::FaceAtlas &a : set.atlases())
    for (int y = 0; y < a.image->height; ++y)
      bytes.insert(bytes.end(), a.image->data + (size_t)y * a.image->rowBytes,
                   a.image->data + (size_t)y * a.image->rowBytes + a.image->width);
  return bytes;
}

TEST(FaceMining, SameWindowsAtAnyThreadCountAndEachAcceptedByTheLibrary) {
  // A one-stage model whose only feature scores 0: threshold -1 lets every
  // window past the pre-filters through, threshold 1 none.
  trainer::FaceModel open;
  ASSERT_TRUE(trainer::ReadFaceTable(trainer::FaceProbeTable(), &open));
  open.stages[0].threshold = -1;
  int added1 = 0, added4 = 0;
  const std::vector<uint8_t> one = Windows(1, open, 0, &added1);
  const std::vector<uint8_t> four = Windows(kThreads, open, 0, &added4);
  EXPECT_EQ(added1, 60);
  EXPECT_EQ(added1, added4);
  EXPECT_EQ(one, four);
  int otherStage = 0;
  EXPECT_NE(Windows(1, open, 1, &otherStage), one) << "each stage visits the scenes in its own order";

  trainer::FaceModel shut = open;
  shut.stages[0].threshold = 1;
  int none = -1;
  Windows(kThreads, shut, 0, &none);
  EXPECT_EQ(none, 0);
}

}  // namespace
