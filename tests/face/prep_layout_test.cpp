// Camera pixel layouts: the code table, the colour formulas and where the
// chroma of the planar layouts lies.
#include <gtest/gtest.h>

#include <string.h>

#include "face/prep/layouts.h"
#include "face/prep/layouts_colour.h"
#include "face/prep/zoom_planes.h"

using namespace qm_face;

namespace {

// One expected row of the layout table. A null name means the table itself holds a null name; such
// a row still exists and may even have a kind, as code 3 does.
struct LayoutCase {
  MLong code;
  const char *name;
  PixelLayoutKind kind;
  MBool preview;
  MBool still;
};

// Codes 1 to 21, one row each. Codes 7, 19 and 20 have kind kLayoutNone yet still own a row,
// unlike code 22. In these rows a preview layout also has the still flag set, while 9, 13, 14 and
// 15 have only the still flag.
const LayoutCase kLayoutCases[] = {
    {1, "B8G8R8", kLayoutRgb24, 1, 1},        {2, "B5G6R5", kLayoutRgb16, 1, 1},
    {3, nullptr, kLayoutPacked422, 0, 0},     {4, "YUV422", kLayoutPacked422, 1, 1},
    {5, "YUV420", kLayoutPlanar420, 1, 1},    {6, "R5G6B5", kLayoutRgb16, 1, 1},
    {7, nullptr, kLayoutNone, 0, 0},          {8, "UYV422", kLayoutPacked422, 1, 1},
    {9, "P8YUV422", kLayoutBlock422, 0, 1},   {10, "LPYUV420", kLayoutSemi420, 1, 1},
    {11, "LPYIUV420", kLayoutSemi420, 1, 1},  {12, nullptr, kLayoutLumaReversed, 0, 0},
    {13, "PYUV422", kLayoutPlanar422, 0, 1},  {14, "VYU422", kLayoutPacked422, 0, 1},
    {15, "YV12", kLayoutPlanar420, 0, 1},     {16, "LPYIUV422", kLayoutSemi422, 0, 0},
    {17, "R8G8B8", kLayoutRgb24, 1, 1},       {18, "NEGUYV422", kLayoutPacked422, 1, 1},
    {19, nullptr, kLayoutNone, 0, 0},         {20, nullptr, kLayoutNone, 0, 0},
    {21, "B8G8R8A8", kLayoutRgb32, 1, 1},
};

}  // namespace

TEST(PrepLayoutTable, EveryCodeHasItsRow) {
  for (const LayoutCase &c : kLayoutCases) {
    SCOPED_TRACE(c.code);
    const PixelLayout *l = GetPixelLayout(c.code);
    // Fatal on purpose: the checks below dereference the row.
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->code, c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(l->name, nullptr);
    } else {
      ASSERT_NE(l->name, nullptr);
      EXPECT_STREQ(l->name, c.name);
    }
    EXPECT_EQ(l->kind, c.kind);
    EXPECT_EQ(IsPreviewLayout(c.code), c.preview);
    EXPECT_EQ(IsStillConversionLayout(c.code), c.still);
  }
  // Codes on both sides of the table have no row, and the two predicates must answer false for
  // them instead of relying on a row being there.
  for (MLong code : {-1, 0, 22, 255}) {
    EXPECT_EQ(GetPixelLayout(code), nullptr);
    EXPECT_FALSE(IsPreviewLayout(code));
    EXPECT_FALSE(IsStillConversionLayout(code));
  }
}

// The byte positions of the packed 4:2:2 rows and of the RGB rows.
TEST(PrepLayoutTable, BytePositions) {
  // Byte offsets inside one four-byte group that covers two pixels. Code 18 has the same offsets
  // as code 8 and differs only in the complement flag; code 3 stores the second pixel's luma
  // before the first's.
  struct Pos { MLong code; int y0, y1, u, v, neg; };
  const Pos packed[] = {{4, 0, 2, 1, 3, 0}, {8, 1, 3, 0, 2, 0}, {14, 1, 3, 2, 0, 0},
                        {18, 1, 3, 0, 2, 1}, {3, 2, 0, 1, 3, 0}};
  for (const Pos &p : packed) {
    SCOPED_TRACE(p.code);
    const PixelLayout *l = GetPixelLayout(p.code);
    EXPECT_EQ(l->y0Off, p.y0);
    EXPECT_EQ(l->y1Off, p.y1);
    EXPECT_EQ(l->uOff, p.u);
    EXPECT_EQ(l->vOff, p.v);
    EXPECT_EQ(l->complemented, p.neg);
  }
  // Byte offsets inside one pixel: 17 is the mirror of 1, and 21 matches 1 although its pixels are
  // four bytes long.
  struct Rgb { MLong code; int r, g, b; };
  for (const Rgb &c : {Rgb{1, 2, 1, 0}, Rgb{17, 0, 1, 2}, Rgb{21, 2, 1, 0}}) {
    const PixelLayout *l = GetPixelLayout(c.code);
    EXPECT_EQ(l->rOff, c.r);
    EXPECT_EQ(l->gOff, c.g);
    EXPECT_EQ(l->bOff, c.b);
  }
  EXPECT_EQ(GetPixelLayout(6)->redHigh, 1);
  EXPECT_EQ(GetPixelLayout(2)->redHigh, 0);
}

// The colour table: both chroma forms, and the 16-bit words.
TEST(PrepLayoutColour, FormulaTable) {
  // The Diff columns come from one colour and the luma, the Full columns from all three colours.
  // Only (0, 255, 255) separates the two forms here: V is 1 by difference and 0 by the full
  // matrix.
  struct Case { MLong r, g, b, y, uDiff, vDiff, uFull, vFull; };
  const Case cases[] = {
      {128, 128, 128, 128, 128, 128, 128, 128}, {0, 0, 0, 0, 128, 128, 128, 128},
      {255, 255, 255, 255, 128, 128, 128, 128}, {255, 0, 0, 76, 85, 255, 85, 255},
      {0, 255, 255, 178, 171, 1, 171, 0},       {0, 0, 255, 29, 255, 107, 255, 107},
      {100, 100, 100, 100, 128, 128, 128, 128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    const MLong y = LumaOfRgb(c.r, c.g, c.b);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(ChromaUDiff(c.b, y), c.uDiff);
    EXPECT_EQ(ChromaVDiff(c.r, y), c.vDiff);
    EXPECT_EQ(ChromaUFull(c.r, c.g, c.b), c.uFull);
    EXPECT_EQ(ChromaVFull(c.r, c.g, c.b), c.vFull);
  }
  // Every 8-bit input stays inside 0..255 in both forms, unclamped.
  for (MLong r = 0; r < 256; r += 5)
    for (MLong g = 0; g < 256; g += 5)
      for (MLong b = 0; b < 256; b += 5) {
        const MLong y = LumaOfRgb(r, g, b);
        // The list holds MLong values, so an overshoot would show up as 256 or -1 here; once
        // narrowed to MByte it would wrap and pass unseen.
        for (MLong v : {y, ChromaUDiff(b, y), ChromaVDiff(r, y), ChromaUFull(r, g, b),
                        ChromaVFull(r, g, b)}) {
          ASSERT_GE(v, 0);
          ASSERT_LE(v, 255);
        }
      }
}

// 16-bit words through the whole-frame zooms: B5G6R5 takes full-matrix
// chroma, R5G6B5 the difference form. Row 0 carries the chroma.
TEST(PrepLayoutColour, SixteenBitWords) {
  // 0xFFFF gives 250 and not 255 because a five-bit 31 widens to 248 and a six-bit 63 to 252.
  // 0xF800 fills only the top five bits: blue with luma 28 when redHigh is false, red with luma 74
  // when it is true.
  struct Case { MWord word; bool redHigh; MByte y, u, v; };
  const Case cases[] = {
      {0xFFFF, false, 250, 127, 126}, {0xFFFF, true, 250, 126, 126},
      {0xF800, false, 28, 252, 108},  {0xF800, true, 74, 86, 252},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << " redHigh " << c.redHigh);
    MByte src[8];
    // Four equal pixels, each stored low byte first, so 0xF800 becomes 00 F8.
    for (int i = 0; i < 4; ++i) {
      src[2 * i] = (MByte)(c.word & 0xFF);
      src[2 * i + 1] = (MByte)(c.word >> 8);
    }
    MByte y[8] = {0}, u[4] = {0}, v[4] = {0};
    // Pitch 0: both output rows sample the one source row.
    (c.redHigh ? ZoomR5G6B5_YUV : ZoomB5G6R5_YUV)(y, 0, 1024, 4, src, 4, 2, u, v, 4);
    EXPECT_EQ(y[0], c.y);
    EXPECT_EQ(y[5], c.y);
    EXPECT_EQ(u[0], c.u);
    EXPECT_EQ(v[1], c.v);
  }
}

// Every byte is inverted before use: 0x7F becomes 128 for U and V, 0x00 becomes luma 255 and 0xFF
// becomes luma 0. Without the inversion the two lumas would come out swapped and the chroma would
// be 127.
TEST(PrepLayoutColour, ComplementedUyvyGroup) {
  const MByte src[4] = {0x7F, 0x00, 0x7F, 0xFF};
  MByte y[4] = {0}, u[2] = {0}, v[2] = {0};
  // Two rows from the same source row (pitch 0): row 1 carries the chroma.
  ZoomYUV_NEGUYV422(y, u, v, 0, 1024, 2, src, 2, 2, 2);
  EXPECT_EQ(y[0], 255);
  EXPECT_EQ(y[1], 0);
  EXPECT_EQ(u[0], 128);
  EXPECT_EQ(v[0], 128);
}

// The chroma of a tightly packed 4:2:0 frame: W x H after the pixels, the
// second plane (W / 2)(H / 2) later, which is also H x P and (H x P) / 4.
TEST(PrepLayoutPlanes, TightFramesAgreeWithBothDefinitions) {
  // All sizes are even, so the halves are exact. 322 x 242 is the case whose chroma planes have
  // odd sides, 161 x 121.
  const MLong sizes[][2] = {{2, 2}, {160, 120}, {176, 144}, {640, 480}, {1920, 1080}, {322, 242}};
  for (const auto &sz : sizes) {
    const MLong w = sz[0], h = sz[1];
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    ChromaPlanes p;
    // For 160 x 120 this means U at 19200, V at 19200 + 80 * 60 = 24000, and a chroma pitch of 80.
    ASSERT_TRUE(GetChromaPlanes(GetPixelLayout(5), w, h, w, &p));
    EXPECT_EQ(p.uOffset, (MInt64)w * h);
    EXPECT_EQ(p.vOffset, (MInt64)w * h + (w / 2) * (h / 2));
    EXPECT_EQ(p.vOffset - p.uOffset, ((MInt64)h * w) / 4);
    EXPECT_EQ(p.pitch, w / 2);
    ASSERT_TRUE(GetChromaPlanes(GetPixelLayout(15), w, h, w, &p));  // YV12: V first
    EXPECT_EQ(p.vOffset, (MInt64)w * h);
    EXPECT_EQ(p.uOffset, (MInt64)w * h + (w / 2) * (h / 2));
    // Interleaved chroma has one plane: V on even bytes, U one byte later, and W / 2 pairs of two
    // bytes make the pitch W again.
    ASSERT_TRUE(GetChromaPlanes(GetPixelLayout(10), w, h, w, &p));  // V, U pairs
    EXPECT_EQ(p.pairsOffset, (MInt64)w * h);
    EXPECT_EQ(p.vOffset, (MInt64)w * h);
    EXPECT_EQ(p.uOffset, (MInt64)w * h + 1);
    EXPECT_EQ(p.pitch, w);
    // Only the width is halved here, so for 160 x 120 the second plane starts at 19200 + 80 * 120
    // = 28800.
    ASSERT_TRUE(GetChromaPlanes(GetPixelLayout(13), w, h, w, &p));  // full-height planes
    EXPECT_EQ(p.vOffset, (MInt64)w * h + (w / 2) * h);
    EXPECT_EQ(p.rows, h);
    EXPECT_EQ(FrameBytes(GetPixelLayout(5), w, h, w), (MInt64)w * h * 3 / 2);
    EXPECT_EQ(FrameBytes(GetPixelLayout(13), w, h, w), (MInt64)w * h * 2);
  }
  ChromaPlanes p;
  // Packed layouts carry their chroma inside the pixel rows, so there are no planes to locate and
  // the call reports false.
  EXPECT_FALSE(GetChromaPlanes(GetPixelLayout(4), 16, 16, 32, &p));
  EXPECT_FALSE(GetChromaPlanes(GetPixelLayout(1), 16, 16, 48, &p));
}

TEST(PrepLayoutPlanes, FrameBytes) {
  // The last row counts only up to its last pixel, not to the full pitch: a 5 x 3 frame of code 1
  // with pitch 16 needs 2 * 16 + 5 * 3 = 47 bytes.
  struct Case { MLong code, w, h, pitch; MInt64 bytes; };
  // Partial groups count whole: five pixels of code 8 take three four-byte groups, 12 bytes. A row
  // of kind kLayoutNone or a zero width gives 0. The last case exceeds 32 bits, so the size has to
  // be computed in 64.
  const Case cases[] = {
      {1, 5, 3, 16, 2 * 16 + 15}, {21, 3, 3, 12, 36},  {2, 7, 1, 14, 14},
      {4, 4, 2, 8, 16},           {8, 5, 1, 12, 12},   {9, 10, 1, 32, 32},
      {12, 5, 1, 8, 8},           {7, 4, 4, 4, 0},     {1, 0, 4, 0, 0},
      {5, 65536, 65536, 65536, (MInt64)65536 * 65536 * 3 / 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FrameBytes(GetPixelLayout(c.code), c.w, c.h, c.pitch), c.bytes);
  }
}
