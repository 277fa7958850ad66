// The GIF encoder: its LZW codes and block bytes exactly, and files whose
// frames giflib (after this test, tools/codecs/gif_dump.py --check) and
// ImageMagick's identify read back as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qmgif.h"
#include "support/gif_dump_text.h"
#include "support/stream_scratch.h"

namespace {

// Checks the encoder by writing small GIFs to memory and comparing their codes and bytes, and by
// writing larger ones to disk together with a dump of what a reader should find. Every test
// follows the encoder's call order: open on a stream, global info, global colours, loop blocks,
// then for each frame its record, its own colours if it has them, and its rows. Closing the
// encoder comes before the output is read or the stream closed. Pixels and colours come from fixed
// seeds, so each run writes the same files.
struct GrowingStream {
  GrowingStream() : stream(MStreamOpenFromMemoryBlock(nullptr, 0)) {}
  ~GrowingStream() { MStreamClose(stream); }
  // Reads the whole stream from the start, then moves it back to the end so that later writes
  // would still append.
  std::string Bytes() {
    MLong n = MStreamGetSize(stream);
    std::string out(n, '\0');
    MStreamSeek(stream, STREAM_BEGIN, 0);
    MStreamRead(stream, &out[0], n);
    MStreamSeek(stream, STREAM_END, 0);
    return out;
  }
  HMSTREAM stream;
};

// 40 is the size of the header structure and 1 the plane count; the members not named become zero.
BmpInfoHeader Header(MLong w, MLong h, MWord bits) {
  BmpInfoHeader b = {40, w, h, 1, bits};
  return b;
}

// Reads LZW codes back from the image data that starts at `at` (minimum code
// size byte), growing the code size as the encoder does.
std::vector<int> CodesAt(const std::string &file, size_t at) {
  int m = (unsigned char)file[at];
  std::string data;
  // Joins the data blocks: each has a length byte followed by that many bytes, and a zero length
  // ends them.
  for (size_t p = at + 1; (unsigned char)file[p] != 0; p += 1 + (unsigned char)file[p])
    data += file.substr(p + 1, (unsigned char)file[p]);
  std::vector<int> codes;
  // Codes start one bit wider than the minimum size, and the first free entry follows the clear
  // and end codes: for m = 8 that is 9 bits and entry 258.
  int size = m + 1, next = (1 << m) + 2;
  size_t bit = 0;
  bool first = true;
  // Also ends when fewer bits are left than one code needs, so data without an end code cannot run
  // past the buffer.
  while (bit + size <= data.size() * 8) {
    int code = 0;
    // Bits are stored lowest first, so a code may start in one byte and end in the next.
    for (int k = 0; k < size; ++k, ++bit)
      code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
    codes.push_back(code);
    if (code == (1 << m) + 1) break;
    // A clear puts width and next entry back to their starting values, and the code after it adds
    // no entry.
    if (code == (1 << m)) {
      size = m + 1;
      next = (1 << m) + 2;
      first = true;
      continue;
    }
    // Each code but the first after a clear stands for one new entry. For m = 8, next climbs from
    // 258 to 512 after 254 such codes, and the following code is read with 10 bits.
    if (!first && next < 4096 && ++next == (1 << size) && size < 12) ++size;
    first = false;
  }
  return codes;
}

// Writes one frame in the full call order and returns the finished file. The rows must already be
// padded to a multiple of four bytes each.
std::string EncodeStill(MLong w, MLong h, MWord bits, const std::vector<MByte> &rows,
                        GifFrameInfo *frame = nullptr) {
  GrowingStream out;
  BmpInfoHeader bh = Header(w, h, bits);
  MHandle e = nullptr;
  EXPECT_EQ(GIF_EncodeInit(out.stream, &bh, &e), QM_OK);
  GifGlobalInfo g = {(MWord)w, (MWord)h, bits, 1, 0, 0, 0};
  EXPECT_EQ(GIF_EncodeSetGlobalInfo(e, &g), QM_OK);
  // Four bytes per entry, so 8 bits need 1024 bytes; an all-black table is enough where only codes
  // are examined.
  std::vector<MByte> pal(4u << bits, 0);
  EXPECT_EQ(GIF_EncodeSetColorTab(e, pal.data(), 1u << bits), QM_OK);
  GifFrameInfo f = {0, 0, (MWord)w, (MWord)h, bits};
  if (frame) f = *frame;
  EXPECT_EQ(GIF_EncodeSetFrameInfo(e, &f), QM_OK);
  MDWord done = 0;
  EXPECT_EQ(GIF_EncodeScanLines(e, 0, h, rows.data(), &done), QM_OK);
  EXPECT_EQ(done, (MDWord)h);
  // Closed before the bytes are fetched, so that the trailer is among them.
  EXPECT_EQ(GIF_EncodeUninit(e), QM_OK);
  return out.Bytes();
}

TEST(GifEncode, LzwCodesOfSmallFrames) {
  // 8-bit 2 x 2 of zeros: clear, 0, 258, 0, end with 9-bit codes.
  std::string g = EncodeStill(2, 2, 8, std::vector<MByte>(8, 0));
  // Position of the minimum code size byte: signature, screen descriptor, 256 colours of three
  // bytes, image descriptor, together 791. It holds only for a file without extension blocks or a
  // local table.
  size_t data = 6 + 7 + 768 + 10;
  EXPECT_EQ((unsigned char)g[data], 8);
  // The first 0 creates entry 258 for the pair 0 0, which the next two pixels use at once, and the
  // last pixel is left as a single 0.
  EXPECT_EQ(CodesAt(g, data), (std::vector<int>{256, 0, 258, 0, 257}));
  EXPECT_EQ(g.back(), ';');
  // 1-bit: minimum code size 2, clear 4, 3-bit codes.
  std::vector<MByte> bits = {0xA0, 0, 0, 0};  // 1 0 1 0
  g = EncodeStill(4, 1, 1, bits);
  data = 6 + 7 + 6 + 10;
  EXPECT_EQ((unsigned char)g[data], 2);
  // Sending 1 creates entry 6 for the pair 1 0. After the single codes 1 and 0, the last two
  // pixels are that pair, and 5 ends the data.
  EXPECT_EQ(CodesAt(g, data), (std::vector<int>{4, 1, 0, 6, 5}));
}

// A long frame of distinct strings clears its table after code 4093 and the
// codes read back to the same pixels (the giflib check covers the decoding).
TEST(GifEncode, TableClearsAfterCode4093) {
  // A width that is a multiple of four needs no row padding, so the noise can fill the whole
  // buffer.
  const MLong w = 256, h = 64;
  std::vector<MByte> rows(w * h);
  unsigned seed = 7;
  for (MByte &v : rows) v = (MByte)((seed = seed * 1103515245u + 12345u) >> 16);
  std::string g = EncodeStill(w, h, 8, rows);
  std::vector<int> codes = CodesAt(g, 6 + 7 + 768 + 10);
  int clears = 0;
  size_t firstClear = 0;
  // Starts at 1 to pass over the opening clear. The count goes up at each later clear, but the
  // position is kept only for the first.
  for (size_t i = 1; i < codes.size(); ++i)
    if (codes[i] == 256 && !clears++) firstClear = i;
  ASSERT_GE(clears, 1);
  // Codes 258 .. 4093 are assigned by the codes before the clear, the first
  // (code 0 after the opening clear) assigning nothing.
  EXPECT_EQ(firstClear, (size_t)(4093 - 258 + 2));
}

TEST(GifEncode, BlocksAsWritten) {
  GrowingStream out;
  BmpInfoHeader bh = Header(20, 10, 8);
  MHandle e = nullptr;
  ASSERT_EQ(GIF_EncodeInit(out.stream, &bh, &e), QM_OK);
  // The fourth value is 0, so no global table is written and the flag byte is 0; the last value,
  // 3, comes out as the background index.
  GifGlobalInfo g = {20, 10, 8, 0, 0, 0, 3};
  ASSERT_EQ(GIF_EncodeSetGlobalInfo(e, &g), QM_OK);
  // Each call with the flag set adds a block of its own. 65536 comes out as count bytes 0 0 and
  // the next call as 3 0, so two blocks are expected below and none for 9.
  EXPECT_EQ(GIF_EncodeSetLoop(e, 1, 65536), QM_OK);  // forever
  EXPECT_EQ(GIF_EncodeSetLoop(e, 1, 3), QM_OK);
  EXPECT_EQ(GIF_EncodeSetLoop(e, 0, 9), QM_OK);      // nothing
  GIF_EncodeSetAnimation(e, 1);
  // Position (3, 2), size 4 x 2, an 8-bit local table, delay 12, disposal 2, and transparent index
  // 9. Disposal and transparency share one byte of the output: 2 * 4 + 1 = 9.
  GifFrameInfo f = {3, 2, 4, 2, 8, 12, 2, 1, 0, 1, 9};
  ASSERT_EQ(GIF_EncodeSetFrameInfo(e, &f), QM_OK);
  std::vector<MByte> pal(200 * 4);
  for (int i = 0; i < 200; ++i) pal[4 * i] = (MByte)i, pal[4 * i + 2] = 7;
  // One entry too many is refused, and the encoder stays usable for the next call.
  EXPECT_EQ(GIF_EncodeSetColorTab(e, pal.data(), 257), QM_ERR_BAD_ARG);
  ASSERT_EQ(GIF_EncodeSetColorTab(e, pal.data(), 200), QM_OK);
  std::vector<MByte> rows(8, 5);
  MDWord done;
  ASSERT_EQ(GIF_EncodeScanLines(e, 0, 2, rows.data(), &done), QM_OK);
  ASSERT_EQ(GIF_EncodeUninit(e), QM_OK);
  std::string b = out.Bytes();
  // Each piece carries its length because zero bytes occur inside. In order: signature and screen,
  // two looping blocks, graphic control, and the image descriptor, whose 0x87 announces a local
  // table of 256 entries.
  const std::string want = std::string("GIF89a\x14\0\x0a\0\0\x03\0", 13) +
                           std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19) +
                           std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x03\0\0", 19) +
                           std::string("\x21\xf9\x04\x09\x0c\0\x09\0", 8) +
                           std::string("\x2c\x03\0\x02\0\x04\0\x02\0\x87", 10);
  ASSERT_GT(b.size(), want.size() + 768);
  EXPECT_EQ(b.substr(0, want.size()), want);
  // 200 entries as R, G, B from B, G, R, then 56 zero triples.
  std::string table = b.substr(want.size(), 768);
  // Entry 5 was given as blue 5, green 0, red 7 and must come out with red first.
  EXPECT_EQ(table.substr(3 * 5, 3), std::string("\x07\0\x05", 3));
  EXPECT_EQ(table.substr(600), std::string(168, '\0'));
}

// A write that fails is reported (a fixed 100-byte stream fills at once).
TEST(GifEncode, ShortWriteGives1007) {
  std::vector<char> block(100);
  HMSTREAM s = MStreamOpenFromMemoryBlock(block.data(), (MLong)block.size());
  BmpInfoHeader bh = Header(64, 64, 8);
  MHandle e = nullptr;
  ASSERT_EQ(GIF_EncodeInit(s, &bh, &e), QM_OK);
  GifGlobalInfo g = {64, 64, 8, 1, 0, 0, 0};
  GIF_EncodeSetGlobalInfo(e, &g);
  std::vector<MByte> pal(1024);
  GIF_EncodeSetColorTab(e, pal.data(), 256);
  GifFrameInfo f = {0, 0, 64, 64, 8};
  GIF_EncodeSetFrameInfo(e, &f);
  std::vector<MByte> rows(64 * 64, 1);
  MDWord done;
  // The setup results are left unchecked: the screen header and 256 colours alone take 13 + 768
  // bytes, far more than the block, and the status is asserted at this call.
  EXPECT_EQ(GIF_EncodeScanLines(e, 0, 64, rows.data(), &done), QM_ERR_WRITE);
  GIF_EncodeUninit(e);
  MStreamClose(s);
}

struct Written {
  std::string name;
  qmtest::GifDump dump;
};

// Files for the giflib and identify checks after this test: an animation
// with a loop, local tables, delay, disposal, transparency and position, a
// 4-bit and a 1-bit still, and a large frame that crosses the staging
// buffer many times with colour tables staged before it.
TEST(GifEncode, FilesForTheGiflibCheck) {
  // colours is the number of entries handed over for a local table, and 0 for a frame that uses
  // the global one.
  struct FramePlan {
    GifFrameInfo info;
    MDWord colours;
  };
  // A negative loop means no looping block is written; 0 still writes one.
  struct FilePlan {
    const char *name;
    MLong w, h;
    MWord bits;
    MBool animate;
    MLong loop;
    std::vector<FramePlan> frames;
  };
  // The second frame of the animation is 11 x 5 at (3, 2), with a 5-bit local table of 32 entries,
  // delay 12, disposal 2 and transparent index 4, so it differs from its neighbours in each of
  // these.
  std::vector<FilePlan> files = {
      {"anim", 20, 10, 8, 1, 4,
       {{{0, 0, 20, 10, 8, 7, 0, 0, 0, 0, 0}, 0},
        {{3, 2, 11, 5, 5, 12, 2, 1, 0, 1, 4}, 32},
        {{0, 0, 20, 10, 8, 3, 1, 1, 0, 0, 0}, 256}}},
      {"still4", 33, 17, 4, 0, -1, {{{0, 0, 33, 17, 4}, 0}}},
      {"still1", 19, 9, 1, 0, -1, {{{0, 0, 19, 9, 1}, 0}}},
      {"large", 640, 200, 8, 1, 0, {{{0, 0, 640, 200, 8, 1, 0, 1, 0, 0, 0}, 256}}},
  };
  unsigned seed = 1;
  auto rnd = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (const FilePlan &fs : files) {
    // The dump is filled beside the encoder from the same plan, so it tells what a reader should
    // find without decoding anything here.
    qmtest::GifDump dump;
    dump.screenWidth = fs.w;
    dump.screenHeight = fs.h;
    dump.loop = fs.loop;
    std::string path = qmtest::CodecOutput(std::string("gif_encoded/") + fs.name + ".gif");
    HMSTREAM s = MStreamOpenFromFileS(path.c_str(), STREAM_WRITE);
    ASSERT_NE(s, nullptr);
    BmpInfoHeader bh = Header(fs.w, fs.h, fs.bits);
    MHandle e = nullptr;
    ASSERT_EQ(GIF_EncodeInit(s, &bh, &e), QM_OK);
    GifGlobalInfo g = {(MWord)fs.w, (MWord)fs.h, fs.bits, 1, 0, 0, 0};
    ASSERT_EQ(GIF_EncodeSetGlobalInfo(e, &g), QM_OK);
    const MDWord globalCount = 1u << fs.bits;
    std::vector<MByte> global(4 * globalCount);
    for (MByte &v : global) v = (MByte)rnd();
    ASSERT_EQ(GIF_EncodeSetColorTab(e, global.data(), globalCount), QM_OK);
    if (fs.loop >= 0) {
      ASSERT_EQ(GIF_EncodeSetLoop(e, 1, (MDWord)fs.loop), QM_OK);
    }
    GIF_EncodeSetAnimation(e, fs.animate);
    for (const FramePlan &frame : fs.frames) {
      const GifFrameInfo &fi = frame.info;
      ASSERT_EQ(GIF_EncodeSetFrameInfo(e, &fi), QM_OK);
      qmtest::GifDumpFrame d;
      d.left = fi.wLeft, d.top = fi.wTop, d.width = fi.wWidth, d.height = fi.wHeight;
      // Delay, disposal and transparency are expected back only where animation is switched on; a
      // still keeps the dump's defaults.
      if (fs.animate) {
        d.delay = fi.wDelay, d.disposal = (int)fi.dwDisposal;
        d.transparency = (int)fi.dwTransparency, d.transparentIndex = fi.byTransparentIndex;
      }
      const std::vector<MByte> *table = &global;
      std::vector<MByte> local;
      MDWord used = globalCount;
      if (fi.dwLocalFlag) {
        local.resize(4u << fi.wLocalTableBits);
        for (MByte &v : local) v = (MByte)rnd();
        ASSERT_EQ(GIF_EncodeSetColorTab(e, local.data(), frame.colours), QM_OK);
        table = &local;
        used = frame.colours;
        // The encoder fills an unfinished table with black, so the expected table must end the
        // same way.
        for (MDWord k = used; k < (1u << fi.wLocalTableBits); ++k)
          local[4 * k] = local[4 * k + 1] = local[4 * k + 2] = 0;
      }
      for (size_t k = 0; k < table->size() / 4; ++k) {
        d.rgb.push_back((*table)[4 * k + 2]);
        d.rgb.push_back((*table)[4 * k + 1]);
        d.rgb.push_back((*table)[4 * k]);
      }
      // Row size for any of the depths: 33 pixels of 4 bits take 20 bytes, 19 pixels of 1 bit take
      // 4.
      const MLong stride = (fi.wWidth * fs.bits + 31) / 32 * 4;
      std::vector<MByte> rows((size_t)stride * fi.wHeight, 0);
      // Pixels must stay below the entries of the frame's own table. The 5-bit frame still has one
      // byte per pixel, but its values end at 31.
      const MDWord limit = fi.dwLocalFlag ? used : globalCount;
      for (int y = 0; y < fi.wHeight; ++y)
        for (int x = 0; x < fi.wWidth; ++x) {
          // The large frame is a slow gradient with a little noise, which gives repeated strings
          // of varying length; the small ones are pure noise.
          int v = (int)((fs.h > 100 ? (x / 3 + y / 5 + (rnd() % 3)) : rnd()) % limit);
          d.indices.push_back(v);
          MByte *p = &rows[(size_t)y * stride];
          // Packed depths put the leftmost pixel in the highest bits: at 4 bits an even x takes
          // the upper half, at 1 bit x = 9 is bit 6 of byte 1. The bits are or-ed in, which is why
          // the rows start at zero.
          if (fs.bits == 8) p[x] = (MByte)v;
          if (fs.bits == 4) p[x / 2] |= (MByte)(v << ((x & 1) ? 0 : 4));
          if (fs.bits == 1) p[x / 8] |= (MByte)(v << (7 - (x & 7)));
        }
      // Rows in two calls.
      MDWord done = 0;
      // A height of 17 is split into 8 and 9 rows. The second call gets the pointer to its own
      // first row, and the encoder must carry on the same image data.
      MLong first = fi.wHeight / 2;
      ASSERT_EQ(GIF_EncodeScanLines(e, 0, first, rows.data(), &done), QM_OK);
      EXPECT_EQ(done, (MDWord)first);
      ASSERT_EQ(GIF_EncodeScanLines(e, 0, fi.wHeight - first, rows.data() + first * stride, &done),
                QM_OK);
      dump.frames.push_back(d);
    }
    ASSERT_EQ(GIF_EncodeUninit(e), QM_OK);
    MStreamClose(s);
    ASSERT_TRUE(qmtest::WriteGifDump(
        qmtest::CodecOutput(std::string("gif_encoded/") + fs.name + ".expect"), dump));
  }
}

// More staged before the first frame than the staging buffer holds (600
// looping blocks, 11400 bytes): it is written out when the next piece does
// not fit, and giflib reads the file after this test.
TEST(GifEncode, StagingMoreThanTheBufferHolds) {
  std::string path = qmtest::CodecOutput("gif_encoded/many_blocks.gif");
  HMSTREAM s = MStreamOpenFromFileS(path.c_str(), STREAM_WRITE);
  ASSERT_NE(s, nullptr);
  BmpInfoHeader bh = Header(9, 5, 8);
  MHandle e = nullptr;
  ASSERT_EQ(GIF_EncodeInit(s, &bh, &e), QM_OK);
  // The table has two entries although the header asks for 8-bit rows, so pixels take a byte each
  // but may only be 0 or 1.
  GifGlobalInfo g = {9, 5, 1, 1, 0, 0, 0};
  ASSERT_EQ(GIF_EncodeSetGlobalInfo(e, &g), QM_OK);
  const MByte pal[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  ASSERT_EQ(GIF_EncodeSetColorTab(e, pal, 2), QM_OK);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(GIF_EncodeSetLoop(e, 1, 7), QM_OK);
  GifFrameInfo f = {0, 0, 9, 5, 1};
  ASSERT_EQ(GIF_EncodeSetFrameInfo(e, &f), QM_OK);
  // Nine one-byte pixels are padded to a stride of 12.
  std::vector<MByte> rows(12 * 5);
  qmtest::GifDump dump;
  dump.screenWidth = 9;
  dump.screenHeight = 5;
  // All the blocks carry the same count, so it does not matter which of them a reader keeps.
  dump.loop = 7;
  qmtest::GifDumpFrame d;
  d.width = 9;
  d.height = 5;
  d.rgb = {3, 2, 1, 6, 5, 4};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      rows[y * 12 + x] = (MByte)((x + y) & 1);
      d.indices.push_back((x + y) & 1);
    }
  dump.frames.push_back(d);
  MDWord done;
  ASSERT_EQ(GIF_EncodeScanLines(e, 0, 5, rows.data(), &done), QM_OK);
  ASSERT_EQ(GIF_EncodeUninit(e), QM_OK);
  MStreamClose(s);
  ASSERT_TRUE(qmtest::WriteGifDump(qmtest::CodecOutput("gif_encoded/many_blocks.expect"), dump));
}

TEST(GifEncode, BadArguments) {
  GrowingStream out;
  BmpInfoHeader bh = Header(4, 4, 24);
  MHandle e = nullptr;
  EXPECT_EQ(GIF_EncodeInit(out.stream, &bh, &e), QM_ERR_UNSUPPORTED);
  // A refused depth leaves the caller's handle null, so there is nothing to close.
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(GIF_EncodeInit(out.stream, nullptr, &e), QM_ERR_BAD_ARG);
  EXPECT_EQ(GIF_EncodeSetLoop(nullptr, 1, 1), QM_ERR_BAD_ARG);
  EXPECT_EQ(GIF_EncodeUninit(nullptr), QM_ERR_BAD_ARG);
  MDWord format = 2;
  // Works without an encoder and overwrites the caller's value.
  EXPECT_EQ(GIF_EncodeSetPixelFormat(nullptr, &format), QM_OK);
  EXPECT_EQ(format, 25u);
}

}  // namespace
