// Converter API: rectangle alignment, the block-mode split and bands, the
// wrapper records, partial destination buffers and the version.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <string.h>

#include <string>

#include <vector>

#include "converter/pp_types.h"
#include "qmcm.h"
#include "support/pp_images.h"

namespace {

using qmtest::PPImage;

// Exercises the converter's C interface, mostly through handles made by Create, which zeroes every
// parameter it is not given. Some tests look inside a handle, at its 1x1, 2x2 and 4x4 instances
// and their contexts, to see which path or colour space was chosen; others compare converted
// bytes. The wrapper tests put a component manager in front, whose global data changes how later
// wrappers are made. The last test loads the shared object itself to check which names it exports.
// Each handle or wrapper is destroyed by the test that made it.
MPPHandle *Create(MDWord dstFmt, int dw, int dh, MDWord srcFmt, int sw, int sh, MLong blockMode = 1,
                  MLong resample = 0, MLong orientation = 0) {
  MPPImageInfo dst = {dstFmt, dw, dh, nullptr}, src = {srcFmt, sw, sh, nullptr};
  MPPParam p = {};
  p.lBlockMode = blockMode;
  p.lResample = resample;
  p.dwOrientation = orientation;
  MPPHandle *h = nullptr;
  // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
  // value. On failure h may be null, so some callers assert on it before going on.
  EXPECT_EQ(MPPCreate(&dst, &src, &p, &h), 0);
  return h;
}

bool SameRect(const MRECT &a, const MRECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ConverterApi, AlignRectangles) {
  struct Case {
    MLong resample, orientation;
    MRECT dst, src;    // one of them zero on entry
    MRECT expected;    // the computed one
  };
  // Rectangles exclude their right and bottom edges, and the scale is 2:1. For destination columns
  // 10..29, nearest sampling reads source columns 20 to 29 * 2 = 58, so right is 59. Bilinear
  // sampling also needs the neighbour, which turns 639 into 640. Mirrored, columns 0..9 read from
  // 638 down to 620, giving 620..639.
  const Case cases[] = {
      {0, 0, {0, 0, 320, 240}, {0, 0, 0, 0}, {0, 0, 639, 479}},
      {2, 0, {0, 0, 320, 240}, {0, 0, 0, 0}, {0, 0, 640, 480}},
      {0, 0, {10, 20, 30, 40}, {0, 0, 0, 0}, {20, 40, 59, 79}},
      {0, 0, {0, 0, 0, 0}, {0, 0, 640, 480}, {0, 0, 320, 240}},
      {0, 0, {0, 0, 0, 0}, {100, 50, 200, 150}, {50, 25, 100, 75}},
      {0, 2, {0, 0, 10, 240}, {0, 0, 0, 0}, {620, 0, 639, 479}},  // mirrored: the right edge
      {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},           // both zero: from the empty one
  };
  for (const Case &c : cases) {
    MPPHandle *h = Create(0x16000777u, 320, 240, 0x16000777u, 640, 480, 1, c.resample, c.orientation);
    ASSERT_NE(h, nullptr);
    // The step is 16.16 fixed point, so 0x20000 is two source pixels for each destination pixel.
    EXPECT_EQ(h->pInst1x1->lStepX, 0x20000);
    MRECT d = c.dst, s = c.src;
    // The all-zero rectangle is the one to be computed. With both zero this picks the source, and
    // the expected result is zero either way.
    bool fromDst = (s.left | s.top | s.right | s.bottom) == 0;
    ASSERT_EQ(MPPAlign(h, &d, &s), 0);
    const MRECT &got = fromDst ? s : d;
    EXPECT_TRUE(SameRect(got, c.expected))
        << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    EXPECT_TRUE(SameRect(fromDst ? d : s, fromDst ? c.dst : c.src)) << "the given rectangle is kept";
    MPPDestroy(h);
  }
  // Turned a quarter: the destination's columns are the source's rows.
  MPPHandle *turn = Create(0x16000777u, 240, 320, 0x16000777u, 640, 480, 1, 0, 3);
  MRECT d = {0, 0, 240, 10}, s = {0, 0, 0, 0};
  ASSERT_EQ(MPPAlign(turn, &d, &s), 0);
  // The 10 destination rows read source columns 0 to 18, and the 240 destination columns read
  // source rows 0 to 478.
  EXPECT_TRUE(SameRect(s, {0, 0, 19, 479})) << s.left << "," << s.top << "," << s.right << "," << s.bottom;
  MRECT both1 = {0, 0, 1, 1}, both2 = {0, 0, 2, 2};
  // With neither rectangle zero there is nothing to compute: the call returns 2 and leaves both2
  // as it was. A null handle gives the same result.
  EXPECT_EQ(MPPAlign(turn, &both1, &both2), 2);
  EXPECT_EQ(both2.right, 2);
  EXPECT_EQ(MPPAlign(nullptr, &both1, &both2), 2);
  MPPDestroy(turn);
}

TEST(ConverterApi, SplitAndBands) {
  MPPHandle *h = Create(0x16000777u, 40, 40, 0x16000777u, 40, 40, 256);
  ASSERT_NE(h, nullptr);
  struct Case {
    MRECT r;
    bool aligned;
    std::vector<MRECT> pieces;  // first the interior (when not empty), then strips
    int interiorMode;           // 4, 2 or 0 (none)
  };
  // The interior is the rectangle shrunk inwards to multiples of the block size: 1..9 becomes 4..8
  // for blocks of 4 and 2..8 for blocks of 2. The top and bottom strips take the full width, the
  // left and right ones only the interior's rows, so no pixel is done twice: 16 + 24 + 8 + 12 + 4
  // = 64. A 3x3 rectangle holds no whole 4x4 block and stays in one piece.
  const Case cases[] = {
      {{1, 1, 9, 9}, true, {{4, 4, 8, 8}, {1, 1, 9, 4}, {1, 8, 9, 9}, {1, 4, 4, 8}, {8, 4, 9, 8}}, 4},
      {{0, 0, 3, 3}, true, {{0, 0, 3, 3}}, 0},
      {{1, 1, 9, 9}, false, {{2, 2, 8, 8}, {1, 1, 9, 2}, {1, 8, 9, 9}, {1, 2, 2, 8}, {8, 2, 9, 8}}, 2},
      {{0, 0, 8, 8}, true, {{0, 0, 8, 8}}, 4},
  };
  for (const Case &c : cases) {
    // Five is the most a split can give: the interior and a strip on each side.
    MPPPiece pieces[5];
    int n = MPPSplit(h, &c.r, c.aligned, pieces);
    ASSERT_EQ(n, (int)c.pieces.size()) << c.r.left << "," << c.r.right;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(SameRect(pieces[i].rect, c.pieces[i])) << "piece " << i;
      // Only the first piece may go to a block instance; strips, and a rectangle without an
      // interior, go to the 1x1 one.
      MPPInstance *want = (i == 0 && c.interiorMode == 4)   ? h->pInst4x4
                          : (i == 0 && c.interiorMode == 2) ? h->pInst2x2
                                                            : h->pInst1x1;
      EXPECT_EQ(pieces[i].inst, want) << "piece " << i;
    }
  }
  MPPDestroy(h);
  // A mirrored 4x4 instance whose destination width is 30 takes the 2x2 split.
  MPPHandle *m = Create(0x16000777u, 30, 40, 0x16000777u, 30, 40, 256, 0, 2);
  MPPPiece pieces[5];
  MRECT r = {1, 1, 9, 9};
  ASSERT_GE(MPPSplit(m, &r, true, pieces), 1);
  // The aligned flag is true here as well, but 30 is not a multiple of 4, so the interior falls
  // back to blocks of 2.
  EXPECT_EQ(pieces[0].inst, m->pInst2x2);
  EXPECT_TRUE(SameRect(pieces[0].rect, {2, 2, 8, 8}));
  MPPDestroy(m);

  // Bands of swapped axes: 32 rows, or 64 with band mode 4; the last band takes the rest.
  struct BandCase {
    MLong bandMode, rows;
    std::vector<MLong> bands;
  };
  const BandCase bands[] = {{0, 100, {32, 32, 32, 4}}, {4, 100, {64, 36}}, {0, 64, {32, 32}}};
  for (const BandCase &b : bands) {
    MPPInstance inst = {};
    inst.lBandMode = b.bandMode;
    std::vector<MLong> got;
    // Starting at row 10 shows that bands are measured from the given top, not from multiples of
    // 32: 100 rows end at 42, 74, 106 and 110. Each call has to return a row below top, or the
    // loop would not end.
    for (MLong top = 10; top < 10 + b.rows;) {
      const MLong bottom = MPPBandBottom(&inst, top, 10 + b.rows);
      got.push_back(bottom - top);
      top = bottom;
    }
    EXPECT_EQ(got, b.bands);
  }
}

TEST(ConverterApi, ProcessArgumentsAndClipping) {
  MPPHandle *h = Create(0x64000000u, 8, 8, 0x64000000u, 8, 8);
  PPImage src(0x64000000u, 8, 8), dst(0x64000000u, 8, 8, 0xEE);
  src.Randomise(3);
  MByte *none[3] = {nullptr, nullptr, nullptr};
  // Each call leaves out one thing: the plane array, the pitches, the first destination plane, the
  // first source plane, then the handle. The null rectangle is not the cause, as it stands for the
  // whole area.
  EXPECT_EQ(MPProcess(h, nullptr, nullptr, dst.pitches, src.planes, src.pitches), 2);
  EXPECT_EQ(MPProcess(h, dst.planes, nullptr, nullptr, src.planes, src.pitches), 2);
  EXPECT_EQ(MPProcess(h, none, nullptr, dst.pitches, src.planes, src.pitches), 2);
  EXPECT_EQ(MPProcess(h, dst.planes, nullptr, dst.pitches, none, src.pitches), 2);
  EXPECT_EQ(MPProcess(nullptr, dst.planes, nullptr, dst.pitches, src.planes, src.pitches), 2);
  // A rectangle reaching beyond the area is cut at its right and bottom edges.
  MRECT r = {6, 6, 100, 100};
  ASSERT_EQ(MPProcess(h, dst.planes, &r, dst.pitches, src.planes, src.pitches), 0);
  // Only the 2x2 corner from (6, 6) is converted. The 0xEE bytes elsewhere also show that the
  // refused calls above wrote nothing there.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(dst.buf[0][y * 8 + x], (x >= 6 && y >= 6) ? src.buf[0][y * 8 + x] : 0xEE) << x << "," << y;
  MPPDestroy(h);
  // A planar destination without its chroma planes is refused.
  MPPHandle *p = Create(0x50000811u, 8, 8, 0x64000000u, 8, 8);
  PPImage yuv(0x50000811u, 8, 8);
  MByte *lumaOnly[3] = {yuv.planes[0], nullptr, nullptr};
  EXPECT_EQ(MPProcess(p, lumaOnly, nullptr, yuv.pitches, src.planes, src.pitches), 2);
  MPPDestroy(p);
  MPPDestroy(nullptr);
}

TEST(ConverterApi, PartialDestinationBuffer) {
  // The whole picture at once, and its rows 4..7 into a buffer holding only them.
  MPPHandle *h = Create(0x50000811u, 16, 8, 0x16000777u, 16, 8);
  PPImage src(0x16000777u, 16, 8), whole(0x50000811u, 16, 8), part(0x50000811u, 16, 4);
  src.Randomise(9);
  ASSERT_EQ(MPProcess(h, whole.planes, nullptr, whole.pitches, src.planes, src.pitches), 0);
  // The same rectangle is passed for both arguments, so part's planes start at picture row 4 and
  // not at row 0.
  MRECT buf = {0, 4, 16, 8};
  ASSERT_EQ(MPProcessEx(h, part.planes, &buf, &buf, part.pitches, src.planes, src.pitches), 0);
  EXPECT_EQ(memcmp(part.buf[0].data(), whole.buf[0].data() + 4 * 16, 4 * 16), 0);
  // Chroma is halved both ways, so luma row 4 is chroma row 2 and each row has 8 bytes.
  EXPECT_EQ(memcmp(part.buf[1].data(), whole.buf[1].data() + 2 * 8, 2 * 8), 0);
  EXPECT_EQ(memcmp(part.buf[2].data(), whole.buf[2].data() + 2 * 8, 2 * 8), 0);
  MPPDestroy(h);
}

TEST(ConverterApi, Wrapper) {
  MdPPWrapper *w = nullptr;
  ASSERT_EQ(MdPPWrapperCreate(nullptr, &w), 0);
  // ppHandle points into the wrapper itself, so a copied record would still refer to the
  // original's hPP.
  EXPECT_EQ(w->ppHandle, &w->hPP);
  EXPECT_EQ(w->hPP, nullptr);
  EXPECT_EQ(MdPPWrapperDestroy(w), 0);
  EXPECT_EQ(MdPPWrapperDestroy(nullptr), 0);

  MPPImageInfo dst = {0x16000777u, 8, 8, nullptr}, src = {0x50000811u, 8, 8, nullptr};
  MPPParam p = {};
  p.lBandMode = 4;
  MPPHandle *h = nullptr;
  ASSERT_EQ(MdPPWrapperCreateEx(nullptr, &w, &dst, &src, &p, &h), 0);
  // The caller's own parameter record is changed: the band mode of 4 is reset to 0.
  EXPECT_EQ(p.lBandMode, 0);
  // h is the same handle the wrapper holds, so the test destroys only the wrapper.
  EXPECT_EQ(w->hPP, h);
  EXPECT_EQ(*w->ppHandle, h);
  MdPPWrapperDestroy(w);
  EXPECT_EQ(MdPPWrapperCreateEx(nullptr, &w, nullptr, &src, &p, &h), 2);
  MPPImageInfo bad = {0x37000777u, 8, 8, nullptr};
  EXPECT_EQ(MdPPWrapperCreateEx(nullptr, &w, &bad, &src, &p, &h), 3);
  // Destroying takes the pointer by value and leaves w set, so a null here comes from a failed
  // create clearing it.
  EXPECT_EQ(w, nullptr);

  // The component manager's colour space replaces bits 12-13 of YUV and grey sides only.
  hQMCM cm = nullptr;
  ASSERT_EQ(QMCM_Create(nullptr, &cm), 0);
  MPPImageInfo grey = {0x64000000u, 8, 8, nullptr}, i420 = {0x50000811u, 8, 8, nullptr};
  ASSERT_EQ(MdPPWrapperCreateEx_Plus(cm, &w, &grey, &i420, &p, &h), 0);
  // Nothing has been set in the component manager yet, so the source keeps the colour space of its
  // own format.
  EXPECT_EQ(h->pInst1x1->pContext->SrcDesc.dwColorSpace, (MDWord)MPP_CS_BT601_STUDIO);
  MdPPWrapperDestroy(w);
  // One entry switches the override on and the other gives the value, 0x3000, with both bits 12
  // and 13 set. It applies to wrappers created afterwards.
  MDWord enable = 1, cs = 0x3000;
  QMCM_SetGlobalData(cm, 0x92000011u, &enable, 4);
  QMCM_SetGlobalData(cm, 0x92000010u, &cs, 4);
  ASSERT_EQ(MdPPWrapperCreateEx_Plus(cm, &w, &grey, &i420, &p, &h), 0);
  EXPECT_EQ(h->pInst1x1->pContext->SrcDesc.dwColorSpace, (MDWord)MPP_CS_BT709_FULL);
  EXPECT_EQ(h->pInst1x1->pContext->DstDesc.dwColorSpace, (MDWord)MPP_CS_BT709_FULL);
  EXPECT_EQ(grey.dwPixelArrayFormat, 0x64000000u) << "the caller's records stay";
  MdPPWrapperDestroy(w);
  MPPImageInfo rgb = {0x16000777u, 8, 8, nullptr}, nv21 = {0x70000002u, 8, 8, nullptr};
  ASSERT_EQ(MdPPWrapperCreateEx_Plus(cm, &w, &rgb, &nv21, &p, &h), 0);
  // The override is still switched on, yet this source keeps its class and its BT.601 studio
  // range.
  EXPECT_EQ(h->pInst1x1->pContext->SrcConv.dwClass, 0x70000002u);
  EXPECT_EQ(h->pInst1x1->pContext->SrcDesc.dwColorSpace, (MDWord)MPP_CS_BT601_STUDIO);
  MdPPWrapperDestroy(w);
  QMCM_Destroy(cm);
}

TEST(ConverterApi, Version) {
  // minor starts at 9 so that the expected 0 must have been written by the call.
  MDWord major = 0, minor = 9, build = 0;
  char text[16];
  memset(text, 'x', sizeof text);
  // The text has 9 characters and a terminator, so 9 bytes are too few: the call still succeeds
  // and fills in the numbers, but leaves the text alone. With 10 bytes it is written, and the
  // number pointers may be null.
  EXPECT_EQ(PostProcessGetVersionInfo(&major, &minor, &build, text, 9), 0);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(build, 8u);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(PostProcessGetVersionInfo(nullptr, nullptr, nullptr, text, 10), 0);
  EXPECT_STREQ(text, "009022010");
}

}  // namespace

namespace {

TEST(ConverterApi, ExportedFromTheSharedObject) {
  const std::string path = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";
  // RTLD_NOW resolves every function at load time, so an undefined one fails here with a dlerror
  // text and not at a later call.
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char *name : {"MPPCreate", "MPPDestroy", "MPProcess", "MPProcessEx", "MPPAlign",
                           "PostProcessGetVersionInfo", "MdPPWrapperCreate", "MdPPWrapperCreateEx",
                           "MdPPWrapperCreateEx_Plus", "MdPPWrapperDestroy"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // These names are internal and must stay hidden; exporting one by accident makes the lookup
  // succeed and the test fail.
  for (const char *name : {"MPPCreateIn", "ANY_ANY_C_SLOW", "MProcessImage_C", "g_arrColorPair"})
    EXPECT_EQ(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

}  // namespace
