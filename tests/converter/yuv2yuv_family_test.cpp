// The YUV-to-YUV family: which member each band goes to, whole images
// against the generic kernel where the members match it, the cases where
// they differ on purpose, and the C references against the CPU's variants.
#include <gtest/gtest.h>

#include <vector>

#include "support/pp_fast.h"

namespace {

using qmtest::PPImage;

const MDWord kI420 = 0x50000811u, kI422H = 0x50000810u, kI444 = 0x50000800u, kYUYV = 0x50000010u,
             kGrey = 0x64000000u, kNV21 = 0x70000002u, kNV12 = 0x70000003u, kSemi422 = 0x70000004u;

struct SlotCase {
  MDWord src, dst;
  MLong orientation, resample, mode;
  int sw, sh, dw, dh;  // destination sizes as stored (turned for swapped axes)
  MRECT rect;          // source-aligned band
  int slot;
};

TEST(ConverterYuv2YuvFamily, SelectorPicksTheMemberOfEachRule) {
  const MRECT k16 = {0, 0, 16, 16}, k8 = {0, 0, 8, 8};
  const SlotCase cases[] = {
      {kNV21, kI420, 0, 0, 3, 16, 16, 16, 16, k16, kY2Y_NV21toI420Fast_NORESAMPLE_R0_4x4},
      {kNV12, kI420, 0, 0, 3, 16, 16, 16, 16, k16, kY2Y_NV21toI420Fast_NORESAMPLE_R0_4x4},
      // Block mode 2 (the encoder front end's bands) unturned as well.
      {kNV21, kI420, 0, 0, 2, 16, 16, 16, 16, k16, kY2Y_NV21toI420Fast_NORESAMPLE_R0_4x4},
      {kNV21, kI420, 5, 0, 3, 16, 16, 16, 16, k16, kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_4x4},
      {kNV21, kI420, 5, 0, 2, 16, 16, 16, 16, k16, kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_2x2},
      // Both mirrors with the swap: not a 270-degree turn.
      {kNV21, kI420, 7, 0, 3, 16, 16, 16, 16, k16, -1},
      {kNV21, kI420, 3, 0, 3, 16, 16, 16, 16, k16, -1},
      // A band that is not whole cells is left to the next selector.
      {kNV21, kI420, 0, 0, 3, 16, 16, 16, 16, {0, 0, 6, 6}, -1},
      {kNV21, kI420, 5, 0, 2, 16, 16, 16, 16, {0, 0, 3, 4}, -1},
      {kI420, kI420, 0, 0, 3, 16, 16, 16, 16, k16, kY2Y_YUV_TO_YUV_NORESAMPLE_NO_4x4},
      {kI420, kI420, 0, 0, 1, 16, 16, 16, 16, {0, 0, 5, 3}, kY2Y_YUV_TO_YUV_NORESAMPLE_NO_1x1},
      {kI420, kI420, 3, 0, 3, 16, 16, 16, 16, k16, -1},
      {kNV21, kNV21, 0, 0, 3, 16, 16, 16, 16, k16, -1},
      {kNV21, kNV21, 3, 0, 3, 16, 16, 16, 16, k16, kY2Y_NV21toNV21Fast_NORESAMPLE_R90_4x4},
      {kNV12, kNV12, 6, 0, 3, 16, 16, 16, 16, k16, kY2Y_NV21toNV21Fast_NORESAMPLE_R180_4x4},
      {kNV21, kNV21, 0, 1, 3, 16, 16, 8, 8, k8, kY2Y_NV21toNV21Fast_N_RESAMPLE_R0_4x4},
      {kI420, kNV21, 1, 0, 3, 16, 16, 16, 16, k16, kY2Y_YUVtoNV21Fast_NORESAMPLE_SwapXY_4x4},
      {kGrey, kNV12, 4, 0, 3, 16, 16, 16, 16, k16, kY2Y_YUVtoNV21Fast_NORESAMPLE_V_Flip_4x4},
      {kI420, kNV21, 7, 0, 3, 16, 16, 16, 16, k16, -1},
      {kI420, kNV21, 0, 0, 2, 16, 16, 16, 16, k16, -1},
      {kYUYV, kI420, 0, 0, 3, 16, 16, 16, 16, k16, kY2Y_YUYVtoI420Fast_NORESAMPLE_R0_4x4},
      {kYUYV, kYUYV, 0, 1, 2, 16, 16, 8, 8, k8, kY2Y_YUYVtoYUYVFast_N_RESAMPLE_R0_4x4},
      {kYUYV, kYUYV, 0, 0, 2, 16, 16, 16, 16, k16, -1},
      {kI422H, kI420, 4, 0, 1, 16, 16, 16, 16, {0, 0, 5, 5}, kY2Y_I422_TO_I420_NORESAMPLE_4x4},
      {kI420, kI422H, 2, 0, 3, 16, 16, 16, 16, k16, -1},
      {kSemi422, kI420, 0, 0, 3, 16, 16, 16, 16, k16, kY2Y_YUV422toI420Fast_NORESAMPLE_R0_4x4},
      {kSemi422, kSemi422, 5, 0, 3, 16, 16, 16, 16, k16, kY2Y_YUV422toYUV422Fast_NORESAMPLE_R270_4x4},
      {kGrey, kSemi422, 6, 0, 3, 16, 16, 16, 16, k16, kY2Y_YUVtoYUV422Fast_NORESAMPLE_R180_4x4},
      // Bilinear resampling is never this family's.
      {kNV21, kNV21, 0, 2, 2, 16, 16, 8, 8, k8, -1},
  };
  for (const SlotCase &c : cases) {
    MPPHandle *h = qmtest::CreateHandle(c.dst, c.dw, c.dh, c.src, c.sw, c.sh,
                                        qmtest::FastParams(c.resample, c.orientation, c.mode), 0);
    ASSERT_NE(h, nullptr);
    const MPPSlotChoice choice = YUV2YUV_FastSlot(&c.rect, h->pInst1x1->pContext);
    EXPECT_EQ(choice.slot, c.slot) << std::hex << c.src << " to " << c.dst << std::dec << " orientation "
                                   << c.orientation << " mode " << c.mode;
    if (choice.slot >= 0) {
      EXPECT_EQ(choice.order, c.dst == kNV21 ? 1 : 0);
    }
    MPPDestroy(h);
  }
}

struct ImageCase {
  MDWord src, dst;
  MLong orientation, resample;
  int sw, sh, dw, dh;
};

// Whole images in mode 256, even sizes and origins: where the members match
// the generic kernel; the C references and the CPU's variants alike.
TEST(ConverterYuv2YuvFamily, MembersMatchTheGenericKernel) {
  std::vector<ImageCase> cases = {
      {kNV21, kI420, 0, 0, 68, 46, 68, 46},   {kNV12, kI420, 0, 0, 64, 48, 64, 48},
      {kNV21, kI420, 5, 0, 68, 46, 46, 68},   {kNV21, kI420, 7, 0, 64, 48, 48, 64},
      {kYUYV, kI420, 0, 0, 68, 44, 68, 44},   {kI420, kI420, 0, 0, 68, 46, 68, 46},
      {kI420, kI420, 0, 0, 70, 46, 70, 46},
      {kI444, kI444, 0, 0, 36, 20, 36, 20},   {kI422H, kI422H, 0, 0, 38, 20, 38, 20},
      {kI422H, kI420, 0, 0, 36, 24, 36, 24},  {kI422H, kI420, 4, 0, 36, 24, 36, 24},
      {kI420, kI422H, 0, 0, 36, 24, 36, 24},  {kI420, kSemi422, 0, 0, 36, 24, 36, 24},
      {kSemi422, kSemi422, 2, 0, 36, 24, 36, 24}, {kSemi422, kSemi422, 6, 0, 36, 24, 36, 24},
      {kYUYV, kYUYV, 0, 1, 68, 44, 34, 22},   {kGrey, kNV21, 3, 0, 36, 20, 20, 36},
  };
  for (MLong o = 1; o <= 6; ++o) {
    cases.push_back({kI420, kNV21, o, 0, 68, 44, (o & 1) ? 44 : 68, (o & 1) ? 68 : 44});
    if (o != 1) cases.push_back({kNV21, kNV21, o, 0, 68, 44, (o & 1) ? 44 : 68, (o & 1) ? 68 : 44});
  }
  cases.push_back({kNV12, kNV12, 3, 0, 64, 36, 36, 64});
  for (const ImageCase &c : cases) {
    PPImage src(c.src, c.sw, c.sh);
    src.Randomise(c.sw * 131 + c.sh + (uint32_t)c.orientation);
    PPImage generic(c.dst, c.dw, c.dh, 7), ref(c.dst, c.dw, c.dh, 7), fast(c.dst, c.dw, c.dh, 7);
    const qmtest::ThreeWays t =
        qmtest::ConvertThreeWays(generic, ref, fast, src, qmtest::FastParams(c.resample, c.orientation, 256));
    ASSERT_EQ(t.rcGeneric, 0);
    ASSERT_EQ(t.rcRef, 0);
    ASSERT_EQ(t.rcFast, 0);
    const std::string what = qmtest::FormatName(c.src) + " to " + qmtest::FormatName(c.dst) + " orientation " +
                             std::to_string(c.orientation);
    EXPECT_TRUE(ref.SameBytes(generic)) << what << ": " << ref.FirstDifference(generic);
    EXPECT_TRUE(fast.SameBytes(ref)) << what << ": " << fast.FirstDifference(ref);
  }
}

// The cases where a member differs from the generic kernel on purpose.
TEST(ConverterYuv2YuvFamily, ChromaChoicesOfTheMembers) {
  const MPPParam unit3 = qmtest::FastParams(0, 0, 3);
  {  // Grey to NV21: every chroma byte 128.
    PPImage src(kGrey, 8, 8), dst(kNV21, 8, 8, 1);
    src.Randomise(3);
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, unit3, 0), 0);
    for (uint8_t b : dst.buf[1]) EXPECT_EQ(b, 128);
    EXPECT_EQ(dst.buf[0], src.buf[0]);
  }
  {  // Planar 4:4:4 to NV12: the top-left pixel's chroma of each 2x2 block, U first.
    PPImage src(kI444, 8, 8), dst(kNV12, 8, 8);
    src.Randomise(4);
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, unit3, 0), 0);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dst.buf[1][j * dst.pitches[1] + 2 * i], src.buf[1][2 * j * src.pitches[1] + 2 * i]);
        EXPECT_EQ(dst.buf[1][j * dst.pitches[1] + 2 * i + 1], src.buf[2][2 * j * src.pitches[2] + 2 * i]);
      }
  }
  {  // NV21 2:1 nearest: pairs of destination columns 0-1 and 2-3 from source pairs 0-1 and 4-5.
    PPImage src(kNV21, 16, 8), dst(kNV21, 8, 4);
    for (int i = 0; i < 64; ++i) src.buf[1][i] = (uint8_t)i;
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(1, 0, 3), 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(dst.buf[1].begin(), dst.buf[1].begin() + 4),
              (std::vector<uint8_t>{0, 1, 4, 5}));
    // The second chroma row comes from source chroma row 2 (destination row 2 samples source row 4).
    EXPECT_EQ(dst.buf[1][dst.pitches[1]], src.buf[1][2 * src.pitches[1]]);
  }
}

}  // namespace
