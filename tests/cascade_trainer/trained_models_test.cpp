// Every trained face model committed under face/data/ passes the validator
// at every ladder an engine can prepare and loads with all its stages.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "face/model/face_cascade.h"
#include "support/file_bytes.h"
#include "tools/cascade_trainer/model_check.h"

namespace {

std::vector<std::string> TrainedTables() {
  const std::string dir = std::string(QM_TEST_SOURCE_DIR) + "/../face/data";
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 6 && n.compare(n.size() - 6, 6, ".table") == 0) out.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  return out;
}

TEST(TrainedFaceModels, PassTheValidatorAndLoad) {
  const std::vector<std::string> tables = TrainedTables();
  ASSERT_FALSE(tables.empty());
  for (const std::string &path : tables) {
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

}  // namespace
