// Loads into a box: the fitting rules as a table of the worked cases, the
// pixel copy clipped to both bitmaps, and the fit, fill and enlarging loads
// as one table of placements, with the box's pixels outside the placed
// picture exact and the picture against Pillow's ImageOps.contain and fit
// (the thumbnail is the photo inverted, so the pixels show which one was
// decoded); a transparent GIF keeps the box's pixels under its holes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "imaging/codec_rig.h"
#include "imaging/file_ops_refs.h"
#include "imaging/fit_mode.h"
#include "qmbitmap.h"
#include "qmimgfile.h"
#include "qmimgutils.h"
#include "support/hostile_fs.h"
#include "support/test_bitmap.h"

namespace {

using codectest::LibraryManager;
using codectest::ReadStream;
using fileops::FromBitmap;
using fileops::Psnr;
using fileops::RefBytes;
using fileops::RefPixels;
using qmtest::TestBitmap;

constexpr MDWord kRgb = MPAF_RGB24_R8G8B8;
constexpr MByte kBackground = 0x5A;

struct SizeCase {
  bool enlarging;
  MDWord fill, fitFlag;
  MSIZE picture, box;
  MSIZE out;
  MRECT rect;
};

TEST(FitModeSizes, Table) {
  const SizeCase cases[] = {
      {false, 0, 0, {160, 120}, {80, 80}, {80, 60}, {0, 0, 80, 60}},
      {false, 1, 0, {160, 120}, {80, 80}, {106, 80}, {13, 0, 93, 80}},
      {false, 1, 1, {100, 50}, {80, 80}, {80, 40}, {0, 0, 80, 40}},  // smaller on one side: fitted
      {false, 1, 0, {100, 50}, {80, 80}, {160, 80}, {40, 0, 120, 80}},
      {false, 1, 0, {50, 40}, {80, 80}, {50, 40}, {0, 0, 50, 40}},  // inside the box: kept
      {false, 0, 0, {50, 40}, {80, 80}, {50, 40}, {0, 0, 50, 40}},
      {true, 0, 0, {160, 120}, {320, 320}, {320, 240}, {0, 0, 320, 240}},
      {true, 1, 0, {160, 120}, {320, 320}, {426, 320}, {53, 0, 373, 320}},
      {true, 1, 1, {160, 120}, {320, 320}, {320, 240}, {0, 0, 320, 240}},
      {true, 1, 0, {400, 300}, {200, 200}, {266, 200}, {33, 0, 233, 200}},
      // Ratios of 0 count as 1: a 1 x 1 thumbnail in a box of 1025.
      {true, 0, 0, {1, 1}, {1025, 1025}, {1024, 1025}, {0, 0, 1024, 1025}},
      {true, 0, 0, {3000, 1}, {1025, 1025}, {1025, 1}, {0, 0, 1025, 1}},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.cx) + "x" + std::to_string(c.picture.cy) + " fill " +
                 std::to_string(c.fill) + (c.enlarging ? " enlarging" : ""));
    MSIZE picture = c.picture, box = c.box;
    MRECT rect = {-1, -1, -1, -1};
    const MRESULT rc = c.enlarging ? MdUtilsCalcFitin_OutSizeUpResample(&picture, &rect, &box, c.fill, c.fitFlag)
                                   : MdUtilsCalcFitin_OutSize(&picture, &rect, &box, c.fill, c.fitFlag);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(picture.cx, c.out.cx);
    EXPECT_EQ(picture.cy, c.out.cy);
    EXPECT_EQ(rect.left, c.rect.left);
    EXPECT_EQ(rect.top, c.rect.top);
    EXPECT_EQ(rect.right, c.rect.right);
    EXPECT_EQ(rect.bottom, c.rect.bottom);
    EXPECT_EQ(box.cx, c.box.cx);
  }
  MSIZE p = {10, 10}, zero = {0, 5};
  MRECT r;
  EXPECT_EQ(MdUtilsCalcFitin_OutSizeUpResample(&p, &r, &zero, 0, 0), 2);
  EXPECT_EQ(MdUtilsCalcFitin_OutSize(nullptr, &r, &zero, 0, 0), 2);
  EXPECT_EQ(MdUtilsCalcFitin_OutSizeUpResample(&p, nullptr, &zero, 0, 0), 2);
}

// Pixel (x, y) of a 24-bit bitmap as one number.
MDWord Px(TestBitmap &b, int x, int y) {
  const MByte *p = b.At(0, x, y, 3);
  return p[0] | p[1] << 8 | p[2] << 16;
}

TEST(FitModePixelCopy, ClipsToBothBitmaps) {
  TestBitmap box(kRgb, 100, 100, kBackground), pic(kRgb, 20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) memset(pic.At(0, x, y, 3), x + 20 * y, 3);
  // Pasted across the box's corner: 5 x 5 pixels land, nothing beyond.
  ASSERT_EQ(s_BITMAPPixelCopy(&box, &pic, 95, 95, 115, 115, 1), 0);
  EXPECT_EQ(Px(box, 95, 95), Px(pic, 0, 0));
  EXPECT_EQ(Px(box, 99, 99), Px(pic, 4, 4));
  EXPECT_EQ(Px(box, 94, 99), 0x5A5A5Au);
  // A paste larger than the source takes the source's rows only.
  ASSERT_EQ(s_BITMAPPixelCopy(&box, &pic, 10, 10, 50, 50, 1), 0);
  EXPECT_EQ(Px(box, 29, 29), Px(pic, 19, 19));
  EXPECT_EQ(Px(box, 30, 30), 0x5A5A5Au);
  // Cut beyond the source's corner; negative edges count as 0.
  TestBitmap cut(kRgb, 30, 30, 0x11);
  ASSERT_EQ(s_BITMAPPixelCopy(&cut, &pic, 15, 15, 45, 45, 0), 0);
  EXPECT_EQ(Px(cut, 4, 4), Px(pic, 19, 19));
  EXPECT_EQ(Px(cut, 5, 5), 0x111111u);
  ASSERT_EQ(s_BITMAPPixelCopy(&cut, &pic, -3, -3, 2, 2, 0), 0);
  EXPECT_EQ(Px(cut, 1, 1), Px(pic, 1, 1));

  TestBitmap rgba(MPAF_RGB32_B8G8R8A8, 8, 8), rgba2(MPAF_RGB32_B8G8R8A8, 8, 8), b16(MPAF_RGB16_R5G6B5, 8, 8);
  EXPECT_EQ(s_BITMAPPixelCopy(&rgba, &rgba2, 0, 0, 4, 4, 1), 3);
  EXPECT_EQ(s_BITMAPPixelCopy(&box, &b16, 0, 0, 4, 4, 1), 3);
  EXPECT_EQ(s_BITMAPPixelCopy(nullptr, &pic, 0, 0, 4, 4, 1), 2);
}

struct FitCase {
  const char *file;
  MLong boxW, boxH, mode;
  MDWord source;
  MLong x, y, w, h;  // where the picture lands
  const char *ref;   // its pixels
};

TEST(FitModeLoad, PlacementsAgainstPillow) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  const FitCase cases[] = {
      {"plain_photo.jpg", 200, 200, -15, 1, 0, 25, 200, 150, "fit_photo_contain_200"},
      {"plain_photo.jpg", 200, 200, -14, 1, 0, 0, 200, 200, "fit_photo_fit_200"},
      {"portrait.jpg", 100, 100, -13, 1, 12, 0, 75, 100, "fit_portrait_contain_100"},  // taller: fit
      {"portrait.jpg", 100, 100, -12, 1, 0, 0, 100, 100, "fit_portrait_fit_100"},      // taller: fill
      {"portrait.jpg", 100, 100, -11, 1, 12, 0, 75, 100, "fit_portrait_contain_100"},
      {"portrait.jpg", 300, 300, -14, 1, 75, 50, 150, 200, "fit_portrait_whole"},  // inside: not enlarged
      {"thumb_photo.jpg", 100, 75, -15, 0, 0, 0, 100, 75, "fit_thumb_contain_100x75"},
      {"thumb_photo.jpg", 100, 75, -15, 1, 0, 0, 100, 75, "fit_photo_contain_100x75"},
      {"thumb_photo.jpg", 200, 200, -15, 0, 0, 25, 200, 150, "fit_photo_contain_200"},  // thumbnail too small
      {"thumb_photo.jpg", 320, 320, -15, 2, 0, 40, 320, 240, "fit_thumb_contain_320"},  // enlarged
      {"thumb_photo.jpg", 320, 320, -11, 2, 80, 100, 160, 120, "fit_thumb_whole"},      // not enlarged
      {"thumb_photo.jpg", 500, 500, -15, 2, 170, 190, 160, 120, "fit_thumb_whole"},     // photo smaller
      {"plain_photo.jpg", 200, 200, -15, 2, 0, 25, 200, 150, "fit_photo_contain_200"},  // no thumbnail
      {"bad_thumb_photo.jpg", 100, 75, -15, 0, 0, 0, 100, 75, "fit_photo_contain_100x75"},
      {"bad_thumb_photo.jpg", 200, 200, -15, 2, 0, 25, 200, 150, "fit_photo_contain_200"},
      {"pic.png", 200, 200, -15, 0, 50, 60, 100, 80, "pic_png_whole"},
      {"pic.png", 60, 60, -14, 0, 0, 0, 60, 60, "fit_png_fit_60"},
  };
  for (const FitCase &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " box " + std::to_string(c.boxW) + "x" + std::to_string(c.boxH) + " mode " +
                 std::to_string(c.mode) + " source " + std::to_string(c.source));
    ReadStream s(RefBytes(c.file));
    TestBitmap box(kRgb, c.boxW, c.boxH, kBackground);
    ASSERT_EQ(MdBitmapLoadWithFitMode(m.h, s.s, 0, &box, c.mode, c.source), 0);
    EXPECT_TRUE(fileops::OutsideIs(box.bm, c.x, c.y, c.w, c.h, kBackground));
    EXPECT_GE(Psnr(FromBitmap(box.bm, c.x, c.y, c.w, c.h), RefPixels(std::string(c.ref) + ".rgb", c.w, c.h)),
              c.file[0] == 'p' && c.file[1] == 'i' ? 40.0 : 30.0);
  }
}

TEST(FitModeLoad, TransparentGifKeepsTheBoxUnderItsHoles) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  const fileops::Pixels rgba = RefPixels("trans.rgba", 60, 40, 4);
  ASSERT_FALSE(rgba.data.empty());
  TestBitmap box(kRgb, 100, 100, kBackground);
  ASSERT_EQ(MdBitmapLoadWithFitMode2(m.h, fileops::RefPath("trans.gif").c_str(), 0, &box, -15, 0), 0);
  EXPECT_TRUE(fileops::OutsideIs(box.bm, 20, 30, 60, 40, kBackground));
  int holes = 0, wrong = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint8_t *want = rgba.at(x, y);
      const MByte *got = box.At(0, 20 + x, 30 + y, 3);
      if (want[3] == 0) {
        ++holes;
        wrong += got[0] != kBackground || got[1] != kBackground || got[2] != kBackground;
      } else {
        wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
      }
    }
  EXPECT_GT(holes, 0);
  EXPECT_EQ(wrong, 0);
}

// A bitmap saved as PNG (the library's encoder), as bytes.
std::string PngOf(hQMCM mgr, MBITMAP *bm) {
  codectest::WriteStream out;
  if (MdBitmapSave(mgr, out.s, FILETYPE_PNG, bm) != 0) return std::string();
  return out.Bytes();
}

// A fill keeps only the rectangle of the scaled picture that lands in the
// box: byte for byte what the picture loaded whole at the filling size over
// the box laid at that rectangle, then cut there, gives (PNG resampled by
// the converter, GIF scaled by its decoder or at its own size, transparent
// GIF and PNG over the box's pixels).
TEST(FitModeLoad, FillMakesOnlyTheKeptRectangle) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  TestBitmap holes(MPAF_RGB32_B8G8R8A8, 50, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) {
      MByte *p = holes.At(0, x, y, 4);
      p[0] = (MByte)(x * 5), p[1] = (MByte)(y * 8), p[2] = (MByte)(x ^ y), p[3] = (MByte)((x + y) % 3 * 127);
    }
  const struct {
    std::string bytes;
    MLong w, h;
  } cases[] = {{RefBytes("pic.png"), 60, 60},   {RefBytes("pic.png"), 90, 30},   {RefBytes("pic.gif"), 60, 40},
               {RefBytes("pic.gif"), 100, 50},  {RefBytes("trans.gif"), 40, 40}, {RefBytes("trans.gif"), 30, 15},
               {PngOf(m.h, &holes.bm), 20, 20}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " from " + std::to_string(c.bytes.size()) +
                 " bytes");
    ASSERT_FALSE(c.bytes.empty());
    ReadStream s(c.bytes);
    TestBitmap got(kRgb, c.w, c.h, kBackground);
    ASSERT_EQ(MdBitmapLoadWithFitMode(m.h, s.s, 0, &got.bm, -14, 0), 0);
    MDWord type = 0, size[2] = {0, 0}, depth = 0;
    ASSERT_EQ(MdUtilsGetImgInfo(s.s, &type, size, &depth), 0);
    MSIZE picture = {(MLong)size[0], (MLong)size[1]}, box = {c.w, c.h};
    MRECT rect = {};
    ASSERT_EQ(MdUtilsCalcFitin_OutSize(&picture, &rect, &box, 1, 0), 0);
    ASSERT_EQ(rect.right - rect.left, c.w);
    ASSERT_EQ(rect.bottom - rect.top, c.h);
    TestBitmap want(kRgb, c.w, c.h, kBackground), scaled(kRgb, picture.cx, picture.cy);
    ASSERT_EQ(s_BITMAPPixelCopy(&scaled.bm, &want.bm, rect.left, rect.top, rect.right, rect.bottom, 1), 0);
    ReadStream again(c.bytes);
    ASSERT_EQ(MdBitmapLoadWithTransColor(m.h, again.s, 0, &scaled.bm), 0);
    ASSERT_EQ(MdBitmapCrop(nullptr, &scaled.bm, &want.bm, &rect), 0);
    int wrong = 0;
    for (int y = 0; y < c.h; ++y) wrong += memcmp(got.At(0, 0, y), want.At(0, 0, y), 3 * c.w) != 0;
    EXPECT_EQ(wrong, 0) << "rows differ";
  }
}

// A 1 x 16256 picture filling a 128 x 128 box covers it at 128 x 2080768
// (beyond the converter's sides): the box receives the source rows under
// its middle, stretched, in a child that cannot get a block of 256 MB.
TEST(FitModeLoad, AThinPictureFillsTheBoxInBoundedMemory) {
  LibraryManager m;
  TestBitmap thin(kRgb, 1, 16256);
  for (int y = 0; y < 16256; ++y) {
    MByte *p = thin.At(0, 0, y, 3);
    p[0] = (MByte)(y & 255), p[1] = (MByte)(y >> 8), p[2] = 0x40;
  }
  const std::string png = PngOf(m.h, &thin.bm);
  ASSERT_FALSE(png.empty());
  const int status = hostilefs::RunWithMemoryCap([&] {
    ReadStream s(png);
    TestBitmap box(kRgb, 128, 128, kBackground);
    const MRESULT rc = MdBitmapLoadWithFitMode(m.h, s.s, 0, &box.bm, -14, 0);
    if (rc != 0) return 10 + (int)(rc & 0xFF);
    // Rows 8127 and 8128 lie under the box's middle rows 1040320..1040447.
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const MByte *p = box.At(0, x, y, 3), *first = box.At(0, 0, y, 3);
        if (p[0] < 191 || p[0] > 192 || p[1] != 31 || p[2] != 0x40) return 1;
        if (memcmp(p, first, 3) != 0) return 2;
      }
    return 0;
  });
  EXPECT_EQ(status, 0) << "10 + status: the load failed; 1: a pixel from elsewhere; 2: a row not uniform";
}

TEST(FitModeLoad, Refusals) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  ReadStream s(RefBytes("thumb_photo.jpg"));
  struct Refusal {
    MDWord format;
    MLong w, h, mode;
    MDWord source;
  } cases[] = {
      {0x50000811u, 100, 100, -15, 0}, {MPAF_RGB32_B8G8R8A8, 100, 100, -15, 0}, {kRgb, 100, 100, -16, 1},
      {kRgb, 100, 100, 0, 0},          {kRgb, 100, 100, -15, 3},                {kRgb, 0, 100, -15, 1},
      {kRgb, 100, -1, -15, 2},
  };
  for (const Refusal &c : cases) {
    MBITMAP bm = {};
    bm.dwPixelArrayFormat = c.format;
    bm.lWidth = c.w;
    bm.lHeight = c.h;
    EXPECT_EQ(MdBitmapLoadWithFitMode(m.h, s.s, 0, &bm, c.mode, c.source), 2) << std::hex << c.format << std::dec
                                                                             << " " << c.mode << " " << c.source;
    EXPECT_EQ(bm.pPlane[0], nullptr);  // planes allocated for a refused mode are freed again
  }
  TestBitmap box(kRgb, 10, 10);
  EXPECT_EQ(MdBitmapLoadWithFitMode(m.h, nullptr, 0, &box, -15, 0), 2);
  EXPECT_EQ(MdBitmapLoadWithFitMode2(m.h, "/nonexistent/a.jpg", 0, &box, -15, 0), 0x1008);
  EXPECT_EQ(MdImgGetJPGBitmapWithFitMode(m.h, s.s, &box, -10, 0), 2);
  MBITMAP noPlanes = {kRgb, 10, 10, {0, 0, 0}, {nullptr, nullptr, nullptr}};
  EXPECT_EQ(MdImgGetBitmapWithFitMode(m.h, s.s, &noPlanes, -15, 0), 2);
}

}  // namespace

namespace {

// Photos cut short anywhere (inside the EXIF block and its thumbnail, the
// headers, the scan): every load gives a status or a picture, never a read
// past the bytes (the sanitizer run checks that).
TEST(FitModeLoad, TruncatedPhotosEndWithAStatus) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  const std::string photo = RefBytes("thumb_photo.jpg");
  for (size_t cut = 2; cut < photo.size(); cut += cut < 4000 ? 97 : 1499) {
    SCOPED_TRACE(cut);
    ReadStream s(photo.substr(0, cut));
    TestBitmap box(kRgb, 120, 90, kBackground);
    MdBitmapLoadWithFitMode(m.h, s.s, 0, &box.bm, -14, 2);
    MBITMAP fast = fileops::Bare(100, 75);
    MdBitmapLoadFast(m.h, s.s, 0, &fast);
    MdBitmapFree(&fast);
    MBITMAP thumb = fileops::Bare(80, 80);
    if (MdBitmapAlloc(&thumb) == 0) MdImgGetJPEGThumb(m.h, s.s, &thumb, -14, 0);
    MdBitmapFree(&thumb);
    MBITMAP crop = fileops::Bare();
    MRECT rect = {8, 8, 72, 40};
    MdBitmapLoadFilewithCrop(m.h, s.s, 400, 300, &rect, &crop);
    MdBitmapFree(&crop);
    codectest::WriteStream out;
    rect = {8, 8, 72, 40};
    MdBitmapJpgFileCrop(m.h, s.s, 400, 300, &rect, FILETYPE_JPEG, out.s);
  }
}

}  // namespace
