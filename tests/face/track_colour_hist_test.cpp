/*
 * Colour bins, histograms and back projection of the face colour models.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "face/track/colour_hist.h"
#include "support/face_track_rig.h"

namespace {

using facetrack_test::ImageSet;
using facetrack_test::Plane;
using facetrack_test::Yuv;

struct BinCase {
  MByte y, u, v;
  MLong normal, dark;
};

TEST(ColourBins, OnePixelFallsInItsBinInBothModes) {
  const BinCase cases[] = {
      {255, 0, 128, 1215, 1215},  /* U clamps to 0 in dark mode */
      {0, 0, 0, 0, 0},
      {23, 24, 47, 12, 0},        /* edges of the 24-level bins */
      {24, 239, 240, 230, 241},   /* 240 .. 255 share bin 10 */
      {128, 107, 108, 653, 605},  /* dark chroma below 108 is bin 0 */
      {128, 111, 112, 653, 606},  /* dark chroma bins are 4 levels wide */
      {200, 151, 152, 1040, 1088} /* and end at 151 */
  };
  for (const BinCase &c : cases) {
    ImageSet im;
    im.Make(2, 2);
    im.Fill(0, 0, 1, 1, Yuv{c.y, c.u, c.v});
    const MLong rect[4] = {0, 0, 1, 1};
    std::vector<MLong> normal(FACE_TRACK_HIST_BINS, 0), dark(FACE_TRACK_HIST_BINS, 0);
    fpaf_afGetRectHistogram(rect, normal.data(), &im.y.header, &im.u.header, &im.v.header);
    fpaf_afGetRectHistogram_Darkmode(rect, dark.data(), &im.y.header, &im.u.header,
                                     &im.v.header);
    SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " U " << int(c.u) << " V "
                                    << int(c.v));
    EXPECT_EQ(normal[c.normal], 4);
    EXPECT_EQ(dark[c.dark], 4);
    EXPECT_EQ(std::accumulate(normal.begin(), normal.end(), 0), 4);
    EXPECT_EQ(std::accumulate(dark.begin(), dark.end(), 0), 4);
  }
}

TEST(ColourHistogram, AddsWithoutClearing) {
  ImageSet im;
  im.Make(4, 4);
  im.Fill(0, 0, 3, 3, Yuv{255, 0, 128});
  std::vector<MLong> hist(FACE_TRACK_HIST_BINS, 0);
  hist[1215] = 5;
  const MLong rect[4] = {0, 0, 2, 1};
  fpaf_afGetRectHistogram(rect, hist.data(), &im.y.header, &im.u.header, &im.v.header);
  EXPECT_EQ(hist[1215], 11);
}

/* Chroma sample k (column k % 4, row k / 4 of a 4 x 2 chroma plane) carries
 * U = 24 k + 1, so its bin is 11 k and the back projection of weight
 * 100 + k tells which sample a pixel was paired with. */
struct PairingImage {
  ImageSet im;
  std::vector<MLong> weights = std::vector<MLong>(FACE_TRACK_HIST_BINS, 0);
  Plane out;

  PairingImage() {
    im.Make(8, 4);
    for (MLong cy = 0; cy < 2; ++cy)
      for (MLong cx = 0; cx < 4; ++cx) {
        im.u.At(cx, cy) = (MByte)(24 * (cx + 4 * cy) + 1);
        im.v.At(cx, cy) = 0;
      }
    for (MLong k = 0; k < 8; ++k) weights[11 * k] = 100 + k;
    out.Make(8, 4, 0xEE);
  }
  void Project(const MLong rect[4]) {
    afGetBackProject(rect, &out.header, weights.data(), &im.u.header, &im.v.header,
                     &im.y.header);
  }
  /* The chroma sample each pixel of a row used, -1 where nothing was written. */
  std::vector<int> RowSamples(MLong y) const {
    std::vector<int> s;
    for (MLong x = 0; x < 8; ++x) s.push_back(out.At(x, y) == 0xEE ? -1 : out.At(x, y) - 100);
    return s;
  }
};

TEST(ColourBackProjection, PairsPixelsFromTheLeftEdge) {
  PairingImage odd;
  const MLong oddRect[4] = {1, 1, 6, 3};
  odd.Project(oddRect);
  EXPECT_EQ(odd.RowSamples(0), (std::vector<int>{-1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(odd.RowSamples(1), (std::vector<int>{-1, 0, 0, 1, 1, 2, 2, -1}));
  EXPECT_EQ(odd.RowSamples(2), (std::vector<int>{-1, 4, 4, 5, 5, 6, 6, -1}));
  EXPECT_EQ(odd.RowSamples(3), (std::vector<int>{-1, 4, 4, 5, 5, 6, 6, -1}));

  PairingImage even;
  const MLong evenRect[4] = {2, 0, 6, 0}; /* a trailing odd pixel */
  even.Project(evenRect);
  EXPECT_EQ(even.RowSamples(0), (std::vector<int>{-1, -1, 1, 1, 2, 2, 3, -1}));
}

TEST(ColourHistogram, PairsPixelsLikeTheBackProjection) {
  PairingImage p;
  std::vector<MLong> hist(FACE_TRACK_HIST_BINS, 0);
  const MLong rect[4] = {1, 1, 6, 3};
  fpaf_afGetRectHistogram(rect, hist.data(), &p.im.y.header, &p.im.u.header, &p.im.v.header);
  const MLong expected[8] = {2, 2, 2, 0, 4, 4, 4, 0};
  for (MLong k = 0; k < 8; ++k) EXPECT_EQ(hist[11 * k], expected[k]) << "sample " << k;
}

TEST(ColourBackProjection, EmptyRectangleWritesNothingAndLargeOnesAreClipped) {
  PairingImage p;
  const MLong empty[2][4] = {{5, 1, 4, 1}, {1, 3, 6, 2}};
  for (const auto &r : empty) p.Project(r);
  for (MLong y = 0; y < 4; ++y)
    EXPECT_EQ(p.RowSamples(y), (std::vector<int>(8, -1)));

  const MLong huge[4] = {-5, -9, 1000, 1000};
  p.Project(huge);
  EXPECT_EQ(p.RowSamples(0), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(p.RowSamples(3), (std::vector<int>{4, 4, 5, 5, 6, 6, 7, 7}));
}

TEST(ColourBackProjection, DarkModeUsesDarkBins) {
  ImageSet im;
  im.Make(2, 2);
  im.Fill(0, 0, 1, 1, Yuv{128, 111, 112});
  std::vector<MLong> weights(FACE_TRACK_HIST_BINS, 0);
  weights[606] = 200;
  weights[653] = 50;
  Plane out;
  out.Make(2, 2, 0);
  const MLong rect[4] = {0, 0, 1, 1};
  afGetBackProject_DARKMODE(rect, &out.header, weights.data(), &im.u.header, &im.v.header,
                            &im.y.header);
  EXPECT_EQ(out.At(1, 1), 200);
  afGetBackProject(rect, &out.header, weights.data(), &im.u.header, &im.v.header, &im.y.header);
  EXPECT_EQ(out.At(1, 1), 50);
}

/* One tightly packed 8 x 4 planar 4:2:0 buffer with the chroma samples of
 * PairingImage. */
TEST(ColourHistogramFineScale, SparseAndDenseSampling) {
  std::vector<MByte> buf(8 * 4 + 2 * 4 * 2, 0);
  for (MLong k = 0; k < 8; ++k) buf[32 + k] = (MByte)(24 * k + 1);
  afImage planar{AF_IMAGE_TAG, 8, 4, AF_DEPTH_8U, 1, 8, buf.data()};

  struct Case {
    MLong left;
    MLong dense;
    MLong expected[8];
  };
  const Case cases[] = {
      {0, 0, {1, 1, 1, 1, 1, 1, 1, 1}}, /* every second pixel of every second row */
      {0, 1, {4, 4, 4, 4, 4, 4, 4, 4}},
      {1, 0, {1, 1, 1, 1, 1, 1, 1, 1}}, /* sparse samples take column x >> 1 */
      {1, 1, {4, 4, 4, 2, 4, 4, 4, 2}}, /* dense ones pair from the left edge */
  };
  for (const Case &c : cases) {
    std::vector<MLong> hist(FACE_TRACK_HIST_BINS, 0);
    const MLong rect[4] = {c.left, 0, 7, 3};
    fpaf_afGetRectHistogram_FineScale(rect, hist.data(), &planar, c.dense);
    for (MLong k = 0; k < 8; ++k)
      EXPECT_EQ(hist[11 * k], c.expected[k]) << "left " << c.left << " dense " << c.dense
                                             << " sample " << k;
  }
}

}  // namespace
