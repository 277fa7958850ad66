// The decoder interface over wrapped decoders: the output window is an
// MBITMAP of sizeof(MBITMAP) bytes on either target, colour IDs are
// translated, and a GIF's delay, disposal and whole-output region are
// answered from the wrapped decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>
#include <string>

#include "codec_rig.h"
#include "imaging/midec.h"
#include "imaging/pixel_format.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "support/test_bitmap.h"

namespace {

using codectest::ReadStream;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string and no error
// here, so a test that must tell the two apart checks for empty itself, as RowsEqualOneLoad does.
std::string Fixture(const std::string &dir, const std::string &name) {
  std::ifstream f(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/" + dir + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string GifFixture(const std::string &name) { return Fixture("gif", name); }

// The manager for the GIF tests holds a GIF decoder alone, which is what lets CreationRefusals ask
// for PNG and expect a failure.
struct Library : codectest::ManagerWith {
  Library() : ManagerWith(QMCM_COMPONENT_GIF_DECODER, QMCM_MAINTYPE_DECODER, FILETYPE_GIF, MDecoder_GIFCreate) {}
};

TEST(MIDecWrapper, GifPropertiesAndWindowSize) {
  static_assert(sizeof(void *) != 4 || sizeof(MBITMAP) == 36, "the target's window record");
  static_assert(sizeof(void *) != 8 || sizeof(MBITMAP) == 48, "the host's window record");
  Library lib;
  ReadStream in(GifFixture("pil_anim.gif"));  // 4 frames: 50, 70, 90, 110 ms; disposal 0 to 3
  MHandle h = nullptr;
  ASSERT_EQ(MIDec_Create(lib.h, in.s, 0, &h), 0) << "sniffed";
  MLong frames = 0, wh[2] = {0, 0};
  ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_GIF_FRAMES, &frames, 4), 0);
  EXPECT_EQ(frames, 4);
  ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_IMAGE_SIZE, wh, 8), 0);
  // Preset to -1 so that a call which returns 0 without filling the region fails the checks below.
  MRECT region = {-1, -1, -1, -1};
  EXPECT_EQ(MIDec_GetProp(h, CODEC_PROP_ZOOM_REGION, &region, 16), 0);
  EXPECT_EQ(region.left + region.top, 0);
  EXPECT_EQ(region.right * 1000 + region.bottom, wh[0] * 1000 + wh[1]);
  MDWord native = 1;
  EXPECT_EQ(MIDec_GetProp(h, CODEC_PROP_NATIVE_FORMAT, &native, 4), 0);
  EXPECT_EQ(native, MdUtilsOldColorID2New(PAF_INDEX8)) << "as a colour ID";
  // Delays are expected in hundredths of a second, so the file's 50 ms reads as 5 and its 110 ms
  // as 11.
  const struct { MLong delay, disposal; } want[4] = {{5, 0}, {7, 1}, {9, 2}, {11, 3}};
  for (MLong k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // Delay and disposal are answered for the selected frame, so the index has to be set before
    // the two reads.
    ASSERT_EQ(MIDec_SetProp(h, CODEC_PROP_GIF_FRAME_INDEX, &k, 4), 0);
    MLong delay = -1, disposal = -1;
    EXPECT_EQ(MIDec_GetProp(h, CODEC_PROP_GIF_DELAY, &delay, 4), 0);
    EXPECT_EQ(MIDec_GetProp(h, CODEC_PROP_GIF_DISPOSAL, &disposal, 4), 0);
    EXPECT_EQ(delay, want[k].delay);
    EXPECT_EQ(disposal, want[k].disposal);
  }
  // A delay is read as 4 bytes; the same request with a size of 8 is refused with 2.
  MLong shortDelay[2];
  EXPECT_EQ(MIDec_GetProp(h, CODEC_PROP_GIF_DELAY, shortDelay, 8), 2);
  MBITMAP window = {};
  // 36 + 48 is the sum of both record sizes, so subtracting this target's size leaves the other:
  // 84 - 48 = 36 with 8-byte pointers, 84 - 36 = 48 with 4-byte ones.
  EXPECT_EQ(MIDec_SetProp(h, CODEC_PROP_GIF_FRAMES, &window, 36 + 48 - static_cast<MLong>(sizeof(MBITMAP))), 2)
      << "the other target's record size";
  // The same property ID carries different data each way: reading it gives a 4-byte frame count,
  // setting it takes an output window record.
  EXPECT_EQ(MIDec_SetProp(h, CODEC_PROP_GIF_FRAMES, &window, sizeof(MBITMAP)), 0);
  EXPECT_EQ(MIDec_SetProp(h, CODEC_PROP_GIF_FRAMES, nullptr, sizeof(MBITMAP)), 2);
  EXPECT_EQ(MIDec_Destroy(h), 0);
  EXPECT_EQ(MIDec_Destroy(nullptr), 0);
}

TEST(MIDecWrapper, CreationRefusals) {
  Library lib;
  ReadStream in(GifFixture("pil_anim.gif"));
  MHandle h = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MIDec_Create(nullptr, in.s, FILETYPE_GIF, &h), 2);
  EXPECT_EQ(MIDec_Create(lib.h, nullptr, FILETYPE_GIF, &h), 2);
  EXPECT_EQ(MIDec_Create(lib.h, in.s, FILETYPE_GIF, nullptr), 2);
  // A non-null start value is needed here: the null check at the end then shows that the failed
  // create itself cleared the handle.
  h = reinterpret_cast<MHandle>(1);
  EXPECT_NE(MIDec_Create(lib.h, in.s, FILETYPE_PNG, &h), 0) << "no PNG decoder registered";
  EXPECT_EQ(h, nullptr);
}

// PNG and GIF rows through the wrapped decoder, in a colour ID, equal one
// MdBitmapLoad of the file in that colour.
TEST(MIDecWrapper, RowsEqualOneLoad) {
  codectest::LibraryManager lib;
  const struct { const char *dir, *name; MDWord color; } files[] = {
      {"png", "ct2_d8.png", MPAF_RGB24_B8G8R8},  {"png", "ct3_d8.png", MPAF_RGB24_B8G8R8},
      {"png", "ct0_d8.png", MPAF_GRAY8},         {"png", "ct6_d8.png", MPAF_RGB32_B8G8R8A8},
      {"gif", "deferred_clear.gif", MPAF_RGB24_B8G8R8}, {"gif", "comment_first.gif", MPAF_RGB16_R5G6B5},
  };
  for (const auto &f : files) {
    SCOPED_TRACE(f.name);
    const std::string bytes = Fixture(f.dir, f.name);
    ASSERT_FALSE(bytes.empty());
    qmtest::TestBitmap want(f.color, 1, 1);
    // Drops the 1 x 1 pixels so the load supplies its own at the file's size. The format is
    // written after the free, so it is in place when the load reads it.
    MdBitmapFree(&want.bm);
    want.bm.dwPixelArrayFormat = f.color;
    {
      ReadStream in(bytes);
      ASSERT_EQ(MdBitmapLoad(lib.h, in.s, 0, &want.bm), 0);
    }
    // A fresh stream over the same bytes, since the load above has already read from its own.
    ReadStream in(bytes);
    MHandle h = nullptr;
    ASSERT_EQ(MIDec_Create(lib.h, in.s, 0, &h), 0);
    MLong wh[2] = {0, 0};
    ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_IMAGE_SIZE, wh, 8), 0);
    ASSERT_EQ(wh[0] * 10000 + wh[1], want.bm.lWidth * 10000 + want.bm.lHeight);
    MDWord color = f.color, back = 0;
    ASSERT_EQ(MIDec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &color, 4), 0);
    ASSERT_EQ(MIDec_GetProp(h, CODEC_PROP_OUTPUT_FORMAT, &back, 4), 0);
    EXPECT_EQ(back & ~MPAF_COLORSPACE_MASK, f.color) << "the colour ID back (grey as its full-range code)";
    qmtest::TestBitmap got(f.color, wh[0], wh[1]);
    std::vector<MByte> row(static_cast<size_t>(got.bm.lPitch[0]));
    // k only counts calls. The decoder reports in first which row it delivered, so rows may arrive
    // in another order than top to bottom and are stored by that number.
    for (MLong k = 0; k < wh[1]; ++k) {
      MByte *planes[3] = {row.data(), nullptr, nullptr};
      MLong pitches[3] = {got.bm.lPitch[0], 0, 0};
      MLong first = -1, count = 1;
      ASSERT_EQ(MIDec_Scanlines(h, planes, pitches, &first, &count), 0) << "row " << k;
      ASSERT_EQ(count, 1);
      // Must come before the copy, because first picks the destination row inside got.
      ASSERT_TRUE(first >= 0 && first < wh[1]);
      std::memcpy(got.At(0, 0, first), row.data(), row.size());
    }
    MIDec_Destroy(h);
    MDWord bpp = 0;
    ASSERT_EQ(MdUtilsFormatColorID(f.color, nullptr, nullptr, &bpp, nullptr), 0);
    // Only pixel bytes are compared, not the padding up to the pitch: 5 pixels at 24 bits give 5 *
    // 24 / 8 = 15 bytes.
    const size_t bytesPerRow = static_cast<size_t>(wh[0]) * bpp / 8;
    for (MLong y = 0; y < wh[1]; ++y)
      ASSERT_EQ(std::memcmp(want.At(0, 0, y), got.At(0, 0, y), bytesPerRow), 0) << "row " << y;
  }
}

}  // namespace
