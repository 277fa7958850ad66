// JPEG strips: encoded strips give the file MdBitmapSaveEx writes at
// quality 85 from the same bitmap, and the strip rules and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_rig.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "qmstripcodec.h"
#include "support/test_bitmap.h"

namespace {

using codectest::LibraryManager;
using codectest::WriteStream;
using qmtest::TestBitmap;

constexpr MDWord kGrey = 0x64000000u;

// A 24-bit picture of smooth ramps and a few edges.
void Paint(MBITMAP *b) {
  for (MLong y = 0; y < b->lHeight; ++y)
    for (MLong x = 0; x < b->lWidth; ++x) {
      MByte *p = b->pPlane[0] + y * b->lPitch[0] + 3 * x;
      p[0] = static_cast<MByte>(x * 3 + y);
      p[1] = static_cast<MByte>((x / 9 + y / 7) % 2 ? 200 : 40);
      p[2] = static_cast<MByte>(255 - y * 2);
    }
}

std::string SaveJpeg(LibraryManager &lib, MBITMAP *b) {
  WriteStream out;
  EXPECT_EQ(MdBitmapSaveEx(lib.h, out.s, FILETYPE_JPEG, b, 85, 0), 0);
  return out.Bytes();
}

TEST(StripEncoder, StripsGiveTheSavedFile) {
  LibraryManager lib;
  TestBitmap src(MPAF_RGB24_B8G8R8, 72, 100);
  Paint(&src);
  const std::string want = SaveJpeg(lib, &src);
  for (const std::vector<MLong> &strips :
       {std::vector<MLong>{16, 32, 48, 4}, std::vector<MLong>{64, 64}, std::vector<MLong>{100}}) {
    SCOPED_TRACE(strips.size());
    WriteStream out;
    MSIZE size = {72, 100};
    MHandle h = nullptr;
    ASSERT_EQ(MdEncoder_Create(lib.h, out.s, FILETYPE_JPEG, &size, MPAF_RGB24_B8G8R8, &h), 0);
    MLong top = 0;
    for (MLong rows : strips) {
      MBITMAP strip = src.bm;
      strip.lHeight = rows;
      strip.pPlane[0] = src.bm.pPlane[0] + top * src.bm.lPitch[0];
      EXPECT_EQ(MdEncoder_Scanlines(h, &strip), 0) << "rows " << top;
      top += rows;
    }
    EXPECT_EQ(MdEncoder_Destroy(h), 0);
    EXPECT_TRUE(out.Bytes() == want) << "the strips' file differs from the saved one";
  }
}

TEST(StripEncoder, Refusals) {
  LibraryManager lib;
  TestBitmap src(MPAF_RGB24_B8G8R8, 72, 100);
  WriteStream out;
  MSIZE size = {72, 100};
  MHandle h = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MdEncoder_Create(lib.h, out.s, FILETYPE_PNG, &size, MPAF_RGB24_B8G8R8, &h), 3);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MdEncoder_Create(lib.h, out.s, 0, &size, MPAF_RGB24_B8G8R8, &h), 2);
  EXPECT_EQ(MdEncoder_Create(lib.h, out.s, FILETYPE_JPEG, nullptr, MPAF_RGB24_B8G8R8, &h), 2);
  ASSERT_EQ(MdEncoder_Create(lib.h, out.s, FILETYPE_JPEG, &size, MPAF_RGB24_B8G8R8, &h), 0);
  MBITMAP s = src.bm;
  s.lHeight = 20;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 3) << "a first strip of 20 rows";
  s.lHeight = 0;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2);
  s.lHeight = 16;
  s.lPitch[0] = 215;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2) << "pitch below the row";
  s.lPitch[0] = src.bm.lPitch[0];
  s.lWidth = 71;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2);
  s.lWidth = 72;
  s.dwPixelArrayFormat = kGrey;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2);
  s.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  s.lHeight = 96;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 0);
  s.lHeight = 4;
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 0) << "the last 4 rows";
  EXPECT_EQ(MdEncoder_Scanlines(h, &s), 2) << "no rows left";
  EXPECT_EQ(MdEncoder_Destroy(h), 0);
  EXPECT_EQ(MdEncoder_Destroy(nullptr), 2);
}

}  // namespace
