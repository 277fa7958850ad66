// Loading files into bitmaps through the registered decoders: PNGs of each
// colour type exact against Pillow's arrays, GIF frames placed on a 0xFF
// background, the record after failures, and the file questions.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "imaging/codec_rig.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "support/file_bytes.h"
#include "support/jpeg_decode.h"
#include "support/png_ref.h"
#include "imaging/image_merge.h"
#include "support/test_bitmap.h"

namespace {

using codectest::ReadStream;

// Takes a path below codecs/fixtures. The read's result is dropped on purpose: the PNG test asks
// for a .pal beside each image and takes an empty string to mean that the image has no palette.
std::string Fixture(const std::string &rel) {
  std::vector<uint8_t> b;
  qmtest::ReadFileBytes(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/" + rel, &b);
  return std::string(b.begin(), b.end());
}

// LZW codes of 3 bits (minimum code size 2), a clear code before every pair
// of literals so that the width never grows.
std::string LzwLiterals(const std::vector<int> &indices) {
  // Codes are packed from the low bit up, as GIF wants them. For indices {1, 0} the codes 4, 1, 0,
  // 5 go in: after the third, 9 bits are held and 0x0C leaves; the end code then makes the 4 bits
  // left 0x0A.
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    acc |= static_cast<unsigned>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < indices.size(); ++i) {
    // Code 4 clears the table. The first literal after a clear adds no entry and the second adds
    // entry 6, so the table never fills the 3-bit range; with longer runs a decoder would move on
    // to 4-bit codes and misread the rest.
    if (i % 2 == 0) put(4);
    put(indices[i]);
  }
  // Code 5 ends the data. It has to come before the flush below, which pads the last partial byte
  // with zero bits.
  put(5);
  if (bits > 0) out.push_back(static_cast<char>(acc & 0xFF));
  return out;
}

// Index of frame pixel (x, y): two colours in a pattern that shows rows.
int FrameIndex(int x, int y) { return (x + 2 * y) % 3 == 0 ? 1 : 0; }

// A 40 x 30 screen, global table {black, (200, 100, 50)}, one w x h frame at
// (left, top), rows interlaced when asked.
std::string OneFrameGif(int left, int top, int w, int h, bool interlaced, int frames = 1, bool transparent0 = false) {
  // The bytes follow the GIF layout in order: header, screen size, global table, then per frame an
  // optional control block, a descriptor and the LZW data. 16-bit values are written low byte
  // first.
  std::string g = "GIF89a";
  auto u16 = [&](int v) { g.push_back(static_cast<char>(v & 0xFF)); g.push_back(static_cast<char>(v >> 8)); };
  u16(40);
  u16(30);
  // The length is passed explicitly because the bytes hold zeros, at which a plain C string would
  // stop. The same goes for the other literals with zeros below.
  g += std::string("\x80\x00\x00", 3);              // global table of 2 entries
  g += std::string("\x00\x00\x00\xC8\x64\x32", 6);  // black, R 200 G 100 B 50
  std::vector<int> order;
  // The order in which rows are stored. Interlaced GIFs store every 8th row from 0, every 8th from
  // 4, every 4th from 2, then every 2nd from 1: a frame 7 rows high is stored as 0, 4, 2, 6, 1, 3,
  // 5.
  if (interlaced) {
    for (int start : {0, 4, 2, 1})
      for (int y = start; y < h; y += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)) order.push_back(y);
  } else {
    for (int y = 0; y < h; ++y) order.push_back(y);
  }
  std::vector<int> idx;
  // Indices come from the true row y, not from its place in the file, so an interlaced and a plain
  // frame must decode to the same picture and the tests can share one expectation.
  for (int y : order)
    for (int x = 0; x < w; ++x) idx.push_back(FrameIndex(x, y));
  const std::string data = LzwLiterals(idx);
  // Each frame repeats the same descriptor and data; more than one frame only changes what the
  // file counts as, not what it shows.
  for (int f = 0; f < frames; ++f) {
    if (transparent0) g += std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);  // index 0 transparent
    g.push_back(',');
    u16(left);
    u16(top);
    u16(w);
    u16(h);
    // Bit 0x40 marks interlaced rows. The bit for a local colour table stays clear, so the frame
    // uses the global one.
    g.push_back(static_cast<char>(interlaced ? 0x40 : 0x00));
    // The minimum code size. It fixes the clear code at 4 and the end code at 5, and so must stay
    // in step with LzwLiterals.
    g.push_back(2);
    // GIF data travels in blocks of at most 255 bytes, each led by its length. A 40 x 30 frame has
    // 1200 literals, 600 clears and one end code: 5403 bits or 676 bytes, split into 255, 255 and
    // 166.
    for (size_t i = 0; i < data.size(); i += 255) {
      const size_t n = std::min<size_t>(255, data.size() - i);
      g.push_back(static_cast<char>(n));
      g += data.substr(i, n);
    }
    // A block of length zero closes the frame's data; without it a decoder would take the next
    // separator or the trailer for a length.
    g.push_back(0);
  }
  g.push_back(';');
  return g;
}

// Covers a frame inside the screen, one that fills it and one that hangs over its corner: at (35,
// 25) only 5 x 5 of the 12 x 7 pixels are on the 40 x 30 screen, and the load must clip the rest.
TEST(ImageLoad, GifFramePlacedOnWhite) {
  codectest::LibraryManager lib;
  struct Case { int left, top, w, h; bool interlaced; } cases[] = {
      {10, 20, 12, 7, false}, {10, 20, 12, 7, true}, {0, 0, 40, 30, false}, {0, 0, 40, 30, true}, {35, 25, 12, 7, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.w << "x" << c.h << " i" << c.interlaced);
    ReadStream in(OneFrameGif(c.left, c.top, c.w, c.h, c.interlaced));
    MBITMAP bm = {};
    bm.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
    // Type 0 leaves the file type to be found from the stream, and the zero size in the record
    // asks for the image's own size, which is checked next.
    ASSERT_EQ(MdBitmapLoad(lib.h, in.s, 0, &bm), QM_OK);
    ASSERT_EQ(bm.lWidth, 40);
    ASSERT_EQ(bm.lHeight, 30);
    // Differences are counted and checked once, so that a broken load gives one failure per case
    // instead of up to 1200.
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const MByte *p = bm.pPlane[0] + y * bm.lPitch[0] + 3 * x;
        const bool inside = x >= c.left && x < c.left + c.w && y >= c.top && y < c.top + c.h;
        MByte want[3] = {0xFF, 0xFF, 0xFF};
        if (inside && FrameIndex(x - c.left, y - c.top) == 1) { want[0] = 50; want[1] = 100; want[2] = 200; }
        // No transparent index is set in these files, so index 0 inside the frame is solid black;
        // only pixels outside the frame show the 0xFF background.
        if (inside && FrameIndex(x - c.left, y - c.top) == 0) { want[0] = want[1] = want[2] = 0; }
        wrong += p[0] != want[0] || p[1] != want[1] || p[2] != want[2];
      }
    EXPECT_EQ(wrong, 0);
    MdBitmapFree(&bm);
  }
}

// The 40 x 30 frame is halved on the way in. The check is on the result code and the width, for a
// colour and a grey target; pixel values are not compared.
TEST(ImageLoad, GifScaledIntoGreyAndRgb) {
  // The frame filter's templates: scaled on load.
  codectest::LibraryManager lib;
  for (MDWord format : {MPAF_RGB24_B8G8R8, MPAF_GRAY8}) {
    ReadStream in(OneFrameGif(0, 0, 40, 30, false));
    MBITMAP bm = {};
    bm.dwPixelArrayFormat = format;
    bm.lWidth = 20;
    bm.lHeight = 15;
    EXPECT_EQ(MdBitmapLoad(lib.h, in.s, FILETYPE_GIF, &bm), QM_OK) << format;
    EXPECT_EQ(bm.lWidth, 20);
    MdBitmapFree(&bm);
  }
}

// Pillow's palette arrays hold indices: turned into R, G, B by the fixture's
// palette ("<count>\n", then R, G, B, A per entry).
void ExpandPalette(const std::string &pal, qmtest::PngRef *ref) {
  // Entries start after the newline and are 4 bytes apart; k stops at 3 and so leaves A out. With
  // a header of two characters, the G of index 2 is at 2 + 4 * 2 + 1 = 11.
  const size_t start = pal.find('\n') + 1;
  std::vector<unsigned char> rgb;
  for (unsigned char i : ref->samples)
    for (int k = 0; k < 3; ++k) rgb.push_back(static_cast<unsigned char>(pal[start + 4 * i + k]));
  ref->samples = rgb;
  // Must change together with the samples: the comparison steps through them by this channel
  // count.
  ref->channels = 3;
}

TEST(ImageLoad, PngsExactAgainstPillow) {
  codectest::LibraryManager lib;
  // In each case order[k] names the reference channel that byte k of a bitmap pixel must equal, so
  // {2, 1, 0, 3} compares B,G,R,A bytes with R,G,B,A samples. The -1 entries lie past the pixel's
  // byte count and are not read.
  struct Case { const char *name; MDWord format; int bytes; int order[4]; } cases[] = {
      {"ct6_d8", MPAF_RGB32_B8G8R8A8, 4, {2, 1, 0, 3}},   {"ct6_d8_i", MPAF_RGB32_B8G8R8A8, 4, {2, 1, 0, 3}},
      {"ct6_d16", MPAF_RGB32_B8G8R8A8, 4, {2, 1, 0, 3}},  {"ct2_d8", MPAF_RGB24_B8G8R8, 3, {2, 1, 0, -1}},
      {"ct2_d8_i", MPAF_RGB24_B8G8R8, 3, {2, 1, 0, -1}},  {"ct0_d8", MPAF_GRAY8, 1, {0, -1, -1, -1}},
      {"ct0_d16_i", MPAF_GRAY8, 1, {0, -1, -1, -1}},      {"ct3_d8", MPAF_RGB24_B8G8R8, 3, {2, 1, 0, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qmtest::PngRef ref;
    ASSERT_TRUE(qmtest::ReadPngRef(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/png/" + c.name + ".ref", &ref));
    const std::string pal = Fixture(std::string("png/") + c.name + ".pal");
    // Has to run before the comparison, since the bitmap holds colours where the reference of a
    // palette image holds indices.
    if (!pal.empty()) ExpandPalette(pal, &ref);
    ReadStream in(Fixture(std::string("png/") + c.name + ".png"));
    MBITMAP bm = {};
    bm.dwPixelArrayFormat = c.format;
    ASSERT_EQ(MdBitmapLoad(lib.h, in.s, 0, &bm), QM_OK);
    ASSERT_EQ(bm.lWidth, ref.width);
    ASSERT_EQ(bm.lHeight, ref.height);
    int wrong = 0;
    for (int y = 0; y < ref.height; ++y)
      for (int x = 0; x < ref.width; ++x) {
        const MByte *p = bm.pPlane[0] + y * bm.lPitch[0] + c.bytes * x;
        // Reference samples are packed without row padding, while the bitmap's rows are a pitch
        // apart; the two need separate address arithmetic.
        const unsigned char *r = &ref.samples[(static_cast<size_t>(y) * ref.width + x) * ref.channels];
        for (int k = 0; k < c.bytes; ++k) {
          const int ch = c.order[k];
          if (ch < ref.channels) wrong += p[k] != r[ch];
        }
      }
    EXPECT_EQ(wrong, 0);
    MdBitmapFree(&bm);
  }
}

// One stream serves all the refusals and then a good load, so a refused call must also leave the
// stream usable.
TEST(ImageLoad, RefusalsAndTheRecordAfterFailures) {
  codectest::LibraryManager lib;
  const std::string png = Fixture("png/ct2_d8.png");
  ReadStream in(png);
  MBITMAP bm = {};
  EXPECT_EQ(MdBitmapLoad(lib.h, in.s, 0, &bm), QM_ERR_BAD_ARG);  // format 0
  bm.dwPixelArrayFormat = MPAF_YUV_PLANAR_420;
  EXPECT_EQ(MdBitmapLoad(lib.h, in.s, 0, &bm), QM_ERR_UNSUPPORTED);
  bm.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  EXPECT_EQ(MdBitmapLoad(lib.h, in.s, FILETYPE_TIFF | FILETYPE_BMP, &bm), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapLoad(lib.h, in.s, FILETYPE_BMP, &bm), QM_ERR_BAD_ARG);  // no BMP decoder
  // Width 0, height 100: both sides from the image.
  bm = MBITMAP{};
  bm.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  bm.lHeight = 100;
  // The load must find the image although the stream stands at byte 7, and must put the position
  // back there afterwards.
  MStreamSeek(in.s, STREAM_BEGIN, 7);
  ASSERT_EQ(MdBitmapLoad(lib.h, in.s, 0, &bm), QM_OK);
  EXPECT_EQ(MStreamTell(in.s), 7);
  EXPECT_GT(bm.lWidth, 0);
  // The height given with a zero width must be replaced, not kept or used for scaling.
  EXPECT_NE(bm.lHeight, 100);
  MdBitmapFree(&bm);

  // A truncated file: our planes are freed and the record zeroed; the
  // caller's planes stay with it.
  ReadStream cut(png.substr(0, png.size() / 2));
  MBITMAP own = {};
  own.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  // No planes are given here, so the load has to provide them itself and is the one to release
  // them when the data runs out.
  EXPECT_NE(MdBitmapLoad(lib.h, cut.s, FILETYPE_PNG, &own), QM_OK);
  const MBITMAP zero = {};
  // Compares the whole record, so the format the caller had set is gone as well; it has to be set
  // again before the record is reused.
  EXPECT_EQ(memcmp(&own, &zero, sizeof own), 0);
  qmtest::TestBitmap mine(MPAF_RGB24_B8G8R8, 32, 32);
  // A copy of the record with its plane pointers and pitches. The later memcmp shows that the
  // record is unchanged; it says nothing about the pixels, which a partial decode may have
  // written.
  const MBITMAP before = mine.bm;
  EXPECT_NE(MdBitmapLoad(lib.h, cut.s, FILETYPE_PNG, &mine.bm), QM_OK);
  EXPECT_EQ(memcmp(&mine.bm, &before, sizeof before), 0);
  // The record was zeroed by the failure above and so has format 0, which alone would give
  // QM_ERR_BAD_ARG. Getting QM_ERR_OPEN shows that a file that can't be opened is reported first.
  EXPECT_EQ(MdBitmapLoad2(lib.h, "/nonexistent/x.png", 0, &own), QM_ERR_OPEN);
  EXPECT_EQ(MdBitmapLoad2(lib.h, nullptr, 0, &own), QM_ERR_BAD_ARG);
}

// The kind is 2 for a GIF of one frame and 3 for one of three frames; 0xFFFFFFFF marks a case
// whose kind is not checked.
TEST(ImageLoad, FileQuestions) {
  codectest::LibraryManager lib;
  struct Case { std::string bytes; MDWord type, kind; } cases[] = {
      {OneFrameGif(0, 0, 4, 4, false, 1), FILETYPE_GIF, 2},
      {OneFrameGif(0, 0, 4, 4, false, 3), FILETYPE_GIF, 3},
      {Fixture("png/ct2_d8.png"), FILETYPE_PNG, 0xFFFFFFFFu},
  };
  for (const Case &c : cases) {
    ReadStream in(c.bytes);
    // Both questions are asked from byte 3 instead of the start: they must look at the file's
    // beginning all the same, and the first must leave the position where it was.
    MStreamSeek(in.s, STREAM_BEGIN, 3);
    MDWord info[5] = {};
    ASSERT_EQ(MdGetImgFileInfo(lib.h, in.s, info), QM_OK);
    EXPECT_EQ(info[0], c.type);
    if (c.kind != 0xFFFFFFFFu) {
      EXPECT_EQ(info[1], c.kind);
    }
    EXPECT_EQ(MStreamTell(in.s), 3);
    MDWord type = 0;
    EXPECT_EQ(MdGetImgFileFormat(lib.h, in.s, &type), QM_OK);
    EXPECT_EQ(type, c.type);
  }
  EXPECT_EQ(MdGetImgFileFormat(lib.h, nullptr, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdGetImgFileInfo(lib.h, nullptr, nullptr), QM_ERR_BAD_ARG);
  for (MDWord t : {1u, 2u, 4u, 8u, 32u, 1024u, 2048u}) EXPECT_TRUE(MdUtils_bSupportedFileFormat(t)) << t;
  for (MDWord t : {0u, 16u, 128u, 256u, 4096u}) EXPECT_FALSE(MdUtils_bSupportedFileFormat(t)) << t;
}

}  // namespace

namespace {

// A 4:2:0 JPEG of a smooth picture, saved by the library.
std::string SmoothJpeg(hQMCM mgr, int w, int h) {
  // Width and height must be even, as chroma is set once per 2 x 2 pixels. Luma wraps at 256, for
  // example 257 becomes 1 at (85, 1). Chroma needs no clamp at the sizes used: for 320 x 240, U
  // reaches 179 and V falls to 91.
  qmtest::TestBitmap src(MPAF_YUV_PLANAR_420, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      *src.At(0, x, y) = static_cast<MByte>((x * 3 + y * 2) & 0xFF);
      if (x % 2 == 0 && y % 2 == 0) {
        *src.At(1, x / 2, y / 2) = static_cast<MByte>(100 + x / 4);
        *src.At(2, x / 2, y / 2) = static_cast<MByte>(150 - y / 4);
      }
    }
  codectest::WriteStream out;
  // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
  // returns a value. After a failed save the caller still gets whatever bytes were written.
  EXPECT_EQ(MdBitmapSave(mgr, out.s, FILETYPE_JPEG, &src.bm), QM_OK);
  return out.Bytes();
}

// 160 x 128 divides by 8 both ways, so each target is exactly a reduced decode (160 / 8 = 20, 128
// / 8 = 16) and luma can be required to be equal, with no tolerance for resampling.
TEST(ImageLoad, JpegLumaMatchesTheDecoderAtEachScale) {
  codectest::LibraryManager lib;
  const std::string jpeg = SmoothJpeg(lib.h, 160, 128);
  struct Case { int w, h, scale; } cases[] = {{160, 128, 1}, {80, 64, 2}, {40, 32, 4}, {20, 16, 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scale);
    jpegtest::Image ref = jpegtest::DecodeBands(jpeg, c.scale);
    ASSERT_EQ(ref.result, 0);
    // Both formats keep luma alone in plane 0, so one comparison serves for the two.
    for (MDWord format : {MPAF_YUV_PLANAR_420, MPAF_GRAY8}) {
      ReadStream in(jpeg);
      MBITMAP bm = {};
      bm.dwPixelArrayFormat = format;
      bm.lWidth = c.w;
      bm.lHeight = c.h;
      ASSERT_EQ(MdBitmapLoad(lib.h, in.s, 0, &bm), QM_OK) << format;
      int wrong = 0;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) wrong += bm.pPlane[0][y * bm.lPitch[0] + x] != ref.planes[0].at(x, y);
      EXPECT_EQ(wrong, 0) << format;
      MdBitmapFree(&bm);
    }
  }
}

// Sizes of 0 take the image's own; 100 x 70 and 33 x 17 are no whole reductions of 160 x 128, the
// latter with odd chroma; 320 x 256 enlarges. Result code and width are checked, not the picture.
TEST(ImageLoad, JpegIntoRgbAndOtherSizes) {
  codectest::LibraryManager lib;
  const std::string jpeg = SmoothJpeg(lib.h, 160, 128);
  struct Case { MDWord format; int w, h; } cases[] = {
      {MPAF_RGB24_B8G8R8, 0, 0}, {MPAF_RGB16_R5G6B5, 0, 0}, {MPAF_YUV_NV21, 0, 0},
      {MPAF_RGB24_B8G8R8, 100, 70}, {MPAF_YUV_PLANAR_420, 33, 17}, {MPAF_RGB24_B8G8R8, 320, 256}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.w << "x" << c.h);
    ReadStream in(jpeg);
    MBITMAP bm = {};
    bm.dwPixelArrayFormat = c.format;
    bm.lWidth = c.w;
    bm.lHeight = c.h;
    ASSERT_EQ(MdBitmapLoad(lib.h, in.s, FILETYPE_JPEG, &bm), QM_OK);
    EXPECT_EQ(bm.lWidth, c.w == 0 ? 160 : c.w);
    MdBitmapFree(&bm);
  }
}

}  // namespace

namespace {

// What a pixel of the transparent GIF gives over the background byte: the
// colour (B, G, R) of index 1, the background where index 0 or outside.
void Expected(int x, int y, int left, int top, int w, int h, MByte bg, MByte out[3]) {
  // The test for the frame's area comes first, since FrameIndex would give an index for
  // coordinates outside the frame too.
  const bool inside = x >= left && x < left + w && y >= top && y < top + h;
  out[0] = out[1] = out[2] = bg;
  if (inside && FrameIndex(x - left, y - top) == 1) {
    out[0] = 50;
    out[1] = 100;
    out[2] = 200;
  }
}

TEST(ImageLoadTransparent, GifOverABackground) {
  codectest::LibraryManager lib;
  struct Case { int left, top, w, h; MDWord format; } cases[] = {
      {10, 20, 12, 7, MPAF_RGB24_B8G8R8}, {0, 0, 40, 30, MPAF_RGB24_B8G8R8}, {0, 0, 40, 30, MPAF_RGB24_R8G8B8},
      {10, 20, 12, 7, MPAF_RGB16_R5G6B5}, {0, 0, 40, 30, MPAF_RGB16_B5G6R5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << std::hex << c.format);
    ReadStream in(OneFrameGif(c.left, c.top, c.w, c.h, false, 1, true));
    // The bitmap brings its own planes, filled with 0x42, and that fill is the background: a pixel
    // the load should leave alone must still hold it.
    qmtest::TestBitmap bm(c.format, 40, 30, 0x42);
    ASSERT_EQ(MdBitmapLoadWithTransColor(lib.h, in.s, 0, &bm.bm), QM_OK);
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        MByte want[3];
        Expected(x, y, c.left, c.top, c.w, c.h, 0x42, want);
        if (c.format == MPAF_RGB24_B8G8R8 || c.format == MPAF_RGB24_R8G8B8) {
          const MByte *p = bm.At(0, x, y, 3);
          // Expected gives B, G, R; for an R,G,B bitmap the outer two bytes are swapped.
          const bool bgr = c.format == MPAF_RGB24_B8G8R8;
          wrong += p[0] != want[bgr ? 0 : 2] || p[1] != want[1] || p[2] != want[bgr ? 2 : 0];
        } else {
          const MByte *p = bm.At(0, x, y, 2);
          const int word = p[0] | (p[1] << 8);
          const bool inside = x >= c.left && x < c.left + c.w && y >= c.top && y < c.top + c.h;
          if (inside && FrameIndex(x - c.left, y - c.top) == 1) {
            // The colour cut to 5, 6 and 5 bits gives 25, 25 and 6. That makes 0xCB26 with red in
            // the high bits and 0x3339 with blue there.
            const int r = 200 >> 3, g = 100 >> 2, b = 50 >> 3;
            wrong += word != (c.format == MPAF_RGB16_R5G6B5 ? (r << 11 | g << 5 | b) : (b << 11 | g << 5 | r));
          } else {
            // An untouched pixel is two fill bytes. It is compared as a word, since the fill does
            // not stand for a grey in 5-6-5.
            wrong += word != 0x4242;
          }
        }
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Transparent GIFs over a varied background (a frame at (10, 20), a
// full-screen frame, an interlaced one), written for the host check against
// Pillow's alpha_composite (tools/imaging/trans_composite_check.py).
TEST(ImageLoadTransparent, FilesForTheAlphaCompositeCheck) {
  codectest::LibraryManager lib;
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/trans_composite";
  // The result is not checked, as the directory may be there from an earlier run; if it can't be
  // made, the fopen below fails the test.
  mkdir(dir.c_str(), 0755);
  struct Case { const char *name; int left, top, w, h; bool interlaced; } cases[] = {
      {"frame_at_10_20", 10, 20, 12, 7, false}, {"full_screen", 0, 0, 40, 30, false}, {"interlaced", 3, 2, 30, 25, true}};
  for (const Case &c : cases) {
    const std::string gif = OneFrameGif(c.left, c.top, c.w, c.h, c.interlaced, 1, true);
    qmtest::TestBitmap bm(MPAF_RGB24_R8G8B8, 40, 30);
    std::string bg, out;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        // The remainder is taken before the subtraction, so blue stays within 0 to 255: at (39,
        // 29), 1131 % 256 = 107 gives 148. Red ends at 234 and green at 232, so neither wraps.
        const MByte rgb[3] = {static_cast<MByte>(x * 6), static_cast<MByte>(y * 8), static_cast<MByte>(255 - x * y % 256)};
        memcpy(bm.At(0, x, y, 3), rgb, 3);
        // The background must be saved before the load, which composes the frame into this same
        // bitmap.
        bg.append(reinterpret_cast<const char *>(rgb), 3);
      }
    ReadStream in(gif);
    ASSERT_EQ(MdBitmapLoadWithTransColor(lib.h, in.s, 0, &bm.bm), QM_OK) << c.name;
    // Copied row by row, 120 bytes each, so that any padding between rows stays out of the file.
    for (int y = 0; y < 30; ++y) out.append(reinterpret_cast<const char *>(bm.At(0, 0, y, 3)), 3 * 40);
    const std::string base = dir + "/" + c.name;
    const std::pair<const char *, const std::string *> files[] = {{".gif", &gif}, {".bg", &bg}, {".out", &out}};
    for (const auto &f : files) {
      FILE *file = fopen((base + f.first).c_str(), "wb");
      ASSERT_NE(file, nullptr);
      fwrite(f.second->data(), 1, f.second->size(), file);
      fclose(file);
    }
  }
}

TEST(ImageLoadTransparent, AlphaTargetsAndRefusals) {
  codectest::LibraryManager lib;
  const std::string gif = OneFrameGif(0, 0, 40, 30, false, 1, true);
  for (MDWord format : {MPAF_RGB32_B8G8R8A8, MPAF_RGB32_R8G8B8A8}) {
    ReadStream in(gif);
    MBITMAP bm = {};
    bm.dwPixelArrayFormat = format;
    // With an alpha channel in the target there is no background to keep: the record comes in
    // without planes, and transparency is returned in the fourth byte, 255 for index 1 and 0 for
    // the transparent index.
    ASSERT_EQ(MdBitmapLoadWithTransColor(lib.h, in.s, 0, &bm), QM_OK);
    EXPECT_EQ(bm.dwPixelArrayFormat, format);
    const MByte *p = bm.pPlane[0];  // (0, 0): index 1; (1, 0): the transparent index
    const bool bgra = format == MPAF_RGB32_B8G8R8A8;
    EXPECT_EQ(p[0], bgra ? 50 : 200);
    EXPECT_EQ(p[2], bgra ? 200 : 50);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[4 + 3], 0);
    MdBitmapFree(&bm);
  }
  ReadStream in(gif);
  qmtest::TestBitmap grey(MPAF_GRAY8, 40, 30);
  EXPECT_EQ(MdBitmapLoadWithTransColor(lib.h, in.s, 0, &grey.bm), QM_ERR_BAD_ARG);
  // A merge of alpha 128: 255 over 0 gives 127.
  const MByte src[4] = {255, 255, 255, 128};
  MByte dst[3] = {0, 0, 0};
  // 255 * 128 / 256 is 127.5, cut to 127; dividing by 255 would give 128. The expected value
  // therefore pins down the rounding of the blend.
  ASSERT_EQ(MdMergeLine(1, dst, MPAF_RGB24_B8G8R8, src, MPAF_RGB32_B8G8R8A8), QM_OK);
  EXPECT_EQ(dst[0], 127);
  EXPECT_EQ(MdMergeLine(1, dst, MPAF_GRAY8, src, MPAF_RGB32_B8G8R8A8), QM_ERR_BAD_ARG);
  qmtest::TestBitmap yuv(MPAF_YUV_PLANAR_420, 8, 8);
  EXPECT_EQ(MdUtilAddLogoEx(&yuv.bm), QM_ERR_UNSUPPORTED);
  qmtest::TestBitmap rgb(MPAF_RGB16_R5G6B5, 8, 8);
  EXPECT_EQ(MdUtilAddLogoEx(&rgb.bm), QM_OK);
  EXPECT_EQ(MdUtilAddLogoEx(nullptr), QM_ERR_BAD_ARG);
}

TEST(ImageLoadTransparent, IsTransparentTable) {
  codectest::LibraryManager lib;
  struct Case { std::string bytes; bool ok; MDWord transparent; } cases[] = {
      {OneFrameGif(0, 0, 4, 4, false, 1, true), true, 1},
      {OneFrameGif(0, 0, 4, 4, false, 1, false), true, 0},
      {SmoothJpeg(lib.h, 32, 32), true, 0},
      {Fixture("png/ct2_d8.png"), false, 0},  // the library's PNG decoder does not answer
  };
  for (const Case &c : cases) {
    ReadStream in(c.bytes);
    // Starts at 7, which is no valid answer, so the check below shows that the result is written
    // in each case, even as 0 when the call fails for the PNG.
    MDWord t = 7;
    EXPECT_EQ(MdUtilsImgIsTransparent(lib.h, in.s, &t) == QM_OK, c.ok);
    EXPECT_EQ(t, c.transparent);
  }
  MDWord t;
  EXPECT_EQ(MdUtilsImgIsTransparent(lib.h, nullptr, &t), QM_ERR_BAD_ARG);
}

}  // namespace

namespace {

// The start values are those of a load that never began: a null handle, which MdBitmapLoadEnd
// accepts, no steps, and a result that is not taken for success.
struct Stepwise {
  MHandle h = nullptr;
  MLong steps = 0;
  MRESULT rc = -1;
};

// The number of steps depends on the reduction chosen and on the resampling mode. A start is
// followed by exactly that many steps and one end call; refused starts must report 0 steps.
TEST(ImageLoadStepwise, ScaleChoicesAndSteps) {
  codectest::LibraryManager lib;
  const std::string jpeg = SmoothJpeg(lib.h, 320, 240);
  struct Case { MLong w, h, maxScale; MDWord resample; MRESULT rc; MLong steps; } cases[] = {
      {20, 15, 8, 2, QM_OK, 2},   // 1/8: 40 x 30 reaches twice the target, half-way 30 x 22
      {20, 15, 8, 1, QM_OK, 1},   // copy of the target's size
      {320, 40, 1, 1, QM_OK, 3},  // 16, 16 and 8 rows
      {20, 15, 3, 2, QM_ERR_BAD_ARG, 0}, {20, 15, 8, 3, QM_ERR_BAD_ARG, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " /" << c.maxScale << " r" << c.resample);
    qmtest::TestBitmap target(MPAF_RGB24_B8G8R8, c.w, c.h);
    ReadStream in(jpeg);
    Stepwise s;
    s.rc = MdBitmapLoadStart(lib.h, in.s, FILETYPE_JPEG, &target.bm, c.maxScale, c.resample, &s.h, &s.steps);
    EXPECT_EQ(s.rc, c.rc);
    EXPECT_EQ(s.steps, c.steps);
    // The result is part of the loop condition so that a refused start runs no step, while the end
    // call below is still made for it.
    for (MLong i = 0; s.rc == QM_OK && i < s.steps; ++i) ASSERT_EQ(MdBitmapLoadDoStep(s.h), QM_OK);
    EXPECT_EQ(MdBitmapLoadEnd(s.h), QM_OK);
  }
  ReadStream png(Fixture("png/ct2_d8.png"));
  qmtest::TestBitmap t(MPAF_RGB24_B8G8R8, 8, 8);
  Stepwise s;
  EXPECT_EQ(MdBitmapLoadStart(lib.h, png.s, FILETYPE_PNG, &t.bm, 8, 2, &s.h, &s.steps), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(s.h, nullptr);
  MBITMAP bare = {};  // no area: refused before any decode
  bare.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  EXPECT_EQ(MdBitmapLoadStartEx(lib.h, png.s, FILETYPE_JPEG, &bare, 8, 2, &s.h, &s.steps, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapLoadEnd(nullptr), QM_OK);
}

// Every plane of two 4:2:0 bitmaps of one size.
int PlaneDifferences(const MBITMAP &a, const MBITMAP &b) {
  // The sizes come from the first bitmap, and chroma sizes are halved rounding down, so the second
  // must be at least as large and odd sizes would leave the last chroma samples uncompared.
  int wrong = 0;
  for (int p = 0; p < 3; ++p) {
    const MLong w = p == 0 ? a.lWidth : a.lWidth / 2, h = p == 0 ? a.lHeight : a.lHeight / 2;
    for (MLong y = 0; y < h; ++y)
      for (MLong x = 0; x < w; ++x) wrong += a.pPlane[p][y * a.lPitch[p] + x] != b.pPlane[p][y * b.lPitch[p] + x];
  }
  return wrong;
}

TEST(ImageLoadStepwise, BandsEqualOneWholeDecode) {
  codectest::LibraryManager lib;
  const std::string jpeg = SmoothJpeg(lib.h, 160, 120);
  ReadStream whole(jpeg);
  qmtest::TestBitmap ref(MPAF_YUV_PLANAR_420, 160, 120);
  ASSERT_EQ(MdBitmapLoad(lib.h, whole.s, 0, &ref.bm), QM_OK);
  for (bool copyMode : {false, true}) {
    SCOPED_TRACE(copyMode);
    // The 0x5A fill makes rows that no band wrote show up as differences.
    qmtest::TestBitmap target(MPAF_YUV_PLANAR_420, 160, 120, 0x5A);
    ReadStream in(jpeg);
    Stepwise s;
    s.rc = copyMode ? MdBitmapLoadStart(lib.h, in.s, FILETYPE_JPEG, &target.bm, 1, 1, &s.h, &s.steps)
                    : MdBitmapLoadStartEx(lib.h, in.s, FILETYPE_JPEG, &target.bm, 1, 1, &s.h, &s.steps, 0);
    ASSERT_EQ(s.rc, QM_OK);
    // Bands are 16 rows high, so 120 rows take 7 full bands and one of 8 rows.
    ASSERT_EQ(s.steps, 8);
    for (MLong i = 0; i < s.steps; ++i) ASSERT_EQ(MdBitmapLoadDoStep(s.h), QM_OK);
    MdBitmapLoadEnd(s.h);
    // Compared only after the end call, so the check does not depend on when the copy reaches the
    // target.
    EXPECT_EQ(PlaneDifferences(target.bm, ref.bm), 0);
  }
  // Ended early with the copy: the target receives nothing.
  qmtest::TestBitmap target(MPAF_YUV_PLANAR_420, 160, 120, 0x5A);
  ReadStream in(jpeg);
  Stepwise s;
  ASSERT_EQ(MdBitmapLoadStart(lib.h, in.s, FILETYPE_JPEG, &target.bm, 1, 1, &s.h, &s.steps), QM_OK);
  ASSERT_EQ(MdBitmapLoadDoStep(s.h), QM_OK);
  ASSERT_EQ(MdBitmapLoadDoStep(s.h), QM_OK);
  MdBitmapLoadEnd(s.h);
  // Row 5 lies in the first band, which was decoded, and row 100 in the seventh, which was not.
  // Neither may have reached the target; the picture's luma there would be 25 and 244, not 0x5A.
  EXPECT_EQ(*target.At(0, 5, 5), 0x5A);
  EXPECT_EQ(*target.At(0, 100, 100), 0x5A);
}

// The luma-indexed chroma offsets saturate: offsets of 400 and 1000 (and
// -400 and -1000) give one picture, which no offset of 0 gives.
TEST(ImageLoadStepwise, ChromaOffsetsClamp) {
  codectest::LibraryManager lib;
  const std::string jpeg = SmoothJpeg(lib.h, 64, 48);
  // The ASSERTs inside leave only this lambda; after such a failure the output stays empty and the
  // test goes on to the comparisons.
  auto load = [&](MLong u, MLong v, std::vector<MByte> *pixels) {
    // One offset per luma value. All 256 are equal here, so every pixel is shifted alike whatever
    // its luma.
    std::vector<MLong> first(256, u), second(256, v);
    qmtest::TestBitmap target(MPAF_RGB16_R5G6B5, 64, 48);
    ReadStream in(jpeg);
    Stepwise s;
    s.rc = MdBitmapLoadStartExWithUVOffsetTable(lib.h, in.s, FILETYPE_JPEG, &target.bm, 1, 1, &s.h, &s.steps, 1,
                                                first.data(), second.data());
    ASSERT_EQ(s.rc, QM_OK);
    for (MLong i = 0; i < s.steps; ++i) ASSERT_EQ(MdBitmapLoadDoStep(s.h), QM_OK);
    MdBitmapLoadEnd(s.h);
    pixels->assign(target.bm.pPlane[0], target.bm.pPlane[0] + target.bm.lPitch[0] * 48);
  };
  std::vector<MByte> a, b, c, d, none;
  load(400, -400, &a);
  load(1000, -1000, &b);
  load(-400, 400, &c);
  load(-1000, 1000, &d);
  load(0, 0, &none);
  EXPECT_EQ(a, b);
  EXPECT_EQ(c, d);
  // Without these two checks the equalities above would also hold if the tables were ignored.
  EXPECT_NE(a, none);
  EXPECT_NE(a, c);
}

TEST(ImageLoadStepwise, LoadExDithersInto565) {
  codectest::LibraryManager lib;
  const std::string jpeg = SmoothJpeg(lib.h, 160, 120);
  // The bands are converted from 4:2:0 samples read with colour-space
  // selector 0: the reference is that conversion of the whole picture.
  ReadStream plainIn(jpeg);
  qmtest::TestBitmap yuv(MPAF_YUV_PLANAR_420, 160, 120);
  ASSERT_EQ(MdBitmapLoad(lib.h, plainIn.s, 0, &yuv.bm), QM_OK);
  MBITMAP plain = {};
  plain.dwPixelArrayFormat = MPAF_RGB16_R5G6B5;
  plain.lWidth = 160;
  plain.lHeight = 120;
  ASSERT_EQ(MdBitmapAlloc(&plain), QM_OK);
  // The conversion is called without a library manager, and needs planes in the target, hence the
  // allocation before it.
  ASSERT_EQ(MdBitmapColorConvert(nullptr, &yuv.bm, &plain), QM_OK);
  ReadStream in(jpeg);
  MBITMAP bare = {};  // size and planes from the load, as MdBitmapLoad gives them
  bare.dwPixelArrayFormat = MPAF_RGB16_R5G6B5;
  ASSERT_EQ(MdBitmapLoadEx(lib.h, in.s, 0, &bare, 1), QM_OK);
  ASSERT_EQ(bare.lWidth, 160);
  ASSERT_EQ(bare.lHeight, 120);
  // Dithering moves each field by at most a step or two.
  int far = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      // Joins the two bytes of a pixel, low byte first; the shift binds tighter than the |.
      const int a = bare.pPlane[0][y * bare.lPitch[0] + 2 * x] | bare.pPlane[0][y * bare.lPitch[0] + 2 * x + 1] << 8;
      const int b = plain.pPlane[0][y * plain.lPitch[0] + 2 * x] | plain.pPlane[0][y * plain.lPitch[0] + 2 * x + 1] << 8;
      // Fields are compared one by one, as a difference of whole words would mix them: red may
      // differ by 2 of its 32 levels, green by 3 of its 64.
      far += std::abs((a >> 11) - (b >> 11)) > 2 || std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) > 3;
    }
  EXPECT_EQ(far, 0);
  MdBitmapFree(&bare);
  MdBitmapFree(&plain);
}

}  // namespace
