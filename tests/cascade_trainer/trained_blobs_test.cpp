// The six committed blobs: each has its fixed shape and byte count, passes
// the validator at the slots its engine prepares, and the public inits
// build engines from them at every level with the level's stage counts.
#include <gtest/gtest.h>

#include "qmsmileblink.h"
#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/smile_engine.h"
#include "smileblink/model/trained_cascades.h"
#include "tools/cascade_trainer/blob_io.h"
#include "tools/cascade_trainer/model_check.h"

namespace {

using namespace qsb;

// Any resize of a cascade has to be entered here as well as in its shape: the six sizes must still
// add up to the 410000 checked at the end, 76120 + 99328 + 75324 + 62628 + 61784 + 34816.
TEST(TrainedBlobs, ShapesAndValidator) {
  struct Case {
    TrainedCascadeId id;
    const char *name;
    MDWord bytes;
  } cases[] = {{kCascEye, "cascEye", 76120},         {kCascSmile26, "cascSmile26", 99328},
               {kCascSmile27, "cascSmile27", 75324}, {kCascSmile28, "cascSmile28", 62628},
               {kCascSmile30, "cascSmile30", 61784}, {kCascKidSmileOnly32, "cascKidSmileOnly32", 34816}};
  MDWord total = 0;
  for (const Case &c : cases) {
    const CascadeBlob b = TrainedCascade(c.id);
    ASSERT_NE(b.data, nullptr) << c.name;
    EXPECT_EQ(b.length, c.bytes) << c.name;
    total += b.length;
    const trainer::BlobShape *shape = trainer::FindBlobShape(c.name);
    ASSERT_NE(shape, nullptr);
    trainer::TrainedCascade t;
    ASSERT_TRUE(trainer::ReadBlob(std::vector<uint8_t>(b.data, b.data + b.length), &t)) << c.name;
    // Must stop the test on a mismatch, because the loop below indexes the shape's stage list with
    // the blob's stage numbers.
    ASSERT_EQ(t.stages.size(), shape->stageFeatures.size()) << c.name;
    int type2 = 0;
    for (size_t s = 0; s < t.stages.size(); ++s) {
      EXPECT_EQ((int)t.stages[s].features.size(), shape->stageFeatures[s]) << c.name << " stage " << s;
      for (const trainer::TrainedFeature &f : t.stages[s].features) type2 += f.feature.type == 2;
    }
    EXPECT_EQ(type2, shape->type2) << c.name;
    // Each problem becomes a failure of its own, so one run lists them for all the blobs it
    // reaches.
    for (const std::string &p : trainer::BlobProblems(b.data, b.length, shape->slots))
      ADD_FAILURE() << c.name << ": " << p;
  }
  EXPECT_EQ(total, 410000u);
}

TEST(TrainedBlobs, PublicInitsBuildEveryLevel) {
  // Indexed by level. Levels 0 and 2 share a count of 9, so this check alone does not tell those
  // two apart.
  const MLong stages[5] = {9, 10, 9, 8, 7};
  for (MLong level = 0; level < 5; ++level) {
    SmileEngine *e = nullptr;
    // Fatal on failure, since the next lines read through the engine pointer that the init fills
    // in.
    ASSERT_EQ(QSSD_InitSmileEngine(nullptr, &e, level), 0) << level;
    EXPECT_EQ(e->params->smileStages, stages[level]) << level;
    EXPECT_EQ(e->params->kidsStages, 8);
    // Released inside the loop, so the next level is built from a null pointer again.
    EXPECT_EQ(QSSD_UninitSmileEngine(nullptr, &e), 0);
  }
  BlinkEngine *b = nullptr;
  ASSERT_EQ(QSBD_InitBlinkEngine(nullptr, &b), 0);
  EXPECT_EQ(b->eyeCascade->stageCount, 10);
  EXPECT_EQ(QSBD_UninitBlinkEngine(nullptr, &b), 0);
}

}  // namespace
