// The GIF stream readers that work without a decoder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "qmgif.h"

namespace {

// Checks the readers that take a bare stream: loop block, duration, frame count and screen size,
// and at the end the symbols the library exports. Gif puts a fixed header before a chosen run of
// blocks, and Mem opens a stream on its own copy of the result. The loop, duration and count
// readers are given a stream at its start, so it is rewound between two of them, while the screen
// reader works from any position.
struct Mem {
  explicit Mem(const std::string &b) : bytes(b) {
    s = MStreamOpenFromMemoryBlock((MVoid *)bytes.data(), (MLong)bytes.size());
  }
  ~Mem() { MStreamClose(s); }
  std::string bytes;
  HMSTREAM s;
};

const std::string kNetscape("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
// The literal is split because a letter right after \x03 would be read as a further hex digit.
const std::string kComment("\x21\xfe\x03" "abc" "\x00", 7);
// One pixel: the data bytes hold the 3-bit codes 4, 0 and 5, that is clear, colour 0 and end.
const std::string kFrame("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);

std::string Gif(const std::string &blocks, const char *sig = "GIF89a") {
  // A 5 x 3 screen with a table of two colours, 19 bytes before the first block.
  return std::string(sig) + std::string("\x05\0\x03\0\x80\0\0", 7) + std::string(6, '\x10') +
         blocks;
}

TEST(GifInfo, LoopBlockBeforeTheFirstFrameOnly) {
  struct Case {
    // The block's name matches in lower case too, and its count is low byte first: 7 + 1 * 256 =
    // 263. A comment or a frame ahead of the block hides it.
    std::string blocks;
    MDWord found, count;
  } cases[] = {
      {kNetscape + kFrame + ";", 1, 0},
      {std::string("\x21\xff\x0bnetscape2.0\x03\x01\x07\x01\x00", 19) + kFrame + ";", 1, 263},
      {kComment + kNetscape + kFrame + ";", 0, 0},
      {kFrame + kNetscape + ";", 0, 0},
  };
  for (const Case &c : cases) {
    Mem m(Gif(c.blocks));
    // Filled with 9 so that the zeros checked below must have been written by the call.
    GifLoopInfo info = {9, 9, 9};
    EXPECT_EQ(GIF_GetGifInfo(m.s, &info), QM_OK);
    EXPECT_EQ(info.dwReserved, 0u);
    EXPECT_EQ(info.dwLoopFound, c.found);
    EXPECT_EQ(info.dwLoopCount, c.count);
    MStreamSeek(m.s, STREAM_BEGIN, 0);
    MDWord duration = 5;
    EXPECT_EQ(GIF_GetDuration(m.s, &duration), QM_OK);
    // None of the files has a graphic control block, so no frame adds a delay.
    EXPECT_EQ(duration, 0u);
  }
  Mem bad(Gif(kFrame, "GIF88a"));
  GifLoopInfo info;
  EXPECT_EQ(GIF_GetGifInfo(bad.s, &info), QM_ERR_UNSUPPORTED);
}

TEST(GifInfo, FrameCounts) {
  struct Case {
    // The cut frame ends after the length of its data block, so reading fails, yet the count keeps
    // the one whole frame. A wrong signature sets it to 0.
    std::string file;
    MRESULT result;
    MDWord count;
  } cases[] = {
      {Gif(kNetscape + kFrame + kComment + kFrame + ";"), QM_OK, 2},
      {Gif(kFrame + kFrame), QM_OK, 2},                     // no trailer
      {Gif(kFrame + kFrame.substr(0, 12)), QM_ERR_READ, 1},  // the second is cut
      {Gif(kFrame, "GIx89a"), QM_ERR_STATE, 0},
      {Gif(kFrame, "gif89a"), QM_ERR_STATE, 0},
  };
  for (const Case &c : cases) {
    Mem m(c.file);
    MDWord count = 99;
    EXPECT_EQ(GIF_GetFrameCount(m.s, &count), c.result);
    EXPECT_EQ(count, c.count);
  }
}

TEST(GifInfo, ScreenFromTheHeader) {
  Mem m(Gif(kFrame));
  // Starts away from the beginning to show that the reader finds the header itself and then puts
  // the position back.
  MStreamSeek(m.s, STREAM_BEGIN, 4);
  MDWord w = 0, h = 0, bits = 0;
  EXPECT_EQ(GIF_GetInfoFromFile(m.s, &w, &h, &bits), QM_OK);
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(h, 3u);
  EXPECT_EQ(bits, 1u);
  EXPECT_EQ(MStreamTell(m.s), 4);
  EXPECT_EQ(GIF_GetInfoFromFile(m.s, nullptr, nullptr, nullptr), QM_OK);
  // One byte short of the 13-byte header. The position must be restored on this failure as well.
  Mem shortOne(Gif("").substr(0, 12));
  MStreamSeek(shortOne.s, STREAM_BEGIN, 3);
  EXPECT_EQ(GIF_GetInfoFromFile(shortOne.s, &w, &h, &bits), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(MStreamTell(shortOne.s), 3);
  EXPECT_EQ(GIF_GetInfoFromFile(nullptr, &w, &h, &bits), QM_ERR_BAD_ARG);
}

// The shared object exports the codec API and none of the readers' building
// blocks, whose names are giflib's.
TEST(GifInfo, ExportsApiNotBuildingBlocks) {
  // Loaded by path and looked up through its own handle, so the test's own symbols do not answer
  // for it.
  void *lib = dlopen((std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so").c_str(),
                     RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char *name :
       {"GIF_EncodeInit", "GIF_EncodeScanLines", "GIF_DecodeInit", "GIF_DecodeScanLines",
        "GIF_GetFrameCount", "GIF_GetGifInfo", "PNG_DecodeInit", "PNG_DecodeScanLines",
        "PNG_EncodeInit", "PNG_GetInfoFromFile"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  for (const char *name : {"DGifOpenFileHandle", "DGifGetScreenDesc", "DGifGetRecordType",
                           "DGifGetWord", "DGifSkipImageDesc", "InitGif", "DeCompGIF"})
    EXPECT_EQ(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

}  // namespace
