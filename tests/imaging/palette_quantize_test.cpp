// Palette quantiser: byte-exact against the reference model of
// tools/imaging/quantize_reference.py, hand-worked cases, the colour-count
// limits, and PSNR floors on the scene photos next to Pillow's median cut.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/palette_quantize.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ModelCase {
  const char *name;
  MDWord width, height, colours;
  Bytes rgb, indices, palette;
};

const ModelCase kModelCases[] = {
#include "imaging/fixtures/quantize_cases.inc"
};

size_t RgbStride(MDWord w) { return (3 * size_t(w) + 3) / 4 * 4; }
size_t IndexStride(MDWord w) { return (size_t(w) + 3) / 4 * 4; }

// A picture of one colour repeated.
Bytes Solid(MDWord w, MDWord h, uint8_t b0, uint8_t b1, uint8_t b2) {
  Bytes rgb(RgbStride(w) * h, 0);
  for (MDWord y = 0; y < h; ++y) {
    for (MDWord x = 0; x < w; ++x) {
      uint8_t *p = &rgb[y * RgbStride(w) + 3 * x];
      p[0] = b0, p[1] = b1, p[2] = b2;
    }
  }
  return rgb;
}

}  // namespace

TEST(PaletteQuantize, MatchesTheReferenceModel) {
  for (const ModelCase &c : kModelCases) {
    SCOPED_TRACE(c.name);
    Bytes indices(IndexStride(c.width) * c.height, 0);
    Bytes palette(4 * c.colours, 0);
    ASSERT_EQ(convert_RGB24_to_palette(c.rgb.data(), indices.data(), c.width, c.height, c.colours,
                                       palette.data()),
              0);
    EXPECT_EQ(palette, c.palette);
    EXPECT_EQ(indices, c.indices);
  }
}

// One colour: one box whose slab medians give entry 0; bin 8 is byte 130,
// bin 15 byte 243; every index is 0; the fourth byte and unused entries keep
// the buffer's bytes.
TEST(PaletteQuantize, OneColourGivesOneEntryFromItsBin) {
  const Bytes rgb = Solid(5, 3, 0x87, 0x10, 0xF3);
  Bytes indices(IndexStride(5) * 3, 0x77);
  Bytes palette(4 * 16, 0xCC);
  palette[4] = palette[5] = palette[6] = 0;  // entry 1 near black, far from the pixels
  ASSERT_EQ(convert_RGB24_to_palette(rgb.data(), indices.data(), 5, 3, 16, palette.data()), 0);
  EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 4), (Bytes{130, 16, 243, 0xCC}));
  EXPECT_EQ(Bytes(palette.begin() + 8, palette.end()), Bytes(4 * 14, 0xCC));
  for (MDWord y = 0; y < 3; ++y) {
    EXPECT_EQ(Bytes(indices.begin() + y * 8, indices.begin() + y * 8 + 5), Bytes(5, 0));
    EXPECT_EQ(Bytes(indices.begin() + y * 8 + 5, indices.begin() + y * 8 + 8), Bytes(3, 0x77));
  }
  // A single pixel takes its box's lower corner: bins (15, 0, 0) at 32 colours
  // (4 x 4 x 4 start) end as [15, 16) x [0, 1) x [0, 1).
  const Bytes one = Solid(1, 1, 0xFF, 0x00, 0x0F);
  Bytes index(4, 0x77), pal(4 * 32, 0);
  ASSERT_EQ(convert_RGB24_to_palette(one.data(), index.data(), 1, 1, 32, pal.data()), 0);
  EXPECT_EQ(Bytes(pal.begin(), pal.begin() + 3), (Bytes{243, 0, 0}));
  EXPECT_EQ(index[0], 0);
}

// Two colours in one start cell: the first split cuts the cell between them
// at the median slab; the larger half becomes entry 0.
TEST(PaletteQuantize, KnownSplitAndCut) {
  // 3 pixels of bin (0, 0, 2) and 1 of bin (0, 0, 5): both in the 8-bin cell
  // at 16 colours. Byte 2 is the longest side (ties go to byte 2); half = 2 is
  // reached at slab 2, so the cut is at 3: [0, 3) holds 3, [3, 8) holds 1.
  Bytes rgb(RgbStride(4), 0);
  const uint8_t px[4][3] = {{0, 0, 0x20}, {0, 0, 0x20}, {0, 0, 0x20}, {0, 0, 0x50}};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = px[i][k];
  }
  Bytes indices(4, 0), palette(4 * 16, 0xCC);
  ASSERT_EQ(convert_RGB24_to_palette(rgb.data(), indices.data(), 4, 1, 16, palette.data()), 0);
  // Each box ends as its one bin: entry 0 = bin 2 (byte 32), entry 1 = bin 5 (81).
  EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 3), (Bytes{0, 0, 32}));
  EXPECT_EQ(Bytes(palette.begin() + 4, palette.begin() + 7), (Bytes{0, 0, 81}));
  EXPECT_EQ(indices, (Bytes{0, 0, 0, 1}));
}

// Colour counts: below 16 and above 256 are refused and write nothing; the
// rest run (under the sanitizers too: the box array holds all 64 start cells
// when fewer colours are asked for).
TEST(PaletteQuantize, ColourCountLimits) {
  Bytes rgb(RgbStride(64) * 64);
  uint32_t s = 1;
  for (auto &b : rgb) b = uint8_t((s = s * 1103515245u + 12345u) >> 23);
  const struct {
    MDWord colours;
    MRESULT want;
  } cases[] = {{15, 1}, {16, 0}, {32, 0}, {63, 0}, {64, 0}, {256, 0}, {257, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.colours);
    Bytes indices(64 * 64, 0xEE), palette(4 * 257, 0xEE);
    EXPECT_EQ(convert_RGB24_to_palette(rgb.data(), indices.data(), 64, 64, c.colours, palette.data()), c.want);
    if (c.want != 0) {
      EXPECT_EQ(indices, Bytes(64 * 64, 0xEE));
      EXPECT_EQ(palette, Bytes(4 * 257, 0xEE));
    } else {
      for (uint8_t i : indices) ASSERT_LT(i, c.colours);
      EXPECT_EQ(palette[4 * c.colours], 0xEE);  // nothing past the last entry
    }
  }
}

TEST(PaletteQuantize, BadArgumentsAndSizes) {
  Bytes palette(4 * 16, 0), indices(4, 0xEE);
  EXPECT_EQ(convert_RGB24_to_palette(nullptr, indices.data(), 1, 1, 16, palette.data()), 1);
  // Height 0: the map is built from the palette buffer; nothing else happens.
  EXPECT_EQ(convert_RGB24_to_palette(nullptr, nullptr, 4, 0, 16, palette.data()), 0);
  // Error rows that cannot be had (3 x 4 x (width + 2) bytes beyond 32 bits):
  // 4, and no index written.
  const Bytes tiny = Solid(1, 1, 1, 2, 3);
  EXPECT_EQ(convert_RGB24_to_palette(tiny.data(), indices.data(), 0x40000000u, 1, 16, palette.data()), 4);
  EXPECT_EQ(indices, Bytes(4, 0xEE));
}

// PSNR of our 128 colours next to Pillow's median cut on the scene photos,
// decoded by the host step tools/imaging/quantize_photos.py. Ours are below
// by design (4-bit bins); the floors lock the measured values.
TEST(PaletteQuantize, PhotoPsnrFloors) {
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/quantize_photos/";
  std::ifstream manifest(dir + "manifest.txt");
  std::string name;
  MDWord w, h;
  double pillow;
  int seen = 0;
  // Floors per photo (our measured PSNR rounded down to 0.1 dB).
  const struct {
    const char *name;
    double floor;
  } kFloors[] = {
      {"2007_007763.rgb", 29.9}, {"2008_001009.rgb", 31.9}, {"2008_001322.rgb", 28.9},
      {"2008_002079.rgb", 29.4}, {"2008_002470.rgb", 30.1}, {"2008_002506.rgb", 29.3},
      {"2008_004176.rgb", 29.1}, {"2008_007676.rgb", 31.8}, {"2009_004587.rgb", 29.9},
  };
  while (manifest >> name >> w >> h >> pillow) {
    std::ifstream f(dir + name, std::ios::binary);
    Bytes rgb(RgbStride(w) * h);
    f.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
    ASSERT_TRUE(f.good()) << name;
    Bytes indices(IndexStride(w) * h), palette(4 * 128, 0);
    ASSERT_EQ(convert_RGB24_to_palette(rgb.data(), indices.data(), w, h, 128, palette.data()), 0);
    double sum = 0;
    for (MDWord y = 0; y < h; ++y) {
      for (MDWord x = 0; x < w; ++x) {
        const uint8_t *p = &rgb[y * RgbStride(w) + 3 * x];
        const uint8_t *e = &palette[4 * indices[y * IndexStride(w) + x]];
        for (int k = 0; k < 3; ++k) sum += double(p[k] - e[k]) * (p[k] - e[k]);
      }
    }
    const double psnr = 10 * log10(255.0 * 255.0 / (sum / (3.0 * w * h)));
    printf("%s: ours %.2f dB, Pillow median cut %.2f dB\n", name.c_str(), psnr, pillow);
    for (const auto &k : kFloors) {
      if (name == k.name) {
        EXPECT_GE(psnr, k.floor) << name;
      }
    }
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "no scene photos (eval/voc9 under QM_DATA_DIR, decoded by the host step)";
}
