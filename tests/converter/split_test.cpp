// The block-mode split writes what one pass writes: a mode-256 handle and a
// mode-1 handle give the same bytes for every accepted pair of formats, the
// eight orientations, 1:1, nearest and bilinear sampling, odd sizes and
// rectangles (the generic kernel alone, as the fast families differ from it
// on purpose in places; no fit, fill or dither).
#include <gtest/gtest.h>

#include "converter/pp_types.h"
#include "qmpp.h"
#include "support/pp_images.h"

namespace {

using qmtest::PPImage;

struct Sampling {
  const char *name;
  MLong resample;
  int sw, sh;  // source size (exchanged when the axes swap)
};
const Sampling kSamplings[] = {{"1:1", 0, 13, 10}, {"nearest", 0, 7, 17}, {"bilinear", 2, 29, 6}};

void ConvertWith(MDWord dstFmt, MDWord srcFmt, MLong orientation, const Sampling &s, MLong blockMode, const MRECT *rect,
         PPImage &dst) {
  const bool swap = orientation & 1;
  const int sw = swap ? s.sh : s.sw, sh = swap ? s.sw : s.sh;
  PPImage src(srcFmt, sw, sh);
  src.Randomise(srcFmt ^ (MDWord)orientation);
  MPPImageInfo d = {dstFmt, dst.width, dst.height, nullptr};
  MPPImageInfo si = {srcFmt, sw, sh, (MVoid *)qmtest::TestPalette()};
  MPPParam p = {};
  p.lResample = s.resample;
  p.dwOrientation = orientation;
  p.lBlockMode = blockMode;
  MPPHandle *h = nullptr;
  ASSERT_EQ(MPPCreateWithKernels(&d, &si, &p, kMPPGenericOnly, &h), 0);
  ASSERT_EQ(MPProcess(h, dst.planes, rect, dst.pitches, src.planes, src.pitches), 0);
  MPPDestroy(h);
}

TEST(ConverterSplit, ModeSplitMatchesOnePass) {
  const MRECT rects[] = {{0, 0, 13, 10}, {1, 3, 12, 9}};
  for (MDWord srcFmt : qmtest::SourceFormats())
    for (MDWord dstFmt : qmtest::DestinationFormats())
      for (MLong orientation = 0; orientation < 8; ++orientation)
        for (const Sampling &s : kSamplings) {
          // Odd sizes take the 2x2 interior; 12 x 8 with rows of whole words the 4x4 one.
          const int which = (orientation + (s.resample ? 1 : 0)) & 1;
          const MRECT &rect = rects[which];
          const int w = (orientation & 2) ? 12 : 13, h = (orientation & 2) ? 8 : 10;
          PPImage one(dstFmt, w, h, 0x5A), split(dstFmt, w, h, 0x5A);
          ConvertWith(dstFmt, srcFmt, orientation, s, 1, &rect, one);
          ConvertWith(dstFmt, srcFmt, orientation, s, 256, &rect, split);
          ASSERT_TRUE(split.SameBytes(one))
              << qmtest::FormatName(srcFmt) << " -> " << qmtest::FormatName(dstFmt) << " orientation "
              << orientation << " " << s.name << ": " << split.FirstDifference(one);
        }
}

}  // namespace
