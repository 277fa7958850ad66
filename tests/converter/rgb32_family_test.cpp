// The 32-bit RGB family: which member each band goes to, whole images
// against the generic kernel where the members match it, and the YUYV
// pairing of the RGB-to-YUYV members.
#include <gtest/gtest.h>

#include "support/rgb_fast_cases.h"

namespace {

using qmtest::PPImage;
using qmtest::WholeCase;

// Checks the two selectors of the 32-bit family and the pixels their members write. Slot tables
// come first, with -1 for a band that no member takes, then whole frames go to ExpectWholeImages.
// Conversions into YUYV are kept out of that list and get their own test, which builds the
// expected bytes from a 4:4:4 conversion because a YUYV pair takes its U and V from different
// pixels.
const MDWord kI420 = 0x50000811u, kI422H = 0x50000810u, kBGR32 = 0x17000777u, kRGB32 = 0x17001777u,
             kYUYV = 0x50000010u;

// Each row names the selector it is run through, since the family has two; a row says nothing
// about what the other one would return.
struct SlotCase {
  qmtest::SlotFn selector;
  WholeCase c;
  MRECT rect;
  int slot;
};

TEST(ConverterRgb32Family, SelectorsPickTheMemberOfEachRule) {
  const MRECT k8 = {0, 0, 8, 8};
  const qmtest::SlotFn A = YUV_RGB32_C_FASTSlot, B = YUYV_RGB32_FASTSlot;
  // Orientations 3 and 7 share one slot, both for 4:2:0 into B,G,R,spare at 1:1 and for
  // B,G,R,spare into YUYV, so the slot number alone does not tell which way the image turns. The
  // block mode matters as well: 4:2:0 at 1:1 has a member in mode 3 and none in mode 2.
  const SlotCase cases[] = {
      {A, {kI420, kBGR32, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_I420toRGB32_Fast_NORESAMPLE},
      {A, {kI420, kBGR32, 3, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_I420toRGB32_Fast_NORESAMPLE_90},
      {A, {kI420, kBGR32, 7, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_I420toRGB32_Fast_NORESAMPLE_90},
      {A, {kI420, kBGR32, 5, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {A, {kI420, kBGR32, 4, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {A, {kI420, kBGR32, 0, 0, 16, 16, 16, 16, 0, 2}, k8, -1},
      {A, {kI420, kBGR32, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR32_I420toRGB32_Fast},
      {A, {kI420, kBGR32, 0, 0, 16, 16, 8, 8, 0, 1}, k8, kR32_I420toRGB32_Fast_1x1},
      {A, {kI420, kBGR32, 0, 2, 16, 16, 8, 8, 0, 1}, k8, kR32_I420toRGB32_Fast_BilNear},
      {A, {kI420, kBGR32, 3, 0, 16, 16, 8, 8, 0, 3}, k8, kR32_I420toRGB32_Fast_90},
      {A, {kI420, kBGR32, 3, 0, 16, 16, 8, 8, 0, 1}, k8, -1},
      {A, {kI420, kBGR32, 1, 0, 16, 16, 8, 8, 0, 3}, k8, -1},
      {A, {kI420, kBGR32, 0, 0, 16, 16, 16, 16, 0, 3}, {0, 0, 6, 8}, -1},  // not whole cells
      {A, {kI422H, kBGR32, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {A, {kI420, kRGB32, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},  // red at bit 0
      {A, {kBGR32, kBGR32, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR32_RGB2RGBFast_RGBA_N_RESIZE_4x4},
      {A, {kBGR32, kBGR32, 3, 0, 16, 16, 8, 8, 0, 3}, k8, kR32_RGB2RGBFast_RGBA_N_RESIZE_4x4},
      {A, {kBGR32, kBGR32, 0, 0, 16, 16, 8, 8, 0, 256}, k8, -1},  // the parameters' mode is not 3
      {A, {kBGR32, kBGR32, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {A, {kBGR32, kBGR32, 0, 2, 16, 16, 8, 8, 0, 3}, k8, -1},
      {A, {kRGB32, kRGB32, 0, 0, 16, 16, 8, 8, 0, 3}, k8, -1},
      {B, {kBGR32, kYUYV, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_RGB32toYUYV_Fast_NORESAMPLE},
      {B, {kBGR32, kYUYV, 3, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_RGB32toYUYV_Fast_NORESAMPLE_90},
      {B, {kBGR32, kYUYV, 7, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_RGB32toYUYV_Fast_NORESAMPLE_90},
      {B, {kBGR32, kYUYV, 5, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_RGB32toYUYV_Fast_NORESAMPLE_270},
      {B, {kBGR32, kYUYV, 6, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_RGB32toYUYV_Fast_NORESAMPLE_180},
      {B, {kBGR32, kYUYV, 1, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {B, {kBGR32, kYUYV, 2, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {B, {kBGR32, kYUYV, 4, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {B, {kBGR32, kYUYV, 0, 0, 16, 16, 16, 16, 0, 3}, {1, 0, 5, 4}, -1},  // pairs split
      {B, {kRGB32, kYUYV, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {B, {kYUYV, kBGR32, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR32_YUYVtoRGB32_Fast_NORESAMPLE},
      {B, {kYUYV, kBGR32, 2, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {B, {kYUYV, kBGR32, 0, 0, 16, 16, 8, 8, 0, 3}, k8, -1},
  };
  for (const SlotCase &s : cases) EXPECT_EQ(qmtest::SlotOf(s.selector, s.c, s.rect), s.slot) << qmtest::Describe(s.c);
}

TEST(ConverterRgb32Family, MembersMatchTheGenericKernel) {
  std::vector<WholeCase> cases;
  // The mode can change which member runs, as the table above shows, but the pixels have to match
  // in each mode.
  for (MLong mode : {256, 3, 1})
    for (const WholeCase &k : qmtest::EveryOrientation({kI420, kBGR32, 0, 0, 64, 40, 64, 40, 0, mode})) {
      cases.push_back(k);
      // The new sizes are taken from k, not from the previous n: for orientation 0, 64x40 gives
      // 32x20 and then 96x60. The last push keeps 96x60 and changes only the resample to bilinear.
      WholeCase n = k;  // nearest, down and up
      n.dw = k.dw / 2, n.dh = k.dh / 2;
      cases.push_back(n);
      n.dw = k.dw * 3 / 2, n.dh = k.dh * 3 / 2;
      cases.push_back(n);
      n.resample = 2;
      cases.push_back(n);
    }
  cases.push_back({kI420, kBGR32, 0, 0, 70, 46, 70, 46});
  for (const WholeCase &k : qmtest::EveryOrientation({kBGR32, kBGR32, 0, 0, 64, 40, 32, 20, 0, 3})) {
    cases.push_back(k);
    WholeCase up = k;
    // Only the source shrinks, so the same destination now needs enlarging: for orientation 0,
    // 24x16 becomes 32x20.
    up.sw = 24, up.sh = 16;
    cases.push_back(up);
  }
  cases.push_back({kYUYV, kBGR32, 0, 0, 64, 40, 64, 40, 0, 3});
  cases.push_back({kYUYV, kBGR32, 0, 0, 64, 40, 64, 40});
  qmtest::ExpectWholeImages(cases, true);
}

// B,G,R,spare to YUYV: in every orientation the members take, U of each
// pair comes from the pixel at its first (even) position, V from the odd one.
TEST(ConverterRgb32Family, YuyvPairsTakeUFromTheEvenAndVFromTheOddPixel) {
  // These are the orientations for which the table above expects a member from B,G,R,spare into
  // YUYV; 1, 2 and 4 give -1 there.
  for (MLong o : {0, 3, 5, 6, 7}) {
    const bool swap = o & 1;
    // Both sides are multiples of 4, so pairs and cells stay whole after the axes are exchanged.
    const int sw = 16, sh = 12, dw = swap ? sh : sw, dh = swap ? sw : sh;
    PPImage src(kBGR32, sw, sh), dst(kYUYV, dw, dh), generic(kYUYV, dw, dh);
    src.Randomise(40 + (uint32_t)o);
    // Expected: each destination pixel's own Y, U and V from the generic
    // kernel's 4:4:4 conversion of the same orientation.
    PPImage yuv(0x50000800u, dw, dh);
    // At 4:4:4 each pixel has its own U and V, so the reference makes no choice between the two
    // pixels of a pair.
    ASSERT_EQ(qmtest::ConvertWithKernels(yuv, src, qmtest::FastParams(0, o, 1), kMPPGenericOnly), 0);
    ASSERT_EQ(qmtest::ConvertWithKernels(dst, src, qmtest::FastParams(0, o, 3), 0), 0);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        // Two pixels share four bytes: Y, U, Y, V. For x = 4 the pair starts at byte 8, with luma
        // at 8 and U at 9; for x = 5 the pair is the same, with luma at 10 and V at 11.
        const uint8_t *pair = &dst.buf[0][y * dst.pitches[0] + 4 * (x / 2)];
        ASSERT_EQ(pair[2 * (x & 1)], yuv.buf[0][y * yuv.pitches[0] + x]) << o;
        if ((x & 1) == 0)
          ASSERT_EQ(pair[1], yuv.buf[1][y * yuv.pitches[1] + x]) << "U, orientation " << o << " x " << x;
        else
          ASSERT_EQ(pair[3], yuv.buf[2][y * yuv.pitches[2] + x]) << "V, orientation " << o << " x " << x;
      }
  }
}

}  // namespace
