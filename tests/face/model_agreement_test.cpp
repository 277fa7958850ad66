// The converted model (tests/face/fixtures/model/) against OpenCV's
// haarcascade_frontalface_alt.xml on windows that matter: face-centred
// 20x20 windows of the face data and random windows of the face-free
// scenes, each judged by OpenCV alone
// (tools/face_model/agreement_windows.py, run as this test's setup step)
// and by runClassifier at scale 1.0. Skips when the setup wrote nothing.
// QM_FACE_AGREEMENT_FILE names another window file (the full-size run of
// tools/face_model/agreement.py).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "face/model/face_cascade.h"
#include "support/face_model_tables.h"

namespace {

struct Windows {
  uint32_t faces = 0, scenes = 0, stages = 0;
  std::vector<uint8_t> pixels;  // 400 per window
  std::vector<uint8_t> cvStage;
};

uint32_t U32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

bool Read(const std::string &path, Windows *w) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> all;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.insert(all.end(), buf, buf + n);
  fclose(f);
  if (all.size() < 20 || memcmp(all.data(), "QMFW", 4) != 0 || U32(&all[4]) != 1) return false;
  w->faces = U32(&all[8]);
  w->scenes = U32(&all[12]);
  w->stages = U32(&all[16]);
  size_t count = (size_t)w->faces + w->scenes;
  if (all.size() != 20 + count * 401) return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *r = &all[20 + i * 401];
    w->pixels.insert(w->pixels.end(), r, r + 400);
    w->cvStage.push_back(r[400]);
  }
  return true;
}

struct Tally {
  long n = 0, cvPass = 0, ourPass = 0, sameVerdict = 0, sameStage = 0;
  void Add(int cv, int ours, int kept) {
    bool c = cv >= kept, o = ours >= kept;
    ++n;
    cvPass += c;
    ourPass += o;
    sameVerdict += c == o;
    sameStage += (c ? kept : cv) == (o ? kept : ours);
  }
};

TEST(FaceModelAgreement, ConvertedModelJudgesWindowsAsOpenCVDoes) {
  const char *env = getenv("QM_FACE_AGREEMENT_FILE");
  std::string path = env ? env : std::string(QM_TEST_BINARY_DIR) + "/face_model_agreement.bin";
  Windows w;
  if (!Read(path, &w))
    GTEST_SKIP() << "no agreement windows at " << path
                 << " (made by tools/face_model/agreement_windows.py from " QM_DATA_DIR
                    " with python3-opencv)";
  const std::vector<uint8_t> table = facetest::ConvertedModelTable();
  FaceCascade *c = fpaf_LoadLUTHidCascade(nullptr, table.data(), (MDWord)table.size(), 10);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ((int)w.stages, c->loadedStageCount) << "OpenCV's cascade has as many stages as the model";
  facetest::TestIntegral ii(20, 20, false);
  fpaf_afInitialCascade(c, ii.Sum(), ii.Squares());
  afSetImagesForHaarClassifierCascade(c, 0, 1.0);
  const int K = c->stageCount;
  const int cuts[] = {12, 14, 16, 18, 20, 22};
  Tally faces[6], scenes[6];
  for (size_t i = 0; i < w.cvStage.size(); ++i) {
    ii.Build(&w.pixels[i * 400], 20);
    WindowRecord rec = {0, 0};
    ComputeInvVar(c, 9, &rec, 1);
    MLong conf = 0;
    MLong r = runClassifier(c, &rec, 9, &conf);
    int ours = r == 1 ? K : (int)-r;
    for (int j = 0; j < 6; ++j)
      if (cuts[j] <= K) (i < w.faces ? faces[j] : scenes[j]).Add(w.cvStage[i], ours, cuts[j]);
  }
  fpaf_ReleaseLUTHidCascade(&c, nullptr);
  printf("%u face windows, %u scene windows\n", w.faces, w.scenes);
  printf("stages  faces accepted ours / OpenCV  same verdict  same stage  scene accepts per million ours / OpenCV\n");
  for (int j = 0; j < 6; ++j) {
    if (cuts[j] > K) continue;
    const Tally &f = faces[j], &s = scenes[j];
    printf("%6d  %6.2f %% / %6.2f %%          %6.2f %%    %6.2f %%    %8.1f / %8.1f\n", cuts[j],
           100.0 * f.ourPass / f.n, 100.0 * f.cvPass / f.n, 100.0 * f.sameVerdict / f.n,
           100.0 * f.sameStage / f.n, s.n ? 1e6 * s.ourPass / s.n : 0.0,
           s.n ? 1e6 * s.cvPass / s.n : 0.0);
  }
  int full = 0;
  while (full < 5 && cuts[full] != K) ++full;
  const Tally &f = faces[full], &s = scenes[full];
  printf("all %d stages: faces accepted %ld (OpenCV %ld) of %ld, scene windows accepted %ld (OpenCV %ld) of %ld\n",
         K, f.ourPass, f.cvPass, f.n, s.ourPass, s.cvPass, s.n);
  ASSERT_GT(f.n, 1000);
  EXPECT_GE(f.sameVerdict, f.n * 99 / 100);
  EXPECT_GE(f.sameStage, f.n * 97 / 100);
  // Nearly every scene window is rejected by both; a model that accepted
  // scene windows OpenCV rejects would show here.
  EXPECT_GE(s.sameVerdict, s.n - s.n / 10000 - 2);
  // Acceptance of faces: on a par with OpenCV's (the full run reports the
  // exact counts).
  EXPECT_GE(f.ourPass, f.cvPass - f.n / 500);
}

}  // namespace
