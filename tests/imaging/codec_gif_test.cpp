// The GIF decoder and encoder components: frame and loop counts of the GIF
// codec's fixtures as Pillow reads them, the row pitch rule, the property
// tables, and 24-bit frames quantised into files the decoder reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "codec_rig.h"
#include "qmgif.h"

namespace {

using codectest::Component;
using codectest::ReadStream;
using codectest::WriteStream;

// Reads the whole fixture in binary mode. A file that cannot be opened gives an empty string and
// no error, so the failure shows only in what the caller does with the bytes.
std::string Fixture(const std::string &name) {
  std::ifstream f(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/gif/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(GifDecComponent, FrameAndLoopCountsMatchPillow) {
  std::istringstream manifest(Fixture("manifest.txt"));
  std::string name;
  int frames = 0, loop = 0, loopFirst = 0, checked = 0;
  // Each record is four fields: name, frame count, loop count and loopFirst. The loop ends at the
  // first record that does not parse, which is why the number of records checked is tested at the
  // end.
  while (manifest >> name >> frames >> loop >> loopFirst) {
    SCOPED_TRACE(name);
    ReadStream in(Fixture(name + ".gif"));
    Component c(MDecoder_GIFCreate);
    ASSERT_EQ(c.Init(in.s), 0);
    // An offset picked after Init, so that the check below can tell whether counting the frames
    // puts the stream back where the caller left it.
    MStreamSeek(in.s, STREAM_BEGIN, 7);
    MLong count = 0;
    ASSERT_EQ(c.Get(0x1306, &count), 0);
    EXPECT_EQ(count, frames);
    EXPECT_EQ(MStreamTell(in.s), 7) << "the position is kept";
    // Asked a second time, the count has to be the same, so the first query may not use anything
    // up.
    ASSERT_EQ(c.Get(0x1306, &count), 0);
    EXPECT_EQ(count, frames);
    // Preset to a value that is not 0, so a Get that succeeds without writing its answer fails the
    // comparison for files without a looping block.
    MDWord loops = 7;
    ASSERT_EQ(c.Get(0x1304, &loops), 0);
    // Pillow: -1 without a looping block, else the stored count (0 = forever).
    if (loop < 0) {
      EXPECT_EQ(loops, 0u);
    } else if (loopFirst) {
      // The decoder reports 0 for no looping block, so a stored 0, which means forever, is
      // reported as 0xFFFFFFFF instead. A record with a loop count but loopFirst equal to 0 has
      // its loop value left unchecked.
      EXPECT_EQ(loops, loop == 0 ? 0xFFFFFFFFu : static_cast<MDWord>(loop));
    }
    ++checked;
  }
  // Without this, a missing or empty manifest would pass with no file looked at.
  EXPECT_GE(checked, 8);
}

TEST(GifDecComponent, RowsBackToBackNeedTheDecoderStride) {
  // 98 pixels wide: stride 100.
  const std::string gif = Fixture("wider_than_screen.gif");
  ReadStream in(gif);
  Component c(MDecoder_GIFCreate);
  ASSERT_EQ(c.Init(in.s), 0);
  MLong wh[2];
  ASSERT_EQ(c.Get(0x1007, wh, 8), 0);
  // Rounds the width up to a multiple of 4: (98 + 3) / 4 is 25, times 4 is 100.
  const MLong stride = (wh[0] + 3) / 4 * 4;
  GifFrameInfo f = {};
  ASSERT_EQ(c.Get(0x1305, &f, sizeof(f)), 0);
  std::vector<MByte> rows(static_cast<size_t>(stride * 8 + 64));
  MByte *planes[3] = {rows.data(), nullptr, nullptr};
  // A pitch of 104 has room for the 100-byte row and is still refused for three rows. A single row
  // has no next row to place, so the same pitch is accepted when the count is 1.
  MLong pitches[3] = {stride + 4, 0, 0}, first = 0, count = 3;
  EXPECT_EQ(c.Decode(planes, pitches, &first, &count), 2);
  // The count is passed by pointer and may be changed by the call, so it is set again before each
  // Decode.
  count = 1;
  EXPECT_EQ(c.Decode(planes, pitches, &first, &count), 0);
  EXPECT_EQ(count, 1);
  pitches[0] = stride;
  count = 3;
  EXPECT_EQ(c.Decode(planes, pitches, &first, &count), 0);
  EXPECT_EQ(count, 3);
  // The three rows begin at row 1: the single row before them was row 0, and the refused call did
  // not move the decoder on.
  EXPECT_EQ(first, 1);
}

TEST(GifDecComponent, PropertyTable) {
  ReadStream in(Fixture("pil_anim.gif"));
  Component c(MDecoder_GIFCreate);
  ASSERT_EQ(c.created, 0);
  MLong v = 0, wh[2] = {8, 8};
  // Until Init has given the component a stream, calls answer 5. Decode does so even with null
  // arguments, for which 5 is expected rather than the argument error 2.
  EXPECT_EQ(c.Set(0x1007, wh, 8), 5);
  EXPECT_EQ(c.Decode(nullptr, nullptr, nullptr, nullptr), 5);
  ASSERT_EQ(c.Init(in.s), 0);
  MDWord id = 0;
  EXPECT_EQ(c.ops()->GetTypeID(c.h, &id), 0);
  EXPECT_EQ(id, 0x81001003u);
  struct Get4 { MDWord id; MLong want; };
  for (const Get4 &g : {Get4{1, 2}, Get4{0x1005, 8}, Get4{0x1008, 25}, Get4{0x1009, 1}, Get4{0x1301, 0},
                        Get4{0x1303, 0}, Get4{0x1306, 4}}) {
    // Reset for each property, so that a value left by the previous one cannot pass for an answer.
    v = -1;
    EXPECT_EQ(c.Get(g.id, &v), 0) << std::hex << g.id;
    EXPECT_EQ(v, g.want) << std::hex << g.id;
  }
  MLong pair[2];
  // The size must match exactly: a buffer of 8 bytes for a 4-byte property is refused with 2,
  // although the value would fit.
  for (MDWord fourByte : {0x1000u, 0x1008u, 0x1005u, 0x1306u}) EXPECT_EQ(c.Get(fourByte, pair, 8), 2) << std::hex << fourByte;
  EXPECT_EQ(c.Get(0x1002, &v), 3);
  EXPECT_EQ(c.Get(0x1006, &v), 3);
  GifGlobalInfo g = {};
  EXPECT_EQ(c.Get(0x1302, &g, sizeof(g)), 0);
  EXPECT_EQ(c.Get(2, wh, 8), 0);
  // Packs width and height into one number so that a single comparison covers both.
  EXPECT_EQ(wh[0] * 1000 + wh[1], g.wWidth * 1000 + g.wHeight);
  EXPECT_EQ(c.Get(0x1302, &g, 12), 2);
  MLong paletteBytes = 0;
  ASSERT_EQ(c.Get(0x1000, &paletteBytes), 0);
  ASSERT_GT(paletteBytes, 4);
  std::vector<MByte> pal(1024);
  // A buffer four bytes short of the table has its own code, 9, not the 2 of a wrong record size.
  // A buffer with room to spare is accepted.
  EXPECT_EQ(c.Get(0x1001, pal.data(), static_cast<MDWord>(paletteBytes) - 4), 9);
  EXPECT_EQ(c.Get(0x1001, pal.data(), 1024), 0);
  MLong index = 1;
  EXPECT_EQ(c.Set(0x1301, &index), 0);
  EXPECT_EQ(c.Get(0x1301, &v), 0);
  EXPECT_EQ(v, 1);
  GifFrameInfo f = {};
  EXPECT_EQ(c.Get(0x1305, &f, sizeof(f)), 0);
  EXPECT_EQ(c.Get(0x1305, &f, 16), 2);
  MLong big[2] = {1, 1};
  // The refused Set must leave the output size at the screen size, which the Get of 0x1007 below
  // confirms.
  EXPECT_EQ(c.Set(0x1008, big, 8), 3);
  EXPECT_EQ(c.Get(0x1007, pair, 8), 0);
  EXPECT_EQ(pair[0] * 1000 + pair[1], g.wWidth * 1000 + g.wHeight) << "output size alone";
  // Properties that exist but cannot be set answer 3. An unknown id, or a wrong size for one that
  // can be set, answers 2.
  for (MDWord ro : {1u, 2u, 0x1000u, 0x1001u, 0x1002u, 0x1005u, 0x1006u, 0x1302u, 0x1303u, 0x1305u})
    EXPECT_EQ(c.Set(ro, big, 8), 3) << std::hex << ro;
  EXPECT_EQ(c.Set(0x4444, big, 8), 2);
  EXPECT_EQ(c.Set(0x1301, big, 2), 2);
}

// Pixels of a 24-bit frame: a few flat colours, so the quantiser keeps them.
std::vector<MByte> RgbFrame(MLong w, MLong h, MLong stride, int seed) {
  std::vector<MByte> rows(static_cast<size_t>(stride * h));
  for (MLong y = 0; y < h; ++y)
    for (MLong x = 0; x < w; ++x) {
      MByte *p = &rows[static_cast<size_t>(y * stride + 3 * x)];
      const int k = (x / 3 + y + seed) % 4;
      p[0] = static_cast<MByte>(k * 60);
      p[1] = static_cast<MByte>(255 - k * 50);
      p[2] = static_cast<MByte>(40 + k * 30);
    }
  return rows;
}

TEST(GifEncComponent, TwentyFourBitFramesAreQuantisedWhenComplete) {
  // Ten pixels of three bytes are 30, rounded up to a 32-byte stride.
  const MLong w = 10, h = 4, stride = 32;
  WriteStream out;
  {
    Component e(MEncoder_GIFCreate);
    ASSERT_EQ(e.created, 0);
    MDWord format = PAF_B8G8R8;
    MCodecEncParams p = {out.s, w, h, PAF_INDEX8, 0, 0};
    ASSERT_EQ(e.Init(&p), 0);
    // The argument goes both ways: the caller offers its row format, and the component writes back
    // the format it codes.
    EXPECT_EQ(e.Set(0x2002, &format, 4), 0);
    EXPECT_EQ(format, static_cast<MDWord>(PAF_INDEX8));
    MLong loop = -1, anim = 2;  // forever
    EXPECT_EQ(e.Set(0x1304, &loop), 0);
    EXPECT_EQ(e.Set(0x1306, &anim), 0);
    MWord delay = 7;
    EXPECT_EQ(e.Set(0x4001, &delay, 2), 0);
    MLong delay4 = 7;
    // The delay takes exactly two bytes. The refused 4-byte call leaves the first delay in place,
    // as the decoder shows further down.
    EXPECT_EQ(e.Set(0x4001, &delay4, 4), 2);
    GifFrameInfo f = {};
    EXPECT_EQ(e.Set(0x2302, &f, 16), 2);
    GifGlobalInfo g = {};
    EXPECT_EQ(e.Set(0x2003, &g, 8), 2);
    EXPECT_EQ(e.Set(0x2301, &g, 8), 2);
    MLong v = 0, wh[2];
    EXPECT_EQ(e.Get(1, &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(e.Get(2, wh, 8), 0);
    EXPECT_EQ(wh[0] * 100 + wh[1], 1004);
    EXPECT_EQ(e.Get(0x2101, &v), 2);

    for (int frame = 0; frame < 2; ++frame) {
      std::vector<MByte> rgb = RgbFrame(w, h, stride, frame);
      for (MLong half = 0; half < 2; ++half) {
        // The second half starts two rows in, at byte 64. Only that call completes the four-row
        // frame.
        MByte *planes[3] = {rgb.data() + half * 2 * stride, nullptr, nullptr};
        MLong pitches[3] = {stride, 0, 0}, count = 2;
        EXPECT_EQ(e.Encode(planes, pitches, &count), 0);
      }
    }
    // More rows than the frame has left are refused.
    std::vector<MByte> rgb = RgbFrame(w, h, stride, 0);
    MByte *planes[3] = {rgb.data(), nullptr, nullptr};
    MLong pitches[3] = {stride, 0, 0}, count = 3;
    EXPECT_EQ(e.Encode(planes, pitches, &count), 0);
    count = 2;
    // Three of the four rows are already collected, so two more would make five. The whole call is
    // refused, and the frame stays incomplete.
    EXPECT_EQ(e.Encode(planes, pitches, &count), 2);
    // Destroy succeeds with a partly filled frame, and it comes before the bytes are read so that
    // the file is finished.
    EXPECT_EQ(e.Destroy(), 0);
  }
  const std::string bytes = out.Bytes();
  // Left for giftext, run after the test on the host.
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/gif_component";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/anim.gif", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ReadStream in(bytes);
  Component d(MDecoder_GIFCreate);
  ASSERT_EQ(d.Init(in.s), 0);
  MLong frames = 0;
  ASSERT_EQ(d.Get(0x1306, &frames), 0);
  EXPECT_EQ(frames, 2) << "the refused rows wrote no frame";
  MDWord loops = 0;
  ASSERT_EQ(d.Get(0x1304, &loops), 0);
  EXPECT_EQ(loops, 0xFFFFFFFFu);
  GifFrameInfo f = {};
  ASSERT_EQ(d.Get(0x1305, &f, sizeof(f)), 0);
  EXPECT_EQ(f.wDelay, 7);
  EXPECT_NE(f.dwLocalFlag, 0u);
  MLong paletteBytes = 0;
  ASSERT_EQ(d.Get(0x1000, &paletteBytes), 0);
  EXPECT_EQ(paletteBytes, 1024);
  // The filler shows that the zeros expected in the upper half of the table were written by the
  // Get.
  std::vector<MByte> pal(1024, 0xEE);
  ASSERT_EQ(d.Get(0x1001, pal.data(), 1024), 0);
  for (int i = 128; i < 256; ++i)
    EXPECT_EQ(pal[4 * i] | pal[4 * i + 1] | pal[4 * i + 2], 0) << "entry " << i;
  // The decoded indices map back to the frame's colours (within the
  // quantiser's binning).
  const MLong istride = (w + 3) / 4 * 4;
  std::vector<MByte> idx(static_cast<size_t>(istride * h));
  MByte *planes[3] = {idx.data(), nullptr, nullptr};
  MLong pitches[3] = {istride, 0, 0}, first = 0, count = h;
  ASSERT_EQ(d.Decode(planes, pitches, &first, &count), 0);
  const std::vector<MByte> rgb = RgbFrame(w, h, 32, 0);
  for (MLong y = 0; y < h; ++y)
    for (MLong x = 0; x < w; ++x) {
      const MByte *want = &rgb[static_cast<size_t>(y * 32 + 3 * x)];
      // The index picks a 4-byte table entry whose first three bytes are in the same order as the
      // frame's pixels.
      const MByte *got = &pal[4 * idx[static_cast<size_t>(y * istride + x)]];
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 16) << x << "," << y;
    }
}

// A frame record whose local table is too small for the 256 entries: the
// complete frame's call fails with the codec's code, its rows stay
// collected, and further rows are refused rather than written past them.
TEST(GifEncComponent, RefusedTableLeavesTheFrameWaiting) {
  const MLong w = 10, h = 4, stride = 32;
  WriteStream out;
  {
    Component e(MEncoder_GIFCreate);
    MCodecEncParams p = {out.s, w, h, PAF_INDEX8, 0, 0};
    ASSERT_EQ(e.Init(&p), 0);
    GifFrameInfo f = {0, 0, static_cast<MWord>(w), static_cast<MWord>(h), 4, 10, 0, 1, 0, 0, 0};
    ASSERT_EQ(e.Set(0x2302, &f, sizeof(f)), 0);
    std::vector<MByte> rgb = RgbFrame(w, h, stride, 0);
    MByte *planes[3] = {rgb.data(), nullptr, nullptr};
    MLong pitches[3] = {stride, 0, 0}, count = 2;
    EXPECT_EQ(e.Encode(planes, pitches, &count), 0);
    count = 2;
    EXPECT_EQ(e.Encode(planes, pitches, &count), 2) << "the codec refuses 256 entries for a 16-entry table";
    // Even one row is too many, because the four rows of the refused frame are still held.
    count = 1;
    EXPECT_EQ(e.Encode(planes, pitches, &count), 2) << "no rows left in the waiting frame";
  }
  // Screen, no image data: not even the 4 x 10 indices' LZW codes.
  EXPECT_LT(out.Bytes().size(), 40u);
}

TEST(GifEncComponent, IndexRowsGoToTheCodecAsTheyAre) {
  const MLong w = 6, h = 3, stride = 8;
  WriteStream out;
  {
    Component e(MEncoder_GIFCreate);
    MCodecEncParams p = {out.s, w, h, PAF_INDEX8, 0, 0};
    ASSERT_EQ(e.Init(&p), 0);
    std::vector<MByte> table(256 * 4);
    for (int i = 0; i < 256; ++i) table[4 * i + 2] = static_cast<MByte>(i);
    // A still picture with a global table: the caller's screen record and table.
    GifGlobalInfo g = {static_cast<MWord>(w), static_cast<MWord>(h), 8, 1, 0, 0, 0};
    EXPECT_EQ(e.Set(0x2301, &g, sizeof(g)), 0);
    // The size given here is 256, the number of entries, though the table takes 1024 bytes. The
    // decoder's 0x1001 takes its size in bytes.
    EXPECT_EQ(e.Set(0x2001, table.data(), 256), 0);
    std::vector<MByte> rows(static_cast<size_t>(stride * h));
    // The largest value is 23 * 9 = 207, so nothing wraps and each byte of the buffer, padding
    // included, is different.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<MByte>(i * 9);
    MByte *planes[3] = {rows.data(), nullptr, nullptr};
    MLong pitches[3] = {stride, 0, 0}, count = h;
    EXPECT_EQ(e.Encode(planes, pitches, &count), 0);
    EXPECT_EQ(count, h);
  }
  // The rows were coded after the screen and its global table; the
  // component sent no frame record of its own.
  const std::string bytes = out.Bytes();
  // A GIF starts with a 6-byte signature and a 7-byte screen descriptor, and 256 table entries
  // take 3 bytes each in the file. Anything beyond these 781 bytes came after the table.
  ASSERT_GT(bytes.size(), 13u + 768u);
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
}

}  // namespace
