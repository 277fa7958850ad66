// The PNG decoder against PIL's reading of every colour type and depth, plain
// and Adam7 (fixtures by tools/codecs/make_png_gif_fixtures.py), shrinking by
// the map formulas, the header queries and libpng's errors as status codes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qmpng.h"
#include "support/gif_dump_text.h"
#include "support/png_ref.h"
#include "support/stream_scratch.h"

namespace {

// Decodes PNG fixtures row by row and compares the rows with reference samples stored beside them.
// The manifest lists the files, MemPng ties a file's bytes, its stream and the decoder handle
// together, and DecodeImage runs all passes into one image. A target size has to be set after
// opening and before the first row, because the header and row sizes follow from it. The remaining
// tests check header queries and the status codes for damaged files and bad arguments.
struct Entry {
  std::string name;
  int colorType, depth, interlace;
};

std::vector<Entry> Manifest() {
  std::ifstream in(qmtest::CodecFixture("png/manifest.txt"));
  std::vector<Entry> out;
  Entry e;
  while (in >> e.name >> e.colorType >> e.depth >> e.interlace) out.push_back(e);
  return out;
}

// The stream is opened on the member copy of the bytes, not on the argument, so a temporary such
// as a substr result may be passed.
struct MemPng {
  explicit MemPng(const std::string &b) : bytes(b) {
    stream = MStreamOpenFromMemoryBlock((MVoid *)bytes.data(), (MLong)bytes.size());
  }
  ~MemPng() {
    // The decoder works on the stream, so it is released before the stream is closed. The handle
    // stays null if Open was never called.
    if (handle) PNG_DecodeUninit(handle);
    MStreamClose(stream);
  }
  MRESULT Open() { return PNG_DecodeInit(stream, &handle); }
  std::string bytes;
  HMSTREAM stream;
  MHandle handle = nullptr;
};

std::string Fixture(const std::string &name) {
  return streamscratch::ReadFile(qmtest::CodecFixture("png/" + name + ".png"));
}

// Bytes per row, padded to a multiple of four: 5 pixels of 4 bits are 20 bits, (20 + 31) / 32 = 1
// word, so 4 bytes.
MLong Stride(MLong w, MLong bits) { return (w * bits + 31) / 32 * 4; }

// All rows: once per row per pass into the same cleared image.
MRESULT DecodeImage(MHandle h, std::vector<MByte> *image, MLong *outW, MLong *outH) {
  BmpInfoHeader bh;
  PNG_DecodeGetInfoHeader(h, &bh);
  MDWord info[11];
  PNG_DecodeGetPngInfo(h, info);
  const MLong stride = Stride(bh.biWidth, bh.biBitCount);
  // An interlaced pass sets only its own pixels and keeps the others, so the image must start
  // cleared and must not be cleared again between passes.
  image->assign((size_t)stride * bh.biHeight, 0);
  for (MDWord pass = 0; pass < info[1]; ++pass)
    for (MLong k = 0; k < bh.biHeight; ++k) {
      MLong index = -1, rows = 0;
      // The same row address is passed again in every pass. Skipping a call, even for a pass that
      // adds nothing to the row, would put the following rows out of step.
      MRESULT st = PNG_DecodeScanLines(h, image->data() + k * stride, 1, &index, &rows);
      if (st != QM_OK) return st;
      // The reported index has to restart at 0 with every pass and advance by one per call.
      if (index != k || rows != 1) return QM_ERR_FAILED;
    }
  *outW = bh.biWidth;
  *outH = bh.biHeight;
  return QM_OK;
}

TEST(PngDecode, RowsEqualPil) {
  for (const Entry &e : Manifest()) {
    qmtest::PngRef ref;
    ASSERT_TRUE(qmtest::ReadPngRef(qmtest::CodecFixture("png/" + e.name + ".ref"), &ref));
    MemPng png(Fixture(e.name));
    ASSERT_EQ(png.Open(), QM_OK) << e.name;
    MDWord info[11];
    ASSERT_EQ(PNG_DecodeGetPngInfo(png.handle, info), QM_OK);
    EXPECT_EQ(info[0], (MDWord)e.interlace) << e.name;
    EXPECT_EQ(info[1], e.interlace ? 7u : 1u) << e.name;
    std::vector<MByte> image;
    MLong w, h;
    ASSERT_EQ(DecodeImage(png.handle, &image, &w, &h), QM_OK) << e.name;
    ASSERT_EQ(w, ref.width);
    BmpInfoHeader bh;
    PNG_DecodeGetInfoHeader(png.handle, &bh);
    const MLong stride = Stride(w, bh.biBitCount);
    for (MLong y = 0; y < h; ++y) {
      std::vector<unsigned char> got = qmtest::AsRefChannels(
          qmtest::RowAsPil(image.data() + y * stride, w, e.colorType, e.depth), e.colorType,
          ref.channels);
      std::vector<unsigned char> want(ref.samples.begin() + y * w * ref.channels,
                                      ref.samples.begin() + (y + 1) * w * ref.channels);
      ASSERT_EQ(got, want) << e.name << " row " << y;
    }
    if (e.colorType == 3) {
      std::ifstream pal(qmtest::CodecFixture("png/" + e.name + ".pal"), std::ios::binary);
      int n = 0;
      pal >> n;
      // The entry count is text and the entries after it are binary. This takes the single
      // separator byte, so that the read starts at the first entry.
      pal.get();
      std::vector<char> want(4 * n);
      pal.read(want.data(), 4 * n);
      MDWord size = 0;
      // A null buffer asks only for the size, in bytes; the second call then fills a buffer of
      // that size.
      ASSERT_EQ(PNG_DecodeGetColorTab(png.handle, nullptr, &size), QM_OK);
      std::vector<MByte> ours(size);
      ASSERT_EQ(PNG_DecodeGetColorTab(png.handle, ours.data(), &size), QM_OK);
      // The reference palette may be longer than the decoder's, so only the entries the decoder
      // returns are compared.
      ASSERT_LE(size / 4, (MDWord)n);
      for (MDWord k = 0; k < size / 4; ++k) {
        // The decoder's entries are ordered blue, green, red, alpha and the reference red, green,
        // blue, alpha, hence the crossed indices 2 and 0.
        EXPECT_EQ(ours[4 * k + 2], (MByte)want[4 * k]) << e.name << " entry " << k;
        EXPECT_EQ(ours[4 * k + 1], (MByte)want[4 * k + 1]);
        EXPECT_EQ(ours[4 * k], (MByte)want[4 * k + 2]);
        EXPECT_EQ(ours[4 * k + 3], (MByte)want[4 * k + 3]) << e.name << " alpha " << k;
      }
    }
  }
}

// Shrunk rows are the map formulas over PIL's array: output (j, i) takes
// source (trunc(j / scale), trunc(i / scale)); Adam7 passes add up.
TEST(PngDecode, ShrunkRowsFollowTheMaps) {
  for (const Entry &e : Manifest()) {
    qmtest::PngRef ref;
    ASSERT_TRUE(qmtest::ReadPngRef(qmtest::CodecFixture("png/" + e.name + ".ref"), &ref));
    MemPng png(Fixture(e.name));
    ASSERT_EQ(png.Open(), QM_OK);
    // Half the width, rounded up, with the full height, so the width alone decides the scale. For
    // a width of 33 the request is 17 and the scale 17 / 33.
    MLong w = (ref.width + 1) / 2, h = ref.height;
    ASSERT_EQ(PNG_DecodeSetDimension(png.handle, &w, &h), QM_OK);
    const double scale = std::min((double)((ref.width + 1) / 2) / ref.width, 1.0);
    EXPECT_EQ(w, (MLong)(scale * ref.width + 0.5)) << e.name;
    std::vector<MByte> image;
    MLong ow, oh;
    ASSERT_EQ(DecodeImage(png.handle, &image, &ow, &oh), QM_OK) << e.name;
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
    BmpInfoHeader bh;
    PNG_DecodeGetInfoHeader(png.handle, &bh);
    const MLong stride = Stride(ow, bh.biBitCount);
    const int c = ref.channels;
    for (MLong i = 0; i < oh; ++i) {
      std::vector<unsigned char> got = qmtest::AsRefChannels(
          qmtest::RowAsPil(image.data() + i * stride, ow, e.colorType, e.depth), e.colorType,
          ref.channels);
      // Truncated, not rounded: with a scale of 17 / 33, output row 2 maps to 3.88 and takes
      // source row 3.
      const int sy = (int)(i / scale);
      for (MLong j = 0; j < ow; ++j) {
        const int sx = (int)(j / scale);
        for (int k = 0; k < c; ++k)
          ASSERT_EQ(got[j * c + k], ref.samples[((size_t)sy * ref.width + sx) * c + k])
              << e.name << " at " << j << "," << i;
      }
    }
  }
}

std::string GreyPng(MLong w, MLong h) {
  // A null block of size 0 opens an empty memory stream that grows as the encoder writes.
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  BmpInfoHeader bh = {40, w, h, 1, 8};
  MHandle e;
  EXPECT_EQ(PNG_EncodeInit(s, &bh, &e), QM_OK);
  std::vector<MByte> row(Stride(w, 8));
  for (MLong y = 0; y < h; ++y) {
    // Every pixel is x + y modulo 256, so in row 0 the value tells which source column it came
    // from.
    for (MLong x = 0; x < w; ++x) row[x] = (MByte)(x + y);
    MDWord n;
    PNG_EncodeScanLines(e, y, 1, row.data(), &n);
  }
  // The encoder is closed before the size is taken, so that whatever it writes on closing is
  // counted. The stream then stands at its end and has to be rewound before the read.
  PNG_EncodeUninit(e);
  std::string out(MStreamGetSize(s), '\0');
  MStreamSeek(s, STREAM_BEGIN, 0);
  MStreamRead(s, &out[0], (MLong)out.size());
  MStreamClose(s);
  return out;
}

TEST(PngDecode, DimensionExamples) {
  const std::string file = GreyPng(100, 50);
  struct Case {
    // The size is a box to fit into with the proportions kept: 100x50 into 40x40 has scale
    // min(0.4, 0.8) = 0.4 and gives 40x20. Zeros ask for the original size, and a larger box does
    // not enlarge.
    MLong w, h, wantW, wantH;
  } cases[] = {{40, 40, 40, 20}, {0, 0, 100, 50}, {200, 200, 100, 50}};
  for (const Case &c : cases) {
    MemPng png(file);
    ASSERT_EQ(png.Open(), QM_OK);
    MLong w = c.w, h = c.h;
    ASSERT_EQ(PNG_DecodeSetDimension(png.handle, &w, &h), QM_OK);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
    BmpInfoHeader bh;
    PNG_DecodeGetInfoHeader(png.handle, &bh);
    EXPECT_EQ(bh.biWidth, c.wantW);
    EXPECT_EQ(bh.biHeight, c.wantH);
    EXPECT_EQ(bh.biSizeImage, (MDWord)(Stride(c.wantW, 8) * c.wantH));
    if (c.wantW == 40) {
      // 40 pixels of 8 bits fill whole 32-bit words, so the row needs no padding. With scale 0.4,
      // column 3 takes source column trunc(7.5) = 7.
      MByte row[40] = {0};
      MLong index, rows;
      ASSERT_EQ(PNG_DecodeScanLines(png.handle, row, 1, &index, &rows), QM_OK);
      // Column map 0, 2, 5, 7, 10 of source row 0 (values x + y).
      EXPECT_EQ(std::vector<int>(row + 1, row + 5), (std::vector<int>{2, 5, 7, 10}));
    }
  }
}

TEST(PngDecode, ResolutionAndSizeFromTheFile) {
  // The bits are those of the decoded output, not of the file: the 16-bit fixtures are reported
  // with 8 bits per channel, as 32 and 8.
  struct Case {
    const char *name;
    MLong x, y;
    MDWord bits, trns;
  } cases[] = {{"trns_pal", 3780, 2835, 4, 1}, {"phys0_srgb", 3, 2, 24, 0},
               {"ct6_d16", 0, 0, 32, 0}, {"ct0_d16", 0, 0, 8, 0}, {"trns_grey", 0, 0, 8, 1}};
  for (const Case &c : cases) {
    MemPng png(Fixture(c.name));
    MDWord w, h, bits;
    ASSERT_EQ(PNG_GetInfoFromFile(png.stream, &w, &h, &bits), QM_OK);
    EXPECT_EQ(bits, c.bits) << c.name;
    // The query puts the stream back to the start; the Open that follows reads the signature from
    // there.
    EXPECT_EQ(MStreamTell(png.stream), 0);
    ASSERT_EQ(png.Open(), QM_OK);
    BmpInfoHeader bh;
    PNG_DecodeGetInfoHeader(png.handle, &bh);
    EXPECT_EQ(bh.biXPelsPerMeter, c.x) << c.name;
    EXPECT_EQ(bh.biYPelsPerMeter, c.y) << c.name;
    EXPECT_EQ(bh.biBitCount, bits) << c.name;
    MDWord info[11];
    PNG_DecodeGetPngInfo(png.handle, info);
    EXPECT_EQ(info[10], c.trns) << c.name;
  }
  // 25 bytes reach just past the bit depth at offset 24 and end before the colour type, without
  // which the bits per pixel cannot be told.
  MemPng tooShort(Fixture("ct0_d8").substr(0, 25));
  MDWord w, h, bits;
  EXPECT_EQ(PNG_GetInfoFromFile(tooShort.stream, &w, &h, &bits), QM_ERR_UNSUPPORTED);
  // This text is longer than the header fields the query needs, so it is refused for its signature
  // and not for its length.
  MemPng notPng("GIF89a is not a PNG file at all, not at all");
  EXPECT_EQ(PNG_GetInfoFromFile(notPng.stream, &w, &h, &bits), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(notPng.Open(), QM_ERR_UNSUPPORTED);
}

// Every prefix ends in a status: 3 before the signature, 1 from libpng, and
// all rows for a cut inside IEND (only the ignored end read meets it).
TEST(PngDecode, TruncatedFilesGiveStatusCodes) {
  for (const char *name : {"ct3_d4_i", "ct6_d16", "large_rgb"}) {
    const std::string whole = Fixture(name);
    // Small files are cut at every length; large ones at every 256th byte to keep the run short.
    const size_t step = whole.size() > 4096 ? 256 : 1;
    for (size_t len = 0; len < whole.size(); len += step) {
      MemPng png(whole.substr(0, len));
      MRESULT st = png.Open();
      if (len < 4) {
        EXPECT_EQ(st, QM_ERR_UNSUPPORTED) << len;
        continue;
      }
      // Open can succeed on a file cut later on, in which case the failure comes from one of the
      // row calls.
      if (st == QM_OK) {
        std::vector<MByte> image;
        MLong w, h;
        st = DecodeImage(png.handle, &image, &w, &h);
        if (st != QM_OK) {
          // The rows after a libpng error fail too.
          MLong index, rows;
          EXPECT_EQ(PNG_DecodeScanLines(png.handle, image.data(), 1, &index, &rows),
                    QM_ERR_FAILED);
        }
      }
      // The last 12 bytes are the IEND chunk: an empty length field, the type and the CRC, 4 bytes
      // each. A cut there leaves the image data complete.
      if (len >= whole.size() - 12)
        EXPECT_EQ(st, QM_OK) << name << " cut at " << len;
      else
        EXPECT_EQ(st, QM_ERR_FAILED) << name << " cut at " << len;
    }
  }
}

TEST(PngDecode, BadCrcInACriticalChunk) {
  std::string file = Fixture("ct2_d8");
  // Signature 8, chunk length 4, type 4 and IHDR data 13 bytes add up to offset 29, the first CRC
  // byte. Flipping one bit leaves the header values themselves intact.
  file[29] ^= 0x40;  // IHDR's CRC
  MemPng png(file);
  EXPECT_EQ(png.Open(), QM_ERR_FAILED);
}

TEST(PngDecode, OneRowPerCall) {
  MemPng png(Fixture("ct2_d8"));
  ASSERT_EQ(png.Open(), QM_OK);
  std::vector<MByte> rows(2 * 64);
  MLong index, n;
  // Only a count of exactly 1 is accepted. These refused calls do not spoil the decoder, unlike an
  // error from libpng: the valid call after them still delivers a row.
  EXPECT_EQ(PNG_DecodeScanLines(png.handle, rows.data(), 2, &index, &n), QM_ERR_BAD_ARG);
  EXPECT_EQ(PNG_DecodeScanLines(png.handle, rows.data(), 0, &index, &n), QM_ERR_BAD_ARG);
  EXPECT_EQ(PNG_DecodeScanLines(png.handle, nullptr, 1, &index, &n), QM_ERR_BAD_ARG);
  EXPECT_EQ(PNG_DecodeScanLines(png.handle, rows.data(), 1, &index, &n), QM_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(PNG_DecodeUninit(nullptr), QM_ERR_BAD_ARG);
}

}  // namespace
