// Fit-in, fit-out and zoom sizes: the worked cases, shapes whose Q10 ratio
// is 0, boxes without area and results beyond 32 bits.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include "imaging/fit_sizes.h"

namespace {

TEST(FitSizes, Table) {
  struct Case {
    int fitIn;
    MLong boxW, boxH, w, h;
    MLong outW, outH;
    double scale;
  };
  const Case cases[] = {
      {1, 640, 480, 4000, 3000, 640, 480, 0.16},
      {0, 640, 480, 4000, 1000, 1920, 480, 1920.0 / 4000},   // rx 6400, ry 2133: height-bound
      {1, 640, 480, 4000, 1000, 640, 160, 160.0 / 1000},     // the larger ratio decides
      {0, 640, 480, 1000, 4000, 640, 2560, 2560.0 / 4000},   // width-bound
      {1, 640, 480, 300, 200, 300, 200, 1.0},                // no enlargement
      {0, 640, 480, 640, 480, 640, 480, 1.0},
      {1, 100, 100, 10000, 1, 100, 1, 1.0},                  // computed 0 becomes 1
      {1, 100, 100, 1, 10000, 1, 100, 1.0},
      // Ratio 0 along one side counts as 1 (no division by zero).
      {0, 1080, 1920, 2000, 1, 2048000, 1920, 1024.0},
      {0, 1920, 1080, 1, 2000, 1920, 2048000, 1024.0},
      {1, 1080, 1920, 2000, 1, 1080, 1, 1.0},
      // A box side below 1 leaves the size.
      {1, 0, 480, 4000, 3000, 4000, 3000, 1.0},
      {0, 640, 0, 4000, 3000, 4000, 3000, 1.0},
      {1, -5, -5, 4000, 3000, 4000, 3000, 1.0},
      // Products beyond 32 bits: Q10 of the largest side, and a saturated result.
      {1, 1000, 1000, 0x7FFFFFFF, 1000, 1000, 1, 1.0 / 1000},
      {0, 1, 1920, 0x7FFFFFFF, 2, INT32_MAX, 1920, INT32_MAX / 2147483647.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.fitIn ? "in " : "out ") << c.w << "x" << c.h << " into " << c.boxW
                                    << "x" << c.boxH);
    MLong w = c.w, h = c.h;
    double scale = -1;
    if (c.fitIn)
      MdUtilsCalcFitinSize(c.boxW, c.boxH, &w, &h, &scale);
    else
      MdUtilsCalcFitoutSize(c.boxW, c.boxH, &w, &h, &scale);
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
    EXPECT_NEAR(scale, c.scale, 1e-9);
    // Without a scale output the size is the same.
    MLong w2 = c.w, h2 = c.h;
    _CalcFitImageSize(c.boxW, c.boxH, &w2, &h2, nullptr, c.fitIn);
    EXPECT_EQ(w2, c.outW);
    EXPECT_EQ(h2, c.outH);
  }
}

TEST(ZoomSizes, SizesAndRegions) {
  struct SizeCase {
    MLong w, h;
    double zoom;
    MLong outW, outH;
  };
  const SizeCase sizes[] = {
      {1, 1, 0.1, 1, 1},         {640, 480, 0.5, 320, 240},       {3, 5, 0.5, 2, 3},
      {100, 100, 0.0, 1, 1},     {100, 200, 1e9, INT32_MAX, INT32_MAX},
      {7, 9, -1.0, 1, 1},        {10, 10, NAN, 1, 1},
  };
  for (const SizeCase &c : sizes) {
    MLong w = c.w, h = c.h;
    EXPECT_EQ(MdUtilsCalcZoomSize(&w, &h, c.zoom), c.outH) << c.w << "x" << c.h << " by " << c.zoom;
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
  }
  struct RegionCase {
    MRECT in;
    double zoom;
    MRECT out;
  };
  const RegionCase regions[] = {
      {{10, 10, 21, 21}, 0.5, {5, 5, 11, 11}},
      {{0, 0, 1, 1}, 0.1, {0, 0, 0, 0}},                       // no minimum
      {{-10, -3, 5, 7}, 0.5, {-4, -1, 3, 4}},                  // truncation towards zero
      {{1, 2, 100000, 300000}, 1e6, {1000000, 2000000, INT32_MAX, INT32_MAX}},
      {{-100000, 0, 1, 1}, 1e6, {INT32_MIN, 0, 1000000, 1000000}},
  };
  for (const RegionCase &c : regions) {
    MRECT r = c.in;
    EXPECT_EQ(MdUtilsCalcZoomRegion(&r, c.zoom), c.out.bottom);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

}  // namespace
