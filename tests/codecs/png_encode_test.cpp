// The PNG encoder: every accepted bit count, written for the PIL and pngcheck
// steps after this test (tools/codecs/png_check.py) and read back here by the
// decoder; the caller's buffer is never changed and one buffer gives one file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qmpng.h"
#include "support/gif_dump_text.h"
#include "support/png_ref.h"

namespace {

// Checks the PNG encoder from both ends: MakeImage builds pseudo-random rows, Encode turns them
// into a file in a memory stream, and Expected works out with its own arithmetic the samples an
// outside reader should see. The first test stores each file beside those samples, then decodes it
// and compares with the source rows. The second feeds in odd pixel formats, a bad depth, an
// oversized palette, bad row arguments and a stream that is too small. Row buffers are sized by
// Stride, which pads to 4 bytes: 19 pixels of 24 bits need 57 bytes and get 60.
MLong Stride(MLong w, MLong bits) { return (w * bits + 31) / 32 * 4; }

struct Image {
  MLong w, h;
  MWord bits;
  bool palette;
  std::vector<MByte> rows;
  std::vector<MByte> entries;  // B, G, R, ignored
};

// The generator is a plain function of the seed, so one seed gives one image on every run. Padding
// bits and bytes at the row ends are filled with noise as well, as is the fourth byte of each
// palette entry.
Image MakeImage(MLong w, MLong h, MWord bits, bool palette, unsigned seed) {
  Image im{w, h, bits, palette, std::vector<MByte>((size_t)Stride(w, bits) * h), {}};
  for (MByte &v : im.rows) v = (MByte)((seed = seed * 1103515245u + 12345u) >> 16);
  if (palette) {
    // Four bytes for each of the 2^bits entries: 8 bytes at depth 1, 1024 at depth 8.
    im.entries.resize(4u << bits);
    for (MByte &v : im.entries) v = (MByte)((seed = seed * 1103515245u + 12345u) >> 16);
  }
  return im;
}

// The first failing step ends the chain, because each later step runs only while st is QM_OK, and
// that status goes to result. The bytes written so far are returned even then.
std::string Encode(const Image &im, bool invert, MRESULT *result = nullptr) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  BmpInfoHeader bh = {40, im.w, im.h, 1, im.bits, 0, 0, 3780, 3780};
  MHandle e = nullptr;
  MRESULT st = PNG_EncodeInit(s, &bh, &e);
  if (st == QM_OK && invert) st = PNG_EncodeSetRGBInvert(e);
  if (st == QM_OK && im.palette) st = PNG_EncodeSetColorTab(e, im.entries.data());
  const MLong stride = Stride(im.w, im.bits);
  for (MLong y = 0; st == QM_OK && y < im.h; ++y) {
    MDWord n = 0;
    st = PNG_EncodeScanLines(e, y, 1, im.rows.data() + y * stride, &n);
    if (st == QM_OK && n != 1) st = QM_ERR_FAILED;
  }
  // The encoder is closed before the stream is measured and read, so the copy holds whatever
  // closing may still write.
  if (e) PNG_EncodeUninit(e);
  if (result) *result = st;
  std::string out(MStreamGetSize(s), '\0');
  MStreamSeek(s, STREAM_BEGIN, 0);
  MStreamRead(s, &out[0], (MLong)out.size());
  MStreamClose(s);
  return out;
}

// What PIL reads from the file: the pixels in R, G, B order (palette images
// through their palette), sub-byte grey scaled, 16-bit grey by its high byte.
qmtest::PngRef Expected(const Image &im, bool invert) {
  qmtest::PngRef ref;
  ref.width = im.w;
  ref.height = im.h;
  const MLong stride = Stride(im.w, im.bits);
  for (MLong y = 0; y < im.h; ++y) {
    const MByte *row = im.rows.data() + y * stride;
    for (MLong x = 0; x < im.w; ++x) {
      if (im.palette) {
        int bit = x * im.bits;
        // The leftmost pixel sits in the highest bits. For x = 5 at depth 2, bit is 10, so byte 1
        // is shifted right by 8 - 2 - 2 = 4 and masked with 3.
        int i = (row[bit / 8] >> (8 - im.bits - bit % 8)) & ((1 << im.bits) - 1);
        const MByte *p = &im.entries[4 * i];
        ref.samples.insert(ref.samples.end(), {invert ? p[0] : p[2], p[1], invert ? p[2] : p[0]});
      } else if (im.bits == 16) {
        ref.samples.push_back(row[2 * x + 1]);  // given little-endian
      } else if (im.bits <= 8) {
        int bit = x * im.bits;
        int v = (row[bit / 8] >> (8 - im.bits - bit % 8)) & ((1 << im.bits) - 1);
        // Stretches the depth's full range to 0..255: at depth 2 a value of 2 becomes 2 * 255 / 3
        // = 170, and at depth 8 nothing changes.
        ref.samples.push_back((MByte)(v * 255 / ((1 << im.bits) - 1)));
      } else {
        const MByte *p = row + x * (im.bits / 8);
        ref.samples.insert(ref.samples.end(),
                           {invert ? p[0] : p[2], p[1], invert ? p[2] : p[0]});
        // Alpha stays last; inversion swaps only red and blue.
        if (im.bits == 32) ref.samples.push_back(p[3]);
      }
    }
  }
  ref.channels = (int)(ref.samples.size() / (im.w * im.h));
  return ref;
}

struct Case {
  const char *name;
  MWord bits;
  bool palette, invert;
};
const Case kCases[] = {
    {"grey1", 1, false, false}, {"grey2", 2, false, false}, {"grey4", 4, false, false},
    {"grey8", 8, false, false}, {"grey16", 16, false, false}, {"rgb24", 24, false, false},
    {"rgba32", 32, false, false}, {"rgb24_inverted", 24, false, true},
    {"rgba32_inverted", 32, false, true}, {"pal1", 1, true, false}, {"pal2", 2, true, false},
    {"pal4", 4, true, false}, {"pal8", 8, true, false}, {"pal8_inverted", 8, true, true},
};

TEST(PngEncode, EveryBitCountForPil) {
  unsigned seed = 3;
  for (const Case &c : kCases) {
    // A width of 19 leaves a partly used last byte at depths 1, 2 and 4, and each case gets its
    // own seed.
    Image im = MakeImage(19, 11, c.bits, c.palette, seed++);
    const std::vector<MByte> before = im.rows;
    MRESULT st;
    std::string file = Encode(im, c.invert, &st);
    ASSERT_EQ(st, QM_OK) << c.name;
    EXPECT_EQ(im.rows, before) << c.name << ": the caller's rows changed";
    EXPECT_EQ(Encode(im, c.invert), file) << c.name << ": the same buffer, another file";
    std::string base = qmtest::CodecOutput(std::string("png_encoded/") + c.name);
    FILE *f = fopen((base + ".png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    ASSERT_TRUE(qmtest::WritePngRef(base + ".ref", Expected(im, c.invert)));

    // Our decoder gives the rows back (16-bit grey by its high byte).
    HMSTREAM s = MStreamOpenFromMemoryBlock((MVoid *)file.data(), (MLong)file.size());
    MHandle d = nullptr;
    ASSERT_EQ(PNG_DecodeInit(s, &d), QM_OK) << c.name;
    // The decoder needs the same inversion as the encoder; the two swaps cancel and the rows come
    // back in the caller's order.
    if (c.invert) PNG_DecodeSetRGBInvert(d);
    BmpInfoHeader bh;
    PNG_DecodeGetInfoHeader(d, &bh);
    EXPECT_EQ(bh.biXPelsPerMeter, 3780);
    EXPECT_EQ(bh.biBitCount, c.bits == 16 ? 8 : c.bits) << c.name;
    // Sized for 32 bits a pixel, the widest case, so one buffer serves every depth.
    std::vector<MByte> row(Stride(im.w, 32));
    for (MLong y = 0; y < im.h; ++y) {
      MLong index, n;
      ASSERT_EQ(PNG_DecodeScanLines(d, row.data(), 1, &index, &n), QM_OK);
      const MByte *src = im.rows.data() + y * Stride(im.w, c.bits);
      // Stops before the last byte, which can hold noise from MakeImage: 19 pixels at depth 1 fill
      // 3 bytes and leave 5 bits unused.
      for (MLong x = 0; x < (im.w * bh.biBitCount + 7) / 8 - 1; ++x)
        ASSERT_EQ(row[x], c.bits == 16 ? src[2 * x + 1] : src[x]) << c.name << " row " << y;
    }
    PNG_DecodeUninit(d);
    MStreamClose(s);
  }
}

TEST(PngEncode, PixelFormatsAndErrors) {
  struct {
    MDWord in, out;
  } formats[] = {{2, 2}, {22, 22}, {25, 25}, {29, 29}, {30, 2}, {37, 37}, {5, 2}};
  for (auto f : formats) {
    MDWord v = f.in;
    // The format is replaced in place and no encoder is needed: 30 and 5 fall back to 2, the
    // others stay as they are.
    EXPECT_EQ(PNG_EncodeSetPixelFormat(nullptr, &v), QM_OK);
    EXPECT_EQ(v, f.out);
  }
  EXPECT_EQ(PNG_EncodeSetPixelFormat(nullptr, nullptr), QM_ERR_BAD_ARG);
  // libpng refuses a grey depth of 3: result 1, nothing leaks.
  MRESULT st;
  Encode(MakeImage(4, 4, 3, false, 1), false, &st);
  EXPECT_EQ(st, QM_ERR_FAILED);
  // A palette larger than the depth allows.
  Image im = MakeImage(4, 4, 1, true, 1);
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  // The last value given is the number of colours used, 200, where a depth of 1 allows two. The
  // 800 bytes of entries below match it at 4 bytes each.
  BmpInfoHeader bh = {40, 4, 4, 1, 1, 0, 0, 0, 0, 200};
  MHandle e = nullptr;
  ASSERT_EQ(PNG_EncodeInit(s, &bh, &e), QM_OK);
  std::vector<MByte> entries(800);
  EXPECT_EQ(PNG_EncodeSetColorTab(e, entries.data()), QM_ERR_FAILED);
  MDWord n;
  // Argument checks still answer after the palette was refused, and closing the encoder still
  // succeeds.
  EXPECT_EQ(PNG_EncodeScanLines(e, -1, 1, im.rows.data(), &n), QM_ERR_BAD_ARG);
  EXPECT_EQ(PNG_EncodeScanLines(e, 0, 0, im.rows.data(), &n), QM_ERR_BAD_ARG);
  EXPECT_EQ(PNG_EncodeUninit(e), QM_OK);
  MStreamClose(s);
  // A stream that cannot take the file.
  char block[60];
  s = MStreamOpenFromMemoryBlock(block, sizeof(block));
  BmpInfoHeader big = {40, 64, 64, 1, 24};
  // Opening succeeds on the 60-byte block; the lack of room is reported by the first row, and
  // closing must cope with that half-written file.
  ASSERT_EQ(PNG_EncodeInit(s, &big, &e), QM_OK);
  std::vector<MByte> row(Stride(64, 24), 7);
  EXPECT_EQ(PNG_EncodeScanLines(e, 0, 1, row.data(), &n), QM_ERR_FAILED);
  EXPECT_EQ(PNG_EncodeUninit(e), QM_OK);
  MStreamClose(s);
}

}  // namespace
