// Rotated converters: the 45-degree walk sampled from every preview layout.
#include <gtest/gtest.h>

#include <stdio.h>

#include <vector>

#include "face/prep/rotated_converters.h"
#include "face/prep/walk45.h"
#include "support/guard_page.h"
#include "support/prep_frames.h"
#include "support/prep_stage_context.h"

namespace {

using namespace qm_face;
using qmtest::PrepStageContext;

// The two walks of one layout. Throughout these tests dir1 is run with the A span table and dir0
// with the B table; the tables are not interchangeable.
struct ConverterPair {
  MLong format;
  RotatedConverterFn dir1, dir0;
};

// These are the codes with the preview flag in the layout table. Codes 4 and 5 use functions of
// the same name, so the namespace alone decides which layout is read.
const ConverterPair kConverters[] = {
    {1, MBGR242I420R45NN, MBGR242I420RN45NN},
    {2, MBGR5652I420R45NN, MBGR5652I420RN45NN},
    {4, yuv422::MYUYV2I420R45NN, yuv422::MYUYV2I420RN45NN},
    {5, yuv420::MYUYV2I420R45NN, yuv420::MYUYV2I420RN45NN},
    {6, MRGB5652I420R45NN, MRGB5652I420RN45NN},
    {8, MUYVY2I420R45NN, MUYVY2I420RN45NN},
    {10, MLPYUV4202I420R45NN, MLPYUV4202I420RN45NN},
    {11, MLPYIUV4202I420R45NN, MLPYIUV4202I420RN45NN},
    {17, MRGB242I420R45NN, MRGB242I420RN45NN},
    {18, MNEGUYVY2I420R45NN, MNEGUYVY2I420RN45NN},
    {21, MBGR322I420R45NN, MBGR322I420RN45NN},
};

// An unlisted format falls back to the first pair, so callers must pass a format from the table or
// they would test code 1 unnoticed.
const ConverterPair &PairOf(MLong format) {
  for (const ConverterPair &p : kConverters)
    if (p.format == format) return p;
  return kConverters[0];
}

// The chroma of the direction-0 walk of the 16- and 24-bit RGB layouts comes
// from one pixel right and down; the 32-bit layout and the YUV layouts take
// the pixel of the position itself.
bool ChromaOffset(MLong format) { return format == 1 || format == 2 || format == 6 || format == 17; }

// Reference: the walk by its closed formulas, sampled through the test's own
// reading of the layout; everything outside the sampled columns is 0.
void ReferenceRotated(const PrepStageContext &t, const std::vector<MByte> &frame, MLong pitch,
                      MLong zoom, const MByte *spans, int dir, std::vector<MByte> *y,
                      std::vector<MByte> *u, std::vector<MByte> *v) {
  const MLong W = t.width, H = t.height, detW = t.geometry.detW, detH = t.geometry.detH;
  // Frame distance per detection step along each axis, in Q15. 23170 is 32768 / sqrt(2), and a
  // zoom of 1024 means one frame pixel per step, so there d is 23170, about 0.707 pixel in x and
  // in y.
  const int64_t d = (int64_t(zoom) * 23170) >> 10;
  // The shift comes before the scaling, so an odd size uses the whole pixel below its middle: 641
  // gives 320, not 320.5.
  const int64_t cx = int64_t(W >> 1) << 15, cy = int64_t(H >> 1) << 15;
  // These offsets put the middle of the detection image on the middle of the frame. For 160 x 120,
  // S is 140 and D is 20; at row 60, column 80 the direction-1 x is cx - 20d - 60d + 80d = cx, and
  // y likewise comes to cy.
  const int64_t S = (detW + detH) / 2, D = (detW - detH) / 2;
  // In direction 1 a column step goes right and down and a row step left and down. In direction 0
  // a column step goes right and up and a row step right and down.
  auto pos = [&](int64_t i, int64_t j, int64_t *x, int64_t *yy) {
    if (dir == 1) {
      *x = cx - D * d - i * d + j * d;
      *yy = cy - S * d + i * d + j * d;
    } else {
      *x = cx - S * d + i * d + j * d;
      *yy = cy + D * d + i * d - j * d;
    }
  };
  // Zero is the expected value wherever no span reaches, so a converter that leaves such bytes
  // untouched counts as a mismatch.
  y->assign(size_t(detW) * detH, 0);
  u->assign(size_t(detW / 2) * (detH / 2), 0);
  v->assign(size_t(detW / 2) * (detH / 2), 0);
  for (MLong i = 0; i < detH; ++i) {
    // Each row has two bytes, the first column and the column after the last one. A pair whose end
    // is not above its start samples nothing.
    for (MLong j = spans[2 * i]; j < spans[2 * i + 1]; ++j) {
      int64_t x, yy;
      pos(i, j, &x, &yy);
      (*y)[size_t(i) * detW + j] = static_cast<MByte>(
          qmtest::ReadPixel(t.format, frame.data(), W, H, pitch, MLong(x >> 15), MLong(yy >> 15)).y);
    }
  }
  // Chroma row k uses the span of luma row 2k, hence index 4k. Both ends are halved by shifting,
  // so (0, 159) yields chroma columns 0 to 78.
  for (MLong k = 0; 2 * k < detH; ++k) {
    const MLong first = spans[4 * k], last = spans[4 * k + 1];
    for (MLong m = first >> 1; m < (last >> 1); ++m) {
      int64_t x, yy;
      // Sampling starts at the span's first column even when that is odd: with first = 5, chroma
      // column 2 samples luma column 5 and column 3 samples column 7.
      pos(2 * k, first + 2 * (m - (first >> 1)), &x, &yy);
      MLong px = MLong(x >> 15), py = MLong(yy >> 15);
      if (dir == 0 && ChromaOffset(t.format)) {
        // The shifted position is held at the last column and row, so a walk touching the frame's
        // edge repeats the edge pixel.
        px = px + 1 < W ? px + 1 : W - 1;
        py = py + 1 < H ? py + 1 : H - 1;
      }
      const qmtest::PixelColour c = qmtest::ReadPixel(t.format, frame.data(), W, H, pitch, px, py);
      (*u)[size_t(k) * (detW / 2) + m] = static_cast<MByte>(c.u);
      (*v)[size_t(k) * (detW / 2) + m] = static_cast<MByte>(c.v);
    }
  }
}

// Counts differing bytes so that a wrong plane gives one failure with a number instead of one per
// pixel. The expected data must be tightly packed, w bytes per row.
int CountMismatches(const qmtest::PrepPlane &plane, const std::vector<MByte> &want) {
  const MLong w = plane.header.width, h = plane.header.height;
  int bad = 0;
  for (MLong r = 0; r < h; ++r)
    for (MLong c = 0; c < w; ++c)
      if (plane.At(c, r) != want[size_t(r) * w + c]) ++bad;
  return bad;
}

// One frame size with the scale handed to the stage context. The flag is set on the odd sizes and
// limits them to the RGB layouts.
struct FrameSize {
  MLong width, height, scale;
  bool oddAllowed;  // only the RGB layouts accept odd sizes
};

const FrameSize kSizes[] = {
    {640, 480, 12, false}, {320, 240, 12, false}, {240, 320, 14, false},
    {322, 242, 16, false}, {641, 481, 12, true},  {321, 239, 16, true},
};

TEST(RotatedConverters, MatchTheWalkExactlyForEveryLayout) {
  for (const FrameSize &sz : kSizes) {
    for (const ConverterPair &p : kConverters) {
      if (sz.oddAllowed && !qmtest::PrepFormatIsRgb(p.format)) continue;
      PrepStageContext t(sz.width, sz.height, p.format, sz.scale);
      // Non-planar rows get six spare bytes, so a converter that derives the row step from the
      // width instead of the pitch reads shifted pixels and fails.
      const MLong pitch = MLong(qmtest::PrepRowBytes(p.format, sz.width)) +
                          (qmtest::PrepFormatIsPlanar(p.format) ? 0 : 6);
      std::vector<MByte> frame(size_t(qmtest::PrepFrameBytes(p.format, sz.width, sz.height, pitch)));
      // The seed depends on format and width, which gives differing frames that are the same on
      // each run.
      qmtest::FillRandom(&frame, uint32_t(p.format * 7919 + sz.width));
      t.SetFrame(frame.data(), pitch);
      // The three search levels. Each zoom must stay with its own span tables, because the spans
      // mark the columns that fall inside the frame at that zoom.
      const struct {
        MLong zoom;
        const MByte *a, *b;
      } levels[] = {{t.ctx.zoom, t.ctx.spanRoughA, t.ctx.spanRoughB},
                    {t.ctx.midZoom, t.ctx.spanMidA, t.ctx.spanMidB},
                    {t.ctx.fineZoom, t.ctx.spanFineA, t.ctx.spanFineB}};
      for (const auto &lv : levels) {
        for (int dir = 0; dir < 2; ++dir) {
          SCOPED_TRACE(::testing::Message() << qmtest::PrepFormatName(p.format) << " "
                                            << sz.width << "x" << sz.height << " zoom " << lv.zoom
                                            << " direction " << dir);
          const MByte *spans = dir ? lv.a : lv.b;
          // Marking before each call keeps the previous direction's output from passing as this
          // one's, and 0xA5 differs from the 0 expected outside the spans.
          t.MarkPlanes(0xA5);
          (dir ? p.dir1 : p.dir0)(&t.ctx, lv.zoom, spans);
          std::vector<MByte> y, u, v;
          ReferenceRotated(t, frame, pitch, lv.zoom, spans, dir, &y, &u, &v);
          EXPECT_EQ(0, CountMismatches(t.gray, y));
          EXPECT_EQ(0, CountMismatches(t.u, u));
          EXPECT_EQ(0, CountMismatches(t.v, v));
        }
      }
    }
  }
}

// Uniform frames: the colour rules of each layout.
struct ColourCase {
  MLong format;
  std::vector<MByte> pixel;  // bytes of one pixel (RGB) or one 4-byte group (YUV)
  MLong y0, y1, u, v;        // luma of the group's two pixels, chroma
};

TEST(RotatedConverters, ColourOfUniformFrames) {
  // The group for 18 is the one for 8 with each byte taken from 255, as in 255 - 90 = 165, so both
  // must give the same colours. White in format 6 expects U 127 here, whereas the whole-frame zoom
  // of R5G6B5 gives 126.
  const ColourCase cases[] = {
      {17, {100, 100, 100}, 100, 100, 128, 128},
      {1, {100, 100, 100}, 100, 100, 128, 128},
      {21, {100, 100, 100, 7}, 100, 100, 128, 128},
      {2, {0xFF, 0xFF}, 250, 250, 127, 126},
      {6, {0xFF, 0xFF}, 250, 250, 127, 126},
      {17, {255, 0, 0}, 76, 76, 85, 255},
      {17, {0, 0, 255}, 29, 29, 255, 107},
      {1, {0, 0, 255}, 76, 76, 85, 255},  // B, G, R: pure red
      {8, {90, 50, 200, 60}, 50, 60, 90, 200},
      {18, {165, 205, 55, 195}, 50, 60, 90, 200},
      {4, {50, 90, 60, 200}, 50, 60, 90, 200},
  };
  for (const ColourCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << qmtest::PrepFormatName(c.format) << " pixel "
                                      << int(c.pixel[0]));
    PrepStageContext t(320, 240, c.format, 12);
    const MLong pitch = MLong(qmtest::PrepRowBytes(c.format, 320));
    std::vector<MByte> frame(size_t(pitch) * 240);
    // The pattern runs on across row ends, which works because a row of 320 pixels holds whole
    // pixels or whole groups. The buffer has room for pixel rows only, so no planar format can be
    // added to the cases.
    for (size_t k = 0; k < frame.size(); ++k) frame[k] = c.pixel[k % c.pixel.size()];
    t.SetFrame(frame.data(), pitch);
    for (int dir = 0; dir < 2; ++dir) {
      t.MarkPlanes(0xA5);
      (dir ? PairOf(c.format).dir1 : PairOf(c.format).dir0)(&t.ctx, t.ctx.fineZoom,
                                                          dir ? t.ctx.spanFineA : t.ctx.spanFineB);
      // At zoom 1024 every span is the whole row but its last column.
      for (MLong r = 0; r < 120; ++r)
        for (MLong col = 0; col < 159; ++col) {
          // The walk lands on either pixel of a group, so both lumas are accepted. For the RGB
          // cases y0 equals y1 and the check is exact.
          const MLong got = t.gray.At(col, r);
          ASSERT_TRUE(got == c.y0 || got == c.y1) << "row " << r << " column " << col;
        }
      for (MLong r = 0; r < 60; ++r)
        for (MLong col = 0; col < 79; ++col) {
          ASSERT_EQ(c.u, t.u.At(col, r));
          ASSERT_EQ(c.v, t.v.At(col, r));
        }
    }
  }
}

TEST(RotatedConverters, UnsampledColumnsAndRowsAreCleared) {
  // 640 x 480 at zoom 2048: every span is (0, 159); column 159 is not sampled.
  PrepStageContext t(640, 480, 5, 12);
  // Luma and chroma are all 200, which tells three results apart: 200 was sampled, 0 was cleared
  // and 0xA5 was never written.
  std::vector<MByte> frame(size_t(640) * 480 * 3 / 2, 200);
  t.SetFrame(frame.data(), 640);
  std::vector<MByte> a(240), b(240);
  BuildSpanTables(a.data(), b.data(), 640, 480, 160, 120, 2048);
  t.MarkPlanes(0xA5);
  yuv420::MYUYV2I420R45NN(&t.ctx, 2048, a.data());
  for (MLong r = 0; r < 120; ++r) {
    EXPECT_EQ(200, t.gray.At(158, r));
    EXPECT_EQ(0, t.gray.At(159, r)) << "row " << r;
  }
  for (MLong r = 0; r < 60; ++r) {
    // The span end 159 halves to 79, so chroma column 78 is the last one sampled.
    EXPECT_EQ(200, t.u.At(78, r));
    EXPECT_EQ(0, t.u.At(79, r));
    EXPECT_EQ(0, t.v.At(79, r));
  }

  // A row holding (c, 0) samples nothing; the rows after it are written.
  std::vector<MByte> spans(240);
  // Two bytes per luma row: columns 10 to 149, which become chroma columns 5 to 74.
  for (int i = 0; i < 120; ++i) {
    spans[2 * i] = 10;
    spans[2 * i + 1] = 150;
  }
  // The start lies above the end, so this row is empty. Both luma row 4 and chroma row 2 must
  // still be cleared across their full width.
  spans[2 * 4] = 37;  // luma row 4, which chroma row 2 follows
  spans[2 * 4 + 1] = 0;
  t.MarkPlanes(0xA5);
  yuv420::MYUYV2I420RN45NN(&t.ctx, 2048, spans.data());
  for (MLong c = 0; c < 160; ++c) {
    EXPECT_EQ(0, t.gray.At(c, 4)) << c;
    EXPECT_EQ(c >= 10 && c < 150 ? 200 : 0, t.gray.At(c, 5)) << c;
  }
  for (MLong c = 0; c < 80; ++c) {
    EXPECT_EQ(0, t.u.At(c, 2)) << c;
    EXPECT_EQ(c >= 5 && c < 75 ? 200 : 0, t.u.At(c, 3)) << c;
  }
}

// Frames that end right before an inaccessible page: no converter reads past
// the frame at any level, in either direction (the 4:2:0 and 4:2:2 layouts at
// even sizes only).
TEST(RotatedConverters, NeverReadPastTheFrame) {
  // Width, height and scale of each run.
  const MLong sizes[][3] = {{640, 480, 12}, {641, 481, 12}, {320, 240, 12}, {321, 240, 14},
                            {320, 239, 16}, {239, 320, 16}, {321, 321, 9},  {640, 360, 16},
                            {176, 144, 12}, {322, 242, 13}, {161, 99, 10}};
  for (const auto &sz : sizes) {
    for (const ConverterPair &p : kConverters) {
      const bool odd = (sz[0] | sz[1]) & 1;
      if (odd && !qmtest::PrepFormatIsRgb(p.format)) continue;
      PrepStageContext t(sz[0], sz[1], p.format, sz[2]);
      // The pitch has no spare bytes, so the final pixel of the last row, or the end of the last
      // chroma plane, lies directly against the protected page.
      const MLong pitch = MLong(qmtest::PrepRowBytes(p.format, sz[0]));
      const size_t bytes = size_t(qmtest::PrepFrameBytes(p.format, sz[0], sz[1], pitch));
      qmtest::GuardedBuffer buf(bytes);
      ASSERT_NE(nullptr, buf.data());
      std::vector<MByte> fill(bytes);
      qmtest::FillRandom(&fill, 3);
      buf.Fill(fill.data(), bytes);
      t.SetFrame(buf.data(), pitch);
      // The outputs are not compared. A read beyond the frame hits the protected page and stops
      // the test run, so getting through all six calls is the result.
      p.dir1(&t.ctx, t.ctx.zoom, t.ctx.spanRoughA);
      p.dir0(&t.ctx, t.ctx.zoom, t.ctx.spanRoughB);
      p.dir1(&t.ctx, t.ctx.midZoom, t.ctx.spanMidA);
      p.dir0(&t.ctx, t.ctx.midZoom, t.ctx.spanMidB);
      p.dir1(&t.ctx, t.ctx.fineZoom, t.ctx.spanFineA);
      p.dir0(&t.ctx, t.ctx.fineZoom, t.ctx.spanFineB);
    }
  }
}

// The test picture of tools/face_prep/walk45_warp_reference.py: pseudo-random
// multiples of 8, which every layout (the 16-bit ones too) carries exactly.
MByte WarpPicture(uint32_t x, uint32_t y) {
  // The multiplications rely on 32-bit unsigned wraparound. This must stay identical to the
  // reference script's picture, or the stored images no longer belong to it.
  uint32_t h = (x * 2654435761u) ^ (y * 2246822519u);
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  // Takes five bits of the hash and moves them up by three, giving 0 to 248 in steps of 8.
  return static_cast<MByte>(((h >> 20) & 31) << 3);
}

// Luma of every layout against OpenCV's warpAffine over the same walk. OpenCV
// rounds mapped positions to 1/1024 pixel where the walk floors exact Q15
// positions, so samples next to a pixel edge may differ; the share of
// differing samples inside the spans stays small.
TEST(RotatedConverters, AgreeWithOpenCvWarpAffine) {
  const MLong W = 160, H = 120, detW = 80, detH = 60;
  const MLong zooms[3] = {2048, 1536, 1024};
  // Six images of 80 x 60, two directions by three zooms, 28800 bytes in all.
  std::vector<MByte> expected(size_t(6) * detW * detH);
  FILE *f = fopen(QM_TEST_SOURCE_DIR "/face/fixtures/prep_rotated/warp45_opencv.bin", "rb");
  ASSERT_NE(nullptr, f) << "fixture missing";
  // A short read is fatal, since a truncated fixture would leave zeros that look like expected
  // samples.
  ASSERT_EQ(expected.size(), fread(expected.data(), 1, expected.size(), f));
  fclose(f);
  std::vector<MByte> picture(size_t(W) * H);
  for (MLong y = 0; y < H; ++y)
    for (MLong x = 0; x < W; ++x) picture[size_t(y) * W + x] = WarpPicture(x, y);

  int worstDiffer = 0, totalDiffer = 0, totalSamples = 0;
  for (const ConverterPair &p : kConverters) {
    PrepStageContext t(W, H, p.format, detW, detH, 2048, 1536, 1024);
    const MLong pitch = MLong(qmtest::PrepRowBytes(p.format, W));
    std::vector<MByte> frame(size_t(qmtest::PrepFrameBytes(p.format, W, H, pitch)));
    // The random bytes go in first and the luma picture is written after them; the reverse order
    // would destroy the picture. Only luma is compared below.
    qmtest::FillRandom(&frame, uint32_t(p.format));
    qmtest::WriteLumaPicture(p.format, frame.data(), W, H, pitch, picture.data());
    t.SetFrame(frame.data(), pitch);
    for (int dir = 0; dir < 2; ++dir) {
      for (int z = 0; z < 3; ++z) {
        std::vector<MByte> a(size_t(detH) * 2), b(size_t(detH) * 2);
        // The spans are rebuilt for this frame size and zoom, and one call fills the tables of
        // both directions.
        BuildSpanTables(a.data(), b.data(), W, H, detW, detH, zooms[z]);
        const MByte *spans = dir ? a.data() : b.data();
        (dir ? p.dir1 : p.dir0)(&t.ctx, zooms[z], spans);
        // The fixture holds the three direction-0 images first, then direction 1, each in the
        // order of zooms. Direction 1 at zoom 1024 is image 5, at byte 5 * 4800 = 24000.
        const MByte *want = expected.data() + size_t(dir * 3 + z) * detW * detH;
        int differ = 0, samples = 0;
        for (MLong i = 0; i < detH; ++i)
          for (MLong j = spans[2 * i]; j < spans[2 * i + 1]; ++j) {
            ++samples;
            if (t.gray.At(j, i) != want[i * detW + j]) ++differ;
          }
        SCOPED_TRACE(::testing::Message() << qmtest::PrepFormatName(p.format) << " direction "
                                          << dir << " zoom " << zooms[z]);
        // Guards against an empty comparison: with few or no samples the limit below would pass
        // trivially. More than 1600 of the 4800 positions must be sampled.
        EXPECT_GT(samples, detW * detH / 3);
        // At most 2 percent may differ, written as a product to avoid rounding: with 3000 samples,
        // 60 differences pass and 61 fail.
        EXPECT_LE(differ * 100, samples * 2) << differ << " of " << samples << " differ";
        if (differ > worstDiffer) worstDiffer = differ;
        totalDiffer += differ;
        totalSamples += samples;
      }
    }
  }
  // Information for the log only; the limits were already checked for each image.
  printf("walk against warpAffine: %d of %d samples differ (worst case %d per image)\n",
         totalDiffer, totalSamples, worstDiffer);
}

}  // namespace
