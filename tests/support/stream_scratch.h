// Files of the stream and INI tests: a fresh folder per test under the build
// folder, removed afterwards, and whole-file reads and writes by path.
#ifndef TESTS_SUPPORT_STREAM_SCRATCH_H
#define TESTS_SUPPORT_STREAM_SCRATCH_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace streamscratch {

// The whole file, or "<missing>" when it cannot be opened.
inline std::string ReadFile(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// dir_ is QM_TEST_BINARY_DIR/<prefix><test name>, empty at the start of each
// test and removed at its end.
class ScratchDirTest : public ::testing::Test {
 protected:
  explicit ScratchDirTest(const char *prefix) : prefix_(prefix) {}
  void SetUp() override {
    dir_ = std::string(QM_TEST_BINARY_DIR) + "/" + prefix_ +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string cmd = "rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
  }
  std::string dir_;

 private:
  const char *prefix_;
};

}  // namespace streamscratch

#endif  // TESTS_SUPPORT_STREAM_SCRATCH_H
