// The 24-bit RGB family: which member each band goes to, and whole images
// against the generic kernel for every 24-bit case the selector takes.
#include <gtest/gtest.h>

#include "support/rgb_fast_cases.h"

namespace {

using qmtest::WholeCase;

// Checks which member the 24-bit selector names for a band, then checks the pixels of whole
// converted frames. The first test walks a table of cases and compares slot numbers, where -1
// means that no member takes the band and it is left to the generic kernel. The second collects
// cases in a list and hands them to ExpectWholeImages in one call.
const MDWord kI420 = 0x50000811u, kI422H = 0x50000810u, kI444 = 0x50000800u, kBGR24 = 0x16000777u,
             kRGB24 = 0x16001777u, kRGB666 = 0x16000555u, kYUYV = 0x50000010u;

// The case is filled by position: source format, destination format, orientation, resample, source
// width and height, destination width and height, dither, block mode. So {kI420, kBGR24, 0, 2, 16,
// 16, 8, 8, 0, 3} is an undithered bilinear 2:1 reduction in mode 3.
struct SlotCase {
  WholeCase c;
  MRECT rect;
  int slot;
};

TEST(ConverterRgb24Family, SelectorPicksTheMemberOfEachRule) {
  // Left, top, right, bottom: 8 by 8 holds whole 4x4 cells on even coordinates. The rows with {0,
  // 0, 6, 8} and {1, 0, 5, 4} break one of these conditions each, the first by its width of 6, the
  // second by its odd left edge.
  const MRECT k8 = {0, 0, 8, 8};
  // Neighbouring rows often differ in a single value, which shows what the choice depends on.
  // R,G,B to itself, nearest at 2:1, goes to the 4x4 member in mode 3 and to the plain one in mode
  // 1. Direction counts too: R,G,B to B,G,R has a member in mode 3, the reverse has none.
  const SlotCase cases[] = {
      {{kI420, kBGR24, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR24_YUV2RGBFast_NORESAMPLE},
      {{kI422H, kBGR24, 3, 0, 16, 16, 16, 16, 0, 1}, k8, kR24_YUV2RGBFast_NORESAMPLE},
      {{kI420, kBGR24, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_YUV2RGBFast_R8G8B8_Nearest},
      {{kI420, kBGR24, 0, 2, 16, 16, 8, 8, 0, 3}, k8, kR24_YUV2RGBFast},
      {{kI420, kRGB24, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR24_YUV2RGBFast_NORESAMPLE_B8G8R8},
      {{kI444, kRGB24, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_YUV2RGBFast_B8G8R8_Nearest},
      {{kI420, kRGB24, 0, 2, 16, 16, 8, 8, 0, 3}, k8, kR24_YUV2RGBFast_B8G8R8},
      {{kI420, kRGB666, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},  // channels narrower than a byte
      {{kYUYV, kBGR24, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {{kRGB24, kRGB24, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},  // R,G,B at 1:1: the generic kernel's
      {{kRGB24, kRGB24, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4},
      {{kRGB24, kRGB24, 0, 0, 16, 16, 8, 8, 0, 1}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE},
      {{kRGB24, kRGB24, 0, 2, 16, 16, 8, 8, 0, 2}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE_2x2},
      {{kRGB24, kRGB24, 0, 2, 16, 16, 8, 8, 0, 1}, k8, -1},
      {{kRGB24, kBGR24, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_BGR2RGBFast_RGB888_N_RESIZE_4x4},
      {{kRGB24, kBGR24, 0, 0, 16, 16, 8, 8, 0, 2}, k8, -1},
      {{kRGB24, kBGR24, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {{kBGR24, kRGB24, 0, 0, 16, 16, 8, 8, 0, 3}, k8, -1},
      {{kBGR24, kBGR24, 6, 0, 16, 16, 16, 16, 0, 3}, k8, kR24_RGB2RGBFast_NORESAMPLE},
      {{kBGR24, kBGR24, 0, 2, 16, 16, 8, 8, 0, 2}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE_2x2},
      {{kBGR24, kBGR24, 0, 2, 16, 16, 8, 8, 0, 1}, k8, kR24_RGB2RGBFast},
      {{kBGR24, kBGR24, 0, 0, 16, 16, 8, 8, 0, 2}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE},
      {{kBGR24, kBGR24, 2, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4},
      {{kBGR24, kBGR24, 5, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R270},
      {{kBGR24, kBGR24, 1, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY},
      {{kBGR24, kBGR24, 4, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL},
      {{kBGR24, kBGR24, 0, 0, 16, 16, 8, 8, 0, 3}, k8, kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R0},
      {{kBGR24, kBGR24, 0, 0, 16, 16, 8, 8, 0, 3}, {0, 0, 6, 8}, -1},  // not whole cells
      {{kRGB666, kRGB666, 0, 0, 16, 16, 8, 8, 0, 3}, k8, -1},
      {{kBGR24, kI420, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4},
      {{kBGR24, kI420, 0, 0, 16, 16, 16, 16, 0, 3}, {1, 0, 5, 4}, -1},  // cells off the chroma grid
      {{kBGR24, kI420, 2, 0, 16, 16, 16, 16, 0, 3}, k8, kR24_RGB2YUVFast_NORESAMPLE},
      {{kBGR24, kI422H, 0, 0, 16, 16, 16, 16, 0, 3}, k8, kR24_RGB2YUVFast_NORESAMPLE},
      {{kBGR24, kI420, 0, 2, 16, 16, 8, 8, 0, 3}, k8, kR24_RGB2YUVFast},
      {{kBGR24, kI420, 0, 0, 16, 16, 8, 8, 0, 3}, k8, -1},
      {{kRGB24, kI420, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
      {{kRGB666, kI420, 0, 0, 16, 16, 16, 16, 0, 3}, k8, -1},
  };
  for (const SlotCase &s : cases)
    EXPECT_EQ(qmtest::SlotOf(ANY_ANY_C_FAST_R8G8B8Slot, s.c, s.rect), s.slot) << qmtest::Describe(s.c);
}

TEST(ConverterRgb24Family, MembersMatchTheGenericKernel) {
  std::vector<WholeCase> cases;
  // Cases passed here leave out dither and block mode, so both take the defaults of WholeCase.
  auto add = [&cases](const WholeCase &c) {
    for (const WholeCase &k : qmtest::EveryOrientation(c)) cases.push_back(k);
  };
  for (MDWord yuv : {kI420, kI422H, kI444})
    for (MDWord rgb : {kBGR24, kRGB24}) {
      add({yuv, rgb, 0, 0, 64, 40, 64, 40});
      add({yuv, rgb, 0, 0, 64, 40, 30, 22});  // nearest 2:1-ish, unaligned rows
      add({yuv, rgb, 0, 2, 40, 24, 64, 40});  // bilinear upscale: edge clamps
    }
  // Both sides are 2 more than a multiple of 4 (70 = 17 * 4 + 2, 46 = 11 * 4 + 2), so 4x4 cells
  // cannot cover the frame alone.
  add({kI420, kBGR24, 0, 0, 70, 46, 70, 46});
  for (MDWord s : {kBGR24, kRGB24})
    for (MDWord d : {kBGR24, kRGB24}) {
      add({s, d, 0, 0, 64, 40, 32, 20});
      add({s, d, 0, 0, 40, 24, 64, 40});
      add({s, d, 0, 2, 40, 24, 64, 40});
      add({s, d, 0, 0, 30, 22, 30, 22});
    }
  // Only B,G,R is a source here; the table above expects -1 for R,G,B into 4:2:0.
  for (MDWord d : {kI420, kI422H, kI444}) {
    add({kBGR24, d, 0, 0, 64, 40, 64, 40});
    add({kBGR24, d, 0, 2, 64, 40, 30, 22});
  }
  qmtest::ExpectWholeImages(cases, true);
}

}  // namespace
