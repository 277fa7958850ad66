// The rectangle fill in 16-bit, 24-bit and 4:2:0 bitmaps (opacity, mask,
// fast clear, the even 4:2:0 clip, refusals) and the single-colour
// conversion against the BT.601 formula and Pillow's YCbCr.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>

#include "imaging/single_colour.h"
#include "qmbitmap.h"
#include "support/test_bitmap.h"

namespace {

using Bitmap = qmtest::TestBitmap;

MWord Word(Bitmap &b, int x, int y) {
  MWord w;
  memcpy(&w, b.At(0, x, y, 2), 2);
  return w;
}

TEST(BitmapFill, Rgb24OpacityAndMask) {
  struct Case {
    MDWord format;
    MByte start;      // every byte before the fill
    MDWord colour;
    MLong opacity;
    int maskByte;     // -1: no mask
    MByte expect[3];  // pixel bytes after
  };
  const Case cases[] = {
      {0x16000777u, 0, 0x0000FFu, 100, -1, {0, 0, 255}},     // red into B,G,R
      {0x16001777u, 0, 0x0000FFu, 100, -1, {255, 0, 0}},     // red into R,G,B
      {0x16000777u, 0, 0xFFFFFFu, 100, 0, {251, 251, 251}},  // masked 100 %: (255 x 255 x 8100) >> 21
      {0x16000777u, 0, 0xFFFFFFu, 100, 255, {0, 0, 0}},      // mask 255 leaves the pixel
      {0x16000777u, 0, 0xFFFFFFu, 50, -1, {126, 126, 126}},  // 255 x 1036800 >> 21
      {0x16000777u, 255, 0x000000u, 50, -1, {128, 128, 128}},  // rounding towards minus infinity
      {0x16000777u, 0, 0xFFFFFFu, 100, 128, {125, 125, 125}},  // 255 x 127 x 8100 >> 21
      {0x16000777u, 10, 0x302010u, 0, 0, {10, 10, 10}},        // opacity 0 with a mask: unchanged
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << " colour " << c.colour << std::dec << " opacity "
                                    << c.opacity << " mask " << c.maskByte);
    Bitmap bm(c.format, 4, 3, c.start), mask(0x64000000u, 4, 3, c.maskByte < 0 ? 0 : c.maskByte);
    const MRECT rect = {1, 1, 3, 2};
    ASSERT_EQ(MdBitmapFillColor(MNull, &bm, c.colour, &rect, c.maskByte < 0 ? nullptr : &mask, c.opacity), QM_OK);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool inside = x >= 1 && x < 3 && y == 1;
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(bm.At(0, x, y, 3)[k], inside ? c.expect[k] : c.start) << x << "," << y << " byte " << k;
      }
  }
}

TEST(BitmapFill, Rgb16Fields) {
  struct Case {
    MDWord format;
    MWord start;
    MDWord colour;
    MLong opacity;
    MWord expect;
  };
  const Case cases[] = {
      {0x15000454u, 0x0000, 0x0000FFu, 100, 0xF800},  // red on top
      {0x15001454u, 0x0000, 0x0000FFu, 100, 0x001F},  // red at the bottom
      {0x15000454u, 0x0000, 0x00FF00u, 100, 0x07E0},
      {0x15000454u, 0x0000, 0xFF0000u, 100, 0x001F},
      // 50 %: 248 x 1036800 >> 21 = 122 -> top 15; 252 -> 124 -> middle 31; bottom 122 -> 15.
      {0x15000454u, 0x0000, 0xFFFFFFu, 50, static_cast<MWord>((15 << 11) | (31 << 5) | 15)},
  };
  for (const Case &c : cases) {
    Bitmap bm(c.format, 3, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) memcpy(bm.At(0, x, y, 2), &c.start, 2);
    const MRECT rect = {-5, -5, 50, 50};  // clipped to the bitmap
    ASSERT_EQ(MdBitmapFillColor(MNull, &bm, c.colour, &rect, nullptr, c.opacity), QM_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Word(bm, x, y), c.expect) << std::hex << c.format << " " << c.colour << " " << x << "," << y;
  }
}

// A mask smaller than the rectangle: pixels right of or below it get the
// plain opacity (here 100 %: the colour itself).
TEST(BitmapFill, MaskSmallerThanTheRectangle) {
  Bitmap bm(0x16000777u, 4, 4), mask(0x64000000u, 2, 2, 255);
  const MRECT rect = {0, 0, 4, 4};
  ASSERT_EQ(MdBitmapFillColor(MNull, &bm, 0x00FF00u, &rect, &mask, 100), QM_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bm.At(0, x, y, 3)[1], x < 2 && y < 2 ? 0 : 255) << x << "," << y;
}

// Colour 0 over the whole bitmap at 100 % clears all of plane 0, row
// padding included.
TEST(BitmapFill, FastClear) {
  for (MDWord format : {0x16000777u, 0x16001777u, 0x15000454u, 0x15001454u}) {
    Bitmap bm(format, 5, 3, 0x77);
    const MRECT whole = {0, 0, 5, 3};
    ASSERT_EQ(MdBitmapFillColor(MNull, &bm, 0, &whole, nullptr, 100), QM_OK);
    for (int i = 0; i < bm.bm.lPitch[0] * 3; ++i) ASSERT_EQ(bm.bm.pPlane[0][i], 0) << std::hex << format << " " << i;
    MBITMAP noPlane = bm.bm;
    noPlane.pPlane[0] = nullptr;
    EXPECT_EQ(MdBitmapFillColor(MNull, &noPlane, 0, &whole, nullptr, 100), QM_ERR_BAD_ARG);
  }
}

// 4:2:0: the clip rounds down to even and fills whole cells.
TEST(BitmapFill, I420EvenClip) {
  for (MDWord format : {0x50000811u, 0x50001811u}) {
    Bitmap bm(format, 8, 4);
    const MRECT rect = {1, 1, 5, 3};
    ASSERT_EQ(MdBitmapFillColor(MNull, &bm, 0xFFFFFFu, &rect, nullptr, 100), QM_OK);
    MDWord y = 0, u = 0, v = 0;
    ASSERT_EQ(format == 0x50000811u ? MdUtilRGB2YUV(MNull, 255, 255, 255, &y, &u, &v)
                                    : MdUtilRGB2YUV_YCbCr(MNull, 255, 255, 255, &y, &u, &v),
              QM_OK);
    // From 0 at 100 %: y x 2073600 >> 21, a little short of y.
    const int luma = static_cast<int>((y * 2073600u) >> 21), cu = static_cast<int>((u * 2073600u) >> 21),
              cv = static_cast<int>((v * 2073600u) >> 21);
    EXPECT_LT(luma, static_cast<int>(y));
    for (int yy = 0; yy < 4; ++yy)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(*bm.At(0, x, yy), yy < 2 && x < 4 ? luma : 0) << x << "," << yy;
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(*bm.At(1, x, 0), x < 2 ? cu : 0);
      EXPECT_EQ(*bm.At(2, x, 0), x < 2 ? cv : 0);
      EXPECT_EQ(*bm.At(1, x, 1), 0);
    }
    // A one-row rectangle: rows 2..3 round to 2..2 and fill nothing, rows
    // 1..2 to 0..2 and fill a whole row of cells.
    Bitmap small(format, 8, 4);
    const MRECT oneRow = {0, 1, 8, 2};
    const MRECT none = {0, 2, 8, 3};
    ASSERT_EQ(MdBitmapFillColor(MNull, &small, 0xFFFFFFu, &none, nullptr, 100), QM_OK);
    for (int i = 0; i < small.bm.lPitch[0] * 16; ++i) ASSERT_EQ(small.bm.pPlane[0][i], 0);
    ASSERT_EQ(MdBitmapFillColor(MNull, &small, 0xFFFFFFu, &oneRow, nullptr, 100), QM_OK);
    EXPECT_EQ(*small.At(0, 0, 0), luma);
    EXPECT_EQ(*small.At(0, 7, 1), luma);
    EXPECT_EQ(*small.At(0, 0, 2), 0);
  }
}

TEST(BitmapFill, Refusals) {
  Bitmap bm(0x16000777u, 4, 4), mask(0x64000000u, 4, 4), greyFull(0x64001000u, 4, 4), other(0x17000777u, 4, 4);
  const MRECT rect = {0, 0, 2, 2};
  EXPECT_EQ(MdBitmapFillColor(MNull, nullptr, 1, &rect, nullptr, 50), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapFillColor(MNull, &bm, 1, nullptr, nullptr, 50), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapFillColor(MNull, &bm, 1, &rect, &greyFull, 50), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapFillColor(MNull, &other, 1, &rect, nullptr, 50), QM_ERR_UNSUPPORTED);
  MBITMAP flat = bm.bm;
  flat.lWidth = 0;
  EXPECT_EQ(MdBitmapFillColor(MNull, &flat, 1, &rect, nullptr, 50), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(MdBitmapFillColor(MNull, &flat, 1, &rect, nullptr, 0), QM_OK);  // nothing to do, nothing looked at
  MBITMAP flatMask = mask.bm;
  flatMask.lHeight = 0;
  EXPECT_EQ(MdBitmapFillColor(MNull, &bm, 1, &rect, &flatMask, 50), QM_ERR_UNSUPPORTED);
  const MRECT outside = {10, 10, 20, 20};
  EXPECT_EQ(MdBitmapFillColor(MNull, &bm, 1, &outside, nullptr, 50), QM_OK);
}

int Round(double v) { return static_cast<int>(floor(v + 0.5)); }

// One colour through the converter: BT.601 studio range within the
// converter's tolerances (luma 2, chroma 1), full range against Pillow.
TEST(SingleColour, AgainstTheFormulaAndPillow) {
  struct Ref {
    int r, g, b, y, cb, cr;
  };
  const Ref pillow[] = {
#include "fixtures/rgb_ycbcr_pillow.inc"
  };
  int worstStudioY = 0, worstStudioC = 0, worstFullY = 0, worstFullC = 0;
  for (const Ref &c : pillow) {
    MDWord y, u, v;
    ASSERT_EQ(MdUtilRGB2YUV(MNull, c.r, c.g, c.b, &y, &u, &v), QM_OK);
    const double yl = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    worstStudioY = std::max(worstStudioY, abs(static_cast<int>(y) - Round(16 + 219.0 / 255 * yl)));
    worstStudioC = std::max(worstStudioC, abs(static_cast<int>(u) - Round(128 + 224.0 / 255 * (c.b - yl) / 1.772)));
    worstStudioC = std::max(worstStudioC, abs(static_cast<int>(v) - Round(128 + 224.0 / 255 * (c.r - yl) / 1.402)));
    ASSERT_EQ(MdUtilRGB2YUV_YCbCr(MNull, c.r, c.g, c.b, &y, &u, &v), QM_OK);
    worstFullY = std::max(worstFullY, abs(static_cast<int>(y) - c.y));
    worstFullC = std::max(worstFullC, std::max(abs(static_cast<int>(u) - c.cb), abs(static_cast<int>(v) - c.cr)));
  }
  EXPECT_LE(worstStudioY, 2);
  EXPECT_LE(worstStudioC, 1);
  EXPECT_LE(worstFullY, 1);
  EXPECT_LE(worstFullC, 1);
  printf("largest differences: studio Y %d, C %d; Pillow YCbCr Y %d, C %d\n", worstStudioY, worstStudioC,
         worstFullY, worstFullC);
  MDWord y = 7, u = 7;
  EXPECT_EQ(MdUtilRGB2YUV(MNull, 1, 2, 3, &y, &u, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(y, 7u);
}

}  // namespace
