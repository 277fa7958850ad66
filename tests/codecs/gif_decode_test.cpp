// The GIF decoder against giflib's reading of the same files (dumps made by
// tools/codecs/gif_dump.py on the host before this test), PIL's frame and
// loop counts, and the scripted files whose indices the fixture script knows.
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qmgif.h"
#include "qmmem.h"
#include "support/gif_dump_text.h"
#include "support/stream_scratch.h"

namespace {

using qmtest::GifDump;
using qmtest::GifDumpFrame;

// Checks the GIF decoder by turning each fixture into a GifDump and comparing it with a reference
// held on disk or computed in the test. A MemGif opens a decoder over bytes in memory, DecodeAll
// asks for each frame's record, then its palette, then its rows until the height is reached, and
// the tests compare the result. That order matters, because the palette and row calls take no
// frame number and work on the frame chosen last. Other tests build a small interlaced file in
// code, so that they need no fixture.
std::string FixtureBytes(const std::string &name) {
  return streamscratch::ReadFile(qmtest::CodecFixture("gif/" + name));
}

// Holds its own copy of the bytes and opens the stream on that copy, so a temporary string can be
// passed in and the memory lasts as long as the stream. It owns both handles, so an instance must
// not be copied.
struct MemGif {
  explicit MemGif(const std::string &bytes) : data(bytes) {
    stream = MStreamOpenFromMemoryBlock((MVoid *)data.data(), (MLong)data.size());
  }
  // The decoder goes first because it was opened on the stream. The null checks cover a stream or
  // decoder that was not opened.
  ~MemGif() {
    if (handle) GIF_DecodeUninit(handle);
    if (stream) MStreamClose(stream);
  }
  MRESULT Open() { return GIF_DecodeInit(stream, &handle); }
  std::string data;
  HMSTREAM stream = nullptr;
  MHandle handle = nullptr;
};

// Bytes in a row of one-byte pixels, rounded up to a multiple of four: width 3 gives 55 / 32 * 4 =
// 4, width 5 gives 71 / 32 * 4 = 8.
MLong Stride8(MLong w) { return (w * 8 + 31) / 32 * 4; }

// Decodes every frame with GIF_DecodeGetFrameInfo, GetColorTab and one row
// per GIF_DecodeScanLines call (rows placed by their index).
MRESULT DecodeAll(MHandle h, GifDump *out, MLong rowsPerCall = 1) {
  GifGlobalInfo g;
  GIF_DecodeGetGlobInfo(h, &g);
  out->screenWidth = g.wWidth;
  out->screenHeight = g.wHeight;
  // There is no frame count to loop to: the first index whose record cannot be read ends the loop
  // and counts as success. A caller that cares must compare the number of frames, as the giflib
  // test does.
  for (MLong i = 0;; ++i) {
    GifFrameInfo fi;
    if (GIF_DecodeGetFrameInfo(h, &fi, i) != QM_OK) return QM_OK;
    GifDumpFrame f;
    f.left = fi.wLeft;
    f.top = fi.wTop;
    f.width = fi.wWidth;
    f.height = fi.wHeight;
    f.interlace = fi.dwInterlace ? 1 : 0;
    f.delay = fi.wDelay;
    f.disposal = (int)fi.dwDisposal;
    f.transparency = (int)fi.dwTransparency;
    f.transparentIndex = fi.byTransparentIndex;
    // The first call passes no buffer and only learns the size in bytes, four per entry; the
    // second fills the table.
    MDWord size = 0;
    GIF_DecodeGetColorTab(h, nullptr, &size);
    std::vector<MByte> pal(size);
    MRESULT st = GIF_DecodeGetColorTab(h, pal.data(), &size);
    if (st != QM_OK) return st;
    for (MDWord k = 0; k < size / 4; ++k) {
      // An entry lies in memory as blue, green, red and a spare byte, while the dump wants red,
      // green, blue.
      f.rgb.push_back(pal[4 * k + 2]);
      f.rgb.push_back(pal[4 * k + 1]);
      f.rgb.push_back(pal[4 * k]);
    }
    const MLong stride = Stride8(f.width);
    // Spare rows at the end leave room for a last batch that asks for more than remains. With
    // height 10 and 7 rows per call, the second call starts at row 7 and may ask up to row 13.
    std::vector<MByte> rows((size_t)stride * (f.height + rowsPerCall));
    // Progress is counted in rows delivered, not rows asked for, because a call may return fewer,
    // as interlaced frames do.
    for (MLong delivered = 0; delivered < f.height;) {
      MDWord index = 0, n = 0;
      std::vector<MByte> buf((size_t)stride * rowsPerCall);
      st = GIF_DecodeScanLines(h, buf.data(), rowsPerCall, &index, &n);
      if (st != QM_OK) return st;
      // A call that succeeds without rows would keep this loop running for ever, so it is turned
      // into a failure.
      if (n == 0) return QM_ERR_FAILED;
      for (MDWord r = 0; r < n; ++r)
        std::copy(buf.begin() + r * stride, buf.begin() + r * stride + f.width,
                  rows.begin() + (index + r) * stride);
      delivered += n;
    }
    // Drops the stride padding, so that pixel (x, y) is element y * width + x of the indices.
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) f.indices.push_back(rows[(size_t)y * stride + x]);
    out->frames.push_back(f);
  }
}

std::vector<std::string> ManifestLines() {
  std::ifstream in(qmtest::CodecFixture("gif/manifest.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

void ExpectFramesEqual(const GifDumpFrame &a, const GifDumpFrame &b, const std::string &what) {
  EXPECT_EQ(a.left, b.left) << what;
  EXPECT_EQ(a.top, b.top) << what;
  EXPECT_EQ(a.width, b.width) << what;
  EXPECT_EQ(a.height, b.height) << what;
  EXPECT_EQ(a.interlace, b.interlace) << what;
  EXPECT_EQ(a.delay, b.delay) << what;
  EXPECT_EQ(a.disposal, b.disposal) << what;
  EXPECT_EQ(a.transparency, b.transparency) << what;
  // The index has a meaning only when the frame is transparent, so a difference is ignored
  // otherwise.
  if (a.transparency) {
    EXPECT_EQ(a.transparentIndex, b.transparentIndex) << what;
  }
  EXPECT_EQ(a.rgb, b.rgb) << what;
  EXPECT_EQ(a.indices, b.indices) << what;
}

// Every fixture that lies on its screen decodes as giflib reads it, one row
// per call and (for non-interlaced frames) many rows per call.
TEST(GifDecode, FramesEqualGiflibDumps) {
  for (const std::string &line : ManifestLines()) {
    std::istringstream ls(line);
    std::string name;
    ls >> name;
    if (name == "wider_than_screen") continue;  // clipped: below
    GifDump ref;
    ASSERT_TRUE(qmtest::ReadGifDump(qmtest::CodecOutput("gif_dumps/" + name + ".dump"), &ref))
        << name << ": the reference dump step runs before this test";
    // Each batch size gets a new decoder, so the second pass cannot lean on state left by the
    // first.
    for (MLong perCall : {1, 5}) {
      MemGif gif(FixtureBytes(name + ".gif"));
      ASSERT_EQ(gif.Open(), QM_OK) << name;
      GifDump ours;
      ASSERT_EQ(DecodeAll(gif.handle, &ours, perCall), QM_OK) << name;
      EXPECT_EQ(ours.screenWidth, ref.screenWidth) << name;
      // Must stop the test on a mismatch: the loop below indexes both lists by the same number,
      // and DecodeAll reports success even if it ended early.
      ASSERT_EQ(ours.frames.size(), ref.frames.size()) << name;
      for (size_t i = 0; i < ref.frames.size(); ++i)
        ExpectFramesEqual(ours.frames[i], ref.frames[i], name + " frame " + std::to_string(i));
    }
  }
}

TEST(GifDecode, FrameAndLoopCountsMatchPil) {
  for (const std::string &line : ManifestLines()) {
    std::istringstream ls(line);
    std::string name;
    int frames = 0, loop = 0, loopFirst = 0;
    ls >> name >> frames >> loop >> loopFirst;
    std::string bytes = FixtureBytes(name + ".gif");
    HMSTREAM s = MStreamOpenFromMemoryBlock((MVoid *)bytes.data(), (MLong)bytes.size());
    MDWord count = 0;
    EXPECT_EQ(GIF_GetFrameCount(s, &count), QM_OK) << name;
    EXPECT_EQ(count, (MDWord)frames) << name;
    // Counting reads through the stream, so it is put back to the start before the loop reader
    // gets it.
    MStreamSeek(s, STREAM_BEGIN, 0);
    GifLoopInfo info;
    EXPECT_EQ(GIF_GetGifInfo(s, &info), QM_OK) << name;
    if (!loopFirst) {
      // Only a looping block before any other block is seen (PIL looks further).
      EXPECT_EQ(info.dwLoopFound, 0u) << name;
    } else {
      // A negative loop in the manifest stands for no looping block, and then the count is not
      // compared. A loop of 0 still expects a block to be found, with count 0.
      EXPECT_EQ(info.dwLoopFound, loop >= 0 ? 1u : 0u) << name;
      if (loop >= 0) {
        EXPECT_EQ(info.dwLoopCount, (MDWord)loop) << name;
      }
    }
    MStreamClose(s);
  }
}

// The file is plain numbers: width, height, then width * height indices, repeated per frame until
// no further size can be read. Only these three members are filled, so position, delay and palette
// must not be compared.
std::vector<GifDumpFrame> ReadIdx(const std::string &name) {
  std::ifstream in(qmtest::CodecFixture("gif/" + name + ".idx"));
  std::vector<GifDumpFrame> frames;
  GifDumpFrame f;
  while (in >> f.width >> f.height) {
    f.indices.resize((size_t)f.width * f.height);
    for (int &v : f.indices) in >> v;
    frames.push_back(f);
  }
  return frames;
}

// A code table that fills without a clear code keeps decoding, frozen.
TEST(GifDecode, FullTableWithoutClearKeepsDecoding) {
  std::vector<GifDumpFrame> want = ReadIdx("deferred_clear");
  ASSERT_EQ(want.size(), 1u);
  MemGif gif(FixtureBytes("deferred_clear.gif"));
  ASSERT_EQ(gif.Open(), QM_OK);
  GifDump ours;
  ASSERT_EQ(DecodeAll(gif.handle, &ours, 7), QM_OK);
  ASSERT_EQ(ours.frames.size(), 1u);
  EXPECT_EQ(ours.frames[0].indices, want[0].indices);
}

// A frame reaching beyond the screen is clipped to it: its record tells the
// clipped size and no row is longer than the screen.
TEST(GifDecode, FramesBeyondTheScreenAreClipped) {
  std::vector<GifDumpFrame> want = ReadIdx("wider_than_screen");  // 30x6 at (4,1), 8x12 at (2,0)
  MemGif gif(FixtureBytes("wider_than_screen.gif"));
  ASSERT_EQ(gif.Open(), QM_OK);
  BmpInfoHeader bh;
  ASSERT_EQ(GIF_DecodeGetInfoHeader(gif.handle, &bh), QM_OK);
  EXPECT_EQ(bh.biWidth, 16);
  EXPECT_EQ(bh.biHeight, 8);
  GifDump ours;
  ASSERT_EQ(DecodeAll(gif.handle, &ours, 3), QM_OK);
  ASSERT_EQ(ours.frames.size(), 2u);
  // On the 16 x 8 screen the first frame starts at column 4, which leaves 12 of its 30 columns,
  // and its 6 rows fit below row 1. The second keeps its 8 columns but loses 4 of its 12 rows.
  const int clipW[2] = {12, 8}, clipH[2] = {6, 8};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ours.frames[i].width, clipW[i]);
    EXPECT_EQ(ours.frames[i].height, clipH[i]);
    // The two sides have different row lengths. In the first frame, row 2 column 5 is element 2 *
    // 12 + 5 = 29 of the decoded indices but 2 * 30 + 5 = 65 of the script's.
    for (int y = 0; y < clipH[i]; ++y)
      for (int x = 0; x < clipW[i]; ++x)
        ASSERT_EQ(ours.frames[i].indices[y * clipW[i] + x], want[i].indices[y * want[i].width + x])
            << "frame " << i << " at " << x << "," << y;
  }
  // Past the output height: no rows.
  GifFrameInfo fi;
  // Asking for the record again starts the frame's rows over, although DecodeAll has already read
  // them all.
  ASSERT_EQ(GIF_DecodeGetFrameInfo(gif.handle, &fi, 1), QM_OK);
  // Nine rows of 8 bytes, one more than the clipped frame has, so the request can exceed the
  // height. The end of a frame shows as success with no rows, not as an error.
  std::vector<MByte> rows(8 * 9);
  MDWord index = 0, n = 0;
  EXPECT_EQ(GIF_DecodeScanLines(gif.handle, rows.data(), 9, &index, &n), QM_OK);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(GIF_DecodeScanLines(gif.handle, rows.data(), 1, &index, &n), QM_OK);
  EXPECT_EQ(n, 0u);
  // A frame that is not there.
  EXPECT_EQ(GIF_DecodeGetFrameInfo(gif.handle, &fi, 2), QM_ERR_FAILED);
  // After a failed frame request the row call fails too, instead of going on with the frame before
  // it.
  EXPECT_EQ(GIF_DecodeScanLines(gif.handle, rows.data(), 1, &index, &n), QM_ERR_FAILED);
}

// Shrunk, clipped frames stay inside the shrunk screen.
TEST(GifDecode, ShrunkClippedFramesStayOnTheScreen) {
  std::vector<GifDumpFrame> want = ReadIdx("wider_than_screen");
  MemGif gif(FixtureBytes("wider_than_screen.gif"));
  ASSERT_EQ(gif.Open(), QM_OK);
  // Both values are a box on the way in and the chosen size on the way out. Width asks for 8 / 16
  // and height for 8 / 8; the smaller factor wins, so the height becomes 4.
  MLong w = 8, h = 8;  // screen 16 x 8: scale 0.5
  ASSERT_EQ(GIF_DecodeSetDimension(gif.handle, &w, &h), QM_OK);
  ASSERT_EQ(w, 8);
  ASSERT_EQ(h, 4);
  const int clipW[2] = {12, 8}, clipH[2] = {6, 8};
  for (MLong f = 0; f < 2; ++f) {
    GifFrameInfo fi;
    ASSERT_EQ(GIF_DecodeGetFrameInfo(gif.handle, &fi, f), QM_OK);
    // The record tells the shrunk size of the clipped frame: 12 x 6 becomes 6 x 3, and 8 x 8
    // becomes 4 x 4.
    EXPECT_EQ(fi.wWidth, (clipW[f] + 1) / 2);
    EXPECT_EQ(fi.wHeight, clipH[f] / 2);
    for (int row = 0; row < fi.wHeight; ++row) {
      MByte out[16];
      MDWord index = 0, n = 0;
      ASSERT_EQ(GIF_DecodeScanLines(gif.handle, out, 1, &index, &n), QM_OK);
      ASSERT_EQ(n, 1u);
      EXPECT_EQ(index, (MDWord)row);
      for (int x = 0; x < fi.wWidth; ++x) {
        // At scale 0.5 output pixel (5, 2) must come from source pixel (10, 4). The source is
        // looked up with the unclipped width, since the script's rows are not cut.
        int sx = std::min((int)(x / 0.5 + 0.5), clipW[f] - 1), sy = (int)(index / 0.5 + 0.5);
        ASSERT_EQ(out[x], want[f].indices[sy * want[f].width + sx]) << f;
      }
    }
  }
}

// A 10-row interlaced frame comes out in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
std::string InterlacedGif(int w, int h) {
  std::string g = "GIF89a";
  // Screen sizes are two bytes, low byte first, but only the low one is filled, so w and h must
  // stay below 256. 0x80 announces a global table of two entries.
  g += std::string{(char)w, 0, (char)h, 0, (char)0x80, 0, 0};
  // The length is given because the text starts with zero bytes, which would otherwise end it.
  g += std::string("\0\0\0\xff\xff\xff", 6);
  // Image descriptor at (0, 0) with the size of the screen; 0x40 is the interlace flag, and no
  // local table follows.
  g += std::string{0x2C, 0, 0, 0, 0, (char)w, 0, (char)h, 0, 0x40};
  // Minimum code size 2; every pixel is written as its own code after a clear.
  std::vector<int> codes = {4};
  // Rows are stored in pass order, so the colour alternates by stored row, not by row on the
  // screen.
  for (int i = 0; i < w * h; ++i) codes.push_back((i / w) & 1);
  codes.push_back(5);
  std::string data;
  // Codes start 3 bits wide and 6 is the first free table entry. The lowest bit of a code goes
  // into the lowest free bit of the byte.
  unsigned acc = 0, bits = 0, size = 3, next = 6;
  for (size_t i = 0; i < codes.size(); ++i) {
    acc |= (unsigned)codes[i] << bits;
    bits += size;
    while (bits >= 8) {
      data += (char)(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
    // A decoder adds a table entry for each pixel code after the first, even though these entries
    // go unused here, so the width must grow in step with it. The third pixel (i = 3) brings next
    // to 8, and from then on codes take 4 bits; a wrong width would garble the rest.
    if (i > 1 && codes[i] < 4 && next < 4096 && ++next == (1u << size) && size < 12) ++size;
  }
  if (bits) data += (char)acc;
  g += (char)2;
  // Image data is cut into blocks of at most 255 bytes, each led by its length.
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    g += (char)n;
    g += data.substr(i, n);
  }
  // The zero byte ends the image data and the semicolon ends the file.
  g += std::string("\0;", 2);
  return g;
}

TEST(GifDecode, InterlacedRowsComeInPassOrder) {
  MemGif gif(InterlacedGif(3, 10));
  ASSERT_EQ(gif.Open(), QM_OK);
  GifFrameInfo fi;
  ASSERT_EQ(GIF_DecodeGetFrameInfo(gif.handle, &fi, 0), QM_OK);
  std::vector<MDWord> order;
  for (int i = 0; i < 10; ++i) {
    // Four rows are asked for but the buffer holds just one of 4 bytes: interlaced rows are not
    // neighbours, so the decoder hands them out one per call.
    MByte row[4] = {9, 9, 9, 9};
    MDWord index = 0, n = 0;
    ASSERT_EQ(GIF_DecodeScanLines(gif.handle, row, 4, &index, &n), QM_OK);
    ASSERT_EQ(n, 1u);
    order.push_back(index);
  }
  // The passes are rows 0 and 8 (from 0, step 8), row 4 (from 4, step 8), rows 2 and 6 (from 2,
  // step 4), then the odd rows.
  EXPECT_EQ(order, (std::vector<MDWord>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

// Shrinking: the answer of GIF_DecodeSetDimension and rows by the map formula
// (source row round(j / scale), column round(i / scale)).
TEST(GifDecode, ShrinkingFollowsTheMaps) {
  std::string bytes = FixtureBytes("im_anim.gif");
  GifDump ref;
  ASSERT_TRUE(qmtest::ReadGifDump(qmtest::CodecOutput("gif_dumps/im_anim.dump"), &ref));
  MemGif gif(bytes);
  ASSERT_EQ(gif.Open(), QM_OK);
  MLong w = 16, h = 16;  // screen 40 x 30: scale 0.4
  ASSERT_EQ(GIF_DecodeSetDimension(gif.handle, &w, &h), QM_OK);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 12);
  const double scale = 0.4;
  // Rounds half up by truncation, which holds for the non-negative values used here.
  auto round = [](double x) { return (int)(x + 0.5); };
  for (size_t i = 0; i < ref.frames.size(); ++i) {
    const GifDumpFrame &f = ref.frames[i];
    GifFrameInfo fi;
    ASSERT_EQ(GIF_DecodeGetFrameInfo(gif.handle, &fi, (MLong)i), QM_OK);
    // A side does not shrink to nothing: 1 * 0.4 rounds to 0 and is kept at 1.
    const int outW = std::max(1, round(f.width * scale)), outH = std::max(1, round(f.height * scale));
    EXPECT_EQ(fi.wWidth, outW);
    EXPECT_EQ(fi.wHeight, outH);
    EXPECT_EQ(fi.wLeft, round(f.left * scale));
    MDWord size;
    GIF_DecodeGetColorTab(gif.handle, nullptr, &size);
    std::vector<MByte> pal(size);
    GIF_DecodeGetColorTab(gif.handle, pal.data(), &size);
    // The first output row a source row maps to (as the decoder's row map).
    const int m = std::max(f.width, f.height), d = std::max(1, round(m * scale));
    std::vector<int> rowOf(m, -1);
    for (int k = d - 1; k >= 0; --k) {
      int s = round(k / scale);
      if (s < f.height) rowOf[s] = k;
    }
    for (int delivered = 0; delivered < outH; ++delivered) {
      MByte row[64] = {0};
      MDWord index = 0, n = 0;
      ASSERT_EQ(GIF_DecodeScanLines(gif.handle, row, 1, &index, &n), QM_OK);
      ASSERT_EQ(n, 1u);
      // Looks the map up backwards, since the delivered index is an output row and may come out of
      // order in an interlaced frame.
      int src = -1;
      for (int s = 0; s < f.height; ++s)
        if (rowOf[s] == (int)index) src = s;
      ASSERT_GE(src, 0);
      for (int x = 0; x < outW; ++x) {
        int sx = std::min(round(x / scale), f.width - 1);
        ASSERT_EQ(row[x], f.indices[src * f.width + sx]) << "frame " << i << " row " << index;
      }
    }
  }
}

TEST(GifDecode, DimensionExamples) {
  // A 100 x 50 screen.
  std::string g = InterlacedGif(3, 10);
  // Bytes 6 and 8 are the low bytes of the screen's width and height, right after the six
  // signature bytes. The frame stays 3 x 10; only the screen grows.
  g[6] = 100;
  g[8] = 50;
  struct Case {
    // 40 x 40 takes the smaller factor, 0.4, giving 40 x 20. A larger box does not enlarge, and a
    // zero side leaves the screen size as it is.
    MLong w, h, wantW, wantH;
  } cases[] = {{40, 40, 40, 20}, {200, 200, 100, 50}, {0, 7, 100, 50}};
  for (const Case &c : cases) {
    MemGif gif(g);
    ASSERT_EQ(gif.Open(), QM_OK);
    MLong w = c.w, h = c.h;
    EXPECT_EQ(GIF_DecodeSetDimension(gif.handle, &w, &h), QM_OK);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
  }
}

// Frames can be revisited, and asking for a frame twice (as a size query
// does) gives the same record, also after the window moved through a large
// application extension.
TEST(GifDecode, FramesRevisitedAndRequeried) {
  GifDump ref;
  ASSERT_TRUE(qmtest::ReadGifDump(qmtest::CodecOutput("gif_dumps/ext_xmp.dump"), &ref));
  MemGif gif(FixtureBytes("ext_xmp.gif"));
  ASSERT_EQ(gif.Open(), QM_OK);
  // The order goes forward past unread frames, back to the start, repeats a frame and returns to
  // one already decoded.
  for (MLong frame : {2, 0, 1, 1, 2}) {
    GIF_DecodeSetFrameIndex(gif.handle, frame);
    BmpInfoHeader bh;
    ASSERT_EQ(GIF_DecodeGetInfoHeader(gif.handle, &bh), QM_OK);
    GifFrameInfo fi;
    ASSERT_EQ(GIF_DecodeGetFrameInfo(gif.handle, &fi, frame), QM_OK) << frame;
    const GifDumpFrame &f = ref.frames[frame];
    std::vector<MByte> rows((size_t)Stride8(f.width) * f.height);
    MDWord index, n;
    ASSERT_EQ(GIF_DecodeScanLines(gif.handle, rows.data(), f.height, &index, &n), QM_OK);
    ASSERT_EQ(n, (MDWord)f.height);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        ASSERT_EQ(rows[y * Stride8(f.width) + x], f.indices[y * f.width + x]) << frame;
  }
}

// Every prefix of an animation ends in a status (the sanitizers watch).
TEST(GifDecode, EveryPrefixEndsInAStatus) {
  std::string whole = FixtureBytes("ext_comment.gif");
  // Every prefix is decoded from its start, so the work grows with the square of the size; this
  // keeps the fixture small.
  ASSERT_LT(whole.size(), 4096u);
  for (size_t len = 0; len < whole.size(); ++len) {
    MemGif gif(whole.substr(0, len));
    // Refusing a prefix is a fine ending. For the others the status is ignored, as only a decode
    // that ends without a memory error matters.
    if (gif.Open() != QM_OK) continue;
    GifDump ours;
    DecodeAll(gif.handle, &ours, 2);
  }
}

// The decoder writes three bytes per entry; the fourth is the caller's.
TEST(GifDecode, PaletteFourthByteIsTheCallers) {
  MemGif gif(InterlacedGif(3, 10));
  ASSERT_EQ(gif.Open(), QM_OK);
  // A known filler shows which bytes the decoder wrote.
  MByte pal[8];
  memset(pal, 0xAB, sizeof(pal));
  // The size is an output here: it starts at 0 although the buffer has room for two entries, and
  // comes back as 8.
  MDWord size = 0;
  ASSERT_EQ(GIF_DecodeGetColorTab(gif.handle, pal, &size), QM_OK);
  EXPECT_EQ(size, 8u);
  const MByte want[8] = {0, 0, 0, 0xAB, 0xFF, 0xFF, 0xFF, 0xAB};
  EXPECT_EQ(memcmp(pal, want, 8), 0);
}

TEST(GifDecode, BadArgumentsAndNotAGif) {
  MHandle h = nullptr;
  EXPECT_EQ(GIF_DecodeInit(nullptr, &h), QM_ERR_BAD_ARG);
  MemGif notGif("GIF88a, no");
  EXPECT_EQ(notGif.Open(), QM_ERR_UNSUPPORTED);
  MemGif gif(InterlacedGif(3, 10));
  ASSERT_EQ(gif.Open(), QM_OK);
  GifFrameInfo fi;
  // A negative index is a bad argument, while index 1 in a file with one frame is a well-formed
  // request that fails.
  EXPECT_EQ(GIF_DecodeGetFrameInfo(gif.handle, &fi, -1), QM_ERR_BAD_ARG);
  EXPECT_EQ(GIF_DecodeGetFrameInfo(gif.handle, &fi, 1), QM_ERR_FAILED);
  MDWord index, n;
  EXPECT_EQ(GIF_DecodeScanLines(gif.handle, nullptr, 1, &index, &n), QM_ERR_BAD_ARG);
  EXPECT_EQ(GIF_DecodeUninit(nullptr), QM_ERR_BAD_ARG);
}

}  // namespace
