// JPEG strips: decoded strips equal one MdBitmapLoad at the same size,
// encoded strips give the file MdBitmapSaveEx writes at quality 85 from the
// same bitmap, and the strip rules and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_rig.h"
#include "imaging/bitmap_transform.h"
#include "imaging/pixel_format.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "qmstripcodec.h"
#include "support/test_bitmap.h"

namespace {

using codectest::LibraryManager;
using codectest::ReadStream;
using codectest::WriteStream;
using qmtest::TestBitmap;

constexpr MDWord kGrey = 0x64000000u;

// A 24-bit picture of smooth ramps and a few edges.
void Paint(MBITMAP *b) {
  // Blue wraps at 256, so x 71, y 99 gives 312, stored as 56. Red falls to 57 on row 99 and does
  // not wrap at this height. Green switches between 40 and 200 in cells 9 wide and 7 high, which
  // do not line up with the 8x8 blocks of JPEG and so put edges inside them.
  for (MLong y = 0; y < b->lHeight; ++y)
    for (MLong x = 0; x < b->lWidth; ++x) {
      // Rows are reached through the pitch, which may be larger than three bytes per pixel times
      // the width.
      MByte *p = b->pPlane[0] + y * b->lPitch[0] + 3 * x;
      p[0] = static_cast<MByte>(x * 3 + y);
      p[1] = static_cast<MByte>((x / 9 + y / 7) % 2 ? 200 : 40);
      p[2] = static_cast<MByte>(255 - y * 2);
    }
}

std::string SaveJpeg(LibraryManager &lib, MBITMAP *b) {
  // The failure is only recorded with an expect, because a gtest assert cannot be used in a
  // function that returns a value.
  WriteStream out;
  EXPECT_EQ(MdBitmapSaveEx(lib.h, out.s, FILETYPE_JPEG, b, 85, 0), 0);
  return out.Bytes();
}

TEST(StripEncoder, StripsGiveTheSavedFile) {
  LibraryManager lib;
  TestBitmap src(MPAF_RGB24_B8G8R8, 72, 100);
  Paint(&src);
  const std::string want = SaveJpeg(lib, &src);
  // Strips come in multiples of 16 rows, except for one that reaches the end of the picture: 16 +
  // 32 + 48 + 4 makes 100. In the 64, 64 case the second strip claims 28 rows more than the 36
  // left, so the encoder has to stop at row 100 for the file to match.
  for (const std::vector<MLong> &strips :
       {std::vector<MLong>{16, 32, 48, 4}, std::vector<MLong>{64, 64}, std::vector<MLong>{100}}) {
    SCOPED_TRACE(strips.size());
    WriteStream out;
    MSIZE size = {72, 100};
    MHandle h = nullptr;
    ASSERT_EQ(MdEncoder_Create(lib.h, out.s, FILETYPE_JPEG, &size, MPAF_RGB24_B8G8R8, &h), 0);
    MLong top = 0;
    for (MLong rows : strips) {
      // Only the header is copied. The strip points into the source's pixels and keeps its width,
      // pitch and colour; the height and the first plane pointer are all that change.
      MBITMAP strip = src.bm;
      strip.lHeight = rows;
      strip.pPlane[0] = src.bm.pPlane[0] + top * src.bm.lPitch[0];
      EXPECT_EQ(MdEncoder_Scanlines(h, &strip), 0) << "rows " << top;
      top += rows;
    }
    // The stream is compared after the encoder is destroyed, so that whatever it writes on closing
    // is included.
    EXPECT_EQ(MdEncoder_Destroy(h), 0);
    EXPECT_TRUE(out.Bytes() == want) << "the strips' file differs from the saved one";
  }
}

TEST(StripEncoder, Refusals) {
  LibraryManager lib;
  TestBitmap src(MPAF_RGB24_B8G8R8, 72, 100);
  WriteStream out;
  MSIZE size = {72, 100};
  // A non-null start value proves that a refused creation clears the handle.
  MHandle h = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MdEncoder_Create(lib.h, out.s, FILETYPE_PNG, &size, MPAF_RGB24_B8G8R8, &h), 3);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MdEncoder_Create(lib.h, out.s, 0, &size, MPAF_RGB24_B8G8R8, &h), 2);
  EXPECT_EQ(MdEncoder_Create(lib.h, out.s, FILETYPE_JPEG, nullptr, MPAF_RGB24_B8G8R8, &h), 2);
  ASSERT_EQ(MdEncoder_Create(lib.h, out.s, FILETYPE_JPEG, &size, MPAF_RGB24_B8G8R8, &h), 0);
  // One field at a time is made wrong and put back before the next call. The refused calls must
  // not use up rows, since the full 100 are still accepted afterwards.
  MBITMAP s = src.bm;
  s.lHeight = 20;
  // 20 is not a multiple of 16 and 80 rows would still be to come, so the answer is 3, while
  // malformed strips get 2.
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 3) << "a first strip of 20 rows";
  s.lHeight = 0;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2);
  s.lHeight = 16;
  // A row takes 72 * 3 = 216 bytes, so 215 is one short.
  s.lPitch[0] = 215;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2) << "pitch below the row";
  s.lPitch[0] = src.bm.lPitch[0];
  s.lWidth = 71;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2);
  s.lWidth = 72;
  s.dwPixelArrayFormat = kGrey;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2);
  s.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  // 96 is six times 16 and leaves 4 rows, which pass because they end the picture.
  s.lHeight = 96;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 0);
  s.lHeight = 4;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 0) << "the last 4 rows";
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2) << "no rows left";
  EXPECT_EQ(MdEncoder_Destroy(h), 0);
  // Null is an error here, whereas MdDecoder_Destroy accepts it and returns 0.
  EXPECT_EQ(MdEncoder_Destroy(nullptr), 2);
}

// Bytes of every plane's rows of two bitmaps of one size and colour.
bool SamePixels(const MBITMAP &a, const MBITMAP &b, std::string *where) {
  MDWord hf = 1, vf = 1, bpp = 8, planes = 1;
  MdUtilsFormatColorID(a.dwPixelArrayFormat, &hf, &vf, &bpp, &planes);
  for (MDWord p = 0; p < planes; ++p) {
    // Planes after the first are subsampled, with sizes rounded up: 72x100 in 4:2:0 gives 36 bytes
    // by 50 rows, and an odd width of 61 would give 31. Only these bytes are compared, so padding
    // up to the pitch cannot cause a mismatch.
    const MLong bytes = p == 0 ? a.lWidth * static_cast<MLong>(bpp / 8) : (a.lWidth + hf - 1) / hf;
    const MLong rows = p == 0 ? a.lHeight : (a.lHeight + vf - 1) / vf;
    for (MLong y = 0; y < rows; ++y)
      if (std::memcmp(a.pPlane[p] + y * a.lPitch[p], b.pPlane[p] + y * b.lPitch[p], static_cast<size_t>(bytes))) {
        *where = "plane " + std::to_string(p) + " row " + std::to_string(y);
        return false;
      }
  }
  return true;
}

// Strips of one height through a fresh handle into a bitmap of the size.
MRESULT DecodeInStrips(LibraryManager &lib, const std::string &jpeg, MSIZE *size, MLong rows, TestBitmap &out,
                       MLong *calls) {
  ReadStream in(jpeg);
  MHandle h = nullptr;
  MRESULT res = MdDecoder_Create(lib.h, in.s, FILETYPE_JPEG, size, out.bm.dwPixelArrayFormat, &h);
  *calls = 0;
  // The loop ends at the first failure. The last strip may ask for more rows than remain: with
  // strips of 7, the fifteenth starts at row 98 and still has height 7, so the decoder must write
  // only the 2 rows left or it would overrun the bitmap.
  for (MLong top = 0; res == QM_OK && top < out.bm.lHeight; top += rows) {
    // A one-row rectangle at top, used to find where that row starts in every plane, chroma
    // included.
    const MRECT at = {0, top, out.bm.lWidth, top + 1};
    MBITMAP strip = out.bm;
    strip.lHeight = rows;
    BitmapRectPlanes(&out.bm, &at, strip.pPlane);
    res = MdDecoder_Scanlines(h, &strip);
    ++*calls;
  }
  // Also reached when creation failed; the handle is then null, which Destroy accepts.
  MdDecoder_Destroy(h);
  return res;
}

TEST(StripDecoder, StripsEqualOneLoad) {
  LibraryManager lib;
  TestBitmap src(MPAF_RGB24_B8G8R8, 72, 100);
  Paint(&src);
  const std::string jpeg = SaveJpeg(lib, &src);
  struct Case {
    MDWord color;
    MLong w, h;  // 0: the image's size (outSize null)
    std::vector<MLong> strips;
  };
  const Case cases[] = {
      // Strips of 7 rows for one-plane colours only: a 4:2:0 strip starting
      // between chroma rows cannot hold the picture's chroma grid.
      {kGrey, 0, 0, {7, 16, 32, 100}},
      {MPAF_RGB24_B8G8R8, 0, 0, {7, 16, 32, 100}},
      {MPAF_YUV_PLANAR_420, 0, 0, {16, 32, 100}},
      {kGrey, 36, 50, {7, 16, 32}},
      {MPAF_RGB24_B8G8R8, 36, 50, {7, 16, 32}},
      {MPAF_RGB24_B8G8R8, 61, 37, {7, 16}},
  };
  for (const Case &c : cases) {
    // Zero stands for the picture's own size here, while the decoder gets a null size for it
    // further down, so both ways of choosing a size are covered.
    const MLong w = c.w ? c.w : 72, h = c.h ? c.h : 100;
    TestBitmap want(c.color, w, h);
    ReadStream in(jpeg);
    // The reference is one whole load into a bitmap of the wanted size, which sets the scaling.
    ASSERT_EQ(MdBitmapLoad(lib.h, in.s, FILETYPE_JPEG, &want.bm), 0);
    for (MLong rows : c.strips) {
      SCOPED_TRACE(::testing::Message() << std::hex << c.color << std::dec << " " << w << "x" << h << " strips of "
                                        << rows);
      TestBitmap got(c.color, w, h);
      MSIZE size = {w, h};
      MLong calls = 0;
      ASSERT_EQ(DecodeInStrips(lib, jpeg, c.w ? &size : nullptr, rows, got, &calls), 0);
      std::string where;
      EXPECT_TRUE(SamePixels(want.bm, got.bm, &where)) << where;
    }
  }
}

TEST(StripDecoder, CountsRefusalsAndTheStreamPosition) {
  LibraryManager lib;
  TestBitmap src(MPAF_RGB24_B8G8R8, 72, 100);
  Paint(&src);
  const std::string jpeg = SaveJpeg(lib, &src);
  ReadStream in(jpeg);
  // The position lies past the start of the JPEG, so creation has to find the beginning by itself,
  // and Destroy has to bring the stream back to 123.
  MStreamSeek(in.s, STREAM_BEGIN, 123);
  MHandle h = reinterpret_cast<MHandle>(1);
  MSIZE bad = {0, 10};
  EXPECT_EQ(MdDecoder_Create(lib.h, in.s, FILETYPE_JPEG, &bad, kGrey, &h), 2);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MdDecoder_Create(lib.h, in.s, FILETYPE_PNG, nullptr, kGrey, &h), 2);
  EXPECT_EQ(MdDecoder_Create(lib.h, in.s, FILETYPE_JPEG, nullptr, 0, &h), 2);
  EXPECT_EQ(MdDecoder_Create(nullptr, in.s, FILETYPE_JPEG, nullptr, kGrey, &h), 2);
  ASSERT_EQ(MdDecoder_Create(lib.h, in.s, 0, nullptr, kGrey, &h), 0) << "type found from the content";
  TestBitmap out(kGrey, 72, 32);
  MBITMAP strip = out.bm;
  strip.lWidth = 71;
  EXPECT_EQ(MdDecoder_Scanlines(h, &strip), 2) << "another width";
  strip = out.bm;
  strip.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  EXPECT_EQ(MdDecoder_Scanlines(h, &strip), 2) << "another colour";
  strip = out.bm;
  strip.lPitch[0] = 71;
  EXPECT_EQ(MdDecoder_Scanlines(h, &strip), 2) << "pitch below the row";
  strip = out.bm;
  strip.lHeight = 0;
  EXPECT_EQ(MdDecoder_Scanlines(h, &strip), 2);
  // Four strips of 32 rows cover 128, so the fourth holds only the last 4 rows and still succeeds.
  // The refused strips above must not have moved the decoder on.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(MdDecoder_Scanlines(h, &out.bm), 0) << "strip " << k;
  EXPECT_EQ(MdDecoder_Scanlines(h, &out.bm), 2) << "a fifth strip of 32 rows: 100 are delivered";
  EXPECT_EQ(MdDecoder_Destroy(h), 0);
  EXPECT_EQ(MStreamTell(in.s), 123) << "the position before creation";
  EXPECT_EQ(MdDecoder_Destroy(nullptr), 0);
}

}  // namespace
