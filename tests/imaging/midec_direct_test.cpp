// The decoder interface's direct mode: output size, region, quarter turn and
// mirror as properties; every orientation and region equal to the bitmap
// transforms of one full load; panning equal to a fresh handle; raw bitmaps
// read back as they are.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec_rig.h"
#include "imaging/bitmap_transform.h"
#include "imaging/midec.h"
#include "imaging/pixel_format.h"
#include "qmbitmap.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "support/fake_codec.h"
#include "support/test_bitmap.h"

namespace {

using codectest::LibraryManager;
using codectest::ReadStream;
using codectest::WriteStream;
using qmtest::TestBitmap;

constexpr MDWord kI420 = MPAF_YUV_PLANAR_420;
constexpr MDWord kI422 = MPAF_YUV_PLANAR_422H;
constexpr MDWord kGrey = MPAF_GRAY8;
constexpr MDWord kBgr = MPAF_RGB24_B8G8R8;

// Smooth ramps, a checker and fine stripes, so that a pixel taken from the
// wrong place shows.
void Paint(MBITMAP *b) {
  for (MLong y = 0; y < b->lHeight; ++y)
    for (MLong x = 0; x < b->lWidth; ++x) {
      MByte *p = b->pPlane[0] + y * b->lPitch[0] + 3 * x;
      p[0] = static_cast<MByte>(x * 5 + y);
      p[1] = static_cast<MByte>((x / 7 + y / 5) % 2 ? 210 : 30);
      p[2] = static_cast<MByte>(255 - y * 3 + (x % 3) * 20);
    }
}

// A JPEG of w x h in the encoder's colour (its chroma sampling).
std::string MakeJpeg(LibraryManager &lib, MDWord sampling, MLong w, MLong h) {
  TestBitmap src(kBgr, w, h);
  Paint(&src);
  WriteStream out;
  EXPECT_EQ(MdBitmapSaveEx(lib.h, out.s, FILETYPE_JPEG, &src, 90, sampling), 0);
  return out.Bytes();
}

// One load of the whole file in a colour.
MRESULT LoadWhole(LibraryManager &lib, const std::string &jpeg, MDWord color, TestBitmap &out) {
  MdBitmapFree(&out.bm);
  out.bm.dwPixelArrayFormat = color;
  ReadStream in(jpeg);
  return MdBitmapLoad(lib.h, in.s, FILETYPE_JPEG, &out.bm);
}

// The colour a JPEG decodes in natively (0 when it does not open).
MDWord NativeColor(LibraryManager &lib, const std::string &jpeg) {
  ReadStream in(jpeg);
  MHandle h = nullptr;
  MDWord native = 0;
  if (MIDec_Create(lib.h, in.s, FILETYPE_JPEG, &h) == QM_OK) MIDec_GetProp(h, CODEC_PROP_NATIVE_FORMAT, &native, 4);
  MIDec_Destroy(h);
  return native;
}

// Byte equality of the rect of a (at its origin) and of b (at bx, by), each
// plane at its chroma factors.
::testing::AssertionResult SameRect(const MBITMAP &a, const MRECT &ra, const MBITMAP &b, const MRECT &rb) {
  MDWord hf = 1, vf = 1, bpp = 8, planes = 1;
  MdUtilsFormatColorID(a.dwPixelArrayFormat, &hf, &vf, &bpp, &planes);
  MByte *pa[3], *pb[3];
  BitmapRectPlanes(&a, &ra, pa);
  BitmapRectPlanes(&b, &rb, pb);
  const MLong w = ra.right - ra.left, h = ra.bottom - ra.top;
  for (MDWord p = 0; p < planes; ++p) {
    const MLong bytes = p == 0 ? w * static_cast<MLong>(bpp / 8) : (w + hf - 1) / hf;
    const MLong rows = p == 0 ? h : (h + vf - 1) / vf;
    for (MLong y = 0; y < rows; ++y) {
      const MByte *x = pa[p] + y * a.lPitch[p], *z = pb[p] + y * b.lPitch[p];
      for (MLong i = 0; i < bytes; ++i)
        if (x[i] != z[i])
          return ::testing::AssertionFailure() << "plane " << p << " row " << y << " byte " << i << ": "
                                               << int(x[i]) << " vs " << int(z[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

MRESULT Set4(MHandle h, MDWord id, MLong v) { return MIDec_SetProp(h, id, &v, 4); }

struct View {
  MLong outW, outH;  // before the turn
  MLong rotation, mirror;
  MRECT zoom;        // after the turn; all zero: the whole output
  MLong bandRows;    // rows per call; 0: the whole region in one call
};

// The view's region read through a handle that may be reused; the bitmap
// gets the region's size in the colour.
MRESULT ReadView(MHandle h, const View &v, MDWord color, TestBitmap &out, bool setup = true) {
  MRESULT res = QM_OK;
  if (setup) {
    MLong wh[2] = {v.outW, v.outH};
    res = Set4(h, CODEC_PROP_OUTPUT_FORMAT, static_cast<MLong>(color));
    if (res == QM_OK) res = MIDec_SetProp(h, CODEC_PROP_OUTPUT_SIZE, wh, 8);
    if (res == QM_OK) res = Set4(h, CODEC_PROP_ROTATION, v.rotation);
    if (res == QM_OK) res = Set4(h, CODEC_PROP_MIRROR, v.mirror);
    if (res != QM_OK) return res;
  }
  MRECT z = v.zoom;
  if (z.right == 0) {
    MLong wh[2];
    MIDec_GetProp(h, CODEC_PROP_OUTPUT_SIZE, wh, 8);
    z = MRECT{0, 0, wh[0], wh[1]};
  }
  if ((res = MIDec_SetProp(h, CODEC_PROP_ZOOM_REGION, &z, 16)) != QM_OK) return res;
  MdBitmapFree(&out.bm);
  out.bm.dwPixelArrayFormat = color;
  out.bm.lWidth = z.right - z.left;
  out.bm.lHeight = z.bottom - z.top;
  if ((res = MdBitmapAlloc(&out.bm)) != QM_OK) return res;
  const MLong rows = v.bandRows > 0 ? v.bandRows : out.bm.lHeight;
  for (MLong top = 0; top < out.bm.lHeight && res == QM_OK; top += rows) {
    const MRECT band = {0, top, out.bm.lWidth, top + 1};
    MByte *planes[3];
    BitmapRectPlanes(&out.bm, &band, planes);
    MLong first = top, count = rows;
    res = MIDec_Scanlines(h, planes, out.bm.lPitch, &first, &count);
  }
  return res;
}

MRESULT ReadFresh(LibraryManager &lib, const std::string &jpeg, const View &v, MDWord color, TestBitmap &out) {
  ReadStream in(jpeg);
  MHandle h = nullptr;
  MRESULT res = MIDec_Create(lib.h, in.s, FILETYPE_JPEG, &h);
  if (res == QM_OK) res = ReadView(h, v, color, out);
  MIDec_Destroy(h);
  return res;
}

// The whole output of a view as the bitmap transforms make it from one load.
MRESULT Reference(LibraryManager &lib, const std::string &jpeg, const View &v, MDWord color, TestBitmap &out) {
  TestBitmap full(color, 1, 1);
  MRESULT res = LoadWhole(lib, jpeg, color, full);
  if (res != QM_OK) return res;
  const bool swap = v.rotation == 90 || v.rotation == 270;
  MdBitmapFree(&out.bm);
  out.bm.dwPixelArrayFormat = color;
  out.bm.lWidth = swap ? v.outH : v.outW;
  out.bm.lHeight = swap ? v.outW : v.outH;
  if ((res = MdBitmapAlloc(&out.bm)) != QM_OK) return res;
  const MRECT s = full.Whole(), d = out.Whole();
  return MdBitmapCropRotFlipResample(MNull, &full.bm, &out.bm, &s, &d, v.rotation, v.mirror);
}

TEST(MIDecDirect, OrientationCodesAndConverterBits) {
  const struct { MLong rotation, mirror, code, bits; } cases[] = {
      {0, 0, 0, 0},   {0, 1, 1, 2},   {0, 2, 2, 4},   {90, 0, 3, 3},  {90, 1, 6, 1},  {90, 2, 7, 7},
      {180, 0, 4, 6}, {180, 1, 2, 4}, {180, 2, 1, 2}, {270, 0, 5, 5}, {270, 1, 7, 7}, {270, 2, 6, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rotation * 10 + c.mirror);
    EXPECT_EQ(MIDecOrientationCode(c.rotation, c.mirror), c.code);
    EXPECT_EQ(MIDecConverterOrientation(c.rotation, c.mirror), c.bits);
    EXPECT_EQ(MIDecConverterOrientation(c.rotation, c.mirror), BitmapOrientation(c.rotation, c.mirror))
        << "the transforms' bits";
  }
}

TEST(MIDecDirect, PropertiesTurnTheOutputAndItsRegion) {
  LibraryManager lib;
  const std::string jpeg = MakeJpeg(lib, kI420, 64, 48);
  ReadStream in(jpeg);
  MHandle h = nullptr;
  ASSERT_EQ(MIDec_Create(lib.h, in.s, 0, &h), 0);
  MDWord native = 0, output = 0;
  ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_NATIVE_FORMAT, &native, 4), 0);
  ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_OUTPUT_FORMAT, &output, 4), 0);
  EXPECT_EQ(native & ~MPAF_COLORSPACE_MASK, kI420);
  EXPECT_EQ(output, native);
  MLong wh[2] = {0, 0};
  ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_OUTPUT_SIZE, wh, 8), 0);
  EXPECT_EQ(wh[0] * 1000 + wh[1], 64048) << "the image size at first";

  const struct { MLong rotation; MRECT want; MLong w, h; } turns[] = {
      {90, {430, 0, 480, 100}, 480, 640},
      {180, {540, 430, 640, 480}, 640, 480},
      {270, {0, 540, 50, 640}, 480, 640},
  };
  for (const auto &t : turns) {
    SCOPED_TRACE(t.rotation);
    MLong size[2] = {640, 480};
    ASSERT_EQ(MIDec_SetProp(h, CODEC_PROP_OUTPUT_SIZE, size, 8), 0);
    Set4(h, CODEC_PROP_ROTATION, 0);
    MRECT z = {0, 0, 100, 50};
    ASSERT_EQ(MIDec_SetProp(h, CODEC_PROP_ZOOM_REGION, &z, 16), 0);
    ASSERT_EQ(Set4(h, CODEC_PROP_ROTATION, t.rotation), 0);
    MLong got[2];
    MRECT region;
    ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_OUTPUT_SIZE, got, 8), 0);
    ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_ZOOM_REGION, &region, 16), 0);
    EXPECT_EQ(got[0] * 1000 + got[1], t.w * 1000 + t.h);
    EXPECT_EQ(std::memcmp(&region, &t.want, 16), 0)
        << region.left << "," << region.top << "," << region.right << "," << region.bottom;
  }

  // Refusals leave the values as they were.
  MLong cs = 0;
  EXPECT_EQ(Set4(h, CODEC_PROP_COLOR_SPACE, 0x1800), 2);
  ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_COLOR_SPACE, &cs, 4), 0);
  EXPECT_EQ(cs, 0x1000);
  EXPECT_EQ(Set4(h, CODEC_PROP_ROTATION, 45), 2);
  EXPECT_EQ(Set4(h, CODEC_PROP_MIRROR, 3), 2);
  MLong bad[2] = {0, 10};
  EXPECT_EQ(MIDec_SetProp(h, CODEC_PROP_OUTPUT_SIZE, bad, 8), 2);
  MRECT outside = {0, 0, 481, 10};  // the output is 480 wide after the last turn
  EXPECT_EQ(MIDec_SetProp(h, CODEC_PROP_ZOOM_REGION, &outside, 16), 2);
  EXPECT_EQ(Set4(h, CODEC_PROP_OUTPUT_FORMAT, static_cast<MLong>(MPAF_INDEX8)), 3) << "no palette output";
  EXPECT_EQ(Set4(h, CODEC_PROP_NATIVE_FORMAT, static_cast<MLong>(kBgr)), 3);
  EXPECT_EQ(Set4(h, CODEC_PROP_GIF_FRAME_INDEX, 0), 3);
  MLong mirror = 0;
  EXPECT_EQ(MIDec_GetProp(h, CODEC_PROP_MIRROR, &mirror, 4), 3);
  MLong rotation = 0;
  EXPECT_EQ(MIDec_GetProp(h, CODEC_PROP_ROTATION, &rotation, 2), 2) << "wrong size";
  EXPECT_EQ(MIDec_SetProp(h, CODEC_PROP_OUTPUT_SIZE, nullptr, 8), 2);
  EXPECT_EQ(MIDec_SetProp(nullptr, CODEC_PROP_OUTPUT_SIZE, wh, 8), 2);
  EXPECT_EQ(MIDec_Scanlines(h, nullptr, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(MIDec_Destroy(h), 0);
}

// The decode scale the output needs: the component's output size is the
// image divided by 8, 4 or 2 up to ratios 0.15, 0.3 and 0.6.
TEST(MIDecDirect, DecodeScaleFollowsTheRatio) {
  const struct { MLong outW, outH, rotation; MLong wantW, wantH; } cases[] = {
      {640, 480, 0, 816, 612},     // 0.196
      {489, 367, 0, 408, 306},     // 0.1498
      {480, 640, 90, 816, 612},    // turned: sides exchanged for the ratio
      {1958, 1468, 0, 1632, 1224},  // 0.5998
      {1960, 1470, 0, 3264, 2448},  // 0.6005
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.outW);
    codectest::Manager mgr;
    qmtest::FakeCodecPlan plan;
    plan.id = 0x81001777u;
    plan.subType = CODEC_SUBTYPE_JPEG;
    plan.AnswerU32(CODEC_PROP_TRANSFER_MODE, CODEC_TRANSFER_BLOCK);
    plan.AnswerPair(CODEC_PROP_IMAGE_SIZE, 3264, 2448);
    plan.AnswerU32(CODEC_PROP_NATIVE_FORMAT, PAF_GRAY8);
    plan.AnswerPair(CODEC_PROP_MCU_SIZE, 8, 8);
    ASSERT_EQ(qmtest::RegisterFake(mgr.h, 0, &plan), 0);
    MVoid *comp = nullptr;
    ASSERT_EQ(QMCM_CreateComponent(mgr.h, plan.id, &comp), 0);
    MHandle h = nullptr;
    ASSERT_EQ(MIDec_CreateWithCodec(mgr.h, FILETYPE_JPEG, static_cast<QMCMCodecComponent *>(comp), &h), 0);
    MLong wh[2] = {c.rotation != 0 ? c.outH : c.outW, c.rotation != 0 ? c.outW : c.outH};
    ASSERT_EQ(MIDec_SetProp(h, CODEC_PROP_OUTPUT_SIZE, wh, 8), 0);
    ASSERT_EQ(Set4(h, CODEC_PROP_ROTATION, c.rotation), 0);
    std::vector<MByte> row(static_cast<size_t>(c.outW) * 4 + 64);
    MByte *planes[3] = {row.data(), nullptr, nullptr};
    MLong pitches[3] = {c.outW * 4, 0, 0};
    MLong first = 0, count = 1;
    MIDec_Scanlines(h, planes, pitches, &first, &count);
    bool seen = false;
    for (const qmtest::FakeCall &call : plan.calls) {
      if (call.op != "SetProp" || call.id != CODEC_PROP_OUTPUT_SIZE || call.data.size() != 8) continue;
      MLong got[2];
      std::memcpy(got, call.data.data(), 8);
      EXPECT_EQ(got[0] * 10000 + got[1], c.wantW * 10000 + c.wantH);
      seen = true;
    }
    EXPECT_TRUE(seen);
    MIDec_Destroy(h);
    EXPECT_EQ(plan.Count("Destroy"), 0) << "the caller's component stays";
    static_cast<QMCMCodecComponent *>(comp)->pOps->Destroy(comp);
  }
}

// Every orientation and region at unit scale equals the transforms of one
// full load, in the native colour and in B,G,R.
TEST(MIDecDirect, OrientationsAndRegionsEqualTheTransforms) {
  LibraryManager lib;
  const struct { MDWord sampling; MLong w, h; } pictures[] = {
      {kI420, 100, 76}, {kI422, 100, 76}, {kGrey, 101, 75},
  };
  for (const auto &pic : pictures) {
    const std::string jpeg = MakeJpeg(lib, pic.sampling, pic.w, pic.h);
    const MDWord native = NativeColor(lib, jpeg);
    ASSERT_NE(native, 0u);
    for (MDWord color : {native, kBgr}) {
      for (MLong rotation : {0, 90, 180, 270}) {
        for (MLong mirror : {0, 1, 2}) {
          SCOPED_TRACE(::testing::Message() << std::hex << pic.sampling << " colour " << color << std::dec << " rot "
                                            << rotation << " mirror " << mirror);
          const View whole = {pic.w, pic.h, rotation, mirror, {0, 0, 0, 0}, 0};
          TestBitmap ref(color, 1, 1), got(color, 1, 1);
          ASSERT_EQ(Reference(lib, jpeg, whole, color, ref), 0);
          ASSERT_EQ(ReadFresh(lib, jpeg, whole, color, got), 0);
          EXPECT_TRUE(SameRect(ref.bm, ref.Whole(), got.bm, got.Whole()));
          // A region off the edges, read in bands of 16 rows.
          const bool swap = rotation == 90 || rotation == 270;
          const MRECT zoom = swap ? MRECT{10, 18, 58, 90} : MRECT{18, 10, 90, 58};
          const View part = {pic.w, pic.h, rotation, mirror, zoom, 16};
          ASSERT_EQ(ReadFresh(lib, jpeg, part, color, got), 0);
          EXPECT_TRUE(SameRect(ref.bm, zoom, got.bm, got.Whole()));
          // From an odd column and row: subsampled output gets the chroma
          // of the picture's grid from the sample of its first pixel.
          const MRECT odd = {zoom.left + 1, zoom.top + 1, zoom.right - 2, zoom.bottom - 1};
          const View oddPart = {pic.w, pic.h, rotation, mirror, odd, 8};
          ASSERT_EQ(ReadFresh(lib, jpeg, oddPart, color, got), 0);
          EXPECT_TRUE(SameRect(ref.bm, odd, got.bm, got.Whole())) << "odd region";
        }
      }
    }
  }
}

// Whole reads at orientation 0 equal one load at the same size: odd sides
// (through a decode buffer), sides on the MCU grid (straight into the
// caller's planes) and half the size (decoded at 1/2), whole and in bands.
TEST(MIDecDirect, WholeReadsEqualOneLoad) {
  LibraryManager lib;
  const struct { MDWord sampling; MLong w, h, outW, outH; } cases[] = {
      {kI420, 101, 75, 101, 75}, {kI422, 101, 75, 101, 75}, {kI420, 112, 64, 112, 64},
      {kGrey, 112, 64, 112, 64}, {kI420, 112, 64, 56, 32},  {kI422, 202, 150, 101, 75},
  };
  for (const auto &c : cases) {
    const std::string jpeg = MakeJpeg(lib, c.sampling, c.w, c.h);
    const MDWord native = NativeColor(lib, jpeg);
    for (MDWord color : {native, kBgr}) {
      SCOPED_TRACE(::testing::Message() << std::hex << c.sampling << " " << color << std::dec << " " << c.w << "x"
                                        << c.h << " at " << c.outW << "x" << c.outH);
      TestBitmap ref(color, c.outW, c.outH), got(color, 1, 1);
      {
        ReadStream in(jpeg);
        ASSERT_EQ(MdBitmapLoad(lib.h, in.s, FILETYPE_JPEG, &ref.bm), 0);
      }
      const View whole = {c.outW, c.outH, 0, 0, {0, 0, 0, 0}, 0};
      ASSERT_EQ(ReadFresh(lib, jpeg, whole, color, got), 0);
      EXPECT_TRUE(SameRect(ref.bm, ref.Whole(), got.bm, got.Whole()));
      const View banded = {c.outW, c.outH, 0, 0, {0, 0, c.outW, c.outH}, 16};
      ASSERT_EQ(ReadFresh(lib, jpeg, banded, color, got), 0);
      EXPECT_TRUE(SameRect(ref.bm, ref.Whole(), got.bm, got.Whole()));
    }
  }
}

// A region moved over the picture (reusing the handle's buffers) equals the
// same region read by a fresh handle, on the straight road (native colour at
// half size) and the converter road (B,G,R, turned).
TEST(MIDecDirect, PanningEqualsAFreshHandle) {
  LibraryManager lib;
  // Odd sides: at half size the last column and row are filled from their
  // neighbours.
  const std::string jpeg = MakeJpeg(lib, kI420, 401, 289);
  const MDWord native = NativeColor(lib, jpeg);
  ASSERT_NE(native, 0u);
  const struct { MRECT a, b; } moves[] = {
      {{0, 0, 64, 48}, {32, 0, 96, 48}},       // right
      {{64, 40, 128, 88}, {32, 40, 96, 88}},   // left
      {{0, 0, 64, 48}, {0, 16, 64, 64}},       // down
      {{0, 0, 64, 48}, {16, 16, 80, 64}},      // diagonal
      {{0, 0, 64, 48}, {120, 90, 184, 138}},   // disjoint
      {{136, 64, 200, 112}, {137, 64, 201, 112}},    // onto the last column
      {{100, 96, 164, 144}, {100, 97, 164, 145}},    // onto the last row
  };
  const struct { MDWord color; MLong rotation; } roads[] = {{native, 0}, {kBgr, 0}, {kBgr, 90}};
  for (const auto &road : roads) {
    for (const auto &m : moves) {
      SCOPED_TRACE(::testing::Message() << std::hex << road.color << std::dec << " rot " << road.rotation << " to "
                                        << m.b.left << "," << m.b.top);
      auto turned = [&](const MRECT &r) {
        return road.rotation == 0 ? r : MRECT{145 - r.bottom, r.left, 145 - r.top, r.right};
      };
      ReadStream in(jpeg);
      MHandle h = nullptr;
      ASSERT_EQ(MIDec_Create(lib.h, in.s, FILETYPE_JPEG, &h), 0);
      TestBitmap first(road.color, 1, 1), panned(road.color, 1, 1), fresh(road.color, 1, 1);
      const View a = {201, 145, road.rotation, 0, turned(m.a), 0};
      const View b = {201, 145, road.rotation, 0, turned(m.b), 0};
      ASSERT_EQ(ReadView(h, a, road.color, first), 0);
      ASSERT_EQ(ReadView(h, b, road.color, panned, false), 0);
      MIDec_Destroy(h);
      View banded = b;
      banded.bandRows = 16;  // bands pan down the region
      ASSERT_EQ(ReadFresh(lib, jpeg, banded, road.color, fresh), 0);
      EXPECT_TRUE(SameRect(fresh.bm, fresh.Whole(), panned.bm, panned.Whole()));
    }
  }
}

// A raw bitmap read as type 4096 comes back as it is, also turned; rows of
// whole words go straight into the caller's planes.
TEST(MIDecDirect, RawBitmapReadsBackItsSource) {
  {
    codectest::Manager mgr;
    TestBitmap src(kBgr, 32, 9);
    Paint(&src.bm);
    MHandle h = nullptr;
    ASSERT_EQ(MIDec_Create(mgr.h, reinterpret_cast<HMSTREAM>(&src.bm), FILETYPE_MBITMAP, &h), 0);
    std::vector<MByte> exact(32 * 3 * 9);  // exactly the rows, for the sanitizers
    MByte *planes[3] = {exact.data(), nullptr, nullptr};
    MLong pitches[3] = {96, 0, 0}, first = 0, count = 9;
    ASSERT_EQ(MIDec_Scanlines(h, planes, pitches, &first, &count), 0);
    for (MLong y = 0; y < 9; ++y) EXPECT_EQ(std::memcmp(&exact[y * 96], src.At(0, 0, y), 96), 0) << y;
    MIDec_Destroy(h);
  }
  codectest::Manager mgr;
  TestBitmap src(kBgr, 37, 23);
  Paint(&src.bm);
  MHandle h = nullptr;
  ASSERT_EQ(MIDec_Create(mgr.h, reinterpret_cast<HMSTREAM>(&src.bm), FILETYPE_MBITMAP, &h), 0);
  MDWord native = 0;
  ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_NATIVE_FORMAT, &native, 4), 0);
  EXPECT_EQ(native, kBgr);
  TestBitmap got(kBgr, 1, 1);
  ASSERT_EQ(ReadView(h, View{37, 23, 0, 0, {0, 0, 0, 0}, 0}, kBgr, got), 0);
  EXPECT_TRUE(SameRect(src.bm, src.Whole(), got.bm, got.Whole()));
  ASSERT_EQ(ReadView(h, View{37, 23, 0, 0, {5, 3, 30, 20}, 4}, kBgr, got), 0);
  EXPECT_TRUE(SameRect(src.bm, MRECT{5, 3, 30, 20}, got.bm, got.Whole()));
  Set4(h, CODEC_PROP_ROTATION, 0);
  ASSERT_EQ(ReadView(h, View{37, 23, 270, 1, {0, 0, 0, 0}, 0}, kBgr, got), 0);
  TestBitmap ref(kBgr, 23, 37);
  const MRECT s = src.Whole(), d = ref.Whole();
  ASSERT_EQ(MdBitmapCropRotFlipResample(MNull, &src.bm, &ref.bm, &s, &d, 270, 1), 0);
  EXPECT_TRUE(SameRect(ref.bm, ref.Whole(), got.bm, got.Whole()));
  MIDec_Destroy(h);
}

// A JPEG that its decoder refuses fails cleanly: the raw-bitmap decoder,
// registered for any type, never takes a stream for a bitmap.
TEST(MIDecDirect, RefusedJpegFailsCleanly) {
  LibraryManager lib;
  std::string bytes = MakeJpeg(lib, kI420, 32, 32);
  bytes.resize(bytes.size() / 4);
  bytes[3] = 0x11;  // no longer an APP0 marker
  ReadStream in(bytes.substr(0, 40));
  MHandle h = reinterpret_cast<MHandle>(1);
  EXPECT_NE(MIDec_Create(lib.h, in.s, FILETYPE_JPEG, &h), 0);
  EXPECT_EQ(h, nullptr);
  codectest::Manager bare;
  ReadStream again(bytes);
  EXPECT_EQ(MIDec_Create(bare.h, again.s, FILETYPE_JPEG, &h), 3) << "no JPEG decoder registered";
  EXPECT_EQ(MIDec_CreateWithCodec(bare.h, FILETYPE_PNG, reinterpret_cast<QMCMCodecComponent *>(&bytes), &h), 3);
  EXPECT_EQ(MIDec_CreateWithCodec(bare.h, FILETYPE_JPEG, nullptr, &h), 2);
}

// Creation tries the file's decoders best first: excluded ones are skipped,
// a refused Init is destroyed and the next one tried, and the extended
// decoder gets one property per option bit before its InitEx; its native
// format is a colour ID already.
TEST(MIDecDirect, CreationTriesTheCandidates) {
  codectest::Manager mgr;
  qmtest::FakeCodecPlan skipped, refusing, extended;
  const struct { qmtest::FakeCodecPlan *plan; MDWord id; MDWord priority; } plans[] = {
      {&skipped, 0x81001771u, 9}, {&refusing, 0x81001772u, 8}, {&extended, QMCM_COMPONENT_EXT_DECODER, 7}};
  int slot = 0;
  for (const auto &p : plans) {
    p.plan->id = p.id;
    p.plan->subType = CODEC_SUBTYPE_JPEG;
    p.plan->priority = p.priority;
    p.plan->AnswerU32(CODEC_PROP_TRANSFER_MODE, CODEC_TRANSFER_BLOCK);
    p.plan->AnswerPair(CODEC_PROP_IMAGE_SIZE, 40, 30);
    p.plan->AnswerU32(CODEC_PROP_NATIVE_FORMAT, kGrey);
    ASSERT_EQ(qmtest::RegisterFake(mgr.h, slot++, p.plan), 0);
  }
  refusing.initResult = 0x1006;
  extended.extended = true;
  const std::string bytes(64, '\0');
  ReadStream in(bytes);
  const MDWord excluded[] = {0x81001771u};
  MHandle h = nullptr;
  ASSERT_EQ(MIDec_CreateEx(mgr.h, in.s, FILETYPE_JPEG, 0x12u | 0x100u, excluded, 1, &h), 0);
  EXPECT_EQ(skipped.created, 0);
  EXPECT_EQ(refusing.Count("Init"), 1);
  EXPECT_EQ(refusing.live, 0) << "the refused candidate is destroyed";
  EXPECT_EQ(extended.Count("InitEx"), 1);
  EXPECT_EQ(extended.Count("SetProp", 0x2), 1);
  EXPECT_EQ(extended.Count("SetProp", 0x10), 1);
  EXPECT_EQ(extended.Count("SetProp", 0x100), 0) << "only bits 2 to 0x80";
  MDWord native = 0;
  ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_NATIVE_FORMAT, &native, 4), 0);
  EXPECT_EQ(native, kGrey) << "taken as a colour ID";
  MDWord wanted = kBgr;
  MIDec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &wanted, 4);
  EXPECT_EQ(extended.Count("GetProp", CODEC_PROP_OUTPUT_FORMAT), 1) << "its output colour goes to GetProp 3";
  EXPECT_EQ(MIDec_Destroy(h), 0);
  EXPECT_EQ(extended.live, 0) << "an owned component is destroyed with the handle";
}

// Strong, uneven reductions under every turn and mirror, nearest and
// bilinear, whole and from an odd column and row: the converter reads only
// inside the decode buffer (the sanitizers see any read outside it) and
// every band is delivered.
TEST(MIDecDirect, UnevenReductionsStayInsideTheDecodeBuffer) {
  LibraryManager lib;
  std::ifstream f(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/jpeg/s420_121x47.jpg", std::ios::binary);
  const std::string jpeg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const struct { MLong outW, outH; } sizes[] = {{90, 5}, {15, 47}, {7, 3}, {121, 6}};
  for (const auto &size : sizes)
    for (MLong rotation : {0, 90, 180, 270})
      for (MLong mirror : {0, 1, 2})
        for (MLong resample : {1, 2})
          for (MDWord color : {kI420, kBgr}) {
            SCOPED_TRACE(::testing::Message() << size.outW << "x" << size.outH << " rot " << rotation << " mirror "
                                              << mirror << " resample " << resample << std::hex << " " << color);
            ReadStream in(jpeg);
            MHandle h = nullptr;
            ASSERT_EQ(MIDec_Create(lib.h, in.s, FILETYPE_JPEG, &h), 0);
            ASSERT_EQ(Set4(h, CODEC_PROP_RESAMPLE_MODE, resample), 0);
            TestBitmap got(color, 1, 1);
            const View whole = {size.outW, size.outH, rotation, mirror, {0, 0, 0, 0}, 16};
            EXPECT_EQ(ReadView(h, whole, color, got), 0);
            // Then half of it from an odd column and row.
            MLong wh[2];
            MIDec_GetProp(h, CODEC_PROP_OUTPUT_SIZE, wh, 8);
            const MRECT half = {1, 1, 1 + (wh[0] + 1) / 2, 1 + (wh[1] + 1) / 2};
            if (half.right <= wh[0] && half.bottom <= wh[1]) {
              EXPECT_EQ(ReadView(h, View{0, 0, 0, 0, half, 16}, color, got, false), 0);
            }
            MIDec_Destroy(h);
          }
}

}  // namespace
