// The planar YUV family: which member each band goes to, and whole images
// against the generic kernel (turned copies, I420 into 4:2:2 turned, the
// 2x2 cell resamplers nearest and bilinear), C references and variants alike.
#include <gtest/gtest.h>

#include <vector>

#include "support/pp_fast.h"

namespace {

using qmtest::PPImage;

const MDWord kI420 = 0x50000811u, kI422V = 0x50000801u, kI422H = 0x50000810u, kI444 = 0x50000800u;

// One question to the selector: given this conversion and this band, which member is picked? The
// source is fixed at 16 x 16 in the test, dw and dh size the destination, and slot is -1 where no
// member may be picked.
struct SlotCase {
  MDWord src, dst;
  MLong orientation, resample, mode;
  int dw, dh;
  MRECT rect;
  int slot;
};

// Calls the selector directly on a band, so no pixels are converted and a wrong choice shows even
// where two members would give the same picture.
TEST(ConverterPlanarYuvFamily, SelectorPicksTheMemberOfEachRule) {
  const MRECT k8 = {0, 0, 8, 8};
  // Several -1 rows differ from an accepted row in a single property, which pins down that rule:
  // orientation 1 instead of 3, resample 2 instead of 1, or a band 3 wide instead of 8. The turned
  // copy, by contrast, accepts a 3 x 5 band.
  const SlotCase cases[] = {
      {kI420, kI420, 3, 0, 3, 16, 16, k8, kPl_YUV_To_YUV_NOREAMPLE_ROTATE_Fast},
      {kI444, kI444, 6, 0, 1, 16, 16, {0, 0, 3, 5}, kPl_YUV_To_YUV_NOREAMPLE_ROTATE_Fast},
      {kI420, kI422H, 3, 0, 3, 16, 16, k8, kPl_I420_To_I422_Fast_NORESAMPLE_90},
      {kI420, kI422H, 1, 0, 3, 16, 16, k8, -1},
      {kI420, kI422V, 0, 1, 1, 8, 8, k8, kPl_I420_To_I422_Fast_90},
      {kI420, kI422V, 7, 1, 1, 8, 8, k8, kPl_I420_To_I422_Fast_90},
      {kI420, kI422V, 0, 2, 1, 8, 8, k8, -1},
      {kI420, kI420, 0, 1, 3, 8, 8, k8, kPl_I420_To_I420_REAMPLE_NOROTATE_Fast},
      {kI420, kI420, 0, 2, 2, 8, 8, k8, kPl_I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast},
      {kI422H, kI422H, 0, 1, 3, 8, 8, k8, kPl_I422H_To_I422H_REAMPLE_NOROTATE_Fast},
      {kI422V, kI422V, 0, 2, 2, 8, 8, k8, kPl_I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast},
      {kI444, kI444, 0, 1, 3, 8, 8, k8, kPl_I444_To_I444_REAMPLE_NOROTATE_Fast},
      {kI420, kI420, 0, 1, 1, 8, 8, k8, -1},  // resampled strips of mode 1
      {kI420, kI420, 2, 1, 3, 8, 8, k8, -1},  // resampled with an orientation flag
      {kI420, kI420, 0, 1, 3, 8, 8, {0, 0, 3, 4}, -1},  // not whole cells
      {kI420, kI444, 0, 0, 3, 16, 16, k8, -1},
  };
  for (const SlotCase &c : cases) {
    MPPHandle *h = qmtest::CreateHandle(c.dst, c.dw, c.dh, c.src, 16, 16,
                                        qmtest::FastParams(c.resample, c.orientation, c.mode), 0);
    ASSERT_NE(h, nullptr);
    // The selector reads the context owned by the handle, so the handle is destroyed only
    // afterwards. EXPECT keeps the loop going on a mismatch, so the handle is still released and
    // later cases still run.
    EXPECT_EQ(I420_To_I422_FastSlot(&c.rect, h->pInst1x1->pContext).slot, c.slot)
        << std::hex << c.src << " to " << c.dst << std::dec << " orientation " << c.orientation << " resample "
        << c.resample << " mode " << c.mode;
    MPPDestroy(h);
  }
}

// A whole-image conversion. For the quarter turns the destination size must be given already
// swapped, as in 64 x 40 to 40 x 64.
struct ImageCase {
  MDWord src, dst;
  MLong orientation, resample;
  int sw, sh, dw, dh;
};

TEST(ConverterPlanarYuvFamily, MembersMatchTheGenericKernel) {
  std::vector<ImageCase> cases = {
      {kI420, kI420, 3, 0, 64, 40, 40, 64},   {kI420, kI420, 5, 0, 64, 40, 40, 64},
      {kI420, kI420, 6, 0, 66, 42, 66, 42},   {kI420, kI422H, 3, 0, 64, 40, 40, 64},
      {kI420, kI422V, 0, 1, 64, 40, 44, 28},
  };
  // Each format gets an exact halving and an uneven ratio, 96 x 60 to 68 x 44, where the sampling
  // step is not a whole number.
  for (MDWord f : {kI420, kI422H, kI422V, kI444})
    for (MLong resample : {1, 2}) {
      cases.push_back({f, f, 0, resample, 128, 96, 64, 48});
      cases.push_back({f, f, 0, resample, 96, 60, 68, 44});
    }
  cases.push_back({kI420, kI420, 0, 2, 20, 16, 40, 32});  // bilinear upscale: edge columns and rows
  // Bilinear 5:4 wider than one pass of the row variants (256 columns).
  for (MDWord f : {kI420, kI444}) cases.push_back({f, f, 0, 2, 650, 40, 520, 32});
  for (const ImageCase &c : cases) {
    PPImage src(c.src, c.sw, c.sh);
    // The seed comes from the case itself, so a failure repeats with the same pixels: 128 x 96
    // with resample 1 gives 896 + 96 + 1 = 993.
    src.Randomise(c.sw * 7 + c.sh + (uint32_t)c.resample);
    // The three destinations start with the same fill, so a byte that one path leaves unwritten
    // can show up as a difference.
    PPImage generic(c.dst, c.dw, c.dh, 7), ref(c.dst, c.dw, c.dh, 7), fast(c.dst, c.dw, c.dh, 7);
    const qmtest::ThreeWays t =
        qmtest::ConvertThreeWays(generic, ref, fast, src, qmtest::FastParams(c.resample, c.orientation, 256));
    // The codes are checked first because failed conversions could leave equal, untouched pictures
    // that would pass the comparison.
    ASSERT_EQ(t.rcGeneric, 0);
    ASSERT_EQ(t.rcRef, 0);
    ASSERT_EQ(t.rcFast, 0);
    const std::string what = qmtest::FormatName(c.src) + " to " + qmtest::FormatName(c.dst) + " orientation " +
                             std::to_string(c.orientation) + " resample " + std::to_string(c.resample) + " " +
                             std::to_string(c.dw) + "x" + std::to_string(c.dh);
    // The comparisons form a chain: the C reference against the generic kernel, then the variant
    // against the reference. Which one fails tells whether the member's arithmetic or only its
    // vector form departs.
    EXPECT_TRUE(ref.SameBytes(generic)) << what << ": " << ref.FirstDifference(generic);
    EXPECT_TRUE(fast.SameBytes(ref)) << what << ": " << fast.FirstDifference(ref);
  }
}

// A 2 x 2 destination cell shares one chroma sample, and this fixes which source sample that is.
// For k = 1 the cell's last column is 3, which reads source column 6 and so chroma column 3; its
// first column would give chroma column 2.
TEST(ConverterPlanarYuvFamily, HalvingCellTakesTheChromaOfItsLastPixel) {
  // I420 2:1 nearest, mode 3: the cell at destination (2k, 2m) takes source
  // chroma ((4k + 2) / 2, (4m + 2) / 2).
  PPImage src(kI420, 16, 16), dst(kI420, 8, 8);
  // Random content makes neighbouring chroma samples differ, which a flat picture would not, so a
  // read one sample off is noticed.
  src.Randomise(11);
  // Mode 3 matters: the selector test above expects the nearest cell member there, and none for
  // the same conversion in mode 1.
  ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(1, 0, 3), 0), 0);
  for (int m = 0; m < 4; ++m)
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(dst.buf[1][m * dst.pitches[1] + k], src.buf[1][(2 * m + 1) * src.pitches[1] + 2 * k + 1]);
      EXPECT_EQ(dst.buf[2][m * dst.pitches[2] + k], src.buf[2][(2 * m + 1) * src.pitches[2] + 2 * k + 1]);
    }
}

}  // namespace
