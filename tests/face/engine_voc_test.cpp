// Real group photos: the face data's eval/voc9 photos and their face boxes,
// searched by a still-image detection at the photo's own resolution, with
// recall and false positives reported next to OpenCV's detectMultiScale
// with haarcascade_frontalface_alt on the same photos (tests/face/fixtures/
// engine/voc9_opencv.txt, made by tools/face_engine/voc9_opencv.py): the
// engine with the model converted from that cascade, and with the built-in
// model.
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "face/engine/engine_internal.h"
#include "qmfpaf.h"
#include "support/face_model_tables.h"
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
 * its side is `minSide` to 2.5 times the box's (cascade windows reach above
 * the brows the boxes stop at; on these photos the model converted from
 * OpenCV's cascade frames a face in about 1.3 times its box, the built-in
 * model in about 0.95, so it takes 0.65 where the converted one takes 0.8);
 * each box and each detection count once. */
struct Score {
  int found = 0, boxes = 0, strays = 0;
};

Score Match(const std::vector<Square> &truth, const std::vector<Square> &found,
            double minSide = 0.8) {
  Score s;
  s.boxes = (int)truth.size();
  std::vector<bool> used(found.size(), false);
  for (const Square &t : truth) {
    const double cx = t.x + t.w / 2, cy = t.y + t.h / 2, side = (t.w + t.h) / 2;
    for (size_t i = 0; i < found.size(); ++i) {
      const Square &d = found[i];
      if (used[i] || cx < d.x || cx > d.x + d.w || cy < d.y || cy > d.y + d.h) continue;
      if (d.w < minSide * side || d.w > 2.5 * side) continue;
      used[i] = true;
      ++s.found;
      break;
    }
  }
  for (bool u : used) s.strays += u ? 0 : 1;
  return s;
}

/* The engine's detections on one photo with a model table (the built-in
 * model when null). */
std::vector<Square> Detect(const enginetest::Rgb &pic, const std::vector<uint8_t> *table) {
  // An engine at the photo's own size with the largest face scale it
  // allows: the detection image is the photo itself.
  const MLong format = 17;
  FaceImageInfo info = {pic.width, pic.height, format, 3 * pic.width};
  FaceEngine *engine = nullptr;
  FaceResult result{};
  std::vector<Square> found;
  if (qm_face::InitialFaceEngineWithModel(nullptr, &info, &result, &engine, 3, 1000, 16,
                                          table ? table->data() : nullptr,
                                          table ? (MDWord)table->size() : 0) != 0) {
    ADD_FAILURE() << "engine init";
    return found;
  }
  QMFPAF_SetFaceOutPriority(engine, 2);
  const std::vector<MByte> bytes = enginetest::ToLayout(pic, format);
  EXPECT_EQ(QMFPAF_StillImageFaceDetection(nullptr, engine, bytes.data(), &result, &info, nullptr,
                                           nullptr, nullptr, nullptr),
            0);
  for (MLong i = 0; i < result.count; ++i) {
    const MLong *r = result.rects + 4 * i;
    found.push_back({(double)r[0], (double)r[1], (double)(r[2] + 1 - r[0]),
                     (double)(r[3] + 1 - r[1])});
  }
  QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
  return found;
}

TEST(EngineVoc, GroupPhotosBesideOpenCv) {
  const Boxes truth = ReadBoxes(std::string(QM_DATA_DIR) + "/eval/voc9/boxes.txt");
  const Boxes opencv =
      ReadBoxes(std::string(QM_TEST_SOURCE_DIR) + "/face/fixtures/engine/voc9_opencv.txt");
  if (truth.empty()) GTEST_SKIP() << "eval/voc9 of the face data missing in " QM_DATA_DIR;
  const std::vector<uint8_t> converted = facetest::ConvertedModelTable();
  ASSERT_FALSE(converted.empty());
  Score conv, builtin, theirs;
  int photos = 0;
  for (const auto &entry : truth) {
    const std::string stem = entry.first.substr(0, entry.first.size() - 4);
    enginetest::Rgb pic;
    if (!enginetest::ReadPnm(enginetest::DecodedDir() + "/voc9_" + stem + ".ppm", &pic))
      GTEST_SKIP() << "voc9 photos not decoded in " << enginetest::DecodedDir()
                   << " (needs ffmpeg when the build is configured)";
    ++photos;
    const auto it = opencv.find(entry.first);
    const Score a = Match(entry.second, Detect(pic, &converted));
    const Score c = Match(entry.second, Detect(pic, nullptr), 0.65);
    const Score b = Match(entry.second, it == opencv.end() ? std::vector<Square>() : it->second);
    printf("[ voc9     ] %s: %d boxes; engine finds %d (%d stray) with the converted model, "
           "%d (%d stray) with the built-in one; OpenCV %d (%d stray)\n",
           entry.first.c_str(), a.boxes, a.found, a.strays, c.found, c.strays, b.found, b.strays);
    const std::pair<Score *, Score> sums[] = {{&conv, a}, {&builtin, c}, {&theirs, b}};
    for (const auto &p : sums)
      p.first->found += p.second.found, p.first->boxes += p.second.boxes,
          p.first->strays += p.second.strays;
  }
  printf("[ voc9     ] %d photos, %d boxes: engine recall %.0f %% with %d false positives "
         "(converted model), %.0f %% with %d (built-in model); OpenCV recall %.0f %% with %d "
         "false positives\n",
         photos, conv.boxes, 100.0 * conv.found / conv.boxes, conv.strays,
         100.0 * builtin.found / builtin.boxes, builtin.strays, 100.0 * theirs.found / theirs.boxes,
         theirs.strays);
  // The reference's own figures stay what the fixture says; with OpenCV's
  // cascade the engine finds most boxed faces with few false positives;
  // the built-in model (measured 31 of 43, no false positive) finds fewer
  // of these small faces but stays clean.
  EXPECT_EQ(theirs.boxes, 43);
  EXPECT_GE(conv.found * 100, 80 * conv.boxes);
  EXPECT_LE(conv.strays, 3);
  EXPECT_GE(builtin.found * 100, 68 * builtin.boxes);
  EXPECT_LE(builtin.strays, 1);
}

}  // namespace
