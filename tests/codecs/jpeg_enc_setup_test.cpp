// The encoder's set-up: quality scaling of the quantisation tables, divisors
// of 16-bit tables, the DQT transposition, Huffman code derivation and its
// refusals, and the component records of each colour mode.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "codecs/jpeg/enc_header.h"
#include "codecs/jpeg/enc_setup.h"
#include "codecs/jpeg/enc_writer.h"
#include "support/jpeg_enc_rig.h"

using namespace jpegrig;

namespace {

// A 16x16 encoder writing to its own sink. The destructor body runs before the members are
// destroyed, so the sink still exists during JpgEncUninit.
struct Rig {
  Sink sink;
  JpgEncoder *enc = nullptr;
  explicit Rig(int layout = 1, int mode = 0) {
    JpgEncCreateParams p = SinkParams(&sink, 16, 16, layout, mode);
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(JpgEncInit(&enc, &p, nullptr, 0), 0);
  }
  ~Rig() { JpgEncUninit(enc); }
};

TEST(JpegEncQuality, ScaledTables) {
  // The expected values follow the libjpeg rule: scale is 5000 / quality below 50 and 200 - 2 *
  // quality from there on, and an entry is (base * scale + 50) / 100, clamped to 1..255. Quality
  // 75 gives scale 50, so 16 becomes 850 / 100 = 8. Qualities of 0 and below act as 1, those above
  // 100 as 100.
  struct Case {
    int quality;
    int lum0, lum63, chr0, dcAdjust;
  } cases[] = {
      {50, 16, 99, 17, 1},   // Annex K as it stands
      {10, 80, 255, 85, 1},  // scale 500: 16 * 5 = 80, 99 * 5 clipped
      {1, 255, 255, 255, 1}, {0, 255, 255, 255, 1}, {-7, 255, 255, 255, 1},
      {75, 8, 50, 9, 1},     {90, 3, 20, 3, 2},     {95, 2, 10, 2, 2},
      {96, 1, 8, 1, 5},      {100, 1, 1, 1, 5},     {250, 1, 1, 1, 5},
  };
  for (const Case &c : cases) {
    Rig rig;
    JpgSetQuality(rig.enc, c.quality);
    EXPECT_EQ(rig.enc->quant[0]->q[0], c.lum0) << c.quality;
    EXPECT_EQ(rig.enc->quant[0]->q[63], c.lum63) << c.quality;
    EXPECT_EQ(rig.enc->quant[1]->q[0], c.chr0) << c.quality;
    EXPECT_EQ(rig.enc->dcAdjust, c.dcAdjust) << c.quality;
  }
  Rig rig;
  JpgSetQuality(rig.enc, 50);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(rig.enc->quant[0]->q[i], jpg_std_luminance_quant_tbl[i]);
    EXPECT_EQ(rig.enc->quant[1]->q[i], jpg_std_chrominance_quant_tbl[i]);
  }
}

// Tables with entries above 255 (taken over from a decoder) get computed
// divisors and go out as 16-bit DQT under SOF1.
TEST(JpegEncQuality, WideTablesGoOutAs16BitUnderSof1) {
  // The expected values are 32768 / q rounded to nearest: 128.5 gives 129, 109.2 gives 109, and
  // 0.500008 still gives 1 rather than a zero multiplier.
  EXPECT_EQ(JpgEncReciprocal(255), 129u);
  EXPECT_EQ(JpgEncReciprocal(300), 109u);
  EXPECT_EQ(JpgEncReciprocal(65535), 1u);
  // Layout 0 has a single component, so no 8-bit chroma table turns up among the DQT segments
  // checked below.
  Rig rig(0);
  rig.enc->quant[0]->q[1] = 300;  // row 0, column 1: zig-zag position 1
  // The divisors are derived from the table, so they have to be recomputed after the entry is
  // changed by hand.
  JpgEncCreateQuantScale(rig.enc);
  EXPECT_EQ(rig.enc->comp[0]->divisors[1], (jpg_aanscale_tbl[1] * 109u) >> 15);
  ASSERT_EQ(JpgEncWriteHeader(rig.enc), 0);
  ASSERT_EQ(JpgHufFlush(&rig.enc->writer), 0);
  auto segs = Segments(rig.sink.data);
  bool sof1 = false;
  for (const Segment &s : segs) {
    if (s.marker == 0xDB) {
      // The length field counts itself (2), the precision and table byte (1) and 64 entries of 2
      // bytes: 131.
      EXPECT_EQ(s.length, 2u + 1 + 128);
      // The offset points at the marker, so + 4 passes marker and length. In 0x10 the high nibble
      // means 16-bit entries and the low one is table 0; entry 0 fills + 5 and + 6.
      EXPECT_EQ(rig.sink.data[s.offset + 4], 0x10);
      EXPECT_EQ(rig.sink.data[s.offset + 7], 0x01);  // entry 1, high byte
      EXPECT_EQ(rig.sink.data[s.offset + 8], 0x2C);  // 300 = 0x012C
    }
    sof1 = sof1 || s.marker == 0xC1;
    // Baseline SOF0 permits 8-bit tables alone, so it must not appear beside a 16-bit one.
    EXPECT_NE(s.marker, 0xC0);
  }
  EXPECT_TRUE(sof1);
}

TEST(JpegEncQuality, RotationTransposesTheTables) {
  Rig rig;
  JpgSetQuality(rig.enc, 50);
  EXPECT_EQ(JpgEncRotateDQT(rig.enc, 45), 0x8001);
  // A half turn keeps horizontal and vertical frequencies on their axes, so the table stays as it
  // was; a quarter turn swaps them.
  EXPECT_EQ(JpgEncRotateDQT(rig.enc, 180), 0);
  EXPECT_EQ(rig.enc->quant[0]->q[1], 11);
  EXPECT_EQ(JpgEncRotateDQT(rig.enc, 90), 0);
  EXPECT_EQ(rig.enc->quant[0]->q[1], 12);  // was (1, 0)
  EXPECT_EQ(rig.enc->quant[0]->q[8], 11);
  // The standard chrominance table is symmetric, so (0, 2) and (2, 0) are both 24 and transposing
  // does not show here.
  EXPECT_EQ(rig.enc->quant[1]->q[2], 24);
}

TEST(JpegEncHuffman, RefusedTables) {
  struct Case {
    const char *name;
    std::vector<int> counts;  // lengths 1 to 16
    std::vector<int> symbols;
    // Size of the derived code table, which also bounds the symbols: 12 entries for DC, 256 for
    // AC.
    int entries;
  } cases[] = {
      {"257 codes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255 /* + 2 below */}, {}, 256},
      {"a code that does not fit its length", {3}, {0, 1, 2}, 12},
      {"a symbol listed twice", {0, 2}, {5, 5}, 256},
      {"a DC symbol above 11", {0, 1}, {12}, 12},
  };
  for (const Case &c : cases) {
    Rig rig;
    JpgEncHuffTable t = {};
    // bits is indexed by code length, so counts[0] goes to bits[1].
    for (size_t l = 0; l < c.counts.size(); ++l) t.bits[l + 1] = static_cast<MByte>(c.counts[l]);
    // A count is one byte and cannot hold 257, so the total is split: 255 codes of 16 bits and 2
    // of 14.
    if (c.counts.size() == 16) t.bits[14] = 2;  // 257 in all
    for (size_t i = 0; i < c.symbols.size(); ++i) t.vals[i] = static_cast<MByte>(c.symbols[i]);
    std::vector<JpgHuffCode> codes(c.entries);
    EXPECT_EQ(MakeStdHuffCodeTable(rig.enc, &t, codes.data(), c.entries), 0x8001) << c.name;
  }
  // The typical tables derive; the luminance DC code of size 0 is 00.
  Rig rig;
  EXPECT_EQ(rig.enc->writer.dc[0][0].len, 2);
  EXPECT_EQ(rig.enc->writer.dc[0][0].code, 0);
  EXPECT_EQ(rig.enc->writer.ac[0][0].len, 4);  // end of block 1010
  EXPECT_EQ(rig.enc->writer.ac[0][0].code, 10);
}

TEST(JpegEncComponents, RecordsOfEachColourMode) {
  struct Case {
    int layout, mode;
    // blocks is the sum of h * v over the components: 4 + 1 + 1 = 6 with 2x2 luma, 2 + 1 + 1 = 4
    // with 2x1.
    int comps, blocks, maxH, maxV, yh, yv;
  } cases[] = {
      {1, 3, 3, 6, 2, 2, 2, 2},  // planar layouts ignore the record's mode
      {5, 1, 3, 4, 2, 1, 2, 1}, {5, 2, 3, 4, 1, 2, 1, 2}, {5, 3, 3, 3, 1, 1, 1, 1},
      {5, 4, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1, 1, 1}, {7, 3, 3, 4, 2, 1, 2, 1},  // packed 4:2:2 at most 1
  };
  for (const Case &c : cases) {
    Rig rig(c.layout, c.mode);
    EXPECT_EQ(rig.enc->compCount, c.comps) << c.layout << "/" << c.mode;
    EXPECT_EQ(rig.enc->blocksInMCU, c.blocks) << c.layout << "/" << c.mode;
    EXPECT_EQ(rig.enc->maxH, c.maxH);
    EXPECT_EQ(rig.enc->maxV, c.maxV);
    EXPECT_EQ(rig.enc->comp[0]->h, c.yh);
    EXPECT_EQ(rig.enc->comp[0]->v, c.yv);
    if (c.comps == 3) {
      EXPECT_EQ(rig.enc->comp[1]->quantSel, 1);
      EXPECT_EQ(rig.enc->comp[2]->acSel, 1);
      EXPECT_EQ(rig.enc->comp[2]->id, 3);
    } else {
      EXPECT_EQ(rig.enc->comp[1], nullptr);
    }
  }
}

}  // namespace
