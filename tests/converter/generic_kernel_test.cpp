// The generic kernel: sampling positions, edge columns, format reads and
// writes, dithering, and the mended cases (mirrored odd chroma, the second
// bilinear column, clamp indexes under strong adjustments, 4-bit channels).
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "qmdisplay.h"
#include "qmpp.h"
#include "support/guard_page.h"
#include "support/pp_images.h"

namespace {

using qmtest::PPImage;

MPPParam Params(MLong resample = 0, MLong orientation = 0, MLong blockMode = 1) {
  MPPParam p = {};
  p.lResample = resample;
  p.dwOrientation = orientation;
  p.lBlockMode = blockMode;
  return p;
}

MRESULT Convert(PPImage &dst, PPImage &src, const MPPParam &p, const MRECT *rect = nullptr,
                const void *palette = nullptr) {
  MPPImageInfo d = {dst.format, dst.width, dst.height, nullptr};
  MPPImageInfo s = {src.format, src.width, src.height, (MVoid *)palette};
  MPPHandle *h = nullptr;
  MRESULT rc = MPPCreate(&d, &s, &p, &h);
  if (rc != 0) return rc;
  rc = MPProcess(h, dst.planes, rect, dst.pitches, src.planes, src.pitches);
  MPPDestroy(h);
  return rc;
}

TEST(ConverterGenericKernel, NearestAndBilinearPositions) {
  // Nearest 1:2 reads 0,0,1,1,2,2,3,3.
  PPImage src(0x64000000u, 4, 1), dst(0x64000000u, 8, 1);
  for (int x = 0; x < 4; ++x) src.buf[0][x] = (uint8_t)(10 * x + 10);
  ASSERT_EQ(Convert(dst, src, Params()), 0);
  EXPECT_EQ(dst.buf[0], (std::vector<uint8_t>{10, 10, 20, 20, 30, 30, 40, 40}));
  // Bilinear 1:2: edge columns read the edge samples, the inner ones blend at 1/4 and 3/4.
  ASSERT_EQ(Convert(dst, src, Params(2)), 0);
  EXPECT_EQ(dst.buf[0], (std::vector<uint8_t>{10, 12, 17, 22, 27, 32, 37, 40}));
  // Bilinear 2:1 averages pairs.
  PPImage wide(0x64000000u, 8, 1), half(0x64000000u, 4, 1);
  for (int x = 0; x < 8; ++x) wide.buf[0][x] = (uint8_t)(20 * x);
  ASSERT_EQ(Convert(half, wide, Params(2)), 0);
  EXPECT_EQ(half.buf[0], (std::vector<uint8_t>{10, 50, 90, 130}));
}

TEST(ConverterGenericKernel, BilinearSecondColumnStaysInsideTheClip) {
  // 125 to 376 columns: one column reaches x0 + 1 = 125 at fraction 0. The
  // source row ends against a guard page.
  const int sw = 125, dw = 376;
  qmtest::GuardedBuffer row(sw);
  ASSERT_NE(row.data(), nullptr);
  for (int x = 0; x < sw; ++x) row.data()[x] = (uint8_t)(x * 2);
  PPImage dst(0x64000000u, dw, 1);
  MPPImageInfo d = {0x64000000u, dw, 1, nullptr}, s = {0x64000000u, sw, 1, nullptr};
  MPPParam p = Params(2);
  MPPHandle *h = nullptr;
  ASSERT_EQ(MPPCreate(&d, &s, &p, &h), 0);
  MByte *sp[3] = {row.data(), nullptr, nullptr};
  MLong spitch[3] = {sw, 0, 0};
  ASSERT_EQ(MPProcess(h, dst.planes, nullptr, dst.pitches, sp, spitch), 0);
  MPPDestroy(h);
  EXPECT_EQ(dst.buf[0][dw - 1], 248);
}

TEST(ConverterGenericKernel, SourceReads) {
  // A 1-bit palette source: pixel 0 of each byte is bit 7.
  uint8_t palette[8] = {0, 0, 0, 0, 30, 20, 10, 0};  // entry 1: B 30, G 20, R 10
  PPImage index(MPAF_INDEX1, 8, 1), rgb(0x16001777u, 8, 1);
  index.buf[0][0] = 0xA0;  // pixels 0 and 2 set
  ASSERT_EQ(Convert(rgb, index, Params(), nullptr, palette), 0);
  EXPECT_EQ(std::vector<uint8_t>(rgb.buf[0].begin(), rgb.buf[0].begin() + 9),
            (std::vector<uint8_t>{10, 20, 30, 0, 0, 0, 10, 20, 30}));

  // A grey source to YUV gives U = V = 128; a grey destination receives only Y.
  PPImage grey(0x64000000u, 4, 2, 77), yuv(0x50000800u, 4, 2);
  ASSERT_EQ(Convert(yuv, grey, Params()), 0);
  EXPECT_EQ(yuv.buf[0][5], 77);
  EXPECT_EQ(yuv.buf[1][5], 128);
  EXPECT_EQ(yuv.buf[2][5], 128);
  PPImage packed(0x50000010u, 4, 2), grey2(0x64000000u, 4, 2);
  packed.Randomise(5);
  ASSERT_EQ(Convert(grey2, packed, Params()), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(grey2.buf[0][x], packed.buf[0][2 * x]);

  // 32-bit B,G,R,spare at 1:1, nearest: the fourth byte is copied.
  PPImage a(0x17000777u, 3, 1), b(0x17000777u, 3, 1);
  a.Randomise(2);
  ASSERT_EQ(Convert(b, a, Params()), 0);
  EXPECT_TRUE(b.SameBytes(a)) << b.FirstDifference(a);

  // Packed layouts with the luma pair exchanged read and write Y1 first.
  PPImage swapped(0x50000110u, 4, 1), plain(0x50000010u, 4, 1);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // Y1 U Y0 V pairs
  memcpy(swapped.buf[0].data(), bytes, 8);
  ASSERT_EQ(Convert(plain, swapped, Params()), 0);
  EXPECT_EQ(plain.buf[0], (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  PPImage back(0x50000110u, 4, 1);
  ASSERT_EQ(Convert(back, plain, Params()), 0);
  EXPECT_TRUE(back.SameBytes(swapped)) << back.FirstDifference(swapped);
}

TEST(ConverterGenericKernel, Dithering565) {
  // A flat grey just between two 5-bit levels: without dithering every pixel
  // drops the low bits; with dithering the carried bits make some round up.
  PPImage grey(0x64001000u, 16, 1, 100), plain(0x15000454u, 16, 1), dithered(0x15000454u, 16, 1);
  ASSERT_EQ(Convert(plain, grey, Params()), 0);
  MPPParam p = Params();
  p.lDither = 1;
  ASSERT_EQ(Convert(dithered, grey, p), 0);
  int ups = 0;
  for (int x = 0; x < 16; ++x) {
    const unsigned a = plain.buf[0][2 * x] | plain.buf[0][2 * x + 1] << 8;
    const unsigned d = dithered.buf[0][2 * x] | dithered.buf[0][2 * x + 1] << 8;
    EXPECT_EQ(a >> 11, 100u >> 3);
    EXPECT_GE(d >> 11, a >> 11);
    ups += (d >> 11) > (a >> 11);
  }
  // 100 = 12 x 8 + 4: half the pixels round up.
  EXPECT_EQ(ups, 8);
}

TEST(ConverterGenericKernel, NarrowChannelsStayInsideTheirMasks) {
  // 4-4-4 from YUV: white gives 0xfff, nothing above bit 11.
  PPImage white(0x50001800u, 4, 1, 255), rgb444(0x15000333u, 4, 1);
  white.buf[1].assign(white.buf[1].size(), 128);
  white.buf[2].assign(white.buf[2].size(), 128);
  ASSERT_EQ(Convert(rgb444, white, Params()), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(rgb444.buf[0][2 * x] | rgb444.buf[0][2 * x + 1] << 8, 0xfff);
}

TEST(ConverterGenericKernel, StrongAdjustmentsStayInsideTheClamps) {
  // Contrast and saturation of +-128 push indexes far beyond the clamp parts.
  for (MDWord dstFmt : {0x16000777u, 0x15000454u, 0x15000333u}) {
    for (MLong adj : {-128, 128}) {
      PPImage src(0x50000800u, 64, 64), dst(dstFmt, 64, 64);
      src.Randomise(11);
      MPPParam p = Params();
      p.lContrast = adj;
      p.lSaturation = adj;
      p.lBrightness = adj;
      ASSERT_EQ(Convert(dst, src, p), 0);
      if (adj > 0 && dstFmt == 0x16000777u) {
        int saturated = 0;
        for (uint8_t b : dst.buf[0]) saturated += b == 0 || b == 255;
        EXPECT_GT(saturated, 64 * 64);
      }
    }
  }
}

TEST(ConverterGenericKernel, MirroredOddChromaFollowsTheDestination) {
  // Turned 180 degrees, 5 x 3 planar 4:2:0 from 4:4:4 with one colour per
  // destination column pair: every chroma sample holds its own pixels.
  const int w = 5, h = 3;
  PPImage src(0x50000800u, w, h), dst(0x50000811u, w, h, 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = w - 1 - x, dy = h - 1 - y;  // where the pixel lands
      src.buf[0][y * w + x] = (uint8_t)(dy * 10 + dx);
      src.buf[1][y * w + x] = (uint8_t)(100 + (dy / 2) * 10 + dx / 2);
      src.buf[2][y * w + x] = (uint8_t)(200 + (dy / 2) * 10 + dx / 2);
    }
  ASSERT_EQ(Convert(dst, src, Params(0, 6)), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(dst.buf[0][y * w + x], y * 10 + x);
  for (int cy = 0; cy < 2; ++cy)
    for (int cx = 0; cx < 3; ++cx) {
      EXPECT_EQ(dst.buf[1][cy * 3 + cx], 100 + cy * 10 + cx) << cx << "," << cy;
      EXPECT_EQ(dst.buf[2][cy * 3 + cx], 200 + cy * 10 + cx) << cx << "," << cy;
    }
  // A rectangle starting at an odd mirrored column writes nothing before itself.
  PPImage part(0x50000811u, w, h, 0xEE);
  MRECT r = {1, 1, 4, 3};
  ASSERT_EQ(Convert(part, src, Params(0, 6), &r), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool inside = x >= 1 && x < 4 && y >= 1;
      EXPECT_EQ(part.buf[0][y * w + x], inside ? y * 10 + x : 0xEE) << x << "," << y;
    }
  // Chroma of groups touching the rectangle carries the group's value; the
  // column of x = 4 stays untouched.
  for (int cy = 0; cy < 2; ++cy)
    for (int cx = 0; cx < 3; ++cx) {
      EXPECT_EQ(part.buf[1][cy * 3 + cx], cx == 2 ? 0xEE : 100 + cy * 10 + cx) << cx << "," << cy;
      EXPECT_EQ(part.buf[2][cy * 3 + cx], cx == 2 ? 0xEE : 200 + cy * 10 + cx) << cx << "," << cy;
    }
}

TEST(ConverterGenericKernel, BilinearInterpolatesLumaOnly) {
  // 4:2:0 upscaled 1:2 into 4:4:4: luma blends, chroma repeats its nearest sample.
  PPImage src(0x50000811u, 4, 4), dst(0x50000800u, 8, 8);
  for (int i = 0; i < 16; ++i) src.buf[0][i] = (uint8_t)(i * 16);
  const uint8_t u[4] = {10, 90, 170, 250};
  for (int i = 0; i < 4; ++i) src.buf[1][i] = u[i], src.buf[2][i] = (uint8_t)(255 - u[i]);
  ASSERT_EQ(Convert(dst, src, Params(2)), 0);
  // Luma sample under each destination column (edges clamped); its chroma is that sample's.
  const int lumaX[8] = {0, 0, 0, 1, 1, 2, 2, 3};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(dst.buf[1][y * 8 + x], u[(lumaX[y] / 2) * 2 + lumaX[x] / 2]) << x << "," << y;
  EXPECT_EQ(dst.buf[0][1], 4);  // a quarter of the way from 0 to 16
}

TEST(ConverterGenericKernel, PackedChromaPairsFollowTheColumns) {
  // 4:2:2 YUYV destination, rectangle from column 1: column 1 writes the pair
  // of columns 0 and 1, column 2 the next pair; column 0's luma stays.
  PPImage src(0x50000800u, 6, 1), dst(0x50000010u, 6, 1, 0xEE);
  for (int x = 0; x < 6; ++x) src.buf[0][x] = (uint8_t)(x + 1), src.buf[1][x] = (uint8_t)(100 + x),
                              src.buf[2][x] = (uint8_t)(200 + x);
  MRECT r = {1, 0, 3, 1};
  ASSERT_EQ(Convert(dst, src, Params(), &r), 0);
  EXPECT_EQ(std::vector<uint8_t>(dst.buf[0].begin(), dst.buf[0].begin() + 8),
            (std::vector<uint8_t>{0xEE, 101, 2, 201, 3, 103, 0xEE, 203}));
}

}  // namespace
