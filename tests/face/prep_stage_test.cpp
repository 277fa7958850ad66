// Search stages of modes 0 to 3 through the family table: which region each
// member samples, which planes it rewrites on full-detection and tracking
// frames, which skin test ends it, and that no frame is read past.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "face/core/af_transform.h"
#include "face/prep/detect_geometry.h"
#include "face/prep/prep_family.h"
#include "face/prep/stage_members.h"
#include "support/guard_page.h"
#include "support/prep_frames.h"
#include "support/prep_stage_context.h"

namespace {

using namespace qm_face;
using qmtest::PrepStageContext;

bool IsRgb16(MLong f) { return f == 2 || f == 6; }
bool IsSemi(MLong f) { return f == 10 || f == 11; }

MLong FramePitch(MLong format, MLong width, MLong pad) {
  return MLong(qmtest::PrepRowBytes(format, width)) + (qmtest::PrepFormatIsPlanar(format) ? 0 : pad);
}

struct Frame {
  std::vector<MByte> bytes;
  MLong pitch;
};

Frame RandomFrame(MLong format, MLong w, MLong h, uint32_t seed, MLong pad = 4) {
  Frame f;
  f.pitch = FramePitch(format, w, pad);
  f.bytes.resize(size_t(qmtest::PrepFrameBytes(format, w, h, f.pitch)));
  qmtest::FillRandom(&f.bytes, seed);
  return f;
}

void RunMode(PrepStageContext &t, MLong mode) {
  t.ctx.searchMode = mode;
  RunPreparationWith(GetPrepFamily(t.format), &t.ctx, &t.tracks);
}

// Luma expected from a region at (left, top) with Q10 step `step`.
int LumaMismatches(const PrepStageContext &t, const Frame &f, MLong left, MLong top, MLong step) {
  int bad = 0;
  for (MLong j = 0; j < t.gray.header.height; ++j)
    for (MLong i = 0; i < t.gray.header.width; ++i) {
      const MLong x = left + ((512 + i * step) >> 10), y = top + ((512 + j * step) >> 10);
      const MLong want =
          qmtest::ReadPixel(t.format, f.bytes.data(), t.width, t.height, f.pitch, x, y).y;
      if (t.gray.At(i, j) != want) ++bad;
    }
  return bad;
}

// 4:2:0 chroma expected from chroma sample (cx, cy) at chroma step 2 x step.
int Chroma420Mismatches(const PrepStageContext &t, const Frame &f, MLong cx, MLong cy,
                        MLong step) {
  int bad = 0;
  const MLong t2 = 2 * step;
  for (MLong j = 0; j < t.u.header.height; ++j)
    for (MLong i = 0; i < t.u.header.width; ++i) {
      // Any luma pixel of the chroma sample reads it: take (2 x column, 2 x row).
      const MLong x = 2 * (cx + ((512 + i * t2) >> 11)), y = 2 * (cy + ((512 + j * t2) >> 11));
      const qmtest::PixelColour c =
          qmtest::ReadPixel(t.format, f.bytes.data(), t.width, t.height, f.pitch, x, y);
      if (t.u.At(i, j) != c.u || t.v.At(i, j) != c.v) ++bad;
    }
  return bad;
}

// 16-bit region chroma: even output rows, odd columns, colour-difference form.
int Rgb16ChromaMismatches(const PrepStageContext &t, const Frame &f, MLong left, MLong top,
                          MLong step) {
  int bad = 0;
  for (MLong j = 0; j < t.gray.header.height; j += 2)
    for (MLong i = 1; i < t.gray.header.width; i += 2) {
      const MLong x = left + ((512 + i * step) >> 10), y = top + ((512 + j * step) >> 10);
      const qmtest::PixelColour c =
          qmtest::ReadPixel(t.format, f.bytes.data(), t.width, t.height, f.pitch, x, y);
      if (t.u.At(i >> 1, j >> 1) != c.du || t.v.At(i >> 1, j >> 1) != c.dv) ++bad;
    }
  return bad;
}

struct RegionCase {
  MLong width, height, scale, mode, q;
  MLong left, top, step;  // the region the Part places (the mended quadrant where noted)
};

// Regions of the documented engines, for every preview layout.
const RegionCase kRegions[] = {
    {640, 480, 12, 0, 0, 0, 0, 4096},       {640, 480, 12, 1, 0, 80, 60, 3072},
    {640, 480, 12, 2, 0, 160, 120, 2048},   {640, 480, 12, 3, 0, 0, 0, 2048},
    {640, 480, 12, 3, 1, 0, 240, 2048},     {640, 480, 12, 3, 2, 320, 0, 2048},
    {640, 480, 12, 3, 3, 320, 240, 2048},   {320, 240, 12, 0, 0, 0, 0, 2048},
    {320, 240, 12, 1, 0, 40, 30, 1536},     {320, 240, 12, 2, 0, 80, 60, 1024},
    {320, 240, 12, 3, 1, 0, 120, 1024},     {320, 240, 12, 3, 3, 160, 120, 1024},
    {480, 640, 16, 3, 3, 240, 320, 2048},
};

TEST(SearchStages, SampleTheirRegionInEveryLayout) {
  for (const RegionCase &c : kRegions) {
    for (MLong format : qmtest::kPreviewFormats) {
      SCOPED_TRACE(::testing::Message() << qmtest::PrepFormatName(format) << " " << c.width << "x"
                                        << c.height << " mode " << c.mode << " q " << c.q);
      PrepStageContext t(c.width, c.height, format, c.scale);
      ASSERT_EQ(c.step, c.mode == 0   ? t.ctx.zoom
                        : c.mode == 1 ? t.ctx.midZoom
                                      : t.ctx.fineZoom);
      const Frame f = RandomFrame(format, c.width, c.height, uint32_t(format + 31 * c.mode));
      t.SetFrame(f.bytes.data(), f.pitch);
      for (MLong full = 0; full < 2; ++full) {
        t.ctx.fullDetection = full;
        // Each kind of frame reads its own quadrant; the other one points elsewhere.
        t.ctx.scheduleQuadrant = full ? c.q : (c.q ^ 3);
        t.ctx.trackQuadrant = full ? (c.q ^ 3) : c.q;
        t.MarkPlanes(0xA5);
        RunMode(t, c.mode);
        EXPECT_EQ(0, LumaMismatches(t, f, c.left, c.top, c.step)) << "full " << full;
        if (IsRgb16(format) && c.mode != 0) {
          EXPECT_EQ(0, Rgb16ChromaMismatches(t, f, c.left, c.top, c.step));
        }
        if (qmtest::PrepFormatIsPlanar(format) && full) {
          const MLong cy = (IsSemi(format) && c.mode == 2) ? (c.top + 1) >> 1 : c.top >> 1;
          EXPECT_EQ(0, Chroma420Mismatches(t, f, c.left >> 1, cy, c.step));
        }
      }
    }
  }
}

struct PlacementCase {
  const char *what;
  MLong format, width, height, mode, q, left, top;
};

// Where the Part (or a mended fault) moves a region start.
TEST(SearchStages, RegionStartsOfSingleLayouts) {
  const PlacementCase cases[] = {
      // A UYV422 frame of width 642: the right half starts at byte 640, pixel 320.
      {"UYV422 width 642", 8, 642, 480, 3, 2, 320, 0},
      {"NEGUYV422 width 642", 18, 642, 480, 3, 2, 320, 0},
      {"LPYUV420 width 642", 10, 642, 480, 3, 2, 321, 0},
      {"YUV420 width 642", 5, 642, 482, 3, 3, 321, 241},
      // Odd short side at long side 320: the window moves up inside the frame.
      {"320x239 lower half", 17, 320, 239, 3, 1, 0, 119},
      {"320x243 lower half", 21, 320, 243, 3, 3, 160, 121},
      {"239x320 right half", 1, 239, 320, 3, 2, 119, 0},
      // Long side 321: 160 samples at 1030 cover 161 pixels.
      {"321x241 B5G6R5", 2, 321, 241, 3, 3, 160, 120},
      // 16-bit of odd width: the right half starts at the whole pixel (W + 1) / 2.
      {"641x481 B5G6R5", 2, 641, 481, 3, 2, 321, 0},
      {"641x481 R5G6B5", 6, 641, 481, 3, 3, 321, 241},
  };
  for (const PlacementCase &c : cases) {
    SCOPED_TRACE(c.what);
    PrepStageContext t(c.width, c.height, c.format, 16);
    const Frame f = RandomFrame(c.format, c.width, c.height, 77);
    t.SetFrame(f.bytes.data(), f.pitch);
    t.ctx.scheduleQuadrant = c.q;
    RunMode(t, c.mode);
    EXPECT_EQ(0, LumaMismatches(t, f, c.left, c.top, t.ctx.fineZoom));
    // The coordinate transform agrees with the window: detection pixel (i, j)
    // maps to the input pixel the stage sampled for it, and back.
    t.ctx.searchMode = 3;
    for (MLong i : {0L, 37L, long(t.geometry.detW - 1)}) {
      MLong X, Y, S, x, y, s;
      TransformDetectionCoordinatestoImageCoordinates(i, i / 2, 20, &t.ctx, &X, &Y, &S);
      EXPECT_EQ(c.left + ((512 + i * t.ctx.fineZoom) >> 10), X) << "column " << i;
      EXPECT_EQ(c.top + ((512 + (i / 2) * t.ctx.fineZoom) >> 10), Y) << "row " << i / 2;
      TransformImageCoordinatestoDetectionCoordinates(X, Y, S, &t.ctx, &x, &y, &s);
      EXPECT_NEAR(i, x, 1);
      EXPECT_NEAR(i / 2, y, 1);
    }
    if (IsRgb16(c.format)) {
      EXPECT_EQ(0, Rgb16ChromaMismatches(t, f, c.left, c.top, t.ctx.fineZoom));
    }
    if (qmtest::PrepFormatIsPlanar(c.format)) {
      EXPECT_EQ(0, Chroma420Mismatches(t, f, c.left >> 1, c.top >> 1, t.ctx.fineZoom));
    }
  }
}

TEST(SearchStages, MidScaleRegionAtAnOddColumn) {
  // midLeft 75: UYV422 starts at pixel 74, the first pixel of its 4-byte
  // group; YUV420 starts at pixel 75 with its chroma at chroma column 37.
  for (MLong format : {8, 5, 10}) {
    SCOPED_TRACE(qmtest::PrepFormatName(format));
    PrepStageContext t(640, 480, format, 12);
    t.ctx.midLeft = 75;
    const Frame f = RandomFrame(format, 640, 480, 5);
    t.SetFrame(f.bytes.data(), f.pitch);
    RunMode(t, 1);
    EXPECT_EQ(0, LumaMismatches(t, f, format == 8 ? 74 : 75, 60, 3072));
    if (format != 8) {
      EXPECT_EQ(0, Chroma420Mismatches(t, f, 37, 30, 3072));
    }
  }
}

TEST(SearchStages, Yuv420WindowsAtOneToOneAreRowCopies) {
  struct {
    MLong detW, detH, mode, q, left, top;
  } cases[] = {
      {160, 120, 2, 0, 80, 60},   // the fine window at (fineLeft, fineTop)
      {160, 120, 3, 1, 0, 120},   // rows 120 to 239 of columns 0 to 159
      {80, 60, 3, 3, 240, 180},   // against the lower and right edges
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.detW << "x" << c.detH << " q " << c.q);
    PrepStageContext t(320, 240, 5, c.detW, c.detH, 0, 0, 1024);
    t.ctx.fineLeft = 80;
    t.ctx.fineTop = 60;
    const Frame f = RandomFrame(5, 320, 240, 9);
    t.SetFrame(f.bytes.data(), f.pitch);
    t.ctx.scheduleQuadrant = c.q;
    RunMode(t, c.mode);
    for (MLong r = 0; r < c.detH; ++r)
      ASSERT_EQ(0, memcmp(t.gray.Row(r), f.bytes.data() + (c.top + r) * 320 + c.left, size_t(c.detW)));
    const MByte *uPlane = f.bytes.data() + 320 * 240;
    const MByte *vPlane = uPlane + 160 * 120;
    for (MLong r = 0; r < c.detH / 2; ++r) {
      const MLong at = (c.top / 2 + r) * 160 + c.left / 2;
      ASSERT_EQ(0, memcmp(t.u.Row(r), uPlane + at, size_t(c.detW / 2)));
      ASSERT_EQ(0, memcmp(t.v.Row(r), vPlane + at, size_t(c.detW / 2)));
    }
  }
}

// Which planes a frame rewrites: G gray, U and V chroma, M mask.
struct PlaneRule {
  MLong mode;
  const char *packedTrack, *packedFull, *yuv420Track, *yuv420Full, *semiTrack, *semiFull;
};

const PlaneRule kPlaneRules[] = {
    {0, "GUV", "GUVM", "GUV", "GUVM", "GUV", "GUVM"},
    {1, "GUV", "GUVM", "G", "GUVM", "G", "GUVM"},
    {2, "GUV", "GUVM", "G", "GUVM", "G", "GUVM"},
    {3, "GUV", "GUVM", "G", "GUVM", "G", "GUVM"},
    {4, "GUV", "GUVM", "GUV", "GUVM", "GUV", "GUVM"},
};

// With the track list full and output priority 0 the mask stays closed:
// mode 0 of the 4:2:0 layouts then zooms its chroma without the skin rule,
// mode 1 and the semi-planar region modes leave it unwritten, and the
// YUV420 fine and quadrant stages write it before the mask build.
const PlaneRule kFullMaskRules[] = {
    {0, "", "GUVM", "", "GUVM", "", "GUVM"},
    {1, "", "GUVM", "", "GM", "", "GM"},
    {2, "", "GUVM", "", "GUVM", "", "GM"},
    {3, "", "GUVM", "", "GUVM", "", "GM"},
    {4, "", "GUVM", "", "GUVM", "", "GUVM"},
};

bool Rewritten(const qmtest::PrepPlane &p, MByte marker) {
  for (MLong r = 0; r < p.header.height; ++r)
    for (MLong c = 0; c < p.header.width; ++c)
      if (p.At(c, r) != marker) return true;
  return false;
}

std::string PlanesWritten(const PrepStageContext &t) {
  std::string s;
  if (Rewritten(t.gray, 0xA5)) s += 'G';
  if (Rewritten(t.u, 0xA5) && Rewritten(t.v, 0xA5)) s += "UV";
  if (Rewritten(t.mask, 0xA5)) s += 'M';
  return s;
}

TEST(SearchStages, FullDetectionAndTrackingFramesRewriteTheirPlanes) {
  for (int fullMask = 0; fullMask < 2; ++fullMask) {
    for (const PlaneRule &rule : fullMask ? kFullMaskRules : kPlaneRules) {
      for (MLong format : qmtest::kPreviewFormats) {
        for (MLong full = fullMask; full < 2; ++full) {
          SCOPED_TRACE(::testing::Message() << qmtest::PrepFormatName(format) << " mode "
                                            << rule.mode << " full " << full << " full mask "
                                            << fullMask);
          PrepStageContext t(640, 480, format, 12, 2);
          const Frame f = RandomFrame(format, 640, 480, 11);
          t.SetFrame(f.bytes.data(), f.pitch);
          if (fullMask) {
            t.ctx.outPriority = 0;
            t.AddFace(100, 100, 159, 159);
            t.AddFace(300, 200, 379, 279);
          }
          t.ctx.fullDetection = full;
          t.ctx.scheduleQuadrant = t.ctx.trackQuadrant = 2;
          t.MarkPlanes(0xA5);
          RunMode(t, rule.mode);
          const char *want = format == 5 ? (full ? rule.yuv420Full : rule.yuv420Track)
                             : IsSemi(format) ? (full ? rule.semiFull : rule.semiTrack)
                                              : (full ? rule.packedFull : rule.packedTrack);
          EXPECT_EQ(want, PlanesWritten(t));
          if (fullMask && full) {
            // Zeros and face marks only.
            for (MLong r = 0; r < t.mask.header.height; ++r)
              for (MLong c = 0; c < t.mask.header.width; ++c)
                ASSERT_TRUE(t.mask.At(c, r) == 0 || t.mask.At(c, r) >= 2);
          }
        }
      }
    }
  }
}

// A neutral grey frame: the normal skin test keeps its blocks open, the fine
// test closes them; the 4:2:0 groups have only the normal test.
TEST(SearchStages, MaskCycleSelectsTheFineSkinTest) {
  for (MLong format : qmtest::kPreviewFormats) {
    for (MLong mode = 0; mode <= 4; ++mode) {
      for (MLong cycle : {0, 2}) {
        SCOPED_TRACE(::testing::Message() << qmtest::PrepFormatName(format) << " mode " << mode
                                          << " maskCycle " << cycle);
        PrepStageContext t(320, 240, format, 12);
        const MLong pitch = FramePitch(format, 320, 0);
        std::vector<MByte> frame(size_t(qmtest::PrepFrameBytes(format, 320, 240, pitch)), 128);
        if (IsRgb16(format))
          for (size_t k = 0; k + 1 < frame.size(); k += 2) {
            frame[k] = 0x10;  // R = G = B = 128: 10000 100000 10000
            frame[k + 1] = 0x84;
          }
        if (format == 18)
          for (MByte &b : frame) b = 127;  // complemented 128
        t.SetFrame(frame.data(), pitch);
        t.ctx.maskCycle = cycle;
        t.ctx.scheduleQuadrant = 3;
        t.MarkPlanes(0xA5);
        RunMode(t, mode);
        const bool fineTest = cycle != 0 && format != 5 && !IsSemi(format);
        EXPECT_EQ(fineTest ? 0 : 1, t.mask.At(20, 20));
        EXPECT_EQ(128, t.u.At(20, 20));
        EXPECT_EQ(128, t.v.At(20, 20));
      }
    }
  }
}

TEST(SearchStages, MemberTableCoversEveryPreviewLayout) {
  for (MLong format : qmtest::kPreviewFormats) {
    const PrepFamily *fam = GetPrepFamily(format);
    ASSERT_NE(nullptr, fam) << format;
    EXPECT_EQ(format, fam->pixelFormat);
    for (PrepStageFn fn : {fam->wholeFrame, fam->midScale, fam->fineRegion, fam->quadrant,
                           fam->rotatedFine, fam->rotatedMid, fam->rotatedRough})
      EXPECT_NE(nullptr, fn) << format;
    EXPECT_NE(nullptr, fam->rotatedDir0);
    EXPECT_NE(nullptr, fam->rotatedDir1);
    EXPECT_NE(nullptr, fam->skinNormal);
    EXPECT_EQ(format == 5 || IsSemi(format), fam->skinFine == nullptr) << format;
  }
  EXPECT_EQ(CropFineSearchingSidesRegion, GetPrepFamily(5)->quadrant);
  for (MLong format : {9, 13, 14, 15}) {
    const PrepFamily *fam = GetPrepFamily(format);
    ASSERT_NE(nullptr, fam) << format;
    EXPECT_TRUE(fam->zoomPacked != nullptr || fam->zoomLuma != nullptr) << format;
    EXPECT_EQ(nullptr, fam->wholeFrame);
  }
  for (MLong format : {0, 3, 7, 12, 16, 19, 20, 22}) EXPECT_EQ(nullptr, GetPrepFamily(format));
}

// Frames that end right before an inaccessible page, over sizes with odd
// sides (RGB layouts), long sides 320 and 321 and portrait frames: no
// member of any mode, quadrant or frame kind reads past the frame.
TEST(SearchStages, NeverReadPastTheFrame) {
  const MLong sizes[][3] = {{640, 480, 12}, {641, 481, 12}, {320, 240, 16}, {320, 239, 16},
                            {320, 243, 14}, {321, 241, 14}, {321, 240, 16}, {322, 242, 16},
                            {239, 320, 16}, {240, 320, 13}, {480, 640, 16}, {643, 359, 16},
                            {176, 144, 12}, {161, 121, 10}, {800, 600, 20}};
  for (const auto &sz : sizes) {
    for (MLong format : qmtest::kPreviewFormats) {
      const bool odd = (sz[0] | sz[1]) & 1;
      if (odd && !qmtest::PrepFormatIsRgb(format)) continue;
      PrepStageContext t(sz[0], sz[1], format, sz[2]);
      const MLong pitch = FramePitch(format, sz[0], 0);
      const size_t bytes = size_t(qmtest::PrepFrameBytes(format, sz[0], sz[1], pitch));
      qmtest::GuardedBuffer buf(bytes);
      ASSERT_NE(nullptr, buf.data());
      std::vector<MByte> fill(bytes);
      qmtest::FillRandom(&fill, 21);
      buf.Fill(fill.data(), bytes);
      t.SetFrame(buf.data(), pitch);
      for (MLong full = 0; full < 2; ++full) {
        t.ctx.fullDetection = full;
        for (MLong mode = 0; mode <= 4; ++mode) {
          for (MLong sub = 0; sub < 4; ++sub) {
            t.ctx.scheduleQuadrant = t.ctx.trackQuadrant = sub;
            t.ctx.rotatedScale = sub == 3 ? 0 : sub;
            t.ctx.rotatedDirection = sub & 1;
            RunMode(t, mode);
          }
        }
      }
    }
  }
}

}  // namespace
