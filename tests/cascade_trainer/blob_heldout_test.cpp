// The shipped smile and eye blobs on a fixed held-out subset of the face
// data (never trained on), against floors a few points under the committed
// report (tools/cascade_trainer/blob_report.md; this subset measured GENKI
// level 2 hits 0.861, false flags 0.118 on the 147 of 200 faces the face
// engine boxes, eyes found on 0.958 of the faces, CEW bands 0.953 open,
// 0.140 closed), and on scikit-image's
// astronaut photo. The sets are decoded into the build tree when the build
// is configured (decode_sets.py); without the data the tests skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qmsmileblink.h"
#include "smileblink/model/trained_cascades.h"
#include "tools/cascade_trainer/band_scan.h"
#include "tools/cascade_trainer/tile_faces.h"

namespace {

using namespace trainer;

const std::string kSets = QM_BLOB_SETS;

struct Rate {
  int n = 0, k = 0;
  void Add(bool v) { ++n, k += v; }
  double Share() const { return n ? (double)k / n : 0; }
};

bool Flagged(SmileEngine *s, BlinkEngine *b, const DetectorFrame &f, const MLong face[4]) {
  MLong rect[4] = {face[0], face[1], face[2], face[3]}, orientation = 1;
  DetectorFaceList list = {rect, &orientation, 1};
  DetectorResult r{};
  const MRESULT st = s ? QSSD_SmileDetect_STATICIMG(nullptr, s, &f, &list, &r, nullptr, nullptr)
                       : QSBD_BlinkDetect(nullptr, b, &f, &list, &r, nullptr, nullptr);
  EXPECT_EQ(st, 0);
  return st == 0 && r.flags[0] == 1;
}

TEST(BlobHeldOut, SmileAndEyeFloors) {
  const std::vector<FaceTile> genki = ReadFaceTiles(kSets, kGenki);
  const std::vector<FaceTile> lfw = ReadFaceTiles(kSets, kLfw);
  const std::vector<EyePatch> cew = ReadEyePatches(QM_DATA_DIR, kSets);
  if (genki.empty() || lfw.empty() || cew.empty())
    GTEST_SKIP() << "no decoded face data in " << kSets << " (needs " QM_DATA_DIR ")";
  SmileEngine *smile = nullptr;
  BlinkEngine *blink = nullptr;
  ASSERT_EQ(QSSD_InitSmileEngine(nullptr, &smile, 2), 0);
  ASSERT_EQ(QSSD_SetKidsPriority(smile, 0), 0);
  ASSERT_EQ(QSBD_InitBlinkEngine(nullptr, &blink), 0);
  TileFaceFinder finder;
  TileFrame f;
  MLong face[4];
  // The first 100 held-out smiling and 100 neutral GENKI-4K faces.
  Rate hits, falseFlags;
  int taken[2] = {0, 0};
  for (const FaceTile &t : genki) {
    if (t.split != kHeldOut || taken[t.smile] == 100) continue;
    ++taken[t.smile];
    MakeTileFrame(t, &f);
    if (!finder.Find(f, face)) continue;
    (t.smile == kPositiveClass ? hits : falseFlags).Add(Flagged(smile, nullptr, f.frame, face));
  }
  // The first 120 held-out lfw-expressions faces known open-eyed.
  Rate eyes;
  for (const FaceTile &t : lfw) {
    if (t.split != kHeldOut || t.eyes != kPositiveClass || eyes.n == 120) continue;
    MakeTileFrame(t, &f);
    if (finder.Find(f, face)) eyes.Add(Flagged(nullptr, blink, f.frame, face));
  }
  // The first 150 held-out CEW open and closed patches as eye bands.
  const qsb::CascadeBlob eb = qsb::TrainedCascade(qsb::kCascEye);
  BandEyeJudge judge(std::vector<uint8_t>(eb.data, eb.data + eb.length));
  ASSERT_TRUE(judge.ok());
  Rate open, closed;
  for (const EyePatch &p : cew) {
    Rate &r = p.open ? open : closed;
    if (p.split != kHeldOut || r.n == 150) continue;
    r.Add(judge.FindsEye(SyntheticEyeBand(p).data()));
  }
  printf("[ held out ] GENKI level 2: hits %.3f of %d, false flags %.3f of %d; eye found on %.3f "
         "of %d open-eyed faces; CEW bands found %.3f of %d open, %.3f of %d closed\n",
         hits.Share(), hits.n, falseFlags.Share(), falseFlags.n, eyes.Share(), eyes.n, open.Share(),
         open.n, closed.Share(), closed.n);
  EXPECT_GE(hits.n + falseFlags.n, 140);
  EXPECT_GE(hits.Share(), HITS_FLOOR);
  EXPECT_LE(falseFlags.Share(), FALSE_FLAGS_CEILING);
  EXPECT_GE(eyes.Share(), EYES_FLOOR);
  EXPECT_GE(open.Share(), CEW_OPEN_FLOOR);
  EXPECT_LE(closed.Share(), CEW_CLOSED_CEILING);
  QSSD_UninitSmileEngine(nullptr, &smile);
  QSBD_UninitBlinkEngine(nullptr, &blink);
}

TEST(BlobHeldOut, AstronautFaceSmileAndEye) {
  FILE *in = fopen((kSets + "/astronaut.ppm").c_str(), "rb");
  if (!in) GTEST_SKIP() << "no astronaut.ppm in " << kSets << " (needs python3-skimage)";
  int w = 0, h = 0, maxval = 0;
  ASSERT_EQ(fscanf(in, "P6 %d %d %d", &w, &h, &maxval), 3);
  fgetc(in);
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  ASSERT_EQ(fread(rgb.data(), 1, rgb.size(), in), rgb.size());
  fclose(in);
  FaceImageInfo info = {w, h, 17, 3 * w};
  FaceEngine *engine = nullptr;
  FaceResult result{};
  ASSERT_EQ(QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 1, 1000, 16), 0);
  ASSERT_EQ(QMFPAF_StillImageFaceDetection(nullptr, engine, rgb.data(), &result, &info, nullptr,
                                           nullptr, nullptr, nullptr),
            0);
  ASSERT_GE(result.count, 1);
  const MLong face[4] = {result.rects[0], result.rects[1], result.rects[2], result.rects[3]};
  QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
  // The face lies in the photo's upper middle (x 170..300, y 60..200).
  EXPECT_GT(face[0], 120);
  EXPECT_LT(face[2], 340);
  EXPECT_LT(face[1], 140);
  DetectorFrame frame = {w, h, 17, 3 * w, rgb.data(), nullptr, nullptr, nullptr};
  SmileEngine *smile = nullptr;
  BlinkEngine *blink = nullptr;
  ASSERT_EQ(QSSD_InitSmileEngine(nullptr, &smile, 2), 0);
  ASSERT_EQ(QSBD_InitBlinkEngine(nullptr, &blink), 0);
  EXPECT_TRUE(Flagged(smile, nullptr, frame, face));
  EXPECT_TRUE(Flagged(nullptr, blink, frame, face));
  QSSD_UninitSmileEngine(nullptr, &smile);
  QSBD_UninitBlinkEngine(nullptr, &blink);
}

}  // namespace
