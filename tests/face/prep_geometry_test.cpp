// Detection geometry of the face engine: detection size, zooms, regions,
// centre box, and the quadrant window of search mode 3.
#include <gtest/gtest.h>

#include "face/prep/detect_geometry.h"

namespace {

using qm_face::ComputeDetectGeometry;
using qm_face::DetectGeometry;
using qm_face::QuadrantOrigin;

struct GeometryCase {
  MLong width, height, scale;
  MLong faceScale, detW, detH, wide;
  MLong zoom, zoomInv, midZoom, midZoomInv, fineZoom, fineZoomInv;
  MLong fineLeft, fineTop, midLeft, midTop;
  MLong box[4];
};

// Expected values were worked out independently in single precision (numpy
// float32) from the initialisation rules; the first two rows are the
// documented 640x480 and 320x240 engines.
const GeometryCase kGeometry[] = {
    {640, 480, 12, 12, 160, 120, 0, 4096, 256, 3072, 341, 2048, 512, 160, 120, 80, 60, {32, 35, 127, 85}},
    {320, 240, 12, 12, 160, 120, 0, 2048, 512, 1536, 683, 1024, 1024, 80, 60, 40, 30, {32, 35, 127, 85}},
    {480, 640, 12, 12, 120, 160, 0, 4096, 256, 3072, 341, 2048, 512, 120, 160, 60, 80, {24, 47, 95, 113}},
    {1280, 720, 12, 12, 160, 90, 0, 8192, 128, 6144, 171, 4096, 256, 320, 180, 160, 90, {32, 26, 127, 64}},
    // 20 x 12 reaches the long side: the scale drops to 176 / 20 = 8.
    {176, 144, 12, 8, 160, 130, 0, 1126, 931, 1536, 683, 1024, 1024, 8, 7, -32, -25, {32, 38, 127, 92}},
    {160, 120, 12, 8, 160, 120, 0, 1024, 1024, 1536, 683, 1024, 1024, 0, 0, -40, -30, {32, 35, 127, 85}},
    {321, 241, 14, 14, 160, 120, 0, 2054, 510, 1546, 678, 1030, 1018, 80, 60, 40, 30, {32, 35, 127, 85}},
    {320, 239, 16, 16, 160, 120, 0, 2048, 512, 1536, 683, 1024, 1024, 80, 60, 40, 30, {32, 35, 127, 85}},
    {640, 480, 20, 20, 400, 300, 1, 1638, 640, 3072, 341, 2048, 512, 160, 120, -280, -210, {80, 88, 318, 213}},
    {640, 480, 1, 1, 40, 30, 0, 16384, 64, 3072, 341, 2048, 512, 160, 120, 260, 195, {8, 9, 32, 21}},
    // A frame no larger than the target side keeps zoom 1.0.
    {640, 480, 40, 32, 640, 480, 1, 1024, 1024, 3072, 341, 2048, 512, 160, 120, -640, -480, {128, 140, 508, 340}},
    {1920, 1080, 16, 16, 160, 90, 0, 12288, 85, 9216, 114, 6144, 171, 480, 270, 240, 135, {32, 26, 127, 64}},
    {300, 225, 14, 14, 160, 120, 0, 1920, 546, 1536, 683, 1024, 1024, 70, 53, 30, 23, {32, 35, 127, 85}},
};

TEST(DetectGeometry, MatchesTheInitialisationRules) {
  for (const GeometryCase &c : kGeometry) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " scale " << c.scale);
    DetectGeometry g;
    ASSERT_EQ(QM_OK, ComputeDetectGeometry(c.width, c.height, c.scale, &g));
    EXPECT_EQ(c.faceScale, g.faceScale);
    EXPECT_EQ(c.detW, g.detW);
    EXPECT_EQ(c.detH, g.detH);
    EXPECT_EQ(c.wide, g.wideSquares);
    EXPECT_EQ(c.zoom, g.zoom);
    EXPECT_EQ(c.zoomInv, g.zoomInv);
    EXPECT_EQ(c.midZoom, g.midZoom);
    EXPECT_EQ(c.midZoomInv, g.midZoomInv);
    EXPECT_EQ(c.fineZoom, g.fineZoom);
    EXPECT_EQ(c.fineZoomInv, g.fineZoomInv);
    EXPECT_EQ(c.fineLeft, g.fineLeft);
    EXPECT_EQ(c.fineTop, g.fineTop);
    EXPECT_EQ(c.midLeft, g.midLeft);
    EXPECT_EQ(c.midTop, g.midTop);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.box[k], g.centreBox[k]) << "centre box " << k;
    EXPECT_EQ(g.zoom * 181, g.zoomDiag);
    EXPECT_EQ(g.midZoom * 181, g.midZoomDiag);
    EXPECT_EQ(g.fineZoom * 181, g.fineZoomDiag);
    EXPECT_EQ(g.zoomInv * 181, g.zoomInvDiag);
    EXPECT_EQ(g.midZoomInv * 181, g.midZoomInvDiag);
    EXPECT_EQ(g.fineZoomInv * 181, g.fineZoomInvDiag);
    EXPECT_EQ(0, g.detW & 1);
    EXPECT_EQ(0, g.detH & 1);
  }
}

TEST(DetectGeometry, ScaleCountGrowsPastTenOnlyForLargeImages) {
  DetectGeometry g;
  ASSERT_EQ(QM_OK, ComputeDetectGeometry(640, 480, 12, &g));
  EXPECT_EQ(10, g.scaleCount);  // (120 - 1) / 20 = 5.95 <= 1.2^10
  // 1600 x 1200 at scale 80: zoom 1, m = 1200, x = 59.95, 1.2^23 = 66.2.
  ASSERT_EQ(QM_OK, ComputeDetectGeometry(1600, 1200, 80, &g));
  EXPECT_EQ(1200, g.detH);
  EXPECT_EQ(23, g.scaleCount);
}

TEST(DetectGeometry, RefusesUnusableSizes) {
  DetectGeometry g = {};
  g.detW = 77;
  EXPECT_EQ(QM_ERR_BAD_ARG, ComputeDetectGeometry(0, 480, 12, &g));
  EXPECT_EQ(QM_ERR_BAD_ARG, ComputeDetectGeometry(640, -1, 12, &g));
  EXPECT_EQ(QM_ERR_BAD_ARG, ComputeDetectGeometry(640, 480, 12, nullptr));
  // So thin that the short detection side rounds to 0.
  EXPECT_EQ(QM_ERR_BAD_ARG, ComputeDetectGeometry(4000, 2, 12, &g));
  EXPECT_EQ(QM_ERR_UNSUPPORTED, ComputeDetectGeometry(qm_face::kMaxFrameSide + 1, 480, 12, &g));
  EXPECT_EQ(77, g.detW) << "a refused geometry writes nothing";
  EXPECT_EQ(QM_OK, ComputeDetectGeometry(qm_face::kMaxFrameSide, qm_face::kMaxFrameSide, 1000, &g));
}

struct QuadrantCase {
  MLong width, height, detW, detH, fineZoom, format, q;
  MLong left, top;
};

const QuadrantCase kQuadrants[] = {
    // 640 x 480, detection 160 x 120 at fine zoom 2048: the half point.
    {640, 480, 160, 120, 2048, 1, 3, 320, 240},
    {640, 480, 160, 120, 2048, 5, 3, 320, 240},
    {640, 480, 160, 120, 2048, 8, 0, 0, 0},
    // UYV422 of width 642: a whole 4-byte group, pixel 320.
    {642, 480, 160, 120, 2048, 8, 2, 320, 0},
    {642, 480, 160, 120, 2048, 18, 2, 320, 0},
    // 16-bit RGB of odd width: a whole pixel at the transform's half point.
    {641, 481, 160, 120, 2048, 2, 3, 321, 241},
    {641, 481, 160, 120, 2048, 6, 2, 321, 0},
    // 4:2:0 at a long side of at most 320: against the lower and right edges.
    {320, 240, 160, 120, 1024, 5, 1, 0, 120},
    {320, 240, 80, 60, 1024, 5, 3, 240, 180},
    {320, 240, 80, 60, 1024, 10, 3, 160, 120},
    // Odd short side: the half point plus the window ends one row past the
    // frame, so the window moves up by one row.
    {320, 239, 160, 120, 1024, 1, 1, 0, 119},
    {320, 243, 160, 122, 1024, 17, 3, 160, 121},
    {239, 320, 120, 160, 1024, 21, 2, 119, 0},
    // Long side 321: 160 samples at 1030 cover 161 pixels.
    {321, 241, 160, 120, 1030, 1, 3, 160, 120},
    {322, 242, 160, 120, 1030, 4, 3, 160, 121},
};

TEST(DetectGeometry, QuadrantWindowStaysInsideTheFrame) {
  for (const QuadrantCase &c : kQuadrants) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " format " << c.format
                                      << " q " << c.q);
    MLong left = -1, top = -1;
    QuadrantOrigin(c.width, c.height, c.detW, c.detH, c.fineZoom, c.format, c.q, &left, &top);
    EXPECT_EQ(c.left, left);
    EXPECT_EQ(c.top, top);
    EXPECT_LE(left + qm_face::SampledExtent(c.detW, c.fineZoom), c.width);
    EXPECT_LE(top + qm_face::SampledExtent(c.detH, c.fineZoom), c.height);
  }
}

TEST(DetectGeometry, SampledExtentCountsThroughTheLastSample) {
  EXPECT_EQ(160, qm_face::SampledExtent(160, 1024));
  EXPECT_EQ(319, qm_face::SampledExtent(160, 2048));  // last sample at 318.5 -> 318
  EXPECT_EQ(161, qm_face::SampledExtent(160, 1030));
  EXPECT_EQ(0, qm_face::SampledExtent(0, 2048));
}

}  // namespace
