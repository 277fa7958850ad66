// Band crop to grey: the colour weights and byte orders of every layout, the
// identity and quarter-turn mappings, the mirror, the far edge, the layouts
// without a reading; every YUV layout of the face layout fixtures crops
// like ffmpeg's Y plane, turns and mirrors agree with scipy's
// map_coordinates (fixtures of tools/smileblink/make_crop_references.py), a
// frame turned with its band gives the upright crop byte for byte, no crop
// reads past a frame that ends at a guard page, and the vector crop gives
// the plain crop's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "face/prep/layouts.h"
#include "platform/cpu_features.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/cascade_blob_builder.h"
#include "smileblink/detect/band_crop.h"
#include "smileblink/detect/band_crop_fast.h"
#include "support/guard_page.h"

namespace {

using namespace qsb;

struct Dst {
  Dst(MLong w = 72, MLong h = 57) : img(qafCreateImage(w, h, AF_DEPTH_8U, 1, nullptr)) {
    memset(img->data, 0xAB, (size_t)img->rowBytes * h);
  }
  ~Dst() { qafReleaseImage(&img, nullptr); }
  MByte At(MLong x, MLong y) const { return img->data[(size_t)y * img->rowBytes + x]; }
  std::vector<MByte> Pixels() const {
    std::vector<MByte> v;
    for (MLong y = 0; y < img->height; ++y)
      v.insert(v.end(), img->data + (size_t)y * img->rowBytes,
               img->data + (size_t)y * img->rowBytes + img->width);
    return v;
  }
  afImage *img;
};

DetectorFrame Frame(MLong w, MLong h, MLong code, MLong pitch, const void *pixels) {
  DetectorFrame f = {w, h, code, pitch, (MVoid *)pixels, nullptr, nullptr, (MVoid *)pixels};
  return f;
}

TEST(BandCrop, GreyOfEachColourLayout) {
  struct Case {
    const char *what;
    MLong code;
    std::vector<MByte> pixel;  // one pixel, repeated over the frame
    MByte grey;
  } cases[] = {
      {"BGR white", 1, {255, 255, 255}, 255}, {"BGR green", 1, {0, 255, 0}, 182},
      {"BGR red", 1, {0, 0, 255}, 54},        {"BGR blue", 1, {255, 0, 0}, 18},
      {"BGRA red", 21, {0, 0, 255, 9}, 54},   {"RGB red (R, B swapped)", 17, {255, 0, 0}, 54},
      {"RGB blue", 17, {0, 0, 255}, 18},      {"R5G6B5 0xF800", 6, {0x00, 0xF8}, 74},
      {"B5G6R5 0xF800", 2, {0x00, 0xF8}, 28}, {"R5G6B5 0xFFFF", 6, {0xFF, 0xFF}, 250},
      {"B5G6R5 0xFFFF", 2, {0xFF, 0xFF}, 250},
      {"UYVY luma complemented", 18, {0, 55, 0, 55}, 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const MLong W = 16, Hf = 6, bpp = (MLong)c.pixel.size();
    std::vector<MByte> frame;
    for (MLong i = 0; i < W * Hf; ++i)
      frame.insert(frame.end(), c.pixel.begin(), c.pixel.end());
    const MLong pitch = c.code == 18 ? W * 2 : W * bpp;
    DetectorFrame f = Frame(W, Hf, c.code, pitch, frame.data());
    Dst d(9, 4);
    afCvtSizeColor(d.img, 1, 1, 12, 4, &f, 0, 1);
    for (MByte v : d.Pixels()) ASSERT_EQ(v, c.grey);
  }
}

TEST(BandCrop, LumaByteOrders) {
  // Code 12: each group of four bytes reversed; code 3: each pixel pair's
  // first pixel reads the pair's third byte, the second its first; code 9:
  // eight luma bytes, then eight chroma bytes.
  std::vector<MByte> row(32);
  for (int i = 0; i < 32; ++i) row[i] = (MByte)i;
  struct Case {
    MLong code;
    std::vector<MByte> want;
  } cases[] = {{12, {3, 2, 1, 0, 7, 6, 5, 4}},
               {3, {2, 0, 6, 4, 10, 8, 14, 12}},
               {4, {0, 2, 4, 6, 8, 10, 12, 14}},
               {8, {1, 3, 5, 7, 9, 11, 13, 15}},
               {9, {0, 1, 2, 3, 4, 5, 6, 7}},
               {5, {0, 1, 2, 3, 4, 5, 6, 7}}};
  for (const Case &c : cases) {
    std::vector<MByte> frame = row;
    frame.insert(frame.end(), row.begin(), row.end());  // a second row
    DetectorFrame f = Frame(12, 2, c.code, 32, frame.data());
    Dst d(8, 1);
    afCvtSizeColor(d.img, 0, 0, 8, 1, &f, 0, 1);
    EXPECT_EQ(d.Pixels(), c.want) << "code " << c.code;
  }
}

std::vector<MByte> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<MByte> v(n);
  for (MByte &b : v) b = (MByte)rng();
  return v;
}

TEST(BandCrop, IdentityTurnsMirrorAndTheFarEdge) {
  const MLong FW = 100, FH = 90;
  std::vector<MByte> px = Noise(FW * FH, 4);
  DetectorFrame f = Frame(FW, FH, 5, FW, px.data());
  auto at = [&](MLong c, MLong r) { return px[(size_t)r * FW + c]; };
  const MLong x = 7, y = 5;
  {
    Dst d;  // w = W, h = H: an exact copy
    afCvtSizeColor(d.img, x, y, 72, 57, &f, 0, 1);
    for (MLong i = 0; i < 57; ++i)
      for (MLong j = 0; j < 72; ++j) ASSERT_EQ(d.At(j, i), at(x + j, y + i)) << j << "," << i;
    Dst m;
    afCvtSizeColor(m.img, x, y, 72, 57, &f, 1, 1);
    for (MLong i = 0; i < 57; ++i)
      for (MLong j = 0; j < 72; ++j) ASSERT_EQ(m.At(71 - j, i), d.At(j, i));
  }
  {
    Dst d;  // orientation 2, h = W, w = H: (j, i) reads column x + i, row y + h - j
    afCvtSizeColor(d.img, x, y, 57, 72, &f, 0, 2);
    for (MLong i = 0; i < 57; ++i)
      for (MLong j = 0; j < 72; ++j) ASSERT_EQ(d.At(j, i), at(x + i, y + 72 - j)) << j << "," << i;
    Dst e;  // orientation 3: (j, i) reads column x + w - i, row y + j
    afCvtSizeColor(e.img, x, y, 57, 72, &f, 0, 3);
    for (MLong i = 0; i < 57; ++i)
      for (MLong j = 0; j < 72; ++j) ASSERT_EQ(e.At(j, i), at(x + 57 - i, y + j)) << j << "," << i;
  }
  {
    // A turned band starts on its far edge: orientation 2's first column
    // reads row y + h, orientation 3's first row column x + w. The next
    // row (column) there is not read, and the other axis is still
    // interpolated.
    const MLong w = 40, h = 61;
    const uint32_t sy = (uint32_t)((w << 16) / 57), sx = (uint32_t)((h << 16) / 72);
    auto lerp = [](MLong a, MLong b, uint32_t f) { return (MByte)(((a << 16) + (MLong)(f & 0xFFFF) * (b - a)) >> 16); };
    Dst d, e;
    afCvtSizeColor(d.img, x, y, w, h, &f, 0, 2);
    afCvtSizeColor(e.img, x, y, w, h, &f, 0, 3);
    for (MLong i = 0; i < 57; ++i) {
      const uint32_t C = ((uint32_t)x << 16) + (uint32_t)i * sy;
      const MLong c = (MLong)(C >> 16);
      ASSERT_EQ(d.At(0, i), lerp(at(c, y + h), at(c + 1, y + h), C)) << i;
    }
    for (MLong j = 0; j < 72; ++j) {
      const uint32_t R = ((uint32_t)y << 16) + (uint32_t)j * sx;
      const MLong r = (MLong)(R >> 16);
      ASSERT_EQ(e.At(j, 0), lerp(at(x + w, r), at(x + w, r + 1), R)) << j;
    }
  }
  {
    // Orientation 4 and the layouts without a reading leave it untouched.
    for (MLong o : {0L, 4L}) {
      Dst d;
      afCvtSizeColor(d.img, x, y, 30, 30, &f, 0, o);
      for (MByte v : d.Pixels()) ASSERT_EQ(v, 0xAB);
    }
    for (MLong code : {7L, 19L, 20L}) {
      DetectorFrame g = Frame(FW, FH, code, FW * 4, px.data());
      Dst d;
      afCvtSizeColor(d.img, 0, 0, 30, 30, &g, 0, 1);
      for (MByte v : d.Pixels()) ASSERT_EQ(v, 0xAB);
    }
  }
}

std::vector<MByte> ReadFile(const std::string &path) { return sbtest::ReadBytes(path); }

const std::string kPrep = std::string(QM_TEST_SOURCE_DIR) + "/face/fixtures/prep/";

TEST(BandCrop, EveryYuvLayoutCropsLikeFfmpegsLumaPlane) {
  const MLong W = 64, H = 48;
  std::vector<MByte> gray = ReadFile(kPrep + "picture.gray");
  ASSERT_EQ(gray.size(), (size_t)(W * H));
  DetectorFrame ref = Frame(W, H, 5, W, gray.data());
  struct Layout {
    MLong code;
    const char *file;
    MLong pitch;
  } layouts[] = {{3, "picture.yuyv_swapped", 2 * W}, {4, "picture.yuyv", 2 * W},
                 {5, "picture.i420", W},             {8, "picture.uyvy", 2 * W},
                 {9, "picture.p8yuv", 2 * W},        {10, "picture.nv21", W},
                 {11, "picture.nv12", W},            {12, "picture.luma_reversed", W},
                 {13, "picture.yuv422p", W},         {14, "picture.vyuy", 2 * W},
                 {15, "picture.yv12", W},            {16, "picture.nv16", W},
                 {18, "picture.neguyvy", 2 * W}};
  for (const Layout &l : layouts) {
    std::vector<MByte> px = ReadFile(kPrep + l.file);
    ASSERT_FALSE(px.empty()) << l.file;
    DetectorFrame f = Frame(W, H, l.code, l.pitch, px.data());
    for (MLong o = 1; o <= 3; ++o)
      for (MLong m = 0; m < 2; ++m) {
        Dst want, got;
        afCvtSizeColor(want.img, 3, 2, 53, 41, &ref, m, o);
        afCvtSizeColor(got.img, 3, 2, 53, 41, &f, m, o);
        EXPECT_EQ(got.Pixels(), want.Pixels()) << l.file << " o" << o << " m" << m;
      }
  }
}

TEST(BandCrop, TurnsAndMirrorAgreeWithScipy) {
  std::vector<MByte> gray = ReadFile(kPrep + "picture.gray");
  std::vector<MByte> refs =
      ReadFile(std::string(QM_TEST_SOURCE_DIR) + "/smileblink/fixtures/crop_turns.gray");
  FILE *f = fopen((std::string(QM_TEST_SOURCE_DIR) + "/smileblink/fixtures/crop_turns.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  DetectorFrame frame = Frame(64, 48, 5, 64, gray.data());
  char line[128];
  size_t n = 0;
  while (fgets(line, sizeof line, f)) {
    int o, m, x, y, w, h;
    if (sscanf(line, "%d %d %d %d %d %d", &o, &m, &x, &y, &w, &h) != 6) continue;
    ASSERT_LE((n + 1) * 72 * 57, refs.size());
    Dst d;
    afCvtSizeColor(d.img, x, y, w, h, &frame, m, o);
    std::vector<MByte> got = d.Pixels();
    int worst = 0;
    for (size_t k = 0; k < got.size(); ++k)
      worst = std::max(worst, std::abs((int)got[k] - (int)refs[n * 72 * 57 + k]));
    EXPECT_LE(worst, 2) << line;
    ++n;
  }
  fclose(f);
  EXPECT_EQ(n, 7u);
}

// Random frames of the layouts whose pixels are whole bytes (grey, BGR,
// BGRA, 5-6-5), turned a quarter turn each way with their band: the turned
// crop is the upright crop, byte for byte, mirrored or not (the vector
// forms where they apply).
TEST(BandCrop, TurnedFrameGivesTheUprightCrop) {
  std::mt19937 rng(61);
  auto pick = [&](MLong lo, MLong hi) { return lo + (MLong)(rng() % (uint32_t)(hi - lo + 1)); };
  const MLong codes[] = {5, 1, 21, 2};
  for (int n = 0; n < 400; ++n) {
    const MLong code = codes[n % 4];
    const MLong bpp = code == 5 ? 1 : code == 1 ? 3 : code == 21 ? 4 : 2;
    const MLong FW = pick(2, 150), FH = pick(2, 120);
    std::vector<MByte> up = Noise((size_t)(FW * FH * bpp), (uint32_t)n);
    const MLong x = pick(0, FW - 2), y = pick(0, FH - 2);
    const MLong w = pick(1, FW - 1 - x), h = pick(1, FH - 1 - y), m = pick(0, 1);
    Dst want(72, n % 2 ? 57 : 65);
    DetectorFrame fu = Frame(FW, FH, code, FW * bpp, up.data());
    afCvtSizeColor(want.img, x, y, w, h, &fu, m, 1);
    for (MLong o : {2L, 3L}) {
      // Orientation 2: upright (c, r) at column r, row FW - 1 - c; 3: at
      // column FH - 1 - r, row c.
      std::vector<MByte> t(up.size());
      for (MLong r = 0; r < FH; ++r)
        for (MLong c = 0; c < FW; ++c) {
          const MLong tc = o == 2 ? r : FH - 1 - r, tr = o == 2 ? FW - 1 - c : c;
          memcpy(&t[(size_t)((tr * FH + tc) * bpp)], &up[(size_t)((r * FW + c) * bpp)], (size_t)bpp);
        }
      const MLong tx = o == 2 ? y : FH - 1 - (y + h), ty = o == 2 ? FW - 1 - (x + w) : x;
      DetectorFrame ft = Frame(FH, FW, code, FH * bpp, t.data());
      Dst got(want.img->width, want.img->height);
      afCvtSizeColor(got.img, tx, ty, h, w, &ft, m, o);
      ASSERT_EQ(got.Pixels(), want.Pixels()) << "code " << code << " frame " << FW << "x" << FH
                                             << " band " << x << "," << y << " " << w << "x" << h
                                             << " o" << o << " m" << m;
    }
  }
}

// Random frames, bands, work-image sizes, mirror and orientation for every
// layout with a reading: the crop equals its plain form over the whole
// image (row padding included), and so does the vector crop wherever it
// takes the case, which must be most luma and RGB cases.
TEST(BandCrop, SimdCropEqualsThePlainCrop) {
  std::mt19937 rng(16);
  auto pick = [&](MLong lo, MLong hi) { return lo + (MLong)(rng() % (uint32_t)(hi - lo + 1)); };
  const MDWord cpu = qm::ReadCpuFeatures();
  int taken = 0, simdLayout = 0;
  for (int n = 0; n < 1500; ++n) {
    MLong code = pick(1, 21);
    if (code == 7 || code == 19 || code == 20) code = n % 2 ? 1 : 5;
    const qm_face::PixelLayout *l = qm_face::GetPixelLayout(code);
    const MLong FW = pick(2, 300), FH = pick(2, 200);
    const MLong pitch = (MLong)qm_face::RowBytes(l, FW) + pick(0, 9);
    // Mostly noise; a tenth black and white stripes for the largest steps.
    std::vector<MByte> px = Noise((size_t)pitch * FH, (uint32_t)n);
    if (n % 10 == 0)
      for (size_t i = 0; i < px.size(); ++i) px[i] = (i / 3) % 2 ? 255 : 0;
    const MLong x = pick(0, FW - 2), y = pick(0, FH - 2);
    const MLong w = pick(1, FW - 1 - x), h = pick(1, FH - 1 - y);
    const MLong o = n % 2 ? 1 : pick(1, 3), m = pick(0, 1);
    Dst plain(pick(1, 140), pick(1, 80)), got(plain.img->width, plain.img->height);
    DetectorFrame f = Frame(FW, FH, code, pitch, px.data());
    afCvtSizeColorPlain(plain.img, x, y, w, h, &f, m, o);
    afCvtSizeColor(got.img, x, y, w, h, &f, m, o);
    const size_t bytes = (size_t)plain.img->rowBytes * plain.img->height;
    ASSERT_EQ(0, memcmp(plain.img->data, got.img->data, bytes))
        << "code " << code << " band " << x << "," << y << " " << w << "x" << h << " o" << o
        << " m" << m;
    const bool rgb = l->kind == qm_face::kLayoutRgb24;
    if (!rgb && code != 5 && code != 10 && code != 11 && code != 13 && code != 15 && code != 16)
      continue;
    ++simdLayout;
    Dst fast(plain.img->width, plain.img->height);
    const CropBand band = {CropPlane(&f), pitch, x, y, w, h};
    const CropSamples samples = !rgb ? kCropLuma : l->rOff == 2 ? kCropBgr24 : kCropRgb24;
    if (!CropSimd(cpu, samples, band, fast.img, m != 0, o)) continue;
    ++taken;
    ASSERT_EQ(0, memcmp(plain.img->data, fast.img->data, bytes))
        << "code " << code << " band " << x << "," << y << " " << w << "x" << h << " m" << m;
  }
  if (cpu & (qm::kCpuSse2 | qm::kCpuNeon)) {
    EXPECT_GT(taken, simdLayout / 2);
  }
}

TEST(BandCrop, NoReadPastAFrameEndingAtAGuardPage) {
  const MLong W = 50, H = 40;
  for (MLong code = 1; code <= 21; ++code) {
    const qm_face::PixelLayout *l = qm_face::GetPixelLayout(code);
    if (l->kind == qm_face::kLayoutNone) continue;
    const MLong row = (MLong)qm_face::RowBytes(l, W);
    // The plane the crop reads, ending at the guard: luma only for the
    // planar layouts.
    const size_t bytes = (size_t)(H - 1) * row + row;
    qmtest::GuardedBuffer buf(bytes);
    std::vector<MByte> px = Noise(bytes, (uint32_t)code);
    buf.Fill(px.data(), bytes);
    DetectorFrame f = Frame(W, H, code, row, buf.data());
    for (MLong o = 1; o <= 3; ++o)
      for (MLong m = 0; m < 2; ++m) {
        Dst d;
        // The band's far edges are the frame's last column and row.
        afCvtSizeColor(d.img, W - 31, H - 27, 30, 26, &f, m, o);
      }
  }
}

}  // namespace
