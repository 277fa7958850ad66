// The converter against reference files written by the converter_references
// setup step: numpy's eight orientations (byte-exact) and OpenCV's bilinear
// resizes of scene photos (luma PSNR of at least 35 dB, 2:1 and 1:2).
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "qmpp.h"
#include "support/file_bytes.h"
#include "support/pp_images.h"

namespace {

using qmtest::PPImage;

// Runs the converter on inputs read from disk and compares its output with files made by other
// libraries. The readers bring file bytes into memory, Convert runs one conversion from a fresh
// handle, and the two tests judge the result: byte equality for orientations, a PSNR floor for
// resizes. With no reference files present the tests skip, so the setup step has to run first.
const std::string kRefs = std::string(QM_TEST_BINARY_DIR) + "/converter_refs/";

using qmtest::ReadFileBytes;

// A grey PGM as written by the setup step.
bool ReadPgm(const std::string &path, int *w, int *h, std::vector<uint8_t> *pixels) {
  std::vector<uint8_t> data;
  if (!ReadFileBytes(path, &data)) return false;
  int maxval = 0, used = 0;
  std::string head(data.begin(), data.begin() + std::min<size_t>(data.size(), 64));
  // %n does not count towards sscanf's return value, so 3 means width, height and maxval were all
  // read.
  if (sscanf(head.c_str(), "P5 %d %d %d%n", w, h, &maxval, &used) != 3 || maxval != 255) return false;
  // One whitespace byte separates maxval from the pixels. For "P5 10 6 255" used is 11, so pixels
  // start at 12 and the file needs at least 72 bytes.
  size_t start = (size_t)used + 1, n = (size_t)*w * (size_t)*h;
  if (data.size() < start + n) return false;
  pixels->assign(data.begin() + (long)start, data.begin() + (long)(start + n));
  return true;
}

MRESULT Convert(PPImage &dst, PPImage &src, MLong resample, MLong orientation) {
  MPPImageInfo d = {dst.format, dst.width, dst.height, nullptr}, s = {src.format, src.width, src.height, nullptr};
  MPPParam p = {};
  p.lResample = resample;
  p.dwOrientation = orientation;
  p.lBlockMode = 256;
  MPPHandle *h = nullptr;
  MRESULT rc = MPPCreate(&d, &s, &p, &h);
  // Processing runs only when creation returned 0, so rc holds the first failure; MPPDestroy is
  // reached on both paths and leaves rc alone.
  if (rc == 0) rc = MPProcess(h, dst.planes, nullptr, dst.pitches, src.planes, src.pitches);
  MPPDestroy(h);
  return rc;
}

// Copies consecutive plane bytes of a reference file into an image.
void Load(const std::vector<uint8_t> &bytes, PPImage *img) {
  // Plane lengths come from the image, not the file, so bytes must hold at least their sum.
  size_t at = 0;
  for (int p = 0; p < img->layout.count; ++p) {
    std::copy(bytes.begin() + (long)at, bytes.begin() + (long)(at + img->buf[p].size()), img->buf[p].begin());
    at += img->buf[p].size();
  }
}

TEST(ConverterReference, OrientationsMatchNumpy) {
  const int w = 10, h = 6;
  struct Case {
    const char *name;
    MDWord format;
  };
  const Case cases[] = {{"grey", 0x64000000u}, {"bgr", 0x16000777u}, {"bgrx", 0x17000777u}, {"i420", 0x50000811u}};
  std::vector<uint8_t> srcBytes, want;
  // Only this first file decides between skipping and running; past it, a missing reference is a
  // failure.
  if (!ReadFileBytes(kRefs + "grey_src.bin", &srcBytes)) GTEST_SKIP() << "no numpy references in " << kRefs;
  for (const Case &c : cases) {
    ASSERT_TRUE(ReadFileBytes(kRefs + c.name + "_src.bin", &srcBytes));
    PPImage src(c.format, w, h);
    ASSERT_EQ(srcBytes.size(), src.buf[0].size() + src.buf[1].size() + src.buf[2].size());
    Load(srcBytes, &src);
    for (MLong o = 0; o < 8; ++o) {
      ASSERT_TRUE(ReadFileBytes(kRefs + c.name + "_o" + std::to_string(o) + ".bin", &want));
      // Odd orientations exchange the axes, so the 10x6 source gives a 6x10 destination.
      const bool swap = o & 1;
      PPImage dst(c.format, swap ? h : w, swap ? w : h), ref(c.format, swap ? h : w, swap ? w : h);
      Load(want, &ref);
      ASSERT_EQ(Convert(dst, src, 0, o), 0);
      EXPECT_TRUE(dst.SameBytes(ref)) << c.name << " orientation " << o << ": " << dst.FirstDifference(ref);
    }
  }
}

// b must be at least as long as a. A constant difference of 4 gives 36.1 dB and one of 5 gives
// 34.2 dB; equal images return 99, which avoids dividing by zero.
double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
  if (sum == 0) return 99;
  return 10 * log10(255.0 * 255.0 * (double)a.size() / sum);
}

TEST(ConverterReference, BilinearMatchesOpenCV) {
  const char *scenes[] = {"img_001", "img_012", "img_024", "img_033", "img_046",
                          "img_056", "img_069", "img_078", "img_089", "img_099"};
  int compared = 0;
  for (const char *scene : scenes) {
    const std::string stem = kRefs + "scene_" + scene;
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    if (!ReadPgm(stem + "_src.pgm", &w, &h, &pixels)) continue;
    PPImage src(0x64000000u, w, h);
    src.buf[0] = pixels;
    // Assigning the vector may move its storage, so the plane pointer has to be set again.
    src.planes[0] = src.buf[0].data();
    struct Size {
      const char *suffix;
      int w, h;
    };
    for (const Size &s : {Size{"_half.pgm", w / 2, h / 2}, Size{"_double.pgm", w * 2, h * 2}}) {
      int rw = 0, rh = 0;
      std::vector<uint8_t> ref;
      ASSERT_TRUE(ReadPgm(stem + s.suffix, &rw, &rh, &ref)) << stem << s.suffix;
      ASSERT_EQ(rw, s.w);
      ASSERT_EQ(rh, s.h);
      PPImage dst(0x64000000u, s.w, s.h);
      ASSERT_EQ(Convert(dst, src, 2, 0), 0);
      const double psnr = Psnr(dst.buf[0], ref);
      EXPECT_GE(psnr, 35.0) << scene << s.suffix;
      RecordProperty(std::string(scene) + s.suffix, std::to_string(psnr));
    }
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "no scene references in " << kRefs << " (scene data, ffmpeg or cv2 missing)";
  // Scenes without a source were passed over above, so a partly written set fails here instead of
  // skipping.
  EXPECT_EQ(compared, 10);
}

}  // namespace
