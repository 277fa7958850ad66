// The PNG decoder and encoder components on the PNG codec's fixtures:
// native formats, palettes and rows against PIL's reading, the property
// tables, and encoder round trips (the files are checked by pngcheck after
// the test on the host).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "codec_rig.h"
#include "qmbmpinfo.h"
#include "support/file_bytes.h"
#include "support/png_ref.h"

namespace {

using codectest::Component;
using codectest::ReadStream;

std::string FixturePath(const std::string &name) { return std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/png/" + name; }

// A file that cannot be opened yields an empty string, not an error, so callers check for
// emptiness first.
std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The depth is the one in the file, while bits is the pixel size of the decoded rows: ct0_d16
// stores 16-bit grey but decodes to 8 bits per pixel.
struct PngCase { const char *name; int colorType, depth; MLong bits, format, transparent; };
const PngCase kPngs[] = {
    {"ct0_d1", 0, 1, 1, 26, 0},   {"ct0_d2", 0, 2, 2, 27, 0},     {"ct0_d4_i", 0, 4, 4, 28, 0},
    {"ct0_d8", 0, 8, 8, 29, 0},   {"ct0_d16", 0, 16, 8, 29, 0},   {"ct2_d8", 2, 8, 24, 2, 0},
    {"ct2_d16_i", 2, 16, 24, 2, 0}, {"ct3_d1", 3, 1, 1, 22, 0},   {"ct3_d2", 3, 2, 2, 23, 0},
    {"ct3_d4", 3, 4, 4, 24, 0},   {"ct3_d8_i", 3, 8, 8, 25, 0},   {"ct4_d8", 4, 8, 16, 30, 1},
    {"ct4_d16", 4, 16, 16, 30, 1}, {"ct6_d8", 6, 8, 32, 37, 1},   {"ct6_d16_i", 6, 16, 32, 37, 1},
    {"trns_grey", 0, 8, 8, 29, 1}, {"trns_pal", 3, 4, 4, 24, 1},
};

// For each fixture, checks the properties first, then the palette, then all rows against the
// reference samples. The bit count from the table sets the row stride, so a wrong entry there
// would spoil the row comparison as well.
TEST(PngDecComponent, NativeFormatsPalettesAndRowsMatchPil) {
  for (const PngCase &pc : kPngs) {
    SCOPED_TRACE(pc.name);
    ReadStream in(ReadFile(FixturePath(std::string(pc.name) + ".png")));
    ASSERT_FALSE(in.bytes.empty());
    Component c(MDecoder_PNGCreate);
    ASSERT_EQ(c.Init(in.s), 0);
    MLong v = -1, wh[2] = {};
    EXPECT_EQ(c.Get(0x1008, &v), 0);
    EXPECT_EQ(v, pc.format);
    EXPECT_EQ(c.Get(0x100E, &v), 0);
    EXPECT_EQ(v, pc.transparent);
    EXPECT_EQ(c.Get(1, &v), 0);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(c.Get(2, wh, 8), 0);
    qmtest::PngRef ref;
    ASSERT_TRUE(qmtest::ReadPngRef(FixturePath(std::string(pc.name) + ".ref"), &ref));
    EXPECT_EQ(wh[0], ref.width);
    EXPECT_EQ(wh[1], ref.height);

    MLong paletteBytes = -1;
    // The size is in bytes at four per entry, and 0 for pictures without a palette.
    EXPECT_EQ(c.Get(0x1000, &paletteBytes), 0);
    if (pc.colorType == 3) {
      std::ifstream pal(FixturePath(std::string(pc.name) + ".pal"), std::ios::binary);
      int entries = 0;
      pal >> entries;
      // Skips the single separator after the entry count. Without it the binary palette would be
      // read one byte out of step.
      pal.get();
      std::vector<unsigned char> want(static_cast<size_t>(entries) * 4);
      pal.read(reinterpret_cast<char *>(want.data()), static_cast<std::streamsize>(want.size()));
      EXPECT_EQ(paletteBytes, entries * 4);
      // Filled with 0xEE so that entries the decoder leaves unwritten are unlikely to match.
      std::vector<unsigned char> got(1024, 0xEE);
      EXPECT_EQ(c.Get(0x1001, got.data(), static_cast<MDWord>(paletteBytes) - 4), 9) << "too small a buffer";
      ASSERT_EQ(c.Get(0x1001, got.data(), 1024), 0);
      for (int i = 0; i < entries; ++i) {
        // The component delivers blue first and the reference red first, so bytes 0 and 2 are
        // crossed. The fourth byte is not compared.
        EXPECT_EQ(got[4 * i], want[4 * i + 2]) << i;
        EXPECT_EQ(got[4 * i + 1], want[4 * i + 1]) << i;
        EXPECT_EQ(got[4 * i + 2], want[4 * i]) << i;
      }
    } else {
      EXPECT_EQ(paletteBytes, 0);
    }

    // Rows are padded to whole 32-bit words: a width of 21 at 24 bits is 504 bits, which rounds up
    // to 16 words or 64 bytes.
    const MLong stride = ((static_cast<MLong>(ref.width) * pc.bits + 31) / 32) * 4;
    std::vector<unsigned char> rows(static_cast<size_t>(stride * ref.height) + 16);
    MByte *planes[3] = {rows.data(), nullptr, nullptr};
    MLong pitches[3] = {stride, 0, 0}, passes = 0;
    ASSERT_EQ(c.Get(0x1401, &passes), 0);
    // Interlaced files come row by row once per pass; the last pass completes them.
    MLong first = 0, total = 0;
    for (MLong pass = 0; pass < passes; ++pass) {
      // The count goes in as rows wanted and comes back as rows delivered, so it is set again for
      // each pass. The row buffer is kept between passes, because later passes complete the pixels
      // of earlier ones.
      MLong count = ref.height;
      ASSERT_EQ(c.Decode(planes, pitches, &first, &count), 0);
      total += count;
    }
    EXPECT_EQ(total, passes * ref.height);
    for (int y = 0; y < ref.height; ++y) {
      // Files of depth 16 are unpacked as depth 8, since their decoded rows hold one byte per
      // sample.
      const std::vector<unsigned char> row = qmtest::AsRefChannels(
          qmtest::RowAsPil(rows.data() + y * stride, ref.width, pc.colorType, pc.depth == 16 ? 8 : pc.depth),
          pc.colorType, ref.channels);
      const size_t n = static_cast<size_t>(ref.width * ref.channels);
      ASSERT_EQ(row.size(), n);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(row[i], ref.samples[y * n + i]) << "row " << y << " sample " << i;
    }
  }
}

TEST(PngDecComponent, PropertyTable) {
  ReadStream in(ReadFile(FixturePath("ct2_d8.png")));
  Component c(MDecoder_PNGCreate);
  ASSERT_EQ(c.created, 0);
  MLong v = 0, wh[2] = {50, 50};
  // The target size is refused with 5 before Init; the same call succeeds at the end of this test.
  EXPECT_EQ(c.Set(0x1007, wh, 8), 5);
  // A refused Init leaves the component usable, as the next line relies on.
  EXPECT_EQ(c.Init(nullptr), 2);
  ASSERT_EQ(c.Init(in.s), 0);
  MDWord id = 0;
  EXPECT_EQ(c.ops()->GetTypeID(c.h, &id), 0);
  EXPECT_EQ(id, 0x81001004u);
  struct SetCase { MDWord id; MDWord size; MRESULT want; };
  MLong buf[4] = {4, 4, 4, 4};
  // Known ids that cannot be set answer 3, an unknown id answers 2, and 0x1007 answers 2 when the
  // size is not the 8 bytes it needs.
  for (const SetCase &s : {SetCase{0x1008, 4, 3}, SetCase{1, 4, 3}, SetCase{2, 8, 3}, SetCase{0x1006, 16, 3},
                           SetCase{0x1000, 4, 3}, SetCase{0x1005, 4, 3}, SetCase{0x1007, 4, 2}, SetCase{0x1007, 2, 2},
                           SetCase{0x4444, 4, 2}})
    EXPECT_EQ(c.Set(s.id, buf, s.size), s.want) << std::hex << s.id;
  EXPECT_EQ(c.Set(0x1007, nullptr, 8), 2);
  v = 77;
  // Success alone does not prove a value was written: 0x1005 answers 0 to an 8-byte buffer and
  // leaves it untouched. The marker 77 makes that visible. The three ids in the loop below refuse
  // the same size with 2.
  MLong pair[2] = {77, 77};
  EXPECT_EQ(c.Get(0x1005, pair, 8), 0);
  EXPECT_EQ(pair[0], 77) << "8 bytes: nothing written";
  EXPECT_EQ(c.Get(0x1005, &v), 0);
  EXPECT_EQ(v, 24);
  for (MDWord fourByte : {0x1000u, 0x1008u, 0x1401u})
    EXPECT_EQ(c.Get(fourByte, pair, 8), 2) << std::hex << fourByte;
  EXPECT_EQ(c.Get(0x1002, &v), 3);
  EXPECT_EQ(c.Get(0x1006, &v), 3);
  EXPECT_EQ(c.Get(0x1009, &v), 0);
  EXPECT_EQ(v, 1);
  BmpInfoHeader hdr = {};
  // The bit count in the header must agree with the 24 that 0x1005 reported above.
  EXPECT_EQ(c.Get(0x1204, &hdr, sizeof(hdr)), 0);
  EXPECT_EQ(hdr.biBitCount, 24);
  EXPECT_EQ(c.Get(0x7777, &v), 2);
  wh[0] = 6;
  wh[1] = 3;
  ASSERT_EQ(c.Set(0x1007, wh, 8), 0);
  MLong out[2] = {};
  EXPECT_EQ(c.Get(0x1007, out, 8), 0);
  EXPECT_EQ(out[0] * 100 + out[1], wh[0] * 100 + wh[1]);
}

// A PNG cut inside its image data: the first failing row ends the call with
// its code, and the rows delivered before it are counted.
TEST(PngDecComponent, StopsAtTheFirstFailingRow) {
  std::string bytes = ReadFile(FixturePath("large_rgb.png"));
  ASSERT_FALSE(bytes.empty());
  // Keeping two thirds leaves the PNG header intact, so Init and the size query succeed and the
  // damage shows only while rows are decoded.
  bytes.resize(bytes.size() * 2 / 3);
  ReadStream in(bytes);
  Component c(MDecoder_PNGCreate);
  ASSERT_EQ(c.Init(in.s), 0);
  MLong wh[2];
  ASSERT_EQ(c.Get(2, wh, 8), 0);
  const MLong stride = (wh[0] * 24 + 31) / 32 * 4;
  std::vector<unsigned char> rows(static_cast<size_t>(stride * wh[1]));
  MByte *planes[3] = {rows.data(), nullptr, nullptr};
  MLong pitches[3] = {stride, 0, 0}, first = 0, count = wh[1];
  EXPECT_NE(c.Decode(planes, pitches, &first, &count), 0);
  EXPECT_LT(count, wh[1]);
  // The count was overwritten with the rows delivered, so it is set anew. Asking for just one more
  // row must still fail, which means the failure is remembered between calls.
  count = 1;
  EXPECT_NE(c.Decode(planes, pitches, &first, &count), 0) << "libpng is not asked again";
}

std::string OutDir() {
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/png_component";
  // Repeated calls find the directory in place; the result is dropped for that reason.
  mkdir(dir.c_str(), 0755);
  return dir;
}

// Encoded through the component, decoded through the component: the rows
// come back exactly; the file is left for pngcheck.
TEST(PngEncComponent, RoundTripsAreExact) {
  struct EncCase { const char *name; MDWord format; MLong bits; };
  const EncCase cases[] = {{"bgr24", PAF_B8G8R8, 24}, {"bgra32", PAF_B8G8R8A8, 32}, {"grey8", PAF_GRAY8, 8},
                           {"index4", PAF_INDEX4, 4}, {"index8", PAF_INDEX8, 8}};
  const MLong w = 21, h = 9;
  for (const EncCase &ec : cases) {
    SCOPED_TRACE(ec.name);
    // At 4 bits a width of 21 takes 84 bits, padded to 12 bytes although only 10 and a half carry
    // pixels.
    const MLong stride = (w * ec.bits + 31) / 32 * 4;
    std::vector<unsigned char> rows(static_cast<size_t>(stride * h));
    // The pattern also fills the padding, which a PNG does not store, so the comparison further
    // down has to leave it out.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 37 + i / 11);
    std::vector<unsigned char> palette(1024);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<unsigned char>(i * 5);
    codectest::WriteStream out;
    {
      Component e(MEncoder_PNGCreate);
      ASSERT_EQ(e.created, 0);
      MDWord format = ec.format;
      MCodecEncParams p = {out.s, w, h, format, 3780, 3780};
      ASSERT_EQ(e.Init(&p), 0);
      // A supported format passes through unchanged, unlike the value 5 at the end of this test.
      EXPECT_EQ(e.Set(0x2002, &format, 4), 0);
      EXPECT_EQ(format, ec.format);
      if (ec.format == PAF_INDEX4 || ec.format == PAF_INDEX8) {
        // The palette has to be set between Init and the first rows, because PNG places it ahead
        // of the image data.
        ASSERT_EQ(e.Set(0x2001, palette.data(), 1024), 0);
      }
      MLong v = 0, wh[2];
      EXPECT_EQ(e.Get(1, &v), 0);
      EXPECT_EQ(v, 2);
      EXPECT_EQ(e.Get(2, wh, 8), 0);
      EXPECT_EQ(wh[0] * 100 + wh[1], w * 100 + h);
      // The palette can be set but not read back, so this answers 3 for direct-colour formats as
      // well.
      EXPECT_EQ(e.Get(0x2001, &v), 3);
      MByte *planes[3] = {rows.data(), nullptr, nullptr};
      MLong pitches[3] = {stride, 0, 0}, count = h;
      ASSERT_EQ(e.Encode(planes, pitches, &count), 0);
      EXPECT_EQ(count, h);
      // The stream is read only after the encoder is gone, so whatever it writes while closing is
      // included.
      EXPECT_EQ(e.Destroy(), 0);
    }
    const std::string bytes = out.Bytes();
    // Written before the decoder's checks, so the file is there to inspect even when one of them
    // fails.
    std::ofstream(OutDir() + "/" + ec.name + ".png", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ReadStream in(bytes);
    Component d(MDecoder_PNGCreate);
    ASSERT_EQ(d.Init(in.s), 0);
    std::vector<unsigned char> back(rows.size());
    MByte *planes[3] = {back.data(), nullptr, nullptr};
    MLong pitches[3] = {stride, 0, 0}, first = 0, count = h;
    ASSERT_EQ(d.Decode(planes, pitches, &first, &count), 0);
    const MLong rowBytes = (w * ec.bits + 7) / 8;
    // Counts the unused low bits in the last byte of a row: 84 bits leave 84 % 8 = 4, so 4 are
    // spare. The outer remainder turns the 8 of a row that ends on a byte boundary into 0.
    const int spareBits = static_cast<int>((8 - (w * ec.bits) % 8) % 8);
    for (MLong y = 0; y < h; ++y)
      for (MLong x = 0; x < rowBytes; ++x) {
        // PNG packs pixels from the high bit down, so with 4 spare bits the last byte is compared
        // under 0xF0. Other bytes are compared whole, and the stride padding is never reached.
        const int mask = x == rowBytes - 1 ? (0xFF << spareBits) & 0xFF : 0xFF;
        ASSERT_EQ(back[y * stride + x] & mask, rows[y * stride + x] & mask) << x << "," << y;
      }
  }
  // An unsupported format is rewritten to 2 in the caller's buffer.
  codectest::WriteStream out;
  Component e(MEncoder_PNGCreate);
  MCodecEncParams p = {out.s, 4, 4, PAF_B8G8R8, 0, 0};
  ASSERT_EQ(e.Init(&p), 0);
  MDWord five = 5;
  e.Set(0x2002, &five, 4);
  EXPECT_EQ(five, 2u);
  // The value is already the supported 2 here, so these two refusals can only come from the wrong
  // sizes.
  EXPECT_EQ(e.Set(0x2002, &five, 8), 2);
  EXPECT_EQ(e.Set(0x2002, &five, 2), 2);
}

}  // namespace
