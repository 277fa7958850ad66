// Real group photos: the face data's eval/voc9 photos and their face boxes,
// searched by a still-image detection at the photo's own resolution, with
// recall and false positives reported next to OpenCV's detectMultiScale
// with the same cascade on the same photos (tests/face/fixtures/engine/
// voc9_opencv.txt, made by tools/face_engine/voc9_opencv.py).
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qmfpaf.h"
#include "support/engine_scenes.h"

namespace {

struct Square {
  double x, y, w, h;
};

using Boxes = std::map<std::string, std::vector<Square>>;

Boxes ReadBoxes(const std::string &path) {
  Boxes boxes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string name;
    Square b;
    if (s >> name >> b.x >> b.y >> b.w >> b.h) boxes[name].push_back(b);
  }
  return boxes;
}

/* A detection finds a boxed face when the box's centre lies inside it and
 * its side is 0.8 to 2.5 times the box's (cascade windows reach above the
 * brows the boxes stop at); each box and each detection count once. */
struct Score {
  int found = 0, boxes = 0, strays = 0;
};

Score Match(const std::vector<Square> &truth, const std::vector<Square> &found) {
  Score s;
  s.boxes = (int)truth.size();
  std::vector<bool> used(found.size(), false);
  for (const Square &t : truth) {
    const double cx = t.x + t.w / 2, cy = t.y + t.h / 2, side = (t.w + t.h) / 2;
    for (size_t i = 0; i < found.size(); ++i) {
      const Square &d = found[i];
      if (used[i] || cx < d.x || cx > d.x + d.w || cy < d.y || cy > d.y + d.h) continue;
      if (d.w < 0.8 * side || d.w > 2.5 * side) continue;
      used[i] = true;
      ++s.found;
      break;
    }
  }
  for (bool u : used) s.strays += u ? 0 : 1;
  return s;
}

TEST(EngineVoc, GroupPhotosBesideOpenCv) {
  const Boxes truth = ReadBoxes(std::string(QM_DATA_DIR) + "/eval/voc9/boxes.txt");
  const Boxes opencv =
      ReadBoxes(std::string(QM_TEST_SOURCE_DIR) + "/face/fixtures/engine/voc9_opencv.txt");
  if (truth.empty()) GTEST_SKIP() << "eval/voc9 of the face data missing in " QM_DATA_DIR;
  Score ours, theirs;
  int photos = 0;
  for (const auto &entry : truth) {
    const std::string stem = entry.first.substr(0, entry.first.size() - 4);
    enginetest::Rgb pic;
    if (!enginetest::ReadPnm(enginetest::DecodedDir() + "/voc9_" + stem + ".ppm", &pic))
      GTEST_SKIP() << "voc9 photos not decoded in " << enginetest::DecodedDir()
                   << " (needs ffmpeg when the build is configured)";
    ++photos;
    // An engine at the photo's own size with the largest face scale it
    // allows: the detection image is the photo itself.
    const MLong format = 17;
    FaceImageInfo info = {pic.width, pic.height, format, 3 * pic.width};
    FaceEngine *engine = nullptr;
    FaceResult result{};
    ASSERT_EQ(QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 3, 1000, 16), 0);
    QMFPAF_SetFaceOutPriority(engine, 2);
    const std::vector<MByte> bytes = enginetest::ToLayout(pic, format);
    ASSERT_EQ(QMFPAF_StillImageFaceDetection(nullptr, engine, bytes.data(), &result, &info,
                                             nullptr, nullptr, nullptr, nullptr),
              0);
    std::vector<Square> found;
    for (MLong i = 0; i < result.count; ++i) {
      const MLong *r = result.rects + 4 * i;
      found.push_back({(double)r[0], (double)r[1], (double)(r[2] + 1 - r[0]),
                       (double)(r[3] + 1 - r[1])});
    }
    QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
    const auto it = opencv.find(entry.first);
    const Score a = Match(entry.second, found);
    const Score b = Match(entry.second, it == opencv.end() ? std::vector<Square>() : it->second);
    printf("[ voc9     ] %s: %d boxes; engine finds %d (%d stray), OpenCV %d (%d stray)\n",
           entry.first.c_str(), a.boxes, a.found, a.strays, b.found, b.strays);
    ours.found += a.found, ours.boxes += a.boxes, ours.strays += a.strays;
    theirs.found += b.found, theirs.boxes += b.boxes, theirs.strays += b.strays;
  }
  printf("[ voc9     ] %d photos, %d boxes: engine recall %.0f %% with %d false positives; "
         "OpenCV recall %.0f %% with %d false positives\n",
         photos, ours.boxes, 100.0 * ours.found / ours.boxes, ours.strays,
         100.0 * theirs.found / theirs.boxes, theirs.strays);
  // The reference's own figures stay what the fixture says, and the engine
  // finds most boxed faces with few false positives.
  EXPECT_EQ(theirs.boxes, 43);
  EXPECT_GE(ours.found * 100, 80 * ours.boxes);
  EXPECT_LE(ours.strays, 3);
}

}  // namespace
