// The JPEG decoder against libjpeg-turbo: quantised coefficients exactly,
// samples within measured bounds at every scale, and the header facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/jpeg_decode.h"

using namespace jpegtest;

namespace {

// The list mixes sizes below one MCU, sizes that end inside one, every sampling, restart markers,
// progressive scans and long Huffman codes, because each takes its own way through coefficient
// decoding.
const char *const kCoefficientFixtures[] = {
    "s420_1x1.jpg", "s420_7x7.jpg", "s420_17x17.jpg", "s420_20x16.jpg", "s420_101x75.jpg",
    "s420_121x47.jpg", "s420_4095x1.jpg", "prog_1x1.jpg", "prog_7x7.jpg", "prog_17x17.jpg",
    "prog_20x16.jpg", "prog_101x75.jpg", "prog_121x47.jpg", "prog_4095x1.jpg",
    "s422h_101x75.jpg", "s422v_101x75.jpg", "s444_101x75.jpg", "s411_101x75.jpg",
    "grey_101x75.jpg", "rgb_101x75.jpg", "restart_101x75.jpg", "optimize_101x75.jpg",
    "q5_101x75.jpg", "q100_101x75.jpg", "scans_successive_101x75.jpg",
    "scans_single_101x75.jpg", "scans_sequential_101x75.jpg", "prog_restart_101x75.jpg",
    "grey_prog_101x75.jpg", "jpegtran_prog_101x75.jpg", "optimize_q95_long_codes.jpg",
    "long_codes_crafted.jpg", "scans_skip_101x75.jpg",
};

TEST(JpegDecodeCoefficients, EqualLibjpegOnCjpegFixtures) {
  for (const char *name : kCoefficientFixtures) {
    SCOPED_TRACE(name);
    std::vector<CoefPlane> ref, ours;
    // The skip leaves the whole test at the first fixture without a reference, so the names after
    // it are not compared in that run.
    if (!ReferenceCoefficients(name, &ref)) GTEST_SKIP() << "no libjpeg reference files (host step)";
    ASSERT_EQ(DecodeCoefficients(Fixture(name), &ours), 0);
    ASSERT_EQ(ours.size(), ref.size());
    for (size_t c = 0; c < ref.size(); ++c) {
      // Our planes may be larger than the reference, as they can include the blocks that pad the
      // last MCU: 101 luma samples need 13 blocks, but 7 MCUs of two blocks hold 14. That is why
      // each side is indexed with its own across below, and why the loops run over the reference's
      // size.
      ASSERT_GE(ours[c].across, ref[c].across) << c;
      ASSERT_GE(ours[c].down, ref[c].down) << c;
      int wrong = 0;
      for (int by = 0; by < ref[c].down; ++by)
        for (int bx = 0; bx < ref[c].across; ++bx)
          for (int k = 0; k < 64; ++k) {
            int16_t want = ref[c].coef[(static_cast<size_t>(by) * ref[c].across + bx) * 64 + k];
            int16_t got = ours[c].coef[(static_cast<size_t>(by) * ours[c].across + bx) * 64 + k];
            // wrong goes up on each mismatch, but the first three alone are printed, which keeps a
            // badly broken component from flooding the log. The check after the loops uses the
            // full count.
            if (want != got && wrong++ < 3)
              ADD_FAILURE() << "component " << c << " block " << bx << "," << by << " coef " << k << ": "
                            << got << " want " << want;
          }
      EXPECT_EQ(wrong, 0) << "component " << c;
    }
  }
}

}  // namespace

namespace {

const char *const kPixelFixtures[] = {
    "s420_1x1.jpg", "s420_7x7.jpg", "s420_17x17.jpg", "s420_20x16.jpg", "s420_101x75.jpg",
    "s420_121x47.jpg", "s420_4095x1.jpg", "prog_17x17.jpg", "prog_101x75.jpg",
    "prog_4095x1.jpg", "s422h_101x75.jpg", "s422v_101x75.jpg", "s444_101x75.jpg",
    "s411_101x75.jpg", "grey_101x75.jpg", "restart_101x75.jpg", "optimize_101x75.jpg",
    "q5_101x75.jpg", "q100_101x75.jpg", "scans_single_101x75.jpg", "scans_sequential_101x75.jpg",
    "grey_prog_101x75.jpg", "optimize_q95_long_codes.jpg",
};

// Locked at the values measured on these fixtures: full scale within 1 and
// close on average (the coarse quality-5 chroma alone above 0.55); 1/8
// within 1; the reduced 4- and 2-point transforms by PSNR per plane.
TEST(JpegDecodePixels, MatchTurboJpegPlanesOnTheCommonArea) {
  int compared = 0;
  for (int scale : {1, 2, 4, 8})
    for (const char *name : kPixelFixtures) {
      std::vector<Plane> ref;
      // A missing reference passes over this one pair of file and scale; the test as a whole is
      // skipped when no pair could be compared.
      if (!ReferencePlanes(name, scale, &ref)) continue;
      SCOPED_TRACE(std::string(name) + " at 1/" + std::to_string(scale));
      Image img = DecodeBands(Fixture(name), scale);
      ASSERT_EQ(img.result, 0);
      ASSERT_EQ(img.planes.size(), ref.size());
      for (size_t c = 0; c < ref.size(); ++c) {
        Diff d = Compare(img.planes[c], ref[c]);
        ++compared;
        // In a very small plane a few samples decide the mean, so the mean is checked from 64
        // samples up. A 7 x 7 luma plane has 49 and is held to the maximum alone.
        const bool big = img.planes[c].width * img.planes[c].height >= 64;
        if (scale == 1) {
          EXPECT_LE(d.maxAbs, 1) << c;
          if (big) {
            EXPECT_LE(d.meanAbs, std::string(name) == "q5_101x75.jpg" ? 0.7 : 0.55) << c;
          }
        } else if (scale == 8) {
          EXPECT_LE(d.maxAbs, 1) << c;
        } else {
          // The quarter scale has the lower bound, 29 dB against 34 dB at half scale.
          EXPECT_GE(d.psnr, scale == 2 ? 34.0 : 29.0) << c;
        }
      }
    }
  if (compared == 0) GTEST_SKIP() << "no TurboJPEG reference files (host step)";
}

// Two of our own decodes are compared with each other, so this runs without the reference files
// that the test above needs.
TEST(JpegDecodePixels, ProgressiveEqualsItsBaselineWithinOne) {
  for (int scale : {1, 2, 4, 8}) {
    Image base = DecodeBands(Fixture("s420_101x75.jpg"), scale);
    Image prog = DecodeBands(Fixture("jpegtran_prog_101x75.jpg"), scale);
    ASSERT_EQ(base.result, 0);
    ASSERT_EQ(prog.result, 0);
    for (size_t c = 0; c < 3; ++c) EXPECT_LE(Compare(base.planes[c], prog.planes[c]).maxAbs, 1) << scale;
  }
}

TEST(JpegDecodePixels, BandsOfWholeMcuRowsEqualOneBand) {
  for (const char *name : {"s420_101x75.jpg", "prog_101x75.jpg", "s422v_101x75.jpg", "grey_101x75.jpg"}) {
    Image whole = DecodeBands(Fixture(name), 1);
    // Bands of 16 lines cut the 75 lines into four full bands and one of 11. Sixteen is a whole
    // number of MCU rows for every file here: one row where luma is doubled vertically, two in the
    // grey file.
    Image bands = DecodeBands(Fixture(name), 1, 16);
    ASSERT_EQ(bands.result, 0) << name;
    // Equality is exact, so any state lost or reset between two band calls shows up as a
    // difference.
    for (size_t c = 0; c < whole.planes.size(); ++c) EXPECT_EQ(whole.planes[c].data, bands.planes[c].data) << name;
  }
}

}  // namespace
