// The to-YUYV family: which member each band goes to, whole images against
// the generic kernel where the members match it, and the members' own
// cases (the RGB pixel, grey chroma, the YUYV 180 group).
#include <gtest/gtest.h>

#include <vector>

#include "support/pp_fast.h"

namespace {

using qmtest::PPImage;

// Checks conversions into YUYV in three steps. The first test converts nothing: it creates a
// handle, gives a rectangle and the handle's context to YUV_YUV_C_FASTSlot and compares the slot
// with a table. The second converts random images with the generic kernel, the reference members
// and the fast ones and expects the same bytes from all three. The third compares small images
// with bytes worked out by hand, for layouts where the order of luma and chroma matters.
const MDWord kI420 = 0x50000811u, kI422H = 0x50000810u, kI444 = 0x50000800u, kYUYV = 0x50000010u,
             kGrey = 0x64000000u, kBGR24 = 0x16000777u, kRGB24 = 0x16001777u, kRGB666 = 0x16000555u;

// One question to the selector. The source is 16 x 16 throughout, so dw and dh alone decide the
// scale: 16 is 1:1 and 8 is 2:1 down. A slot of -1 means that no member of the family takes the
// rectangle.
struct SlotCase {
  MDWord src;
  MLong orientation, resample, mode;
  int dw, dh;
  MRECT rect;
  int slot;
};

TEST(ConverterToYuyvFamily, SelectorPicksTheMemberOfEachRule) {
  // 8 x 8 is whole in both 2x2 and 4x4 blocks, so a -1 next to k8 comes from the format,
  // orientation, sampling or mode, not from the rectangle.
  const MRECT k8 = {0, 0, 8, 8};
  const SlotCase cases[] = {
      {kI420, 0, 0, 3, 16, 16, k8, kYv_I420toYUYVFast_NORESAMPLE},
      {kI420, 0, 0, 2, 16, 16, k8, kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2},
      {kI420, 0, 0, 1, 16, 16, {0, 0, 3, 3}, kYv_I420_To_YUYV_NOREAMPLE_ROTATE_Fast},
      {kI420, 3, 0, 3, 16, 16, k8, kYv_I420toYUYVFast_NORESAMPLE_90},
      {kI422H, 3, 0, 3, 16, 16, k8, kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2_R90},
      {kI420, 2, 0, 3, 16, 16, k8, kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2_MLR},
      {kI420, 5, 0, 2, 16, 16, k8, kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2_R270},
      {kI420, 7, 0, 3, 16, 16, k8, kYv_I420toYUYVFast_NORESAMPLE_90},
      {kI420, 0, 1, 2, 8, 8, k8, kYv_I420_To_YUYV_Fast_2x2},
      {kI420, 4, 1, 2, 8, 8, k8, kYv_I420_To_YUYV_Fast_2x2},
      {kI420, 1, 1, 2, 8, 8, k8, kYv_I420_To_YUYV_Fast_2x2_SXY},
      {kI420, 0, 1, 1, 8, 8, k8, kYv_I420_To_YUYV_Fast},
      {kI420, 0, 2, 2, 8, 8, k8, -1},
      {kI420, 0, 0, 3, 16, 16, {0, 0, 6, 8}, -1},  // not whole cells
      {kGrey, 6, 0, 2, 16, 16, k8, kYv_Gray_To_YUYV_Fast_NORESAMPLE_2x2_R180},
      {kGrey, 0, 0, 3, 16, 16, k8, kYv_GraytoYUYVFast_NORESAMPLE},
      {kBGR24, 0, 0, 3, 16, 16, k8, kYv_RGB24toYUYVFast_NORESAMPLE},
      {kBGR24, 3, 0, 3, 16, 16, k8, kYv_RGB24_To_YUYV_Fast_NORESAMPLE_2x2_R90},
      {kRGB24, 0, 0, 3, 16, 16, k8, -1},   // red first in memory
      {kRGB666, 0, 0, 3, 16, 16, k8, -1},  // channels narrower than a byte
      {kYUYV, 0, 0, 3, 16, 16, k8, kYv_YUYVtoYUYVFast_NORESAMPLE},
      {kYUYV, 3, 0, 3, 16, 16, k8, kYv_YUYVtoYUYVFast_NORESAMPLE_90},
      {kYUYV, 6, 0, 3, 16, 16, k8, kYv_YUYVtoYUYVFast_NORESAMPLE_180},
      {kYUYV, 5, 0, 3, 16, 16, k8, kYv_YUYVtoYUYVFast_NORESAMPLE_270},
      {kYUYV, 0, 0, 2, 16, 16, k8, -1},
      {kYUYV, 2, 0, 3, 16, 16, k8, -1},
      {kYUYV, 4, 0, 3, 16, 16, k8, -1},
  };
  for (const SlotCase &c : cases) {
    MPPHandle *h = qmtest::CreateHandle(kYUYV, c.dw, c.dh, c.src, 16, 16,
                                        qmtest::FastParams(c.resample, c.orientation, c.mode), 0);
    ASSERT_NE(h, nullptr);
    // This check does not end the test on failure, so the handle is still destroyed below; the
    // ASSERT above stops only when there is no handle to free.
    EXPECT_EQ(YUV_YUV_C_FASTSlot(&c.rect, h->pInst1x1->pContext).slot, c.slot)
        << std::hex << c.src << std::dec << " orientation " << c.orientation << " resample " << c.resample
        << " mode " << c.mode;
    MPPDestroy(h);
  }
}

struct ImageCase {
  MDWord src;
  MLong orientation, resample;
  int sw, sh, dw, dh;
};

TEST(ConverterToYuyvFamily, MembersMatchTheGenericKernel) {
  // 70 x 46 leaves two columns and two rows beyond the last whole 4x4 cell, which mode 256 must
  // cover with smaller blocks. The grey cases swap axes: 64 x 40 into 20 x 32 is exactly 2:1,
  // while 22 columns from 40 rows gives an uneven step.
  std::vector<ImageCase> cases = {
      {kI420, 0, 0, 68, 44, 68, 44}, {kI420, 0, 0, 70, 46, 70, 46}, {kI422H, 0, 0, 64, 40, 64, 40},
      {kI444, 0, 0, 64, 40, 64, 40}, {kYUYV, 0, 0, 64, 40, 64, 40}, {kYUYV, 6, 0, 64, 40, 64, 40},
      {kGrey, 1, 1, 64, 40, 22, 32}, {kGrey, 3, 1, 64, 40, 20, 32},
  };
  // Odd orientations swap the axes, so 64 x 40 must go into 40 x 64 to stay at 1:1.
  for (MLong o = 0; o < 8; ++o) {
    const bool swap = o & 1;
    cases.push_back({kI420, o, 0, 64, 40, swap ? 40 : 64, swap ? 64 : 40});
    cases.push_back({kGrey, o, 0, 64, 40, swap ? 40 : 64, swap ? 64 : 40});
  }
  for (const ImageCase &c : cases) {
    PPImage src(c.src, c.sw, c.sh);
    src.Randomise(c.sw * 5 + c.sh + (uint32_t)c.orientation);
    // All three start from the same value, so bytes that one way leaves unwritten can show up as a
    // difference.
    PPImage generic(kYUYV, c.dw, c.dh, 7), ref(kYUYV, c.dw, c.dh, 7), fast(kYUYV, c.dw, c.dh, 7);
    const qmtest::ThreeWays t =
        qmtest::ConvertThreeWays(generic, ref, fast, src, qmtest::FastParams(c.resample, c.orientation, 256));
    ASSERT_EQ(t.rcGeneric, 0);
    ASSERT_EQ(t.rcRef, 0);
    ASSERT_EQ(t.rcFast, 0);
    const std::string what = qmtest::FormatName(c.src) + " orientation " + std::to_string(c.orientation) +
                             " resample " + std::to_string(c.resample);
    // The two comparisons form a chain: the references equal the generic kernel and the fast
    // members equal the references, so a failure tells which link broke.
    EXPECT_TRUE(ref.SameBytes(generic)) << what << ": " << ref.FirstDifference(generic);
    EXPECT_TRUE(fast.SameBytes(ref)) << what << ": " << fast.FirstDifference(ref);
  }
}

TEST(ConverterToYuyvFamily, MembersOwnCases) {
  {  // Blue 0, green 0, red 255 with the BT.601 studio table: Y 81, U 90, V 239.
    PPImage src(kBGR24, 4, 4), dst(kYUYV, 4, 4);
    // Walks the 16 pixels by row and column through the pitch, and offset 2 is red because blue
    // comes first in memory.
    for (int i = 0; i < 16; ++i) src.buf[0][(i / 4) * src.pitches[0] + 3 * (i % 4) + 2] = 255;
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(0, 0, 3), 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(dst.buf[0].begin(), dst.buf[0].begin() + 4),
              (std::vector<uint8_t>{81, 90, 81, 239}));
  }
  for (MLong o = 0; o < 8; ++o) {  // Grey: every chroma byte 128 in every orientation.
    PPImage src(kGrey, 8, 8), dst(kYUYV, 8, 8);
    src.Randomise(5);
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(0, o, 2), 0), 0);
    // In YUYV, luma sits at the even bytes and chroma at the odd ones, so 8 pixels have chroma at
    // 1, 3 and so on up to 15.
    for (int r = 0; r < 8; ++r)
      for (int x = 1; x < 16; x += 2) EXPECT_EQ(dst.buf[0][r * dst.pitches[0] + x], 128) << o;
  }
  {  // YUYV 180: the group 10 20 30 40 at the band's left lands as 30 20 10 40 at its right end.
    PPImage src(kYUYV, 8, 4), dst(kYUYV, 8, 4);
    const uint8_t group[4] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) src.buf[0][i] = group[i];
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(0, 6, 3), 0), 0);
    // Eight pixels take 16 bytes, so the last group starts at byte 12 of the bottom row. Only the
    // two lumas change places; reversing all four bytes would put chroma where luma belongs.
    const uint8_t *last = &dst.buf[0][3 * dst.pitches[0] + 12];
    EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
  }
  {  // YUYV 90: the pair of source column a holds rows B and A, chroma U of B and V of A.
    PPImage src(kYUYV, 4, 4), dst(kYUYV, 4, 4);
    const uint8_t rows[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (int r = 0; r < 2; ++r)
      for (int i = 0; i < 4; ++i) src.buf[0][r * src.pitches[0] + i] = rows[r][i];
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(0, 3, 3), 0), 0);
    // Source rows 0 and 1 become the destination's columns 3 and 2, hence the pair at byte 4. Row
    // 0 takes U 6 and V 4; row 1 takes the remaining two, U 2 and V 8, so each source chroma value
    // is used once.
    const uint8_t *row0 = &dst.buf[0][4], *row1 = &dst.buf[0][dst.pitches[0] + 4];
    EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 4), (std::vector<uint8_t>{5, 6, 1, 4}));
    EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 4), (std::vector<uint8_t>{7, 2, 3, 8}));
  }
}

}  // namespace
