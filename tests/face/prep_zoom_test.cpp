// Whole-frame zooms: sampling positions, per-layout chroma rules, agreement
// with ffmpeg's conversions of one picture, and no read past the frame.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "face/prep/layouts.h"
#include "face/prep/prep_family.h"
#include "face/prep/zoom_planes.h"
#include "support/guard_page.h"

using namespace qm_face;

namespace {

typedef std::vector<MByte> Bytes;

// A family with the zooms of every layout that has one (the stage members
// are not needed here).
PrepFamily ZoomFamily(MLong code) {
  PrepFamily f;
  memset(&f, 0, sizeof(f));
  f.pixelFormat = code;
  switch (code) {
    case 1: f.zoomPacked = ZoomYUV_B8G8R8; break;
    case 2: f.zoom16 = ZoomB5G6R5_YUV; break;
    case 4: f.zoomPacked = ZoomYUV_YUV422; break;
    case 5: f.zoomLuma = ZoomYUV420Y; f.zoomPlanarChroma = ZoomYUV420UV; break;
    case 6: f.zoom16 = ZoomR5G6B5_YUV; break;
    case 8: f.zoomPacked = ZoomYUV_UYV422; break;
    case 9: f.zoomPacked = ZoomYUV_P8YUV422; break;
    case 10: f.zoomLuma = ZoomLPYUV420Y; f.zoomPairChroma = ZoomLPYUV420UV; break;
    case 11: f.zoomLuma = ZoomLPYIUV420Y; f.zoomPairChroma = ZoomLPYIUV420UV; break;
    case 13: f.zoomLuma = ZoomY_PYUV422; f.zoomPlanarChroma = ZoomUV_PYUV422; break;
    case 14: f.zoomPacked = ZoomYUV_VYU422; break;
    case 15: f.zoomLuma = ZoomY_YV12; f.zoomPlanarChroma = ZoomUV_YV12; break;
    case 17: f.zoomPacked = ZoomYUV_R8G8B8; break;
    case 18: f.zoomPacked = ZoomYUV_NEGUYV422; break;
    case 21: f.zoomPacked = ZoomYUV_B8G8R8A8; break;
    default: break;
  }
  return f;
}

const MLong kZoomCodes[] = {1, 2, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 17, 18, 21};

bool IsRgb(MLong code) {
  const PixelLayoutKind k = GetPixelLayout(code)->kind;
  return k == kLayoutRgb24 || k == kLayoutRgb32 || k == kLayoutRgb16;
}

// Output planes of a zoom: Y at row bytes rounded to 4 like the engine's
// images, U and V at their own.
struct Planes {
  MLong w, h, pitch, cw, ch, cpitch;
  Bytes y, u, v;
  Planes(MLong width, MLong height, MByte fill = 0xAA)
      : w(width), h(height), pitch((width + 3) & ~3), cw(width / 2), ch(height / 2),
        cpitch(((width / 2) + 3) & ~3) {
    y.assign((size_t)pitch * (h > 0 ? h : 1), fill);
    u.assign((size_t)cpitch * (ch > 0 ? ch : 1), fill);
    v.assign((size_t)cpitch * (ch > 0 ? ch : 1), fill);
  }
  MByte Y(MLong x, MLong r) const { return y[(size_t)r * pitch + x]; }
  MByte U(MLong x, MLong r) const { return u[(size_t)r * cpitch + x]; }
  MByte V(MLong x, MLong r) const { return v[(size_t)r * cpitch + x]; }
};

void Zoom(MLong code, const MByte *src, MLong w, MLong h, MLong pitch, MLong s, Planes *out) {
  PrepFamily f = ZoomFamily(code);
  ZoomFramePlanes(&f, src, w, h, pitch, s, out->y.data(), out->pitch, out->w, out->h,
                  out->u.data(), out->v.data(), out->cpitch);
}

// Input column read by output column i at step s.
MLong Sampled(MLong i, MLong s) { return (512 + i * s) >> 10; }

}  // namespace

// ---------------------------------------------------------------------------
// Sampling positions
// ---------------------------------------------------------------------------

TEST(PrepZoomSteps, LumaColumnsAndRows) {
  struct Case { MLong s; MLong cols[8]; };
  const Case cases[] = {
      {1024, {0, 1, 2, 3, 4, 5, 6, 7}},
      {1536, {0, 2, 3, 5, 6, 8, 9, 11}},
      {2048, {0, 2, 4, 6, 8, 10, 12, 14}},
  };
  // Source byte (x, y) = 16 y + x.
  Bytes src(16 * 16);
  for (int i = 0; i < 256; ++i) src[i] = (MByte)i;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.s);
    MByte out[8 * 6];
    ZoomYUV420Y(out, 16, c.s, 8, src.data(), 7, 6);  // 7 columns: 4 + a tail of 3
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 7; ++i) EXPECT_EQ(out[j * 8 + i], 16 * c.cols[j] + c.cols[i]);
  }
}

TEST(PrepZoomSteps, PlanarChromaColumns) {
  struct Case { MLong t; MLong cols[6]; };
  const Case cases[] = {{2048, {0, 1, 2, 3, 4, 5}}, {3072, {0, 1, 3, 4, 6, 7}},
                        {4096, {0, 2, 4, 6, 8, 10}}};
  Bytes u(16 * 16), v(16 * 16);
  for (int i = 0; i < 256; ++i) {
    u[i] = (MByte)i;
    v[i] = (MByte)(255 - i);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    MByte du[8 * 6], dv[8 * 6];
    ZoomYUV420UV(du, dv, c.t, 8, u.data(), v.data(), 6, 6, 16);
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(du[j * 8 + i], 16 * c.cols[j] + c.cols[i]);
        EXPECT_EQ(dv[j * 8 + i], 255 - (16 * c.cols[j] + c.cols[i]));
      }
  }
  // Full-height 4:2:2 planes: t = 2048 reads rows 0, 2, 4 ... so the output
  // stays 4:2:0.
  MByte du[8 * 4], dv[8 * 4];
  ZoomUV_PYUV422(du, dv, 2048, 8, u.data(), v.data(), 4, 4, 16);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(du[j * 8 + 1], 16 * (2 * j) + 1);
}

// The semi-planar chroma: V, U pairs for LPYUV420, U, V pairs for LPYIUV420.
TEST(PrepZoomSteps, PairedChroma) {
  MByte pairs[2 * 16];
  for (int i = 0; i < 16; ++i) {
    pairs[2 * i] = (MByte)(10 + i);      // first of pair
    pairs[2 * i + 1] = (MByte)(100 + i);  // second of pair
  }
  MByte u[8], v[8];
  ZoomLPYUV420UV(u, v, 3072, 8, pairs, 6, 1, 32);
  const int cols[6] = {0, 1, 3, 4, 6, 7};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i], 10 + cols[i]);
    EXPECT_EQ(u[i], 100 + cols[i]);
  }
  ZoomLPYIUV420UV(u, v, 3072, 8, pairs, 6, 1, 32);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(u[i], 10 + cols[i]);
    EXPECT_EQ(v[i], 100 + cols[i]);
  }
}

// At s = 1536 chroma pair 1 of YUV422 comes from group 1 (pixels 2 and 3),
// that of UYV422, VYU422 and NEGUYV422 from group 2 (pixels 4 and 5).
TEST(PrepZoomSteps, PackedChromaGroups) {
  struct Case { MLong code; ZoomPackedFn zoom; int uOff, vOff; bool neg; MLong group; };
  const Case cases[] = {{4, ZoomYUV_YUV422, 1, 3, false, 1}, {8, ZoomYUV_UYV422, 0, 2, false, 2},
                        {14, ZoomYUV_VYU422, 2, 0, false, 2},
                        {18, ZoomYUV_NEGUYV422, 0, 2, true, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    MByte row[4 * 8];
    for (int g = 0; g < 8; ++g) {
      for (int b = 0; b < 4; ++b) row[4 * g + b] = 0;
      row[4 * g + c.uOff] = (MByte)(c.neg ? 255 - (10 + g) : 10 + g);
      row[4 * g + c.vOff] = (MByte)(c.neg ? 255 - (50 + g) : 50 + g);
    }
    MByte y[8 * 2], u[4], v[4];
    c.zoom(y, u, v, 0, 1536, 8, row, 4, 2, 4);  // pitch 0: both rows read the same row
    EXPECT_EQ(u[0], 10);
    EXPECT_EQ(u[1], 10 + c.group);
    EXPECT_EQ(v[1], 50 + c.group);
  }
}

// Row 0 of a 16-bit zoom carries the chroma; row 1 of a 24-bit zoom does.
TEST(PrepZoomSteps, ChromaRowParity) {
  // Row 0 red, row 1 blue.
  MByte bgr[2][6] = {{0, 0, 255, 0, 0, 255}, {255, 0, 0, 255, 0, 0}};
  MByte y[4 * 2], u[4], v[4];
  ZoomYUV_B8G8R8(y, u, v, 6, 1024, 4, &bgr[0][0], 2, 2, 4);
  EXPECT_EQ(u[0], 255);  // blue, from row 1
  EXPECT_EQ(v[0], 107);
  MByte w565[2][4] = {{0x00, 0xF8, 0x00, 0xF8}, {0x1F, 0x00, 0x1F, 0x00}};  // R5G6B5: red, blue
  ZoomR5G6B5_YUV(y, 4, 1024, 4, &w565[0][0], 2, 2, u, v, 4);
  EXPECT_EQ(v[0], 252);  // red, from row 0
  EXPECT_EQ(u[0], 86);
}

// The skin form: chroma width 65 has 16 groups and a tail column. A group led
// by a face mark keeps its four bytes; the tail column is tested alone and
// cleared even when it holds a face mark.
TEST(PrepZoomSkin, GroupsAndTail) {
  const MLong cw = 65, pitch = 68;
  Bytes u(pitch, 200), v(pitch, 100);  // not skin anywhere
  Bytes du(pitch), dv(pitch), mask(pitch, 1);
  mask[0] = 2;   // face mark leads group 0: kept
  mask[4] = 1;   // open group 1: cleared, including the marks behind it
  mask[5] = 7;
  mask[64] = 9;  // tail: cleared anyway
  // Skin-coloured chroma in group 2 survives.
  for (int i = 8; i < 12; ++i) {
    u[i] = 110;
    v[i] = 150;
  }
  ZoomYUV420UV_WithSkin(du.data(), dv.data(), 2048, mask.data(), u.data(), v.data(), cw, 1, pitch,
                        pitch, pitch);
  EXPECT_EQ(mask[0], 2);
  EXPECT_EQ(mask[1], 1);
  EXPECT_EQ(mask[3], 1);
  EXPECT_EQ(mask[4], 0);
  EXPECT_EQ(mask[5], 0);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(mask[i], 1);
  EXPECT_EQ(mask[63], 0);
  EXPECT_EQ(mask[64], 0);
  EXPECT_EQ(du[10], 110);
  EXPECT_EQ(dv[64], 100);
  // The paired skin forms read their source like the plain forms.
  Bytes pairs(2 * pitch);
  for (int i = 0; i < pitch; ++i) {
    pairs[2 * i] = 110;      // V, U pairs: V 110 U 150 -> U 150, V 110
    pairs[2 * i + 1] = 150;
  }
  Bytes mask2(pitch, 1);
  ZoomLPYUV420UV_WithSkin(du.data(), dv.data(), 2048, mask2.data(), pairs.data(), cw, 1,
                          2 * pitch, pitch, pitch);
  EXPECT_EQ(du[0], 150);
  EXPECT_EQ(dv[0], 110);
  EXPECT_EQ(mask2[0], 0);  // U 150, V 110 is not skin
  std::fill(mask2.begin(), mask2.end(), 1);
  ZoomLPYIUV420UV_WithSkin(du.data(), dv.data(), 2048, mask2.data(), pairs.data(), cw, 1,
                           2 * pitch, pitch, pitch);
  EXPECT_EQ(du[0], 110);
  EXPECT_EQ(dv[0], 150);
  EXPECT_EQ(mask2[0], 1);  // U 110, V 150 is skin
  EXPECT_EQ(mask2[64], 1);
}

TEST(PrepZoomSteps, EmptySizesWriteNothing) {
  MByte src[64] = {0};
  for (MLong code : kZoomCodes) {
    Planes none(4, 4, 0xAA);
    PrepFamily f = ZoomFamily(code);
    ZoomFramePlanes(&f, src, 4, 4, 16, 1024, none.y.data(), none.pitch, 0, 4, none.u.data(),
                    none.v.data(), none.cpitch);
    ZoomFramePlanes(&f, src, 4, 4, 16, 1024, none.y.data(), none.pitch, 4, 0, none.u.data(),
                    none.v.data(), none.cpitch);
    for (MByte b : none.y) ASSERT_EQ(b, 0xAA) << code;
    for (MByte b : none.u) ASSERT_EQ(b, 0xAA) << code;
  }
}

// ---------------------------------------------------------------------------
// The same picture in every layout, from ffmpeg
// ---------------------------------------------------------------------------

namespace {

const MLong kPicW = 64, kPicH = 48;

bool ReadFixture(const char *name, Bytes *out) {
  std::string path = std::string(QM_TEST_SOURCE_DIR) + "/face/fixtures/prep/" + name;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  out->clear();
  MByte buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out->insert(out->end(), buf, buf + n);
  fclose(f);
  return true;
}

struct FixtureCase {
  MLong code;
  const char *file;
  const char *reference;  // YUV: chroma reference ("i420" or "yuv422p"); RGB: the yuv444p file
};

const FixtureCase kFixtures[] = {
    {1, "picture.bgr24", "ref_rgb24.yuv444p"},   {2, "picture.bgr565", "ref_bgr565.yuv444p"},
    {4, "picture.yuyv", "picture.yuv422p"},      {5, "picture.i420", "picture.i420"},
    {6, "picture.rgb565", "ref_rgb565.yuv444p"}, {8, "picture.uyvy", "picture.yuv422p"},
    {9, "picture.p8yuv", "picture.yuv422p"},     {10, "picture.nv21", "picture.i420"},
    {11, "picture.nv12", "picture.i420"},        {13, "picture.yuv422p", "picture.yuv422p"},
    {14, "picture.vyuy", "picture.yuv422p"},     {15, "picture.yv12", "picture.i420"},
    {17, "picture.rgb24", "ref_rgb24.yuv444p"},  {18, "picture.neguyvy", "picture.yuv422p"},
    {21, "picture.bgra", "ref_rgb24.yuv444p"},
};

}  // namespace

// Output sizes: the whole picture, and sizes whose luma and chroma rows end
// in a tail of 1 to 3 columns (62: 2 and 3; 61: an odd last column).
TEST(PrepZoomFfmpeg, EveryLayoutAtZoomOne) {
  Bytes gray;
  ASSERT_TRUE(ReadFixture("picture.gray", &gray))
      << "fixtures missing: run tools/face_prep/make_layout_fixtures.py";
  const MLong ySize = kPicW * kPicH;
  const MLong outSizes[][2] = {{64, 48}, {62, 46}, {61, 45}};
  for (const FixtureCase &c : kFixtures) {
    Bytes frame, ref;
    ASSERT_TRUE(ReadFixture(c.file, &frame)) << c.file;
    ASSERT_TRUE(ReadFixture(c.reference, &ref)) << c.reference;
    const PixelLayout *l = GetPixelLayout(c.code);
    const MLong pitch = (MLong)RowBytes(l, kPicW);
    ASSERT_EQ((MInt64)frame.size(), FrameBytes(l, kPicW, kPicH, pitch)) << c.file;
    for (const auto &size : outSizes) {
      const MLong ow = size[0], oh = size[1];
      SCOPED_TRACE(testing::Message() << c.file << " out " << ow << "x" << oh);
      Planes out(ow, oh);
      Zoom(c.code, frame.data(), kPicW, kPicH, pitch, 1024, &out);
      if (!IsRgb(c.code)) {
        // Luma byte for byte; chroma the source's own samples: the 4:2:0
        // planes one to one, the 4:2:2 rows of odd output rows (packed) or
        // rows 2j (planar, step 2t).
        for (MLong r = 0; r < oh; ++r)
          for (MLong x = 0; x < ow; ++x)
            ASSERT_EQ(out.Y(x, r), gray[r * kPicW + x]) << x << "," << r;
        const bool is420 = ref.size() == (size_t)ySize * 3 / 2;
        const MLong cw = kPicW / 2, chromaRows = is420 ? kPicH / 2 : kPicH;
        const MByte *refU = ref.data() + ySize, *refV = refU + cw * chromaRows;
        for (MLong j = 0; j < oh / 2; ++j) {
          const MLong srcRow = is420 ? j : (c.code == 13 ? 2 * j : 2 * j + 1);
          for (MLong i = 0; i < ow / 2; ++i) {
            ASSERT_EQ(out.U(i, j), refU[srcRow * cw + i]) << i << "," << j;
            ASSERT_EQ(out.V(i, j), refV[srcRow * cw + i]) << i << "," << j;
          }
        }
        continue;
      }
      // BT.601 full range within 1 level for luma, 2 for chroma at the pixel
      // whose chroma the zoom takes: the second of each pair, on odd rows for
      // the 24- and 32-bit layouts and even rows for the 16-bit ones.
      const bool sixteen = l->kind == kLayoutRgb16;
      int maxY = 0, maxC = 0, exactY = 0, exactC = 0;
      for (MLong r = 0; r < oh; ++r)
        for (MLong x = 0; x < ow; ++x) {
          const int d = abs((int)out.Y(x, r) - (int)ref[r * kPicW + x]);
          maxY = d > maxY ? d : maxY;
          exactY += d == 0;
        }
      for (MLong j = 0; j < oh / 2; ++j)
        for (MLong i = 0; i < ow / 2; ++i) {
          const MLong px = 2 * i + 1, py = sixteen ? 2 * j : 2 * j + 1;
          const int du = abs((int)out.U(i, j) - (int)ref[ySize + py * kPicW + px]);
          const int dv = abs((int)out.V(i, j) - (int)ref[2 * ySize + py * kPicW + px]);
          maxC = du > maxC ? du : maxC;
          maxC = dv > maxC ? dv : maxC;
          exactC += (du == 0) + (dv == 0);
        }
      EXPECT_LE(maxY, 1);
      EXPECT_LE(maxC, 2);
      if (ow == kPicW && oh == kPicH) {
        printf("[ ffmpeg   ] code %2d %-15s luma max %d (%.1f%% exact), chroma max %d (%.1f%% exact)\n",
               (int)c.code, c.file, maxY, 100.0 * exactY / (ow * oh), maxC,
               100.0 * exactC / (2 * (ow / 2) * (oh / 2)));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Frames that end at an inaccessible page
// ---------------------------------------------------------------------------

namespace {

// Largest output size whose last sample lies inside n input pixels.
MLong OutputSide(MLong n, MLong s) {
  MLong out = 0;
  while (Sampled(out, s) <= n - 1) ++out;
  return out;
}

}  // namespace

TEST(PrepZoomBounds, NoReadPastTheFrame) {
  struct Size { MLong w, h; };
  const Size rgbSizes[] = {{1, 1}, {1, 2}, {2, 1}, {3, 3}, {17, 9}, {63, 47}, {64, 48}};
  const Size yuvSizes[] = {{2, 2}, {18, 10}, {22, 14}, {64, 48}};
  const MLong steps[] = {256, 700, 1024, 1536, 2048, 3000};
  for (MLong code : kZoomCodes) {
    const PixelLayout *l = GetPixelLayout(code);
    const bool rgb = IsRgb(code);
    const Size *sizes = rgb ? rgbSizes : yuvSizes;
    const size_t count = rgb ? sizeof(rgbSizes) / sizeof(Size) : sizeof(yuvSizes) / sizeof(Size);
    for (size_t n = 0; n < count; ++n) {
      const MLong W = sizes[n].w, H = sizes[n].h;
      for (int padded = 0; padded < 2; ++padded) {
        // Packed and RGB rows may have a pitch above their bytes; the planar
        // layouts are always tight.
        const bool tight = GetPixelLayout(code)->kind >= kLayoutPlanar420;
        const MLong pitch = (MLong)RowBytes(l, W) + (padded && !tight ? 5 : 0);
        if (padded && tight) continue;
        const size_t bytes = (size_t)FrameBytes(l, W, H, pitch);
        for (int placement = 0; placement < 2; ++placement) {
          qmtest::GuardedBuffer frame(bytes, placement == 0 ? qmtest::GuardedBuffer::kEndAtGuard
                                                            : qmtest::GuardedBuffer::kStartAfterGuard);
          ASSERT_NE(frame.data(), nullptr);
          for (size_t i = 0; i < bytes; ++i) frame.data()[i] = (MByte)(i * 13);
          for (MLong s : steps) {
            SCOPED_TRACE(testing::Message() << "code " << code << " " << W << "x" << H
                                            << " pitch " << pitch << " step " << s);
            Planes out(OutputSide(W, s), OutputSide(H, s));
            Zoom(code, frame.data(), W, H, pitch, s, &out);
          }
        }
      }
    }
  }
}

// A 16-bit zoom of an odd height writes no chroma row past the
// (height / 2)-row chroma planes.
TEST(PrepZoomBounds, OddHeightSixteenBitKeepsToTheChromaPlanes) {
  MByte src[2 * 4 * 5];
  memset(src, 0x5A, sizeof(src));
  for (Zoom16Fn zoom : {ZoomB5G6R5_YUV, ZoomR5G6B5_YUV}) {
    MByte y[4 * 5];
    qmtest::GuardedBuffer u(2 * 2), v(2 * 2);  // two chroma rows of pitch 2, then the guard
    ASSERT_NE(u.data(), nullptr);
    ASSERT_NE(v.data(), nullptr);
    zoom(y, 8, 1024, 4, src, 4, 5, u.data(), v.data(), 2);
    EXPECT_NE(u.data()[2], 0);
  }
}
