// The EXIF thumbnail loads: the thumbnail that exiftool put in read back as
// exiftool gives it (size by identify, pixels by djpeg), the fast load's
// choice between thumbnail and photo (the thumbnail is the photo inverted,
// so the pixels tell which one was decoded), the fitted thumbnail and the
// failures that must not lose the photo or the caller's record.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "imaging/codec_rig.h"
#include "imaging/file_ops_refs.h"
#include "qmbitmap.h"
#include "qmimgfile.h"
#include "support/test_bitmap.h"

namespace {

using codectest::LibraryManager;
using codectest::ReadStream;
using fileops::Bare;
using fileops::Freed;
using fileops::FromBitmap;
using fileops::Psnr;
using fileops::RefBytes;
using fileops::RefPixels;

constexpr MDWord kRgb = MPAF_RGB24_R8G8B8;

TEST(FileThumb, SizeAndPixelsAreThoseExiftoolGivesBack) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  ReadStream photo(RefBytes("thumb_photo.jpg"));
  int iw = 0, ih = 0;
  FILE *f = fopen(fileops::RefPath("thumb_size.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fscanf(f, "%d %d", &iw, &ih), 2);
  fclose(f);
  MStreamSeek(photo.s, STREAM_BEGIN, 7);
  MDWord w = 1, h = 1;
  EXPECT_EQ(MdImgGetJPEGThumbSize(m.h, photo.s, &w, &h), 0);
  EXPECT_EQ(static_cast<int>(w), iw);
  EXPECT_EQ(static_cast<int>(h), ih);
  EXPECT_EQ(MStreamTell(photo.s), 7);

  MBITMAP bm = Bare();
  Freed keep{&bm};
  ASSERT_EQ(MdBitmapLoadJPEGThumb(m.h, photo.s, &bm), 0);
  EXPECT_EQ(MStreamTell(photo.s), 7);
  ASSERT_EQ(bm.lWidth, iw);
  ASSERT_EQ(bm.lHeight, ih);
  EXPECT_GE(Psnr(FromBitmap(bm), RefPixels("thumb_extracted.rgb", iw, ih)), 40.0);
}

TEST(FileThumb, NoThumbnailReportsZeroSizeAndFails) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  for (const char *name : {"plain_photo.jpg", "exif_plain_photo.jpg", "pic.png"}) {
    SCOPED_TRACE(name);
    ReadStream photo(RefBytes(name));
    MDWord w = 9, h = 9;
    EXPECT_NE(MdImgGetJPEGThumbSize(m.h, photo.s, &w, &h), 0);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    MBITMAP bm = Bare();
    EXPECT_NE(MdBitmapLoadJPEGThumb(m.h, photo.s, &bm), 0);
    EXPECT_EQ(bm.pPlane[0], nullptr);
  }
  EXPECT_EQ(MdImgGetJPEGThumbSize(nullptr, nullptr, nullptr, nullptr), 2);
  MBITMAP bm = Bare();
  EXPECT_EQ(MdBitmapLoadJPEGThumb2(m.h, "/nonexistent/photo.jpg", &bm), 0x1008);
  EXPECT_EQ(MdBitmapLoadFast2(m.h, "/nonexistent/photo.jpg", 0, &bm), 0x1008);
}

// Which picture a fast load decoded: the thumbnail (inverted colours) or the photo.
struct FastCase {
  const char *file;
  MLong w, h;
  bool planes;       // the caller gives planes
  const char *ref;   // fit_<ref>.rgb the content must match
};

TEST(FileThumb, FastLoadTakesTheThumbnailOnlyWhenItIsLargeEnough) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  const FastCase cases[] = {
      {"thumb_photo.jpg", 100, 75, false, "thumb_contain_100x75"},
      {"thumb_photo.jpg", 100, 75, true, "thumb_contain_100x75"},
      {"thumb_photo.jpg", 160, 120, false, "thumb_whole"},
      {"thumb_photo.jpg", 200, 150, false, "photo_contain_200"},
      {"plain_photo.jpg", 100, 75, false, "photo_contain_100x75"},
      // The thumbnail's header reads 160 x 120 but its decode fails: the
      // photo is loaded, into the record as the caller gave it.
      {"bad_thumb_photo.jpg", 100, 75, false, "photo_contain_100x75"},
      {"bad_thumb_photo.jpg", 100, 75, true, "photo_contain_100x75"},
  };
  for (const FastCase &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.w) + (c.planes ? " planes" : ""));
    ReadStream photo(RefBytes(c.file));
    MBITMAP bm = Bare(c.w, c.h);
    if (c.planes) {
      ASSERT_EQ(MdBitmapAlloc(&bm), 0);
    }
    Freed keep{&bm};
    ASSERT_EQ(MdBitmapLoadFast(m.h, photo.s, 0, &bm), 0);
    EXPECT_EQ(bm.dwPixelArrayFormat, kRgb);
    ASSERT_EQ(bm.lWidth, c.w);
    ASSERT_EQ(bm.lHeight, c.h);
    EXPECT_GE(Psnr(FromBitmap(bm), RefPixels(std::string("fit_") + c.ref + ".rgb", c.w, c.h)), 30.0);
  }
  // A bitmap without a size takes any thumbnail at its own size.
  ReadStream photo(RefBytes("thumb_photo.jpg"));
  MBITMAP bm = Bare();
  Freed keep{&bm};
  ASSERT_EQ(MdBitmapLoadFastEx2(m.h, fileops::RefPath("thumb_photo.jpg").c_str(), 0, &bm, 0), 0);
  EXPECT_EQ(bm.lWidth, 160);
  EXPECT_EQ(bm.lHeight, 120);
}

struct ThumbFitCase {
  MLong mode;
  MDWord fitFlag;
  MLong boxW, boxH;
  MLong outW, outH;  // 0: refused with 2
  const char *ref;
};

TEST(FileThumb, FittedThumbnailTakesTheKeptRectanglesSize) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  const ThumbFitCase cases[] = {
      {-15, 0, 80, 80, 80, 60, "thumb_contain_80"},
      {-14, 0, 80, 80, 80, 80, "thumb_fit_80"},
      {-13, 0, 80, 80, 80, 80, "thumb_fit_80"},      // landscape: fill
      {-12, 0, 80, 80, 80, 60, "thumb_contain_80"},  // wider than tall: fit
      {-14, 0, 400, 400, 160, 120, "thumb_whole"},   // inside the box: its own size
      {-14, 1, 200, 100, 133, 100, nullptr},         // smaller on one side, fitFlag: fitted
      {0, 0, 80, 80, 0, 0, nullptr},
      {-16, 0, 80, 80, 0, 0, nullptr},
      {-15, 0, 0, 80, 0, 0, nullptr},
  };
  for (const ThumbFitCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " box " + std::to_string(c.boxW) + "x" + std::to_string(c.boxH));
    ReadStream photo(RefBytes("thumb_photo.jpg"));
    MBITMAP bm = Bare(c.boxW, c.boxH);
    if (c.boxW > 0) {
      ASSERT_EQ(MdBitmapAlloc(&bm), 0);
    }
    Freed keep{&bm};
    const MRESULT rc = MdImgGetJPEGThumb(m.h, photo.s, &bm, c.mode, c.fitFlag);
    if (c.outW == 0) {
      EXPECT_EQ(rc, 2);
      const MBITMAP zero = {};
      EXPECT_EQ(memcmp(&bm, &zero, sizeof bm), 0) << "the record is cleared";
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(bm.lWidth, c.outW);
    EXPECT_EQ(bm.lHeight, c.outH);
    if (c.ref != nullptr) {
      EXPECT_GE(Psnr(FromBitmap(bm), RefPixels(std::string("fit_") + c.ref + ".rgb", c.outW, c.outH)), 30.0);
    }
  }
  // No thumbnail: the record is cleared too.
  ReadStream plain(RefBytes("plain_photo.jpg"));
  MBITMAP bm = Bare(80, 80);
  ASSERT_EQ(MdBitmapAlloc(&bm), 0);
  EXPECT_NE(MdImgGetJPEGThumb(m.h, plain.s, &bm, -15, 0), 0);
  EXPECT_EQ(bm.pPlane[0], nullptr);
  EXPECT_EQ(bm.dwPixelArrayFormat, 0u);
}

}  // namespace
