// Every trained face model committed under face/data/ (listed below) passes the validator
// at every ladder an engine can prepare and loads with all its stages; on
// held-out face windows (framed by face_tiles.py when the build was
// configured) each accepts at least a floor a few points under the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "face/model/face_cascade.h"
#include "support/file_bytes.h"
#include "tools/cascade_trainer/face_window_score.h"
#include "tools/cascade_trainer/model_check.h"

namespace {

// The committed trained tables and the floors of their acceptance of
// held-out windows, a few points under tools/cascade_trainer/face_report.md.
struct Trained {
  const char *file;
  double accepted;
};
const Trained kTrained[] = {{"trained_face_model_12.table", 0.90},
                            {"trained_face_model_32.table", 0.89},
                            {"trained_face_model_32_tuned.table", 0.76},
                            {"trained_face_model_36_tuned.table", 0.74}};

std::string TablePath(const char *file) {
  return std::string(QM_TEST_SOURCE_DIR) + "/../face/data/" + file;
}

TEST(TrainedFaceModels, PassTheValidatorAndLoad) {
  for (const Trained &t : kTrained) {
    const std::string path = TablePath(t.file);
    SCOPED_TRACE(path);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(qmtest::ReadFileBytes(path, &bytes));
    MLong stages = 0;
    ASSERT_NE(fpaf_FaceModelTableWords(bytes.data(), (MDWord)bytes.size(), &stages), 0u);
    for (int scales : {10, 17, 25, 32})
      EXPECT_TRUE(trainer::FaceTableProblems(bytes.data(), bytes.size(), scales).empty()) << scales;
    FaceCascade *c = fpaf_LoadLUTHidCascade(MNull, bytes.data(), (MDWord)bytes.size(), 17);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->loadedStageCount, stages);
    fpaf_ReleaseLUTHidCascade(&c, MNull);
  }
}

TEST(TrainedFaceModels, AcceptHeldOutFaceWindows) {
  std::vector<uint8_t> tiles;
  if (!qmtest::ReadFileBytes(QM_FACE_TILES, &tiles))
    GTEST_SKIP() << "no held-out face windows (the face data was missing when configured)";
  trainer::FaceSampleSet set(10);
  ASSERT_GT(trainer::AddTileFile(tiles, 1, &set), 200);
  ASSERT_TRUE(set.Finish());
  for (const Trained &f : kTrained) {
    SCOPED_TRACE(f.file);
    std::vector<uint8_t> table;
    ASSERT_TRUE(qmtest::ReadFileBytes(TablePath(f.file), &table));
    trainer::WindowShares w;
    ASSERT_TRUE(trainer::ScoreFaceWindows(table, set, &w));
    EXPECT_GE((double)w.cascade / w.windows, f.accepted);
  }
}

}  // namespace
