// Line converters: every dispatch key against an independent model of the
// two pixel layouts, the masked and icon variants, the palette treatments and
// the worked examples of the routines.
#include <gtest/gtest.h>

#include <stdint.h>

#include <set>
#include <vector>

#include "imaging/color_depth.h"
#include "imaging/line_convert.h"
#include "imaging/line_routines.h"
#include "imaging/line_tables.h"

using namespace qm_lineconv;

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the line converters by building expected pixels with an independent model and comparing
// them with the converters' output byte by byte. Decode turns a source pixel into a colour and
// Encode turns that colour into destination bytes; the dispatch test runs each table key through
// both on seeded pseudo-random rows. The other tests pin return codes and context fields, palette
// treatments, hand-worked rows run straight on single routines, icon masks and colour depths.
// Converter state lives in an MdConvertContext, which the tests create for a key, configure with
// switches and palettes, use for a row and release.
int BitsOf(int id) {
  switch (id) {
    case 1: case 2: return 24;
    case 5: case 6: case 31: case 32: case 33: return 16;
    case 22: case 26: return 1;
    case 23: case 27: return 2;
    case 24: case 28: return 4;
    case 25: case 29: case 18: return 8;
    case 30: return 16;
    default: return 32;
  }
}

// Decides two things in the dispatch test: whether a palette must be set before converting, and
// which grey weighting Encode expects.
bool IsPalette(int id) { return id >= 22 && id <= 25; }

// Fields hold 0 to 255. Formats without alpha decode with a = 255, so Encode can write any layout
// from the same value.
struct Rgba {
  int r, g, b, a;
};

// --- The oracle: pixel layouts of the format ids, written independently ---

// True colour of source pixel i (5/6/4-bit fields widened by a left shift,
// grey levels as the converters expand them, palette entries B, G, R, A).
Rgba Decode(int id, const Bytes &row, int i, const Bytes &pal) {
  // Reads 16-bit pixels low byte first, whatever the byte order of the machine running the test.
  auto word = [&](int k) { return row[2 * k] | row[2 * k + 1] << 8; };
  // Packed pixels start at the high bits of a byte. For 2-bit pixel 5, per is 4, so the byte is
  // row[1] and the shift is 8 - 2 * 2 = 4, which picks bits 5 and 4.
  auto packed = [&](int bits) {
    const int per = 8 / bits;
    return (row[i / per] >> (8 - bits * (i % per + 1))) & ((1 << bits) - 1);
  };
  // Evaluated for every id, so the index falls back to 0 once i passes the last whole triple. A
  // 1-bit row of 37 pixels has 5 bytes, and &row[3 * i] would soon leave it. For 24-bit rows the
  // fallback is never taken.
  const uint8_t *p3 = &row[3 * (i < int(row.size() / 3) ? i : 0)];
  switch (id) {
    case 1: return {p3[0], p3[1], p3[2], 255};
    case 2: return {p3[2], p3[1], p3[0], 255};
    // The left shift leaves the low bits zero, so full fields decode to 248, 252 and 248 rather
    // than 255. Filling the low bits here would change the expected grey levels.
    case 5: { int w = word(i); return {(w >> 11) << 3, ((w >> 5) & 63) << 2, (w & 31) << 3, 255}; }
    case 6: { int w = word(i); return {(w & 31) << 3, ((w >> 5) & 63) << 2, (w >> 11) << 3, 255}; }
    case 31: { int w = word(i); return {(w & 31) << 3, ((w >> 5) & 31) << 3, ((w >> 10) & 31) << 3, 255}; }
    case 32: { int w = word(i); return {((w >> 10) & 31) << 3, ((w >> 5) & 31) << 3, (w & 31) << 3, 255}; }
    case 33: { int w = word(i); return {(w & 15) << 4, ((w >> 4) & 15) << 4, ((w >> 8) & 15) << 4, 255}; }
    case 34: return {row[4 * i + 3], row[4 * i + 2], row[4 * i + 1], row[4 * i]};
    case 36: return {row[4 * i], row[4 * i + 1], row[4 * i + 2], row[4 * i + 3]};
    case 37: return {row[4 * i + 2], row[4 * i + 1], row[4 * i], row[4 * i + 3]};
    case 22: case 23: case 24: case 25: {
      const int k = packed(BitsOf(id));
      return {pal[4 * k + 2], pal[4 * k + 1], pal[4 * k], pal[4 * k + 3]};
    }
    case 26: { int v = packed(1) ? 255 : 0; return {v, v, v, 255}; }
    // The four levels become 0, 85, 170 and 255, reaching full white, while the 4-bit case below
    // only shifts and stops at 240.
    case 27: { int v = packed(2) * 85; return {v, v, v, 255}; }
    case 28: { int v = packed(4) << 4; return {v, v, v, 255}; }
    case 29: return {row[i], row[i], row[i], 255};
    // Two bytes per pixel with the level in the first; the second is ignored here and alpha is
    // taken as 255.
    case 30: return {row[2 * i], row[2 * i], row[2 * i], 255};
  }
  return {0, 0, 0, 0};
}

// Destination pixel bytes of a colour. Grey: palettes weigh blue 29 / 255,
// every other source 30 >> 8.
Bytes Encode(int id, Rgba c, bool fromPalette) {
  // Drops the low bits of each channel and returns the word low byte first. Ids 5 and 6 share it
  // by exchanging which channel goes on top: top = 255 with the others 0 gives 0xF800, stored as
  // 00 F8.
  auto w565 = [](int top, int g, int bottom) {
    const int w = (top & 0xF8) << 8 | (g & 0xFC) << 3 | bottom >> 3;
    return Bytes{uint8_t(w), uint8_t(w >> 8)};
  };
  switch (id) {
    case 1: return {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
    case 2: return {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)};
    case 5: return w565(c.r, c.g, c.b);
    case 6: return w565(c.b, c.g, c.r);
    case 18: case 29:
      // The weights add up to their divisor in both forms, 76 + 150 + 29 = 255 and 76 + 150 + 30 =
      // 256, so white stays 255 either way. In between, the rounding can differ by one level,
      // which is why the caller must say where the colour came from.
      return {uint8_t(fromPalette ? (76 * c.r + 150 * c.g + 29 * c.b) / 255
                                  : (76 * c.r + 150 * c.g + 30 * c.b) >> 8)};
    case 34: return {uint8_t(c.a), uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)};
    case 35: return {uint8_t(c.a), uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
    case 36: return {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)};
    case 37: return {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), uint8_t(c.a)};
  }
  return {};
}

// Advances the caller's state, wrapping modulo 2^32, and returns its top byte. The low bits of
// such a generator repeat with short periods, so they are not used. Equal seeds give equal bytes,
// which keeps failures repeatable.
uint32_t Lcg(uint32_t &s) { return s = s * 1664525u + 1013904223u, s >> 24; }

// Ties a converter context to a scope, so a fatal assertion that leaves the test early still
// releases it. The constructor can only use EXPECT, since ASSERT needs a function returning void;
// a caller that depends on the context checks ctx itself.
struct Context {
  MdConvertContext *ctx = nullptr;
  explicit Context(MDWord key) { EXPECT_EQ(MdInitConvert(key, &ctx), 0); }
  ~Context() { MdUninitConvert(ctx); }
};

constexpr int kWidth = 37;  // odd, and leaves partial bytes for packed rows

Bytes RowOf(int id, uint32_t seed) {
  // Rounds up to whole bytes: 37 pixels of 1 bit take 5 bytes, of 4 bits 19 bytes. The spare bits
  // at the end are random too.
  const size_t bytes = (size_t(kWidth) * BitsOf(id) + 7) / 8;
  Bytes row(bytes);
  for (auto &b : row) b = uint8_t(Lcg(seed));
  return row;
}

}  // namespace

TEST(LineTables, KeyCountsAndUniqueness) {
  const LineTables &t = Tables();
  EXPECT_EQ(t.dispatchCount, 110u);
  EXPECT_EQ(t.maskedCount, 80u);
  EXPECT_EQ(t.iconCount, 12u);
  // A duplicated key would collapse in the set and bring its size below the table's count.
  std::set<MDWord> keys;
  for (size_t i = 0; i < t.dispatchCount; ++i) keys.insert(t.dispatch[i].key);
  EXPECT_EQ(keys.size(), 110u);
  // Masked keys are dispatch keys minus grey destinations, 16-bit sources
  // and 34 to 16 bits; icon keys have 32-bit destinations.
  for (size_t i = 0; i < t.maskedCount; ++i) {
    // A key holds the source id in the high 16 bits and the destination id in the low 16.
    const MDWord k = t.masked[i].key, s = k >> 16, d = k & 0xFFFF;
    EXPECT_TRUE(keys.count(k)) << s << "->" << d;
    EXPECT_TRUE(d != 18 && d != 29 && s != 5 && s != 6 && !(s >= 31 && s <= 33));
    EXPECT_FALSE(s == 34 && (d == 5 || d == 6));
  }
  for (size_t i = 0; i < t.iconCount; ++i) {
    const MDWord d = t.icon[i].key & 0xFFFF;
    EXPECT_TRUE(d == 36 || d == 37);
    EXPECT_TRUE(keys.count(t.icon[i].key));
  }
}

// Every key: a row of distinct random pixels (random palette for palette
// sources) gives exactly the destination layout of each pixel's colour.
// Without the alpha switch, 32-bit output carries alpha 255, except 36 <-> 37
// (alpha kept) and palette 8 to 34/35 (alpha left as it was).
TEST(LineTables, EveryDispatchKeyWritesTheDestinationLayout) {
  const LineTables &t = Tables();
  for (size_t n = 0; n < t.dispatchCount; ++n) {
    const MDWord key = t.dispatch[n].key;
    const int s = int(key >> 16), d = int(key & 0xFFFF);
    SCOPED_TRACE(::testing::Message() << s << " -> " << d);
    Context c(key);
    ASSERT_NE(c.ctx, nullptr);
    // Room for 256 entries of 4 bytes, enough for 8-bit indices; shallower sources look up only
    // the first entries.
    Bytes pal(4u << 8);
    uint32_t seed = key;
    for (auto &b : pal) b = uint8_t(Lcg(seed));
    if (IsPalette(s)) {
      ASSERT_EQ(MdSetPallette(c.ctx, pal.data(), nullptr), 0);
    }
    const Bytes src = RowOf(s, key * 7u + 1);
    // The length of an encoded pixel serves as the destination pixel size, so the buffer follows
    // the model and not the library's own depth table.
    const size_t px = Encode(d, {0, 0, 0, 0}, false).size();
    // The fill value makes bytes that the converter leaves alone recognisable; the alpha
    // expectation for palette 8 to 34/35 below relies on it.
    Bytes dst(px * kWidth, 0xA5);
    MdConvertLine(src.data(), dst.data(), kWidth, c.ctx);
    for (int i = 0; i < kWidth; ++i) {
      Rgba colour = Decode(s, src, i, pal);
      const bool keepsAlpha = (s == 36 || s == 37) && (d == 36 || d == 37);
      // Also covers source 34: its alpha byte is decoded but must not reach the output while the
      // alpha switch is off.
      if (!keepsAlpha) colour.a = 255;
      if (s == 25 && (d == 34 || d == 35)) colour.a = 0xA5;
      Bytes want = Encode(d, colour, IsPalette(s));
      // Equal ids mean a plain copy, expected as one source byte, so this suits one-byte formats
      // only. Id 18 needs it because Decode has no case for it; for id 29 the grey weights agree,
      // as 256 * v >> 8 = v.
      if (s == d) want = Bytes{src[i]};
      ASSERT_EQ(Bytes(dst.begin() + i * px, dst.begin() + (i + 1) * px), want) << "pixel " << i;
    }
  }
}

TEST(LineContext, InitFillModeAndPaletteBookkeeping) {
  MdConvertContext *ctx = nullptr;
  ASSERT_EQ(MdInitConvert(LineKey(25, 2), &ctx), 0);
  EXPECT_EQ(ctx->lineRoutine, _MdConvertIndex8ToRGB888);
  // Destination 2 is B, G, R, yet the routine is the one named for RGB888: the swap field carries
  // the byte order, and it must survive the change to the masked routine below.
  EXPECT_EQ(ctx->swap, 1u);
  EXPECT_EQ(ctx->sourceBits, 8);
  EXPECT_EQ(ctx->destinationBits, 24);
  // Mode 0 is refused with 2 and must leave the chosen routine in place.
  EXPECT_EQ(MdSetFillMode(ctx, 0), 2);
  EXPECT_EQ(ctx->lineRoutine, _MdConvertIndex8ToRGB888);
  EXPECT_EQ(MdSetFillMode(ctx, 1), 0);
  EXPECT_EQ(ctx->lineRoutine, _MdConvertIndex8ToRGB888WithMask);
  EXPECT_EQ(ctx->swap, 1u);
  // Starts from junk values, so the null and 0 expected below prove that the call wrote its
  // outputs although no palette was set.
  MByte *palette = reinterpret_cast<MByte *>(1);
  MDWord second = 7;
  EXPECT_EQ(MdGetPalette(ctx, &palette, &second), 0);
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(MdGetPalette(ctx, nullptr, &second), 2);
  MdUninitConvert(ctx);

  // A failed init must overwrite the caller's pointer with null, hence the junk start value.
  // Result 3 stands for a pair of ids without a converter.
  ctx = reinterpret_cast<MdConvertContext *>(1);
  EXPECT_EQ(MdInitConvert(LineKey(2, 25), &ctx), 3);
  EXPECT_EQ(ctx, nullptr);

  ASSERT_EQ(MdInitConvert(LineKey(5, 1), &ctx), 0);
  // Source 5 has no masked keys, so the switch fails with 3 and the plain routine stays usable.
  EXPECT_EQ(MdSetFillMode(ctx, 1), 3);
  EXPECT_EQ(ctx->lineRoutine, _MdConvertRGB565ToRGB888);
  // The icon switch picks an icon routine only for the twelve icon keys.
  MdSetbICOTransColor(ctx, 1);
  EXPECT_EQ(ctx->iconRoutine, nullptr);
  MdUninitConvert(ctx);
  ASSERT_EQ(MdInitConvert(LineKey(25, 37), &ctx), 0);
  // The argument is 0, yet the icon routine is still chosen: the selection depends on the key, not
  // on the value passed.
  MdSetbICOTransColor(ctx, 0);
  EXPECT_EQ(ctx->iconRoutine, _MdConvertIndex8ToRGBA8888_ICO);
  MdUninitConvert(ctx);
}

TEST(LineContext, ConvertRgbUsesATemporaryContext) {
  const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
  uint8_t dst[6] = {0};
  EXPECT_EQ(MdConvertRGB(src, dst, 1, 2, 2), 0);
  EXPECT_EQ(Bytes(dst, dst + 6), (Bytes{3, 2, 1, 6, 5, 4}));
  // An unsupported pair has to fail before anything is written, which the unchanged nines show.
  uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(MdConvertRGB(src, untouched, 2, 25, 2), 3);
  EXPECT_EQ(Bytes(untouched, untouched + 6), Bytes(6, 9));
}

// Source palettes after the transparency switches, entry by entry.
TEST(LineContext, PaletteTransparencyTreatments) {
  const Bytes in = {10, 20, 30, 40, 0, 0, 0, 128, 200, 100, 50, 0, 1, 2, 3, 255};
  // Entries are B, G, R, A. Over white, a channel c with alpha a becomes ((a * (c - 255)) >> 8) -
  // 1 modulo 256: for 10 at alpha 40, -9800 >> 8 = -39, and -40 is stored as 216. Alpha 0 gives
  // 255 and alpha 255 keeps the colour. The GIF cases ignore stored alpha: entries become opaque
  // except the transparent one, which turns white or gets alpha 0.
  struct Case {
    const char *name;
    MDWord png, gif, support;
    Bytes want;
  } cases[] = {
      {"copied", 0, 0, 0, in},
      {"png kept", 1, 0, 1, in},
      {"png over white", 1, 0, 0,
       {(uint8_t)(((40 * (10 - 255)) >> 8) - 1), (uint8_t)(((40 * (20 - 255)) >> 8) - 1),
        (uint8_t)(((40 * (30 - 255)) >> 8) - 1), 255, 127, 127, 127, 255, 255, 255, 255, 255, 1, 2, 3, 255}},
      {"gif white", 0, 1, 0, {10, 20, 30, 255, 0, 0, 0, 255, 200, 100, 50, 255, 255, 255, 255, 255}},
      {"gif alpha", 0, 1, 1, {10, 20, 30, 255, 0, 0, 0, 255, 200, 100, 50, 255, 1, 2, 3, 0}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Context c(LineKey(23, 36));  // 2-bit palette: 4 entries
    MdSetbTransColorPng(c.ctx, k.png);
    MdSetbTransColorGif(c.ctx, k.gif);
    MdSetbSupportTransparency(c.ctx, k.support);
    MdSetdwTransColorGif(c.ctx, 3);
    // Either the PNG or the GIF switch turns alpha on; the support switch does not affect it.
    EXPECT_EQ(c.ctx->alpha, (k.png | k.gif) ? 1u : 0u);
    ASSERT_EQ(MdSetPallette(c.ctx, in.data(), nullptr), 0);
    // The treated copy is read from the context, which is where the line routines look up their
    // colours.
    EXPECT_EQ(Bytes(c.ctx->sourcePalette, c.ctx->sourcePalette + 16), k.want);
  }
  // Destination palettes are copied for palette destinations only.
  Context rgb(LineKey(1, 2));
  EXPECT_EQ(MdSetPallette(rgb.ctx, in.data(), in.data()), 0);
  // Source 1 has no palette either, so the call reports success while keeping neither copy.
  EXPECT_EQ(rgb.ctx->sourcePalette, nullptr);
  EXPECT_EQ(rgb.ctx->destinationPalette, nullptr);
}

// The worked examples of the routines, one row each: (routine, context
// settings, source, destination before, destination after).
TEST(LineRoutines, WorkedExamples) {
  // Each row calls its routine directly, without the key tables, so the context settings that
  // MdInitConvert and the switches would make are given here by hand.
  struct Case {
    const char *name;
    MdLineRoutine routine;
    MDWord alpha, swap;
    // Selects the alpha convention when blending over white: a channel of 0 at alpha 64 becomes
    // 191 with 255 here, but 63 with 0.
    MByte transColor;
    // Without a palette the routines use built-in greys. 2-bit indices give 0, 0x40, 0x80 and
    // 0xC0, unlike the 2-bit grey format, whose levels are multiples of 85.
    Bytes palette;  // empty: none
    // Packed sources run from the high bits: 0x1B is 00 01 10 11, the indices 0, 1, 2, 3. 16-bit
    // words are low byte first: {0xFF, 0x7F} is 0x7FFF, whose green 31 doubles to 62 and gives
    // 0xFFDF.
    Bytes src;
    MLong width;
    // Both cover the whole output row. The 0x11 filling shows which bytes a masked routine skips:
    // 24 to 16 bits tests the source pixel, so (0, 0, 1) is written although it turns into 0x0000.
    Bytes before, after;
  } cases[] = {
      {"2-bit indices 0,1,2,3,2 (default greys)", _MdConvertIndex2ToRGB888, 0, 0, 255, {}, {0x1B, 0x80}, 5,
       Bytes(15, 0x11), {0, 0, 0, 0x40, 0x40, 0x40, 0x80, 0x80, 0x80, 0xC0, 0xC0, 0xC0, 0x80, 0x80, 0x80}},
      {"1-bit without palette is black and white", _MdConvertIndex1ToRGB888, 0, 0, 255, {}, {0x40}, 2,
       Bytes(6, 0x11), {0, 0, 0, 255, 255, 255}},
      {"4-bit without palette: grey ramp", _MdConvertIndex4ToRGB888, 0, 0, 255, {}, {0x1F}, 2,
       Bytes(6, 0x11), {0x10, 0x10, 0x10, 0xF0, 0xF0, 0xF0}},
      {"8-bit without palette: grey ramp", _MdConvertIndex8ToRGB565, 0, 0, 255, {}, {0xFF, 0x00}, 2,
       Bytes(4, 0x11), {0xFF, 0xFF, 0x00, 0x00}},
      {"4-bit grey levels from the high nibble", _MdConvertGray4ToRGB888, 0, 0, 255, {}, {0xF0, 0x10}, 3,
       Bytes(9, 0x11), {0xF0, 0xF0, 0xF0, 0, 0, 0, 0x10, 0x10, 0x10}},
      {"2-bit grey to 5-6-5", _MdConvertGray2ToRGB565, 0, 0, 255, {}, {0x1B}, 4,
       Bytes(8, 0x11), {0x00, 0x00, 0xAA, 0x52, 0x55, 0xAD, 0xFF, 0xFF}},
      {"over white, normal convention", _MdConvertB8G8R8A8ToRGB888, 1, 0, 255, {}, {0, 0, 255, 64}, 1,
       Bytes(3, 0x11), {191, 191, 255}},
      {"over white, inverted convention", _MdConvertB8G8R8A8ToRGB888, 1, 0, 0, {}, {0, 0, 255, 64}, 1,
       Bytes(3, 0x11), {63, 63, 255}},
      {"alpha off: colour as it is", _MdConvertB8G8R8A8ToRGB888, 0, 0, 255, {}, {0, 0, 255, 64}, 1,
       Bytes(3, 0x11), {0, 0, 255}},
      {"masked 4-bit palette: index 0 untouched", _MdConvertIndex4ToRGBA8888WithMask, 0, 0, 255,
       {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, {0x10, 0x20}, 3, Bytes(12, 0x11),
       {3, 2, 1, 0x11, 0x11, 0x11, 0x11, 0x11, 7, 6, 5, 0x11}},
      {"masked 24 to 16: black untouched, (0,0,1) written", _MdConvertRGB888ToRGB565WithMask, 0, 0, 255, {},
       {0, 0, 0, 0, 0, 1}, 2, Bytes(4, 0x11), {0x11, 0x11, 0x00, 0x00}},
      {"masked 1-bit grey: set bits write white, alpha 255", _MdConvertGray1ToRGBA8888WithMask, 0, 0, 255, {},
       {0x80}, 2, Bytes(8, 0x11), {255, 255, 255, 255, 0x11, 0x11, 0x11, 0x11}},
      {"masked 8-bit grey leaves alpha alone", _MdConvertGray8ToRGBA8888WithMask, 0, 0, 255, {}, {7, 0}, 2,
       Bytes(8, 0x11), {7, 7, 7, 0x11, 0x11, 0x11, 0x11, 0x11}},
      {"masked 16-bit grey: non-zero alpha over level 0", _MdConvertGray16ToRGBA8888WithMask, 1, 0, 255, {},
       {0, 9, 0, 0, 5, 0}, 3, Bytes(12, 0x11), {0x11, 0x11, 0x11, 9, 0x11, 0x11, 0x11, 0x11, 5, 5, 5, 0}},
      {"masked alpha-last 32-bit: zero test only with alpha on", _MdConvertB8G8R8A8ToRGB888WithMask, 0, 0, 255,
       {}, {0, 0, 0, 0}, 1, Bytes(3, 0x11), {0, 0, 0}},
      {"masked A8B8G8R8 flattens with alpha off", _MdConvertA8B8G8R8ToRGB888WithMask, 0, 0, 255, {},
       {64, 0, 0, 255, 0, 0, 0, 9}, 2, Bytes(6, 0x11), {191, 191, 255, 0x11, 0x11, 0x11}},
      {"8-bit palette to A,B,G,R: alpha only with the switch", _MdConvertIndex8ToARGB8888, 0, 0, 255,
       {1, 2, 3, 4}, {0}, 1, Bytes(4, 0x11), {0x11, 1, 2, 3}},
      {"8-bit palette to A,B,G,R with the switch", _MdConvertIndex8ToARGB8888, 1, 0, 255, {1, 2, 3, 4}, {0}, 1,
       Bytes(4, 0x11), {4, 1, 2, 3}},
      {"palette to 32 bits: entry alpha with the switch", _MdConvertIndex1ToRGBA8888, 1, 0, 255,
       {1, 2, 3, 4, 5, 6, 7, 8}, {0x40}, 2, Bytes(8, 0x11), {3, 2, 1, 4, 7, 6, 5, 8}},
      {"5-6-5 grey of red, green, blue, white", _MdConvertR5G6B5ToGRAY8, 0, 0, 255, {},
       {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, 4, Bytes(4, 0x11),
       {(76 * 248) >> 8, (150 * 252) >> 8, (30 * 248) >> 8, (76 * 248 + 150 * 252 + 30 * 248) >> 8}},
      {"B5G6R5 grey: red in the low field", _MdConvertB5G6R5ToGRAY8, 0, 0, 255, {},
       {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, 4, Bytes(4, 0x11),
       {(30 * 248) >> 8, (150 * 252) >> 8, (76 * 248) >> 8, (76 * 248 + 150 * 252 + 30 * 248) >> 8}},
      {"24-bit grey honours swap (B,G,R source)", _MdConverR8G8B8ToGREY, 0, 1, 255, {}, {255, 0, 0}, 1,
       Bytes(1, 0x11), {(30 * 255) >> 8}},
      {"palette grey weighs 29 / 255", _MdConverINDEX4ToGREY, 0, 0, 255,
       {0, 0, 0, 0, 255, 255, 255, 0, 255, 0, 0, 0}, {0x12, 0x00}, 3, Bytes(3, 0x11), {255, 29, 0}},
      {"5-5-5 to 5-6-5 doubles green", _MdConvertB5G5R5ToRGB565, 0, 0, 255, {}, {0xFF, 0x7F}, 1,
       Bytes(2, 0x11), {0xDF, 0xFF}},
      {"4-4-4 to 5-6-5 fills the tops of the fields", _MdConvertB4G4R4ToRGB565, 0, 0, 255, {}, {0x21, 0x03},
       1, Bytes(2, 0x11), {0x02, 0x31}},
      {"reverse 5-6-5", _MdConvertReverse565, 0, 0, 255, {}, {0x34, 0x12}, 1, Bytes(2, 0x11),
       {uint8_t(((0x1234 & 0x7E0) + (0x1234 >> 11) + (0x1234 << 11)) & 0xFF),
        uint8_t((((0x1234 & 0x7E0) + (0x1234 >> 11) + (0x1234 << 11)) >> 8) & 0xFF)}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Built on the stack and zeroed, so it owns nothing and must not be passed to MdUninitConvert.
    MdConvertContext ctx = {};
    ctx.alpha = k.alpha;
    ctx.swap = k.swap;
    ctx.transColor = k.transColor;
    Bytes pal = k.palette;
    // Padded to 256 entries, so an index beyond the short list in the case still reads inside the
    // buffer.
    pal.resize(1024, 0);
    // Null is what selects the built-in greys, so an empty list must not become a pointer to the
    // zero padding. pal has to outlive the routine call below.
    ctx.sourcePalette = k.palette.empty() ? nullptr : pal.data();
    Bytes dst = k.before;
    k.routine(k.src.data(), dst.data(), k.width, &ctx);
    EXPECT_EQ(dst, k.after);
  }
}

// Icon rows: colour as the unmasked twin, alpha 0 where the mask bit is set.
TEST(LineRoutines, IconMaskGivesAlpha) {
  const Bytes pal = {10, 20, 30, 40, 50, 60, 70, 80};
  Context c(LineKey(22, 37));
  ASSERT_EQ(MdSetPallette(c.ctx, pal.data(), nullptr), 0);
  MdSetbICOTransColor(c.ctx, 1);
  const uint8_t src[2] = {0x5A, 0x80};  // 0 1 0 1 1 0 1 0 | 1
  // The first four mask bits are set, so pixels 0 to 3 become transparent; the second byte checks
  // that the mask moves on at pixel 8.
  const uint8_t mask[2] = {0xF0, 0x00};
  Bytes dst(9 * 4, 0);
  MdConvertLine_ICO(src, mask, dst.data(), 9, c.ctx);
  for (int i = 0; i < 9; ++i) {
    const int index = (src[i / 8] >> (7 - i % 8)) & 1;
    // Opaque pixels get 255, not the 40 or 80 stored as the fourth byte of the palette entries.
    const Bytes want = {pal[4 * index], pal[4 * index + 1], pal[4 * index + 2], uint8_t(i < 4 ? 0 : 255)};
    EXPECT_EQ(Bytes(dst.begin() + 4 * i, dst.begin() + 4 * i + 4), want) << i;
  }
  // The 24-bit icon row honours swap: 1 -> 37 writes B, G, R, A.
  Context rgb(LineKey(1, 37));
  MdSetbICOTransColor(rgb.ctx, 1);
  const uint8_t px[3] = {1, 2, 3};
  const uint8_t none[1] = {0};
  uint8_t out[4] = {0};
  MdConvertLine_ICO(px, none, out, 1, rgb.ctx);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 2, 1, 255}));
}

// A GIF palette with its transparent entry: opaque white without support,
// alpha 0 with it (seen through a 32-bit row).
TEST(LineRoutines, GifTransparentEntry) {
  Bytes pal(16, 0);
  // Gives 1, 17, up to 241: all distinct and none equal to 0 or 255, so a replaced colour or alpha
  // cannot pass for the original.
  for (int i = 0; i < 16; ++i) pal[i] = uint8_t(16 * i + 1);
  for (MDWord support = 0; support < 2; ++support) {
    Context c(LineKey(23, 37));
    MdSetbTransColorGif(c.ctx, 1);
    MdSetdwTransColorGif(c.ctx, 3);
    MdSetbSupportTransparency(c.ctx, support);
    ASSERT_EQ(MdSetPallette(c.ctx, pal.data(), nullptr), 0);
    const uint8_t src[1] = {0x1B};  // 0 1 2 3
    Bytes dst(16, 0);
    MdConvertLine(src, dst.data(), 4, c.ctx);
    const Bytes entry3 = support ? Bytes{pal[12], pal[13], pal[14], 0} : Bytes{255, 255, 255, 255};
    EXPECT_EQ(Bytes(dst.begin() + 12, dst.end()), entry3);
    // The other entries turn opaque in both modes: entry 0 comes out with alpha 255 instead of its
    // stored 49.
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 4), (Bytes{pal[0], pal[1], pal[2], 255}));
  }
}

// Ids that no rule below covers must report 0. That includes 18, which BitsOf counts as 8 bits, so
// the two functions are not interchangeable.
TEST(ColorDepth, BitsPerPixelOfEveryId) {
  for (MDWord id = 0; id <= 44; ++id) {
    MDWord want = 0;
    if (id >= 1 && id <= 4) want = 24;
    if (id == 5 || id == 6 || id == 17 || (id >= 31 && id <= 33)) want = 16;
    // The depth doubles with each id: 24 gives 1 << 2 = 4 bits, and in the grey run below 30 gives
    // 1 << 4 = 16.
    if (id >= 22 && id <= 25) want = 1u << (id - 22);
    if (id >= 26 && id <= 30) want = 1u << (id - 26);
    if (id >= 34 && id <= 37) want = 32;
    EXPECT_EQ(MdUtilsGetColorDepth(id), want) << id;
  }
}
