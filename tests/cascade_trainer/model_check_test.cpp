// The model validator: blobs and face tables the loaders take but whose
// arithmetic could leave 32 bits are refused, with the reason; sound ones
// pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "face/model/face_cascade.h"
#include "smileblink/cascade_blob_builder.h"
#include "support/face_model_tables.h"
#include "tools/cascade_trainer/model_check.h"

namespace {

// One stage of `count` copies of a feature well inside the 20 x 14
// window, scores +-score, bin map as given.
sbtest::Blob Blob(int count, int32_t score, int32_t offset, int32_t scale, uint8_t x = 4) {
  sbtest::Blob b;
  sbtest::Stage st;
  st.threshold = -1000;
  for (int i = 0; i < count; ++i) {
    sbtest::Feature f;
    f.type = 0;
    const uint8_t r[2][4] = {{x, 4, 8, 4}, {x, 4, 4, 4}};
    memcpy(f.rects, r, sizeof r);
    for (int k = 0; k < 48; ++k) f.scores[k] = k < 24 ? -score : score;
    f.binOffset = offset;
    f.binScale = scale;
    st.features.push_back(f);
  }
  b.stages.push_back(st);
  b.bytesPerScale = 32 * count;
  return b;
}

std::string Problems(const std::vector<uint8_t> &bytes, bool blob, int count) {
  const std::vector<std::string> p = blob ? trainer::BlobProblems(bytes.data(), bytes.size(), count)
                                          : trainer::FaceTableProblems(bytes.data(), bytes.size(), count);
  std::string all;
  for (const std::string &s : p) all += s + "\n";
  return all;
}

TEST(ModelCheck, BlobsThatCouldOverflowAreRefused) {
  struct Case {
    const char *what;
    sbtest::Blob blob;
    const char *want;  // a reason, or "" for valid
  };
  const Case kCases[] = {
      {"sound", Blob(10, 1000000, -50000000, 4000), ""},
      // The score bound safe for 57 features, in a stage of 90.
      {"90 features at 0x2222222", Blob(90, 0x2222222, -50000000, 4000), "the stage sum can overflow"},
      {"touching the window's edge", Blob(1, 1000, -50000000, 4000, 0), "leaves the variance window"},
      {"a bin scale that wraps", Blob(1, 1000, -255270441, 164071, 4), "wrap the bin product"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string got = Problems(sbtest::Write(c.blob), true, 5);
    if (*c.want) {
      EXPECT_NE(got.find(c.want), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, "");
    }
  }
  std::vector<uint8_t> truncated = sbtest::Write(Blob(2, 1000, -50000000, 4000));
  truncated.resize(truncated.size() - 2);
  EXPECT_NE(Problems(truncated, true, 5).find("loader refuses"), std::string::npos);
}

// A face table of one stage holding one type-0 feature at x.
std::vector<uint8_t> FaceTable(uint8_t x, int32_t score) {
  std::vector<uint8_t> t;
  for (int32_t v : {0, 1, 20, 20, 1, 1, 0, 0, 0, 0, 0, -1000}) sbtest::PutWord(t, v);
  sbtest::PutWord(t, (int32_t)(x | 4 << 8 | 8 << 16 | 4u << 24));
  sbtest::PutWord(t, (int32_t)(x | 4 << 8 | 4 << 16 | 4u << 24));
  for (int k = 0; k < 48; ++k) sbtest::PutWord(t, k < 24 ? -score : score);
  sbtest::PutWord(t, -84027736);
  sbtest::PutWord(t, 8499);
  return t;
}

TEST(ModelCheck, FaceTablesAreHeldToTheSameBounds) {
  EXPECT_EQ(Problems(FaceTable(4, 1000), false, 12), "");
  EXPECT_NE(Problems(FaceTable(0, 1000), false, 12).find("leaves the variance window"),
            std::string::npos);
  EXPECT_NE(Problems(FaceTable(4, 0x7FFFFFFF), false, 12).find("loader refuses"), std::string::npos);
  // The converted model reads the window's outer ring, which the variance
  // area leaves out; the built-in (trained) model passes.
  EXPECT_NE(Problems(facetest::ConvertedModelTable(), false, 12)
                .find("leaves the variance window"),
            std::string::npos);
}

}  // namespace
