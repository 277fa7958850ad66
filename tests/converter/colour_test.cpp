// Colour conversion against the BT.601 and BT.709 equations (float, rounded,
// clamped) in studio and full range, over dense grids of samples.
#include <gtest/gtest.h>
#include <math.h>

#include "qmpp.h"
#include "support/pp_images.h"

namespace {

using qmtest::PPImage;

// One conversion rule with its tolerances. Green has no field, because both tests derive it as 1 -
// kr - kb, so the three weights must sum to 1. The limits are differences in 8-bit code values.
struct Matrix {
  const char *name;
  MDWord selector;  // colour-space bits of the YUV side
  double kr, kb;
  bool full;
  int maxRGB, maxLuma, maxChroma;  // largest differences allowed
};
const Matrix kMatrices[] = {
    {"BT.601 studio", 0x0000, 0.299, 0.114, false, 2, 2, 1},
    {"BT.601 full", 0x1000, 0.299, 0.114, true, 1, 1, 1},
    {"BT.709 studio", 0x2000, 0.2126, 0.0722, false, 2, 2, 1},
    {"BT.709 full", 0x3000, 0.2126, 0.0722, true, 1, 1, 1},
};

// The clamp comes after rounding, so an out-of-range sum such as -18.6 becomes -19 and then 0.
int Round(double v) {
  long r = lround(v);
  return r < 0 ? 0 : r > 255 ? 255 : (int)r;
}

// Returns void because ASSERT_EQ needs it. The null rectangle asks for the whole picture, which
// the callers then compare in full.
void Convert(PPImage &dst, PPImage &src) {
  MPPImageInfo d = {dst.format, dst.width, dst.height, nullptr}, s = {src.format, src.width, src.height, nullptr};
  MPPParam p = {};
  p.lBlockMode = 256;
  MPPHandle *h = nullptr;
  ASSERT_EQ(MPPCreate(&d, &s, &p, &h), 0);
  ASSERT_EQ(MPProcess(h, dst.planes, nullptr, dst.pitches, src.planes, src.pitches), 0);
  MPPDestroy(h);
}

TEST(ConverterColour, YuvToRgb) {
  // Every luma level with chroma in steps of 4: one 4:4:4 picture of 256 x 4096.
  for (const Matrix &m : kMatrices) {
    PPImage src(0x50000800u | m.selector, 256, 64 * 64), dst(0x16001777u, 256, 64 * 64);
    // The row number encodes the chroma pair: row 130 gives U = 2 * 4 + 2 = 10 and V = 2 * 4 + 1 =
    // 9. Indexing by row * 256 relies on a pitch equal to the width.
    for (int row = 0; row < 64 * 64; ++row)
      for (int y = 0; y < 256; ++y) {
        src.buf[0][row * 256 + y] = (uint8_t)y;
        src.buf[1][row * 256 + y] = (uint8_t)((row % 64) * 4 + 2);
        src.buf[2][row * 256 + y] = (uint8_t)((row / 64) * 4 + 1);
      }
    Convert(dst, src);
    const double kg = 1 - m.kr - m.kb;
    int worst = 0;
    for (int row = 0; row < 64 * 64; ++row)
      for (int y = 0; y < 256; ++y) {
        const int u = src.buf[1][row * 256 + y], v = src.buf[2][row * 256 + y];
        // Studio luma 16..235 is stretched to 0..255. Levels outside that range stay unclamped
        // here, since clamping before chroma is added would change the result: y = 0 stays at
        // about -18.6.
        double yf = m.full ? y : (y - 16) * 255.0 / 219.0;
        double pb = m.full ? u - 128.0 : (u - 128) * 255.0 / 224.0;
        double pr = m.full ? v - 128.0 : (v - 128) * 255.0 / 224.0;
        // The green line is the luma equation solved for green, hence the division by kg. For
        // BT.601 the factors are about 1.402 for red, 0.344 and 0.714 for green, and 1.772 for
        // blue.
        const int want[3] = {Round(yf + 2 * (1 - m.kr) * pr),
                             Round(yf - 2 * m.kb * (1 - m.kb) / kg * pb - 2 * m.kr * (1 - m.kr) / kg * pr),
                             Round(yf + 2 * (1 - m.kb) * pb)};
        const uint8_t *got = &dst.buf[0][(row * 256 + y) * 3];
        for (int k = 0; k < 3; ++k) worst = std::max(worst, abs(got[k] - want[k]));
      }
    EXPECT_LE(worst, m.maxRGB) << m.name;
  }
}

TEST(ConverterColour, RgbToYuv) {
  // Red, green and blue in steps of 5 (with 255): 52^3 pixels in rows of 52.
  const int n = 52;
  for (const Matrix &m : kMatrices) {
    PPImage src(0x16001777u, n, n * n), dst(0x50000800u | m.selector, n, n * n);
    // The index counts in base 52, red fastest: i = 2757 = 1 + 52 + 2704 gives (5, 5, 5). The top
    // step, 51 * 5, lands exactly on 255.
    for (int i = 0; i < n * n * n; ++i) {
      src.buf[0][3 * i] = (uint8_t)std::min(255, (i % n) * 5);
      src.buf[0][3 * i + 1] = (uint8_t)std::min(255, (i / n % n) * 5);
      src.buf[0][3 * i + 2] = (uint8_t)std::min(255, (i / n / n) * 5);
    }
    Convert(dst, src);
    const double kg = 1 - m.kr - m.kb;
    int worstY = 0, worstC = 0;
    for (int i = 0; i < n * n * n; ++i) {
      const double r = src.buf[0][3 * i], g = src.buf[0][3 * i + 1], b = src.buf[0][3 * i + 2];
      const double yl = m.kr * r + kg * g + m.kb * b;
      const double scaleY = m.full ? 1.0 : 219.0 / 255.0, scaleC = m.full ? 1.0 : 224.0 / 255.0;
      const int y = Round((m.full ? 0 : 16) + scaleY * yl);
      // Dividing by 2 * (1 - kb) limits the colour difference to +-127.5. Full-range pure blue
      // reaches 128 + 127.5 = 255.5, which Round holds at 255.
      const int u = Round(128 + scaleC * (b - yl) / (2 * (1 - m.kb)));
      const int v = Round(128 + scaleC * (r - yl) / (2 * (1 - m.kr)));
      // Luma and chroma keep separate maxima because their limits differ. One index serves the
      // three planes only because 4:4:4 chroma is as large as luma.
      worstY = std::max(worstY, abs(dst.buf[0][i] - y));
      worstC = std::max(worstC, std::max(abs(dst.buf[1][i] - u), abs(dst.buf[2][i] - v)));
    }
    EXPECT_LE(worstY, m.maxLuma) << m.name;
    EXPECT_LE(worstC, m.maxChroma) << m.name;
  }
}

}  // namespace
