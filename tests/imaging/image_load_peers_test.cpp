// Whole JPEG loads against libjpeg-turbo: B,G,R and 5-6-5 bitmaps against
// `djpeg -dct int` (files of the zoom references' host step), and the planes
// of I420, NV21 and grey loads at each reduction against the
// tjDecompressToYUVPlanes files of the JPEG decoder tests' host step, within
// that decoder's tolerances (1/8 within 1 as the decoder's 1/8).
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "imaging/codec_rig.h"
#include "qmbitmap.h"
#include "qmimgfile.h"
#include "support/file_bytes.h"
#include "support/jpeg_decode.h"

namespace {

// A binary PPM's R,G,B bytes and size (false when unreadable).
bool ReadPpm(const std::string &path, int *w, int *h, std::vector<uint8_t> *rgb) {
  std::vector<uint8_t> file;
  if (!qmtest::ReadFileBytes(path, &file) || file.size() < 16) return false;
  int maxv = 0, used = 0;
  const std::string head(file.begin(), file.begin() + 32);
  if (sscanf(head.c_str(), "P6 %d %d %d%n", w, h, &maxv, &used) != 3 || maxv != 255) return false;
  const size_t at = static_cast<size_t>(used) + 1, n = static_cast<size_t>(3) * *w * *h;
  if (file.size() < at + n) return false;
  rgb->assign(file.begin() + at, file.begin() + at + n);
  return true;
}

MBITMAP Load(hQMCM mgr, const std::string &bytes, MDWord format, MLong w = 0, MLong h = 0) {
  codectest::ReadStream in(bytes);
  MBITMAP bm = {};
  bm.dwPixelArrayFormat = format;
  bm.lWidth = w;
  bm.lHeight = h;
  EXPECT_EQ(MdBitmapLoad(mgr, in.s, FILETYPE_JPEG, &bm), QM_OK);
  return bm;
}

double Psnr(double sumSq, double count) { return 10 * log10(255.0 * 255.0 / (sumSq / count + 1e-12)); }

// PSNR of a 24-bit and a 5-6-5 load against an R,G,B picture (the 5-6-5
// one against the picture cut to the same fields: a level apart either side
// of a field step already costs a whole step).
struct Psnrs {
  double rgb24 = 0, rgb565 = 0;
};
Psnrs Against(const MBITMAP &bgr, const MBITMAP &r565, const std::vector<uint8_t> &ref, int w, int h) {
  double sq = 0, sq565 = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t *want = &ref[3 * (y * w + x)];
      const MByte *got = bgr.pPlane[0] + y * bgr.lPitch[0] + 3 * x;
      for (int k = 0; k < 3; ++k) sq += (double(got[2 - k]) - want[k]) * (double(got[2 - k]) - want[k]);
      const int p = r565.pPlane[0][y * r565.lPitch[0] + 2 * x] | r565.pPlane[0][y * r565.lPitch[0] + 2 * x + 1] << 8;
      const double f[3] = {double(p >> 11) * 8, double((p >> 5) & 63) * 4, double(p & 31) * 8};
      const double wf[3] = {double(want[0] >> 3) * 8, double(want[1] >> 2) * 4, double(want[2] >> 3) * 8};
      for (int k = 0; k < 3; ++k) sq565 += (f[k] - wf[k]) * (f[k] - wf[k]);
    }
  return Psnrs{Psnr(sq, 3.0 * w * h), Psnr(sq565, 3.0 * w * h)};
}

// 24-bit loads against `djpeg -dct int -nosmooth` (chroma repeated, as the
// converter repeats it): 40 dB; 5-6-5 loads there and every load against
// plain `djpeg -dct int`, whose chroma is interpolated (the fixtures'
// saturated colour detail costs up to 11 dB), at the measured floors.
TEST(ImageLoadPeers, RgbAgainstDjpeg) {
  codectest::LibraryManager lib;
  const std::string refs = std::string(QM_TEST_BINARY_DIR) + "/zoom_refs/";
  struct Case { const char *name; double plain565, fancy24, fancy565; } cases[] = {
      {"s420_101x75", 39.0, 32.9, 32.1}, {"s444_101x75", 39.4, 45.3, 39.4}, {"s422h_101x75", 39.1, 35.5, 34.3},
      {"grey_101x75", 43.0, 51.0, 43.0}, {"prog_101x75", 39.0, 32.9, 32.1},  {"photo", 39.7, 42.4, 38.3}};
  int compared = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int w = 0, h = 0, w2 = 0, h2 = 0;
    std::vector<uint8_t> fancy, plain;
    if (!ReadPpm(refs + c.name + ".ppm", &w, &h, &fancy) || !ReadPpm(refs + c.name + ".nosmooth.ppm", &w2, &h2, &plain))
      continue;
    ++compared;
    std::string jpeg = jpegtest::Fixture(std::string(c.name) + ".jpg");
    if (jpeg.empty()) {
      std::vector<uint8_t> b;
      qmtest::ReadFileBytes(refs + c.name + ".jpg", &b);
      jpeg.assign(b.begin(), b.end());
    }
    MBITMAP bgr = Load(lib.h, jpeg, MPAF_RGB24_B8G8R8), r565 = Load(lib.h, jpeg, MPAF_RGB16_R5G6B5);
    ASSERT_EQ(bgr.lWidth, w);
    ASSERT_EQ(bgr.lHeight, h);
    const Psnrs a = Against(bgr, r565, plain, w, h), b = Against(bgr, r565, fancy, w, h);
    printf("[ psnr ] %s: -nosmooth 24-bit %.2f dB, 5-6-5 %.2f dB; interpolated chroma %.2f dB, %.2f dB\n", c.name,
           a.rgb24, a.rgb565, b.rgb24, b.rgb565);
    EXPECT_GE(a.rgb24, 40.0);
    EXPECT_GE(a.rgb565, c.plain565);
    EXPECT_GE(b.rgb24, c.fancy24);
    EXPECT_GE(b.rgb565, c.fancy565);
    MdBitmapFree(&bgr);
    MdBitmapFree(&r565);
  }
  if (compared == 0) GTEST_SKIP() << "no djpeg reference files (host step)";
}

// The loaded bitmap's planes as the decoder tests compare them: I420 and
// grey directly, NV21's interleaved V,U split in two; chroma over its whole
// samples (the decoder component repeats the neighbour in a sample that
// covers one pixel of an odd width or height, as the decoder tests leave
// those samples out).
std::vector<jpegtest::Plane> Planes(const MBITMAP &bm) {
  std::vector<jpegtest::Plane> out;
  auto take = [&](const MByte *p, MLong pitch, int w, int h, int step) {
    jpegtest::Plane pl;
    pl.width = w;
    pl.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pl.data.push_back(p[y * pitch + x * step]);
    out.push_back(pl);
  };
  const int w = bm.lWidth, h = bm.lHeight;
  take(bm.pPlane[0], bm.lPitch[0], w, h, 1);
  if (bm.dwPixelArrayFormat == MPAF_YUV_PLANAR_420) {
    take(bm.pPlane[1], bm.lPitch[1], w / 2, h / 2, 1);
    take(bm.pPlane[2], bm.lPitch[2], w / 2, h / 2, 1);
  } else if (bm.dwPixelArrayFormat == MPAF_YUV_NV21) {
    take(bm.pPlane[1], bm.lPitch[1], w / 2, h / 2, 2);  // U, one byte after V
    take(bm.pPlane[2], bm.lPitch[2], w / 2, h / 2, 2);
  }
  return out;
}

TEST(ImageLoadPeers, PlanesAgainstTurboJpeg) {
  codectest::LibraryManager lib;
  int compared = 0;
  // Reduced loads decode at the reduction without resampling only when the
  // image divides by it: 20 x 16 at 1/2 and 1/4; at 1/8 120 x 88 (decoded
  // in bands) and 128 x 96 (on the MCU grid: straight into the planes).
  struct Case { const char *name; MDWord format; int w, h; std::vector<int> scales; } cases[] = {
      {"s420_101x75.jpg", MPAF_YUV_PLANAR_420, 101, 75, {1}}, {"s420_101x75.jpg", MPAF_YUV_NV21, 101, 75, {1}},
      {"prog_101x75.jpg", MPAF_YUV_PLANAR_420, 101, 75, {1}}, {"grey_101x75.jpg", MPAF_GRAY8, 101, 75, {1}},
      {"s420_20x16.jpg", MPAF_YUV_PLANAR_420, 20, 16, {1, 2, 4}}, {"s420_20x16.jpg", MPAF_YUV_NV21, 20, 16, {1, 2, 4}},
      {"s420_120x88.jpg", MPAF_YUV_PLANAR_420, 120, 88, {8}},    {"s420_120x88.jpg", MPAF_YUV_NV21, 120, 88, {8}},
      {"s420_128x96.jpg", MPAF_YUV_PLANAR_420, 128, 96, {8}},    {"s420_128x96.jpg", MPAF_YUV_NV21, 128, 96, {8}}};
  for (const Case &c : cases)
    for (int scale : c.scales) {
      std::vector<jpegtest::Plane> ref;
      if (!jpegtest::ReferencePlanes(c.name, scale, &ref)) continue;
      SCOPED_TRACE(testing::Message() << c.name << " " << std::hex << c.format << std::dec << " at 1/" << scale);
      ++compared;
      MBITMAP bm = Load(lib.h, jpegtest::Fixture(c.name), c.format, c.w / scale, c.h / scale);
      const std::vector<jpegtest::Plane> got = Planes(bm);
      ASSERT_LE(got.size(), ref.size());
      for (size_t k = 0; k < got.size(); ++k) {
        const jpegtest::Diff d = jpegtest::Compare(got[k], ref[k]);
        if (scale == 1) {
          EXPECT_LE(d.maxAbs, 1) << k;
          EXPECT_LE(d.meanAbs, 0.55) << k;
        } else if (scale == 8) {
          EXPECT_LE(d.maxAbs, 1) << k;
        } else {
          EXPECT_GE(d.psnr, scale == 2 ? 34.0 : 29.0) << k;
        }
      }
      MdBitmapFree(&bm);
    }
  if (compared == 0) GTEST_SKIP() << "no TurboJPEG reference files (host step)";
}

}  // namespace
