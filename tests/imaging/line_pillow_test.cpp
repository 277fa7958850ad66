// Palette and grey rows against Pillow's raw decoders: the unpacking of 1-,
// 2-, 4- and 8-bit palette rows with the palette lookup, 1-bit grey and 2-bit
// grey, byte for byte (rows made by tools/imaging/line_pillow_rows.py).
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "imaging/line_convert.h"
#include "imaging/line_tables.h"

namespace {

struct PillowRow {
  const char *rawmode;
  int bits;
  bool palette;
  int width;
  std::vector<uint8_t> src, paletteRgb, rgb;
};

const PillowRow kRows[] = {
#include "imaging/fixtures/line_pillow_rows.inc"
};

}  // namespace

TEST(LinePillow, PaletteAndGreyRowsMatchPillow) {
  for (const PillowRow &row : kRows) {
    SCOPED_TRACE(row.rawmode);
    // Palette ids 22-25 and grey ids 26, 27 by depth; destination 1 is R, G, B.
    const int bitsIndex = row.bits == 1 ? 0 : row.bits == 2 ? 1 : row.bits == 4 ? 2 : 3;
    const MDWord source = (row.palette ? 22 : 26) + bitsIndex;
    MdConvertContext *ctx = nullptr;
    ASSERT_EQ(MdInitConvert(qm_lineconv::LineKey(source, 1), &ctx), 0);
    if (row.palette) {
      std::vector<uint8_t> bgra(4u << row.bits, 0);
      for (size_t i = 0; i < bgra.size() / 4; ++i) {
        bgra[4 * i] = row.paletteRgb[3 * i + 2];
        bgra[4 * i + 1] = row.paletteRgb[3 * i + 1];
        bgra[4 * i + 2] = row.paletteRgb[3 * i];
      }
      ASSERT_EQ(MdSetPallette(ctx, bgra.data(), nullptr), 0);
    }
    std::vector<uint8_t> out(3 * row.width, 0);
    MdConvertLine(row.src.data(), out.data(), row.width, ctx);
    EXPECT_EQ(out, row.rgb);
    MdUninitConvert(ctx);
  }
}
