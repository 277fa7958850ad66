// The JPEG encoder through its entry points: header segments, the caller's
// data block, trailer padding, restart markers, bands, every input layout,
// edge blocks, properties and the failures a caller can meet.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "codecs/jpeg/enc_record.h"
#include "codecs/jpeg/enc_writer.h"
#include "qjljpeg.h"
#include "support/jpeg_enc_rig.h"

using namespace jpegrig;

namespace {

// Mode 0 is the default because most layouts here need no other; quality, buffer size, bands and
// the rest keep the defaults of EncodeOptions until a test sets them.
EncodeOptions Options(int w, int h, int layout, int mode = 0) {
  EncodeOptions o;
  o.width = w;
  o.height = h;
  o.layout = layout;
  o.colorMode = mode;
  return o;
}

// The entropy-coded data after SOS, EOI included.
Bytes ScanData(const Bytes &j) {
  Bytes head = HeaderBytes(j);
  return Bytes(j.begin() + head.size(), j.end());
}

// Returns the first segment with this marker, or null if there is none. The pointer leads into
// segs, so the vector must outlive it and must not change meanwhile.
const Segment *Find(const std::vector<Segment> &segs, int marker) {
  for (const Segment &s : segs)
    if (s.marker == marker) return &s;
  return nullptr;
}

TEST(JpegEncHeader, SegmentsFollowTheSampling) {
  struct Case {
    int layout;
    // Frame components are triples of id, sampling factors (horizontal in the high four bits) and
    // quantisation table; scan components are pairs of id and Huffman tables. So 1, 0x22, 0 is
    // luma at 2 x 2 with table 0. Grey needs one quantisation table and two Huffman tables, DC and
    // AC; colour needs twice as many.
    Bytes sofComponents, sosComponents;
    int dqts, dhts;
  } cases[] = {
      {0, {1, 0x11, 0}, {1, 0x00}, 1, 2},
      {1, {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}, {1, 0x00, 2, 0x11, 3, 0x11}, 2, 4},
      {2, {1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1}, {1, 0x00, 2, 0x11, 3, 0x11}, 2, 4},
      {3, {1, 0x12, 0, 2, 0x11, 1, 3, 0x11, 1}, {1, 0x00, 2, 0x11, 3, 0x11}, 2, 4},
  };
  const Planes444 pic = ToYCbCr(Picture(24, 20), 24, 20);
  for (const Case &c : cases) {
    EncodeResult r = Encode(Options(24, 20, c.layout), MakeLayout(pic, c.layout, 0));
    ASSERT_EQ(r.destroy, 0);
    auto segs = Segments(r.jpeg);
    std::vector<int> order;
    for (auto &s : segs) order.push_back(s.marker);
    // The order is exact: SOI and APP0, all quantisation tables, the frame header, all Huffman
    // tables, then the scan header.
    std::vector<int> want = {0xD8, 0xE0};
    for (int i = 0; i < c.dqts; ++i) want.push_back(0xDB);
    want.push_back(0xC0);
    for (int i = 0; i < c.dhts; ++i) want.push_back(0xC4);
    want.push_back(0xDA);
    EXPECT_EQ(order, want) << c.layout;
    const Segment *sof = Find(segs, 0xC0);
    ASSERT_NE(sof, nullptr);
    // The offset is that of the marker's 0xFF. Adding 4 skips the marker and the length field; the
    // length counts itself but not the marker, so the segment ends at offset + 2 + length. What
    // remains is precision, height, width, the number of components and, from byte 6, the triples.
    const Bytes sofBytes(r.jpeg.begin() + sof->offset + 4, r.jpeg.begin() + sof->offset + 2 + sof->length);
    EXPECT_EQ(sofBytes[0], 8);
    EXPECT_EQ((sofBytes[1] << 8) | sofBytes[2], 20);
    EXPECT_EQ((sofBytes[3] << 8) | sofBytes[4], 24);
    EXPECT_EQ(Bytes(sofBytes.begin() + 6, sofBytes.end()), c.sofComponents) << c.layout;
    const Segment *sos = Find(segs, 0xDA);
    // Starting at 5 also skips the component count. The last 3 bytes are the spectral range and
    // the approximation bits, which are not part of the pairs.
    const Bytes sosBytes(r.jpeg.begin() + sos->offset + 5, r.jpeg.begin() + sos->offset + 2 + sos->length - 3);
    EXPECT_EQ(sosBytes, c.sosComponents) << c.layout;
    // The JFIF segment: version 1.01, unit 0, density 1 x 1, no thumbnail.
    EXPECT_EQ(Bytes(r.jpeg.begin() + 2, r.jpeg.begin() + 20),
              (Bytes{0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(Bytes(r.jpeg.end() - 2, r.jpeg.end()), (Bytes{0xFF, 0xD9}));
  }
}

TEST(JpegEncHeader, DataBlockTakesThePlaceOfApp0) {
  // The pattern i * 7 wraps at 256 and does not form a JPEG segment, so the test shows that the
  // encoder copies the block as it is, without adding a marker or length.
  Bytes block(100);
  for (int i = 0; i < 100; ++i) block[i] = static_cast<uint8_t>(i * 7);
  const Planes444 pic = ToYCbCr(Picture(16, 16), 16, 16);
  EncodeOptions o = Options(16, 16, 0);
  o.dataBlock = &block;
  EncodeResult r = Encode(o, MakeLayout(pic, 0, 0));
  ASSERT_EQ(r.destroy, 0);
  EXPECT_EQ(Bytes(r.jpeg.begin(), r.jpeg.begin() + 2), (Bytes{0xFF, 0xD8}));
  EXPECT_EQ(Bytes(r.jpeg.begin() + 2, r.jpeg.begin() + 102), block);
  // The first quantisation table follows straight after the block at offset 102, so no APP0 was
  // written as well.
  EXPECT_EQ(r.jpeg[102], 0xFF);
  EXPECT_EQ(r.jpeg[103], 0xDB);
}

// The trailer pads with 1-bits; a padded 0xFF is stuffed.
TEST(JpegEncWriter, TrailerPadding) {
  struct Case {
    // pending is the partly filled last byte and bits the number of its high bits in use. 0x50
    // with 4 bits keeps the 5 and fills the rest with ones, giving 0x5F. 0xFE with 7 bits becomes
    // 0xFF and needs a zero byte after it, or a decoder would read a marker. With 0 bits nothing
    // comes before the EOI.
    MByte pending;
    int bits;
    Bytes tail;
  } cases[] = {{0x50, 4, {0x5F, 0xFF, 0xD9}}, {0xFE, 7, {0xFF, 0x00, 0xFF, 0xD9}}, {0, 0, {0xFF, 0xD9}}};
  for (const Case &c : cases) {
    Sink sink;
    JpgEncCreateParams p = SinkParams(&sink, 8, 8);
    QJLJPGENC h = nullptr;
    ASSERT_EQ(qjlJpgEncoderCreate(&h, &p), 0);
    // The test reaches into the encoder's own record to set the writer's bit state, which the
    // entry points don't offer. It depends on the handle being a JpgEncoder pointer.
    JpgEncoder *enc = static_cast<JpgEncoder *>(h);
    *enc->writer.ptr = c.pending;
    enc->writer.bits = c.bits;
    EXPECT_EQ(JpgEncWriteFileTrailer(enc), 0);
    EXPECT_EQ(sink.data, c.tail);
    enc->headerWritten = 0;  // no second trailer
    EXPECT_EQ(qjlJpgEncoderDestroy(h), 0);
  }
}

TEST(JpegEncWriter, RestartMarkersCountModuloEight) {
  const Planes444 pic = ToYCbCr(Picture(88, 8), 88, 8);  // 11 MCUs
  // A grey MCU is 8 x 8, so 88 x 8 gives 11 MCUs. With an interval of 1 a marker stands between
  // each pair, which makes ten: 0xD0 to 0xD7, then 0xD0 and 0xD1 again. None follows the last MCU,
  // where the EOI comes instead.
  EncodeOptions o = Options(88, 8, 0);
  o.restart = 1;
  EncodeResult r = Encode(o, MakeLayout(pic, 0, 0));
  ASSERT_EQ(r.destroy, 0);
  const Bytes scan = ScanData(r.jpeg);
  std::vector<int> markers;
  // A 0xFF followed by zero is a stuffed data byte and not a marker. When a marker is found, i
  // moves onto its second byte so that it is not examined again.
  for (size_t i = 0; i + 1 < scan.size(); ++i)
    if (scan[i] == 0xFF && scan[i + 1] != 0) markers.push_back(scan[++i]);
  EXPECT_EQ(markers, (std::vector<int>{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD0, 0xD1, 0xD9}));
  auto segs = Segments(r.jpeg);
  const Segment *dri = Find(segs, 0xDD);
  ASSERT_NE(dri, nullptr);
  // The interval is a big-endian 16-bit value at offset + 4, so this is its low byte.
  EXPECT_EQ(r.jpeg[dri->offset + 5], 1);
}

// Bands of whole MCU rows give the bytes of one band, in every sampling.
TEST(JpegEncBands, AnyWholeRowBandsGiveTheSameFile) {
  // Neither side is a multiple of 8, so the last column and the last row are completed by
  // repetition. Bands of 16 end with one of 4 lines, which may be short because it is the last.
  const int w = 50, h = 100;
  const Planes444 pic = ToYCbCr(Picture(w, h), w, h);
  for (int layout : {0, 1, 2, 3, 4}) {
    const LayoutPlanes in = MakeLayout(pic, layout, 0);
    const Bytes one = Encode(Options(w, h, layout), in).jpeg;
    for (int band : {16, 32, 48}) {
      EncodeOptions o = Options(w, h, layout);
      for (int left = h; left > 0; left -= band) o.bands.push_back(std::min(band, left));
      EncodeResult r = Encode(o, in);
      EXPECT_EQ(r.bands, 0);
      EXPECT_EQ(r.jpeg, one) << "layout " << layout << " bands of " << band;
    }
    // Rows beyond the frame's height are not coded.
    EncodeOptions longer = Options(w, h, layout);
    longer.bands = {h + 24};
    EXPECT_EQ(Encode(longer, in).jpeg, one) << "layout " << layout << " with rows past the height";
    // Height unknown at create: the frame carries 0, destroy writes the sum.
    EncodeOptions o = Options(w, 0, layout);
    o.bands = {48, 48, 4};
    EncodeResult r = Encode(o, in);
    EXPECT_EQ(r.destroy, 0);
    EXPECT_EQ(r.jpeg, one) << "layout " << layout << " with the height written at destroy";
  }
}

TEST(JpegEncLayouts, EveryLayoutGivesTheFileOfItsPlanarSampling) {
  const int w = 46, h = 38;
  const Planes444 pic = ToYCbCr(Picture(w, h, 2), w, h);
  struct Case {
    // planar names the layout whose file the case must reproduce. The mode can change the sampling
    // that is coded: layout 7 matches planar layout 2 in modes 1 and 3, but planar layout 1 in
    // mode 0, where chroma is also halved vertically.
    int layout, mode, planar;
  } cases[] = {{7, 1, 2},  {8, 1, 2},  {9, 1, 2},  {10, 1, 2},  {7, 0, 1},  {10, 0, 1}, {7, 3, 2},
               {11, 0, 3}, {12, 0, 3}, {13, 0, 3}, {14, 0, 3},  {15, 0, 4}, {21, 0, 1}, {22, 0, 1}};
  for (const Case &c : cases) {
    // The reference goes through the same encoder, so this tests how each layout is read and not
    // whether the coded image is right.
    const Bytes want = Encode(Options(w, h, c.planar), MakeLayout(pic, c.planar, 0)).jpeg;
    EncodeResult r = Encode(Options(w, h, c.layout, c.mode), MakeLayout(pic, c.layout, c.mode));
    EXPECT_EQ(r.bands, 0);
    EXPECT_EQ(r.jpeg, want) << "layout " << c.layout << " mode " << c.mode;
  }
}

TEST(JpegEncLayouts, RgbPlanesAndPackedRgbAgreeInBands) {
  const int w = 37, h = 29;
  // One RGB picture is passed twice, interleaved as layout 16 and split into three planes as
  // layout 5. If the colour conversion treated the two differently, the files would differ in some
  // mode.
  const Bytes rgb = Picture(w, h, 8);
  LayoutPlanes packed;
  packed.buffers = {rgb};
  packed.planes = {packed.buffers[0].data()};
  packed.pitches = {w * 3};
  LayoutPlanes planes;
  planes.buffers.assign(3, Bytes(w * h));
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 3; ++c) planes.buffers[c][i] = rgb[3 * i + c];
  // The pointers are collected after the buffers have their final size and content; resizing a
  // buffer later would leave them dangling.
  for (auto &b : planes.buffers) planes.planes.push_back(b.data());
  planes.pitches = {w, w, w};
  for (int mode : {0, 1, 2, 3, 4}) {
    const Bytes one = Encode(Options(w, h, 16, mode), packed).jpeg;
    EXPECT_EQ(Encode(Options(w, h, 5, mode), planes).jpeg, one) << mode;
    // Several bands: each bounded by its own lines.
    EncodeOptions o = Options(w, h, 16, mode);
    // 16 + 13 = 29. The second band has an odd number of lines, so where chroma is halved
    // vertically its last line has no partner, and the encoder must not look for one past the
    // band.
    o.bands = {16, 13};
    EncodeResult r = Encode(o, packed);
    EXPECT_EQ(r.bands, 0);
    EXPECT_EQ(r.jpeg, one) << "bands, mode " << mode;
  }
}

// Edge blocks repeat the last column and row; a 17-sample image codes as the
// 24-sample image made by that repetition, chroma included, whose ninth
// chroma column (which a decoder reads) repeats the eighth.
TEST(JpegEncEdges, SeventeenBySeventeen) {
  for (int layout : {0, 1, 4}) {
    const Planes444 small = ToYCbCr(Picture(17, 17, 6), 17, 17);
    Planes444 big;
    big.width = big.height = 24;
    const LayoutPlanes in = MakeLayout(small, layout, 0);
    LayoutPlanes grown;
    for (size_t k = 0; k < in.pitches.size(); ++k) {
      // Halving 17 rounds down here, so the encoder reads 8 chroma samples a side in layout 1,
      // although a decoder expects 9. The grown plane is 12 wide in that case, half of 24.
      const int sw = k == 0 || layout != 1 ? 17 : 8, sh = sw;  // samples the encoder reads
      const int gw = k == 0 || layout != 1 ? 24 : 12;
      // Each coordinate is clamped to the last sample that is read: in a luma plane x = 20 takes
      // column 16, and in halved chroma x = 8 takes column 7.
      Bytes b(gw * gw);
      for (int y = 0; y < gw; ++y)
        for (int x = 0; x < gw; ++x) b[y * gw + x] = in.planes[k][std::min(y, sh - 1) * in.pitches[k] + std::min(x, sw - 1)];
      grown.buffers.push_back(b);
      grown.pitches.push_back(gw);
    }
    for (auto &b : grown.buffers) grown.planes.push_back(b.data());
    // The headers differ in width and height, so the scans alone are compared. Both sizes need the
    // same number of MCUs: three a side at 8 x 8, two a side at 16 x 16.
    const Bytes a = ScanData(Encode(Options(17, 17, layout), in).jpeg);
    const Bytes b = ScanData(Encode(Options(24, 24, layout), grown).jpeg);
    EXPECT_EQ(a, b) << "layout " << layout;
  }
}

// Coefficient blocks with every AC at the largest magnitude through a
// one-byte output buffer: the buffer is flushed after each block and never
// overrun, and the bytes equal those of a large buffer.
TEST(JpegEncBuffer, LongestBlocksThroughAOneByteBuffer) {
  // Four blocks of 64 coefficients, two across and two down. The AC values are 1023 or -1023, the
  // largest that fit in ten bits, with no zeros to shorten the code by runs.
  std::vector<int16_t> plane(4 * 64);
  for (int b = 0; b < 4; ++b)
    for (int k = 0; k < 64; ++k) plane[64 * b + k] = static_cast<int16_t>((k + b) & 1 ? 1023 : -1023);
  // DC is coded as the difference from the block before, so switching between -1000 and 1000 gives
  // differences of 2000, which need eleven bits, while each value stays in range.
  for (int b = 0; b < 4; ++b) plane[64 * b] = static_cast<int16_t>(b & 1 ? 1000 : -1000);
  LayoutPlanes in;
  in.planes = {reinterpret_cast<MByte *>(plane.data())};
  in.pitches = {2 * 128};  // two blocks an MCU row
  EncodeOptions o = Options(16, 16, 6, 4);
  o.bufSize = 1;
  EncodeResult tiny = Encode(o, in);
  EXPECT_EQ(tiny.bands, 0);
  EXPECT_EQ(tiny.destroy, 0);
  o.bufSize = 0;
  EncodeResult big = Encode(o, in);
  EXPECT_EQ(tiny.jpeg, big.jpeg);
  // Makes sure the blocks really are long. With 16 code bits ahead of ten value bits, 63 AC
  // coefficients take 63 * 26 = 1638 bits, nearly 205 bytes a block, hence the bound of 200 for
  // each of the four.
  EXPECT_GT(ScanData(big.jpeg).size(), 4u * 200);
}

TEST(JpegEncBuffer, OutOfRangeCoefficientsGive0x8004) {
  std::vector<int16_t> plane(64);
  // 1024 needs eleven bits, one more than baseline coding allows an AC coefficient.
  plane[3] = 1024;
  LayoutPlanes in;
  in.planes = {reinterpret_cast<MByte *>(plane.data())};
  in.pitches = {128};
  EXPECT_EQ(Encode(Options(8, 8, 6, 4), in).bands, 0x8004);
  // The AC value is cleared so that the DC alone causes the second failure. The first block is
  // predicted from 0, so its difference is -2048, which needs twelve bits where eleven is the
  // limit.
  plane[3] = 0;
  plane[0] = -2048;
  EXPECT_EQ(Encode(Options(8, 8, 6, 4), in).bands, 0x8004);
}

TEST(JpegEncStream, FailedWritesAndSizeRewrite) {
  const Planes444 pic = ToYCbCr(Picture(64, 64), 64, 64);
  const LayoutPlanes in = MakeLayout(pic, 1, 0);
  {  // a header flush that writes short
    EncodeOptions o = Options(64, 64, 1);
    // A 64-byte buffer fills several times within the header, so the sink's limit of 10 bytes is
    // met before any block is coded.
    o.bufSize = 64;
    o.budget = 10;
    EXPECT_EQ(Encode(o, in).bands, 0x8020);
  }
  {  // the block coder's flush (the header fits the buffer)
    EncodeOptions o = Options(64, 64, 1);
    // The 623 bytes are SOI 2, APP0 18, two quantisation tables of 69, frame header 19, Huffman
    // tables 2 * 33 + 2 * 183, and scan header 14. With 700 bytes of buffer the first flush falls
    // among the coded blocks.
    o.bufSize = 700;  // the header takes 623 bytes
    o.budget = 100;
    EXPECT_EQ(Encode(o, in).bands, 0x8020);
  }
  {  // the trailer's flush: the whole file sits in the buffer until then
    EncodeOptions o = Options(64, 64, 1);
    o.bufSize = 1 << 16;
    // The inner call runs before the budget is set and measures the full file. One byte less makes
    // the final flush fall short, so the band call succeeds and the error appears in the result of
    // destroy. A caller who ignores that result misses the failure.
    o.budget = static_cast<long>(Encode(o, in).jpeg.size()) - 1;
    EncodeResult r = Encode(o, in);
    EXPECT_EQ(r.bands, 0);
    EXPECT_EQ(r.destroy, 0x8020);
  }
  {  // the size rewrite cannot seek
    // Height 0 makes destroy go back to fill in the real height, and that step needs a seek. The
    // band itself does not, so it still succeeds.
    EncodeOptions o = Options(64, 0, 1);
    o.bands = {64};
    o.failSeek = true;
    EncodeResult r = Encode(o, in);
    EXPECT_EQ(r.bands, 0);
    EXPECT_EQ(r.destroy, 0x8010);
  }
}

// The size rewrite finds the frame header where it went, also in a stream
// that already held other bytes.
TEST(JpegEncStream, SizeRewriteInAStreamThatDidNotStartAtZero) {
  const Planes444 pic = ToYCbCr(Picture(24, 40), 24, 40);
  LayoutPlanes in = MakeLayout(pic, 0, 0);
  EncodeOptions o = Options(24, 40, 0);
  const Bytes want = Encode(o, in).jpeg;
  Sink sink;
  sink.data.assign(100, 0xAB);
  // Writing starts behind 100 foreign bytes, so the frame header's place must be worked out from
  // where the stream stood and not from zero.
  sink.pos = 100;
  JpgEncCreateParams p = SinkParams(&sink, 24, 0);
  p.dwBufSize = 64;  // flushed several times before the frame header
  QJLJPGENC h = nullptr;
  ASSERT_EQ(qjlJpgEncoderCreate(&h, &p), 0);
  // The file is compared with one from Encode, so both must use the same quality.
  MLong q = 85, start = 0, lines = 40;
  qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_QUALITY, &q, 4);
  ASSERT_EQ(qjlJpgEncoderScanlines(h, in.planes.data(), in.pitches.data(), &start, &lines), 0);
  ASSERT_EQ(qjlJpgEncoderDestroy(h), 0);
  // Had the height been written at an offset counted from the start of the stream, it would have
  // landed in or shifted towards these bytes.
  EXPECT_EQ(Bytes(sink.data.begin(), sink.data.begin() + 100), Bytes(100, 0xAB));
  EXPECT_EQ(Bytes(sink.data.begin() + 100, sink.data.end()), want);
}

TEST(JpegEncStream, DefaultScanlinesWritesOneEndOfImage) {
  const Planes444 pic = ToYCbCr(Picture(32, 16), 32, 16);
  LayoutPlanes in = MakeLayout(pic, 0, 0);
  Sink first, second;
  JpgEncCreateParams p = SinkParams(&first, 32, 16);
  QJLJPGENC h = nullptr;
  ASSERT_EQ(qjlJpgEncoderCreate(&h, &p), 0);
  MLong start = 0, lines = 16;
  // The handle was created on the first sink, but this call names the second. The header had not
  // gone out yet, so the first sink stays empty and the second receives the whole file.
  ASSERT_EQ(qjlJpgEncoderDefaultScanlines(h, in.planes.data(), in.pitches.data(), &start, &lines, &second), 0);
  EXPECT_EQ(qjlJpgEncoderDestroy(h), 0);
  EXPECT_TRUE(first.data.empty());
  // Compared after destroy, so a second EOI written there would show up as extra bytes.
  EXPECT_EQ(second.data, Encode(Options(32, 16, 0), in).jpeg);
}

// The value is recorded before the stop is asked for, so the list shows how many calls were made.
MLong StopAtOnce(MLong percent, MVoid *user) {
  static_cast<std::vector<MLong> *>(user)->push_back(percent);
  return 1;
}
MLong Record(MLong percent, MVoid *user) {
  static_cast<std::vector<MLong> *>(user)->push_back(percent);
  return 0;
}

// The grey frame of 32 lines has four MCU rows, each worth 25 percent, and every band of 16 lines
// codes two of them. Each band call then reports 100 once more when it ends, whatever part of the
// frame is done, which gives 25, 50, 100 for the first and 75, 100, 100 for the second. A display
// driven by these values must allow for the step back.
TEST(JpegEncProgress, ReportsRowsAndStops) {
  const Planes444 pic = ToYCbCr(Picture(16, 32), 16, 32);
  LayoutPlanes in = MakeLayout(pic, 0, 0);
  for (bool stop : {false, true}) {
    Sink sink;
    JpgEncCreateParams p = SinkParams(&sink, 16, 32);
    QJLJPGENC h = nullptr;
    ASSERT_EQ(qjlJpgEncoderCreate(&h, &p), 0);
    std::vector<MLong> calls;
    JpgProgressParams prog = {stop ? StopAtOnce : Record, &calls};
    ASSERT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_PROGRESS, &prog, sizeof(prog)), 0);
    MLong start = 0, lines = 16;
    EXPECT_EQ(qjlJpgEncoderScanlines(h, in.planes.data(), in.pitches.data(), &start, &lines), stop ? 0x8FFF : 0);
    if (!stop) {
      start = 16;
      // The second band is passed by moving the plane pointer on by 16 rows of 16 bytes.
      MByte *planes[3] = {in.planes[0] + 16 * 16, nullptr, nullptr};
      MLong zero = 0;
      EXPECT_EQ(qjlJpgEncoderScanlines(h, planes, in.pitches.data(), &zero, &lines), 0);
    }
    // When stopped, one call is expected: the remaining row is not coded and the closing 100 is
    // not reported.
    EXPECT_EQ(calls, stop ? (std::vector<MLong>{25}) : (std::vector<MLong>{25, 50, 100, 75, 100, 100}));
    qjlJpgEncoderDestroy(h);
  }
}

TEST(JpegEncProps, RefusedValuesChangeNothing) {
  const Planes444 pic = ToYCbCr(Picture(32, 32), 32, 32);
  LayoutPlanes in = MakeLayout(pic, 1, 0);
  Sink sink;
  // The height is 0, so it is not fixed at create and grows with the bands below.
  JpgEncCreateParams p = SinkParams(&sink, 32, 0, 1);
  QJLJPGENC h = nullptr;
  ASSERT_EQ(qjlJpgEncoderCreate(&h, &p), 0);
  MLong v = 0;
  MByte grey = 4, five = 5;
  MLong bad[] = {3, 45};
  EXPECT_EQ(qjlJpgEncoderSetProp(nullptr, QJL_JPGENC_PROP_QUALITY, &v, 4), 0x8001);
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_QUALITY, nullptr, 4), 0x8001);
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_THUMB_SCALE, &bad[0], 4), 0x8001);
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_DQT_ROTATE, &bad[1], 4), 0x8001);
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_COLOR_MODE, &five, 1), 0x8001);
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_COLOR_MODE, &grey, 1), 0x8001);  // one record, not three
  // The value may be fine, but two bytes are not the size of an MLong.
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_RESTART, &v, 2), 0x8001);
  v = 0;
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_BUF_SIZE, &v, 4), 0x8001);
  // The frame header stores each side in 16 bits, so 65535 is the largest width.
  MLong size[2] = {65536, 16};
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_SIZE, size, 8), 0x8001);
  // These two ids are accepted and return 0, unlike the refused values above.
  EXPECT_EQ(qjlJpgEncoderSetProp(h, 0x200C, &v, 4), 0);
  EXPECT_EQ(qjlJpgEncoderSetProp(h, 0x200D, &v, 4), 0);
  MLong q = 85;
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_QUALITY, &q, 4), 0);  // unchanged: nothing rebuilt
  MLong got = 0;
  EXPECT_EQ(qjlJpgEncoderGetProp(h, QJL_JPGENC_PROP_QUALITY, &got, 4), 0);
  EXPECT_EQ(got, 85);

  // Layout 1 has MCU rows of 16 lines, so 20 lines end 4 lines into the second row. That row is
  // completed by repetition and coded, which makes this the last band: more lines could not be
  // joined to it, and the next call is refused.
  MLong start = 0, lines = 20;  // ends inside an MCU row
  EXPECT_EQ(qjlJpgEncoderScanlines(h, in.planes.data(), in.pitches.data(), &start, &lines), 0);
  q = 60;
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_QUALITY, &q, 4), 0x8001);  // the header is out
  // The output buffer is in use once a band has been written, so its size is fixed from then on,
  // as the quality is.
  EXPECT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_BUF_SIZE, &lines, 4), 0x8001);
  lines = 16;
  EXPECT_EQ(qjlJpgEncoderScanlines(h, in.planes.data(), in.pitches.data(), &start, &lines), 0x8001);
  // The refused calls leave the encoder able to finish: destroy still succeeds and the file ends
  // with its EOI.
  EXPECT_EQ(qjlJpgEncoderDestroy(h), 0);
  EXPECT_EQ(sink.data[sink.data.size() - 1], 0xD9);

  p.lWidth = 65536;
  EXPECT_EQ(qjlJpgEncoderCreate(&h, &p), 0x8001);
  // h still held the address of the destroyed encoder, so this shows that a failed create
  // overwrites it with null.
  EXPECT_EQ(h, nullptr);
  p.lWidth = 16;
  p.byLayout = 18;
  EXPECT_EQ(qjlJpgEncoderCreate(&h, &p), 0x8001);
}

TEST(JpegEncProps, HeightGrownPastTheFrameLimitIsRefused) {
  Bytes line(8 * 4096, 128);
  Sink sink;
  JpgEncCreateParams p = SinkParams(&sink, 8, 0);
  QJLJPGENC h = nullptr;
  ASSERT_EQ(qjlJpgEncoderCreate(&h, &p), 0);
  MByte *planes[3] = {line.data(), nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};  // every row the same line
  MLong start = 0, lines = 4096;
  // Fifteen bands bring the height to 61440, still below the 65535 that the frame header can hold.
  for (int i = 0; i < 15; ++i) ASSERT_EQ(qjlJpgEncoderScanlines(h, planes, pitches, &start, &lines), 0);
  lines = 4096;  // 16 * 4096 = 65536 lines
  EXPECT_EQ(qjlJpgEncoderScanlines(h, planes, pitches, &start, &lines), 0x8001);
  EXPECT_EQ(qjlJpgEncoderDestroy(h), 0);
  auto segs = Segments(sink.data);
  const Segment *sof = Find(segs, 0xC0);
  ASSERT_NE(sof, nullptr);
  // The height is 61440, so the refused band was not counted. At offset + 5 the marker, the length
  // and the precision byte have been passed.
  EXPECT_EQ((sink.data[sof->offset + 5] << 8) | sink.data[sof->offset + 6], 15 * 4096);
}

// Writing MCUs from pixel planes, a row of MCUs at a time, gives the file
// of the same rows as one band; layout 7 coded 4:2:0 takes its chroma from
// every second line there too.
TEST(JpegEncWriteMCUs, PixelAndCoefficientSourcesGiveTheBandFile) {
  const int w = 40, h = 36;
  const Planes444 pic = ToYCbCr(Picture(w, h, 12), w, h);
  struct Case {
    int layout, mode, planar;
  } cases[] = {{1, 0, 1}, {0, 0, 0}, {4, 0, 4}, {7, 0, 1}, {7, 1, 2}, {11, 0, 3}};
  for (const Case &c : cases) {
    const Bytes want = Encode(Options(w, h, c.planar), MakeLayout(pic, c.planar, 0)).jpeg;
    LayoutPlanes in = MakeLayout(pic, c.layout, c.mode);
    Sink sink;
    JpgEncCreateParams p = SinkParams(&sink, w, h, c.layout, c.mode);
    QJLJPGENC enc = nullptr;
    ASSERT_EQ(qjlJpgEncoderCreate(&enc, &p), 0);
    // The MCU size follows the sampling that is coded and not the source layout: height 16 for
    // planar layouts 1 and 3, width 16 for 1 and 2. Layout 7 in mode 0 thus advances 16 lines a
    // row, in mode 1 only 8.
    const int mh = (c.planar == 1 || c.planar == 3) ? 16 : 8, mw = (c.planar == 1 || c.planar == 2) ? 16 : 8;
    // Rounds up, so a partial MCU at the right edge counts: 40 samples make 3 MCUs of 16 or 5 of
    // 8.
    const int cols = (w + mw - 1) / mw;
    for (int row = 0; row * mh < h; ++row) {
      // Always three entries, since the target is indexed by component; those without a plane keep
      // a null pointer and a pitch of 0.
      std::vector<MByte *> planes(3);
      std::vector<MLong> pitches = in.pitches;
      pitches.resize(3, 0);
      for (size_t k = 0; k < in.planes.size(); ++k) {
        // Only layout 1 stores chroma at half height, so its chroma pointers advance 8 lines for
        // every 16 of luma. The other sources advance by the full MCU height in every plane.
        const bool half = k > 0 && (c.layout == 1 && mh == 16);
        planes[k] = in.planes[k] + (half ? row * mh / 2 : row * mh) * in.pitches[k];
      }
      if (c.layout == 7 || c.layout == 11) pitches = {in.pitches[0], in.pitches[0], in.pitches[0]};
      JpgMCUTarget target = {planes.data(), pitches.data()};
      // One call writes a full row of cols MCUs, starting at column 0.
      JpgMCUWriteParams wp = {QJL_JPGENC_SOURCE_PIXELS, cols, 0, static_cast<MDWord>(row), &target};
      ASSERT_EQ(qjlJpgEncoderWriteMCUs(enc, &wp), 0) << c.layout;
      // The row has just been completed, so the encoder expects the next position and refuses to
      // go back. The file is still compared at the end, which shows that the refused call left
      // nothing in it.
      JpgMCUWriteParams stale = {QJL_JPGENC_SOURCE_PIXELS, 1, 0, static_cast<MDWord>(row), &target};
      EXPECT_EQ(qjlJpgEncoderWriteMCUs(enc, &stale), 0x8010);
    }
    EXPECT_EQ(qjlJpgEncoderDestroy(enc), 0);
    EXPECT_EQ(sink.data, want) << "layout " << c.layout << " mode " << c.mode;
  }
}

TEST(JpegEncWriteMCUs, RefusedSources) {
  const Planes444 pic = ToYCbCr(Picture(16, 16), 16, 16);
  struct Case {
    // Each case pairs a layout with a kind of source that it can't supply.
    int layout, source;
    MRESULT want;
  } cases[] = {{1, 1, 0x8008}, {6, 2, 0x8008}, {16, 2, 0x8008}, {8, 2, 0x8008}, {1, 3, 0x8008}};
  for (const Case &c : cases) {
    Sink sink;
    JpgEncCreateParams p = SinkParams(&sink, 16, 16, c.layout);
    QJLJPGENC enc = nullptr;
    ASSERT_EQ(qjlJpgEncoderCreate(&enc, &p), 0);
    // Every case gets the same filled-in planes, so the error comes from the pairing and not from
    // a null target.
    LayoutPlanes in = MakeLayout(pic, 1, 0);
    JpgMCUTarget target = {in.planes.data(), in.pitches.data()};
    JpgMCUWriteParams wp = {static_cast<MDWord>(c.source), 1, 0, 0, &target};
    EXPECT_EQ(qjlJpgEncoderWriteMCUs(enc, &wp), c.want) << c.layout << " " << c.source;
    // Null parameters give the argument error 0x8001, distinct from the 0x8008 of an unsuitable
    // source, and the handle still answers after the refusal.
    EXPECT_EQ(qjlJpgEncoderWriteMCUs(enc, nullptr), 0x8001);
    qjlJpgEncoderDestroy(enc);
  }
}

// Header-at-create mode: the header goes out at once; a quality change
// writes it again from the start of the stream; every band call first adds
// a frame and scan header; destroy adds no trailer.
TEST(JpegEncHeaderAtCreate, HeaderFirstAndRewrittenOnQuality) {
  const Planes444 pic = ToYCbCr(Picture(16, 8), 16, 8);
  LayoutPlanes in = MakeLayout(pic, 0, 0);
  // Gives the header of an ordinary file at quality q, so the expected bytes come from the
  // encoder's usual path and not from a stored copy.
  auto headerAt = [&](int q) {
    EncodeOptions o = Options(16, 8, 0);
    o.quality = q;
    return HeaderBytes(Encode(o, in).jpeg);
  };
  Sink sink;
  JpgEncCreateParams p = SinkParams(&sink, 16, 8);
  p.bWriteHeader = 1;
  QJLJPGENC h = nullptr;
  ASSERT_EQ(qjlJpgEncoderCreate(&h, &p), 0);
  // Checked before any band: in this mode create has already flushed the header to the stream.
  EXPECT_EQ(sink.data, headerAt(85));
  MLong q = 50;
  ASSERT_EQ(qjlJpgEncoderSetProp(h, QJL_JPGENC_PROP_QUALITY, &q, 4), 0);
  // The sink holds exactly the new header, so the old one was overwritten and not followed by a
  // second. This needs a stream that can seek.
  EXPECT_EQ(sink.data, headerAt(50));
  MLong start = 0, lines = 8;
  ASSERT_EQ(qjlJpgEncoderScanlines(h, in.planes.data(), in.pitches.data(), &start, &lines), 0);
  EXPECT_EQ(qjlJpgEncoderDestroy(h), 0);
  // Cuts off the header from create, so the tail starts with what the band call wrote.
  const Bytes tail(sink.data.begin() + headerAt(50).size(), sink.data.end());
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(tail[0], 0xFF);
  EXPECT_EQ(tail[1], 0xC0);  // a further frame header, then a scan header
  // The caller has to add the EOI in this mode if the stream is to be a complete file.
  EXPECT_NE(Bytes(tail.end() - 2, tail.end()), (Bytes{0xFF, 0xD9}));
}

}  // namespace
