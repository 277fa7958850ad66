// The RGB565 family: which member each band goes to, whole images against
// the generic kernel where the members match it, the members' own cases
// (the dither runs, the 24-bit packing, 16-bit pixels into YUV) and the
// red-field pairing of every 16-bit case.
#include <gtest/gtest.h>

#include "support/rgb_fast_cases.h"

namespace {

using qmtest::PPImage;
using qmtest::WholeCase;

// Checks the 16-bit family in three ways: the slot its selector returns, whole frames handed to
// ExpectWholeImages, and small images whose pixels are worked out by hand. Dithering gets separate
// tests because its result depends on the order in which pixels are visited, and the members that
// work in cells visit them in another order than a row walk. The last test sends a red ramp
// through the format pairs to catch exchanged red and blue fields.
const MDWord kI420 = 0x50000811u, kI422H = 0x50000810u, kI444 = 0x50000800u, kNV21 = 0x70000002u,
             kBGR24 = 0x16000777u, kRGB24 = 0x16001777u, kRGB666 = 0x16000555u, kR565 = 0x15000454u,
             kB565 = 0x15001454u, kR555 = 0x15000444u, kR444 = 0x15000333u;

struct SlotCase {
  WholeCase c;
  MRECT rect;
  int slot;
};

TEST(ConverterRgb565Family, SelectorPicksTheMemberOfEachRule) {
  // Besides this band, {0, 0, 6, 5} has sides that 4x4 cells do not fill, and {1, 1, 3, 3} is a
  // full 2x2 cell whose corner is odd and so falls between chroma samples.
  const MRECT k8 = {0, 0, 8, 8};
  // The last two numbers of a case are dither and block mode, and they act together. NV21 into
  // kR565 at 1:1 has a 4x4 member in mode 3 only without dither; with dither it needs mode 2.
  // B,G,R into kR565 and R,G,B into kB565 share their resampling slots because both put the first
  // byte of a pixel into the low field; R,G,B into kR565 crosses the order and has a slot of its
  // own.
  const SlotCase cases[] = {
      // Planar YUV into 16 bits.
      {{kI420, kR565, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4},
      {{kI444, kR565, 5, 0, 16, 16, 16, 16, 1, 3}, k8, kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither},
      {{kI420, kR565, 0, 0, 16, 16, 16, 16, 0, 1}, k8, kR16_YUV2RGBFast_NORESAMPLE_R5G6B5},
      {{kI420, kR565, 0, 0, 16, 16, 8, 8, 0, 1}, k8, kR16_YUV2RGBFast_R5G6B5_Nearest},
      {{kI420, kR565, 0, 2, 16, 16, 8, 8, 1, 1}, k8, kR16_YUV2RGBFast_R5G6B5},
      {{kI420, kB565, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR16_YUV2RGBFast_NORESAMPLE_B5G6R5_4x4},
      {{kI420, kB565, 0, 0, 16, 16, 16, 16, 1, 3}, k8, -1},
      {{kI422H, kB565, 0, 0, 16, 16, 16, 16, 0, 2}, k8, kR16_YUV2RGBFast_NORESAMPLE_B5G6R5},
      {{kI420, kB565, 0, 0, 16, 16, 8, 8, 0, 1}, k8, kR16_YUV2RGBFast_B5G6R5_Nearest},
      {{kI420, kB565, 0, 2, 16, 16, 8, 8, 0, 1}, k8, kR16_YUV2RGBFast_B5G6R5},
      {{kI420, kR555, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},  // fields other than 5-6-5
      {{kI420, kR444, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {{kI420, kR565, 0, 0, 16, 16, 16, 16, 0, 3}, {0, 0, 6, 5}, -1},  // not whole cells
      // NV21 into 16 bits.
      {{kNV21, kR565, 0, 0, 16, 16, 16, 16, 0, 2}, k8, kR16_NV21_To_RGB565_NoResample_2x2},
      {{kNV21, kR565, 4, 0, 16, 16, 16, 16, 1, 2}, k8, kR16_NV21_To_RGB565_NoResample_2x2_Dither},
      {{kNV21, kR565, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR16_NV21_To_RGB565_NoResample_4x4},
      {{kNV21, kR565, 0, 0, 16, 16, 16, 16, 1, 3}, k8, -1},
      {{kNV21, kR565, 5, 0, 16, 16, 16, 16, 0, 3}, k8, kR16_NV21_To_RGB565_NoResample_4x4_R270},
      {{kNV21, kR565, 5, 0, 16, 16, 16, 16, 0, 2}, k8, kR16_NV21_To_RGB565_NoResample_2x2_R270},
      {{kNV21, kR565, 5, 0, 16, 16, 16, 16, 1, 2}, k8, kR16_NV21_To_RGB565_NoResample_2x2_R270_Dither},
      {{kNV21, kR565, 5, 0, 16, 16, 16, 16, 1, 3}, k8, -1},
      {{kNV21, kR565, 7, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {{kNV21, kR565, 2, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {{kNV21, kR565, 0, 0, 16, 16, 16, 16, 0, 1}, k8, -1},
      {{kNV21, kR565, 0, 0, 16, 16, 8, 8, 0, 2}, k8, -1},
      {{kNV21, kB565, 0, 0, 16, 16, 16, 16, 0, 2}, k8, -1},
      // 16 bits resized and turned.
      {{kR565, kR565, 0, 0, 16, 16, 16, 16, 0, 1}, k8, kR16_RGB2RGBFast_NORESAMPLE_R5G6B5},
      {{kR565, kR565, 3, 0, 16, 16, 16, 16, 0, 2}, k8, kR16_RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90},
      {{kR565, kR565, 7, 0, 16, 16, 16, 16, 0, 2}, k8, kR16_RGB2RGBFast_NORESAMPLE_R5G6B5},
      {{kR565, kR565, 0, 2, 16, 16, 8, 8, 0, 2}, k8, kR16_RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2},
      {{kR565, kR565, 0, 2, 16, 16, 8, 8, 0, 1}, k8, kR16_RGB2RGBFast_R5G6B5},
      {{kR565, kR565, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR16_RGB2RGBFast_R5G6B5_N_RESIZE_4x4},
      {{kR565, kR565, 2, 0, 16, 16, 8, 8, 0, 3}, k8, kR16_RGB2RGBFast_R5G6B5_N_Resize},
      {{kB565, kB565, 0, 0, 16, 16, 16, 16, 0, 1}, k8, -1},
      {{kB565, kB565, 0, 0, 16, 16, 8, 8, 0, 1}, k8, kR16_RGB2RGBFast_R5G6B5_N_Resize},
      {{kB565, kB565, 0, 2, 16, 16, 8, 8, 0, 1}, k8, -1},
      {{kB565, kR565, 0, 0, 16, 16, 8, 8, 0, 1}, k8, -1},
      {{kR565, kB565, 0, 0, 16, 16, 8, 8, 0, 1}, k8, -1},
      {{kR555, kR555, 0, 0, 16, 16, 8, 8, 0, 1}, k8, -1},
      // 16 bits into planar YUV.
      {{kR565, kI420, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4},
      {{kR565, kI420, 0, 0, 16, 16, 16, 16, 0, 2}, k8, kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2},
      {{kR565, kI420, 0, 0, 16, 16, 16, 16, 0, 2}, {1, 1, 3, 3}, -1},  // off the chroma grid
      {{kR565, kI420, 6, 0, 16, 16, 16, 16, 0, 3}, k8, kR16_RGB2YUVFast_NORESAMPLE_R5G6B5},
      {{kR565, kI422H, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR16_RGB2YUVFast_NORESAMPLE_R5G6B5},
      {{kR565, kI420, 0, 2, 16, 16, 8, 8, 0, 1}, k8, kR16_RGB2YUVFast_R5G6B5},
      {{kR565, kI420, 0, 0, 16, 16, 8, 8, 0, 1}, k8, -1},
      {{kB565, kI420, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {{kR444, kI420, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      // 24 bits into 16.
      {{kBGR24, kR565, 0, 0, 16, 16, 16, 16, 0, 1}, k8, kR16_RGB888Fast_NORESAMPLE_R5G6B5},
      {{kBGR24, kR565, 0, 0, 16, 16, 16, 16, 1, 1}, k8, kR16_RGB888Fast_NORESAMPLE_R5G6B5_Dither},
      {{kBGR24, kR565, 2, 0, 16, 16, 16, 16, 0, 1}, k8, -1},
      {{kBGR24, kR565, 0, 0, 16, 16, 8, 8, 0, 1}, k8, kR16_RGB888Fast_R5G6B5},
      {{kBGR24, kR565, 3, 0, 16, 16, 8, 8, 0, 3}, k8, kR16_RGB888Fast_R5G6B5_Resample_4x4},
      {{kBGR24, kR565, 3, 0, 16, 16, 8, 8, 0, 1}, k8, kR16_RGB888Fast_R5G6B5_Resample},
      {{kBGR24, kR565, 0, 2, 16, 16, 8, 8, 0, 2}, k8, kR16_RGB888Fast_R5G6B5_Resample_BILINEAR_2x2},
      {{kBGR24, kR565, 0, 2, 16, 16, 8, 8, 0, 1}, k8, -1},
      {{kBGR24, kB565, 0, 0, 16, 16, 8, 8, 0, 1}, k8, -1},
      {{kRGB24, kB565, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR16_RGB888Fast_R5G6B5_Resample_4x4},
      {{kRGB24, kB565, 0, 2, 16, 16, 8, 8, 0, 2}, k8, kR16_RGB888Fast_R5G6B5_Resample_BILINEAR_2x2},
      {{kRGB24, kB565, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {{kRGB24, kR565, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR16_BGR888Fast_R5G6B5_Resample_4x4},
      {{kRGB24, kR565, 0, 0, 16, 16, 8, 8, 0, 1}, k8, -1},
      {{kRGB666, kR565, 0, 0, 16, 16, 16, 16, 0, 1}, k8, -1},  // 6-bit channels in 24 bits
      {{kBGR24, kR555, 0, 0, 16, 16, 16, 16, 0, 1}, k8, -1},
      {{kBGR24, kBGR24, 0, 0, 16, 16, 16, 16, 0, 1}, k8, -1},  // neither side 16-bit
  };
  for (const SlotCase &s : cases)
    EXPECT_EQ(qmtest::SlotOf(ANY_ANY_C_FAST_R5G6B5Slot, s.c, s.rect), s.slot) << qmtest::Describe(s.c);
}

// Turns one format pair into four cases per orientation: 1:1, smaller, larger, and larger with
// bilinear. The block mode is left at the default of WholeCase, while dither is carried into all
// four.
std::vector<WholeCase> Scaled(MDWord src, MDWord dst, MLong dither) {
  std::vector<WholeCase> out;
  for (const WholeCase &k : qmtest::EveryOrientation({src, dst, 0, 0, 64, 40, 64, 40, dither})) {
    out.push_back(k);
    WholeCase n = k;
    // The extra -2 here and +2 below push a side off the multiples of 4: for orientation 0, 64x40
    // gives 30x20 and then 96x62, so cells leave a remainder.
    n.dw = k.dw / 2 - 2, n.dh = k.dh / 2;
    out.push_back(n);
    n.dw = k.dw * 3 / 2, n.dh = k.dh * 3 / 2 + 2;
    out.push_back(n);
    n.resample = 2;
    out.push_back(n);
  }
  return out;
}

TEST(ConverterRgb565Family, MembersMatchTheGenericKernel) {
  std::vector<WholeCase> cases;
  auto add = [&cases](const std::vector<WholeCase> &more) { cases.insert(cases.end(), more.begin(), more.end()); };
  for (MDWord yuv : {kI420, kI422H, kI444, kNV21})
    for (MDWord rgb : {kR565, kB565}) add(Scaled(yuv, rgb, 0));
  // This also covers pairs the selector turns down, such as kB565 into kR565; their frames have to
  // match just the same.
  for (MDWord s : {kBGR24, kRGB24, kR565, kB565})
    for (MDWord d : {kR565, kB565}) add(Scaled(s, d, 0));
  for (MDWord d : {kI420, kI422H}) add(Scaled(kR565, d, 0));
  // At 1:1 the table expects no member for NV21 in mode 1, a 2x2 one in mode 2 and a 4x4 one in
  // mode 3, so the same picture is made along different paths. Orientations 3 and 5 exchange the
  // axes, hence 64x40 into 40x64.
  for (MLong mode : {1, 2, 3}) {
    cases.push_back({kNV21, kR565, 0, 0, 64, 40, 64, 40, 0, mode});
    cases.push_back({kNV21, kR565, 5, 0, 64, 40, 40, 64, 0, mode});
    cases.push_back({kI422H, kR565, 3, 0, 64, 40, 40, 64, 0, mode});
  }
  // Dithered planar walks: the generic kernel's carries in its own order.
  for (const WholeCase &k : qmtest::EveryOrientation({kI420, kR565, 0, 0, 64, 40, 64, 40, 1, 1})) cases.push_back(k);
  qmtest::ExpectWholeImages(cases, true);
}

TEST(ConverterRgb565Family, DitheredCellsMatchTheirReferences) {
  std::vector<WholeCase> cases;
  for (MDWord yuv : {kI420, kI444, kNV21})
    for (const WholeCase &k : qmtest::EveryOrientation({yuv, kR565, 0, 0, 64, 40, 64, 40, 1})) cases.push_back(k);
  // The mode is set to 2 because the dithered NV21 member for orientation 5 is chosen only in that
  // mode; mode 3 gives -1 in the table.
  cases.push_back({kNV21, kR565, 5, 0, 64, 40, 40, 64, 1, 2});
  cases.push_back({kBGR24, kR565, 0, 0, 64, 40, 64, 40, 1});
  qmtest::ExpectWholeImages(cases, false);
}

// The low byte comes first in memory: bytes 0xa2, 0x51 read as 0x51a2, which is top field 10,
// middle 13, low 2.
uint32_t Pixel16(const PPImage &img, int x, int y) {
  const uint8_t *p = &img.buf[0][y * img.pitches[0] + 2 * x];
  return p[0] | p[1] << 8;
}

// The dithered cells carry their errors through (A,a), (A,b), (B,a), (B,b)
// of each cell: a flat frame shows the generic kernel's run of one row,
// laid out in that order.
TEST(ConverterRgb565Family, DitheredCellsCarryInCellOrder) {
  for (MDWord yuv : {kI420, kNV21}) {
    // Both frames hold 32 pixels, as eight 2x2 cells or as one row. With the same luma and chroma
    // everywhere, the carry is the only thing that can make two pixels differ, so position n in
    // the run can be compared directly.
    PPImage src(yuv, 8, 4, 0), row(kR565, 32, 1), cells(kR565, 8, 4);
    for (int p = 0; p < src.layout.count; ++p)
      for (uint8_t &b : src.buf[p]) b = p == 0 ? 90 : 150;
    PPImage wide(yuv, 32, 1, 0);
    for (int p = 0; p < wide.layout.count; ++p)
      for (uint8_t &b : wide.buf[p]) b = p == 0 ? 90 : 150;
    MPPParam p = qmtest::FastParams(0, 0, 1);
    p.lDither = 1;
    ASSERT_EQ(qmtest::ConvertWithKernels(row, wide, p, kMPPGenericOnly), 0);
    // Dithered cell members are tied to a mode: 2 for NV21, 3 for planar sources. With the other
    // mode NV21 would not reach its member and the cell order would go untested.
    p.lBlockMode = yuv == kNV21 ? 2 : 3;
    ASSERT_EQ(qmtest::ConvertWithKernels(cells, src, p, 0), 0);
    bool varies = false;
    for (int n = 0; n < 32; ++n) {
      // Splits n into a cell, a column i and a row j inside it. For n = 22 the cell is 5, i is 0
      // and j is 1, which gives x = 2, y = 3. Since n simply counts on, the carry is expected to
      // pass from cell 3 at the right edge to cell 4 at the left edge of the next cell row without
      // a restart.
      const int cell = n / 4, i = n & 1, j = (n >> 1) & 1;
      const int x = 2 * (cell % 4) + i, y = 2 * (cell / 4) + j;
      EXPECT_EQ(Pixel16(cells, x, y), Pixel16(row, n, 0)) << qmtest::FormatName(yuv) << " pixel " << n;
      varies |= Pixel16(row, n, 0) != Pixel16(row, 0, 0);
    }
    // If every pixel of the row were equal, any visiting order would pass the comparison above.
    EXPECT_TRUE(varies);  // the run does carry
  }
}

// The number of expected pixels sets the image width, so bytes must hold exactly that many source
// pixels: six bytes for two pixels of B,G,R.
struct PackCase {
  MDWord src, dst;
  MLong dither;
  std::vector<uint8_t> bytes;       // source pixels, one row
  std::vector<uint32_t> expected;   // destination pixels
};

TEST(ConverterRgb565Family, MembersOwnCases) {
  // In the first row 0x12 >> 3 is 2, 0x34 >> 2 is 13 and 0x56 >> 3 is 10. The last row tells two
  // ways of carrying apart: the unlimited sum 258 leaves 258 & 7 = 2, and 5 + 2 = 7 gives field 0,
  // whereas the limited 255 would leave 7, and 5 + 7 = 12 would give 1.
  const PackCase packs[] = {
      // B-first bytes 0x12, 0x34, 0x56: fields top 10, middle 13, low 2; white is 0xffff.
      {kBGR24, kR565, 0, {0x12, 0x34, 0x56, 255, 255, 255}, {10u << 11 | 13u << 5 | 2u, 0xffff}},
      // Dithered flat 4, 4, 4: low and top fields alternate 0, 1 from the first pixel, middle stays 1.
      {kBGR24, kR565, 1, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
       {0u << 11 | 1u << 5 | 0u, 1u << 11 | 1u << 5 | 1u, 0u << 11 | 1u << 5 | 0u, 1u << 11 | 1u << 5 | 1u}},
      // Dithered 255 with carry 3 is 31 (258 limited to 255); the next carry is 2, so 5 then gives 0.
      {kBGR24, kR565, 1, {255, 0, 0, 5, 0, 0}, {31u, 0u}},
  };
  for (const PackCase &c : packs) {
    const int n = (int)c.expected.size();
    PPImage src(c.src, n, 1), dst(c.dst, n, 1);
    // An assign that fits the existing capacity does not move the storage, so pointers into the
    // buffer stay valid; a longer byte list could break that.
    src.buf[0].assign(c.bytes.begin(), c.bytes.end());
    MPPParam p = qmtest::FastParams(0, 0, 1);
    p.lDither = c.dither;
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, p, 0), 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(Pixel16(dst, i, 0), c.expected[i]) << "pixel " << i;
  }
  {  // 0xffff into 4:2:0 with the BT.601 studio table: channels 248, 252, 248 give Y 230, U 126, V 126.
    // The fields are widened by shifting alone, 31 << 3 = 248 and 63 << 2 = 252, so full white
    // stays below 255 and its luma is 230, not 235.
    PPImage src(kR565, 4, 4, 0xff), dst(kI420, 4, 4);
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(0, 0, 3), 0), 0);
    EXPECT_EQ(dst.buf[0][0], 230);
    EXPECT_EQ(dst.buf[1][0], 126);
    EXPECT_EQ(dst.buf[2][0], 126);
  }
  // At 1:1 these two modes lead to different members, the plain one and the 4x4 one, and both have
  // to reach the ends of the range.
  for (MLong mode : {1, 3}) {  // Studio black and white: 0x0000 and 0xffff.
    PPImage src(kI420, 4, 4), dst(kR565, 4, 4);
    // The first eight luma bytes are black and the rest white, so the corners read below lie in
    // different halves; chroma 128 adds no colour.
    for (int i = 0; i < 16; ++i) src.buf[0][i] = i < 8 ? 16 : 235;
    for (int p = 1; p < 3; ++p)
      for (uint8_t &b : src.buf[p]) b = 128;
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(0, 0, mode), 0), 0);
    EXPECT_EQ(Pixel16(dst, 0, 0), 0u);
    EXPECT_EQ(Pixel16(dst, 3, 3), 0xffffu);
  }
}

// Red ramp in every 16-bit case the family takes: red lands in the
// destination's red field, as the generic kernel puts it.
TEST(ConverterRgb565Family, RedLandsInTheRedField) {
  // The source is 32 pixels wide, so dw 32 means 1:1 and dw 16 halves the width; the height stays
  // 4 in both cases.
  struct Pair {
    MDWord src, dst;
    MLong resample, mode;
    int dw;
  };
  const Pair pairs[] = {
      {kBGR24, kR565, 0, 1, 32}, {kBGR24, kR565, 0, 3, 16}, {kRGB24, kB565, 0, 3, 16}, {kRGB24, kR565, 0, 3, 16},
      {kRGB24, kB565, 2, 2, 16}, {kBGR24, kR565, 2, 2, 16}, {kR565, kR565, 0, 3, 16}, {kB565, kB565, 0, 3, 16},
  };
  for (const Pair &c : pairs) {
    PPImage src(c.src, 32, 4), dst(c.dst, c.dw, 4);
    const bool sixteen = c.src == kR565 || c.src == kB565;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t *px = &src.buf[0][y * src.pitches[0] + (sixteen ? 2 : 3) * x];
        // Steps of 8 fill a 5-bit field exactly, since red >> 3 is x again. For x = 5, red is 40
        // and the field 5: kR565 stores 5 << 11 = 0x2800 as bytes 0x00, 0x28, and kB565 stores 5
        // in the low byte. Only red is written, and the check below needs the other channels to be
        // 0.
        const uint32_t red = 8u * (uint32_t)x;
        if (!sixteen) {
          px[c.src == kBGR24 ? 2 : 0] = (uint8_t)red;
        } else {
          const uint32_t v = c.src == kR565 ? (red >> 3) << 11 : red >> 3;
          px[0] = (uint8_t)v, px[1] = (uint8_t)(v >> 8);
        }
      }
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(c.resample, 0, c.mode), 0), 0);
    // Red sits in bits 11 to 15 of kR565 and bits 0 to 4 of kB565. The mask rejects any bit
    // outside that field, so exchanged channels fail; the red value itself is not compared.
    const int redShift = c.dst == kR565 ? 11 : 0;
    bool some = false;
    for (int x = 0; x < c.dw; ++x) {
      const uint32_t v = Pixel16(dst, x, 1);
      EXPECT_EQ(v & ~(0x1fu << redShift), 0u) << qmtest::FormatName(c.src) << " -> " << qmtest::FormatName(c.dst);
      some |= v != 0;
    }
    // An all-zero output would pass the mask check for every pixel, so at least one pixel has to
    // hold some red.
    EXPECT_TRUE(some);
  }
}

}  // namespace
