// Pixel-format codes: the pairing table, its lookups and the two descriptors.
#include <gtest/gtest.h>

#include "imaging/pixel_format.h"

namespace {

// Two cursors walk the table together: the list of ids and the row index. Each id must own a
// primary row with bAlias 0, which may be followed at once by one alias row for the same id. A
// missing, extra or misplaced row puts the two out of step, and the next id check fails.
TEST(PixelFormatPairs, TableHoldsEveryPairInOrder) {
  // Id order of the rows, with 17 and 33 after 15 and 32 before 31.
  const MDWord order[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17,
                          33, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 31, 35,
                          37, 39, 40, 41, 42, 43};
  size_t row = 0;
  for (MDWord id : order) {
    // An assert and not an expect, because the lines below index the table with row and must not
    // run past its end.
    ASSERT_LT(row, (size_t)kColorPairCount);
    EXPECT_EQ(g_arrColorPair[row].dwOldID, id);
    EXPECT_EQ(g_arrColorPair[row].bAlias, 0u) << "id " << id;
    MDWord primary = g_arrColorPair[row].dwColorID;
    ++row;
    // The bound is tested first, so the last id does not read beyond the table. An id without an
    // alias leaves row on the next id's primary.
    if (row < (size_t)kColorPairCount && g_arrColorPair[row].dwOldID == id) {
      EXPECT_EQ(g_arrColorPair[row].bAlias, 1u);
      // The alias is the primary code with the colour-space selector cleared.
      EXPECT_EQ(g_arrColorPair[row].dwColorID, primary & ~0x1000u) << "id " << id;
      ++row;
    }
  }
  // Catches rows left over after the last listed id, which the loop would never visit.
  EXPECT_EQ(row, (size_t)kColorPairCount);
}

TEST(PixelFormatPairs, Lookups) {
  struct Case {
    MDWord id, code;
  };
  // The last three inputs have no row and come back unchanged, so a caller cannot tell a miss from
  // a hit by the result alone.
  const Case toNew[] = {{1, 0x16001777u},  {5, 0x15000454u},  {11, 0x50001210u}, {15, 0x50001811u},
                        {29, 0x64001000u}, {33, 0x15001333u}, {39, 0x50001a11u}, {42, 0x50001830u},
                        {16, 16},          {34, 34},          {0x70000002u, 0x70000002u}};
  for (const Case &c : toNew) EXPECT_EQ(MdUtilsOldColorID2New(c.id), c.code) << c.id;
  // Codes with and without the 0x1000 bit give the same id. The round trip is not exact for every
  // id: 11 maps to 0x50001210, but that code maps back to 7, whose row comes earlier.
  const Case toOld[] = {{7, 0x50001210u},  {7, 0x50000210u},  {8, 0x50001010u},
                        {8, 0x50000010u},  {9, 0x50001410u},  {9, 0x50000410u},
                        {10, 0x50001610u}, {10, 0x50000610u}, {15, 0x50000811u},
                        {15, 0x50001811u}, {29, 0x64000000u}, {29, 0x64001000u},
                        {32, 0x15000444u}, {43, 0x50000803u}};
  for (const Case &c : toOld) EXPECT_EQ(MdUtilsNewColorID2Old(c.code), c.id) << std::hex << c.code;
  // Codes without a row pass through unchanged.
  for (MDWord code : {0x50002811u, 0x50003811u, 0x70000002u, 0x17000777u})
    EXPECT_EQ(MdUtilsNewColorID2Old(code), code);
}

TEST(PixelFormatDescriptor, ColorIDs) {
  struct Case {
    MDWord code;
    MRESULT rc;
    MDWord h, v, bits, planes, step;
  };
  // In the three-plane 0x500008xx rows the low two hex digits are the factors minus one: 0x30
  // gives h 4 and v 1, 0x11 gives 2 and 2. 0x21 would be 3 by 2 and is refused. Rows with rc 3
  // leave out the other fields, which are not compared.
  const Case cases[] = {
      {0x16000777u, 0, 1, 1, 24, 1, 1}, {0x15000454u, 0, 1, 1, 16, 1, 1},
      {0x37001777u, 0, 1, 1, 32, 1, 1}, {0x13000777u, 3},
      {0x50000010u, 0, 1, 1, 16, 1, 1}, {0x50001710u, 0, 1, 1, 16, 1, 1},
      {0x50000600u, 0, 1, 1, 24, 1, 1}, {0x50000811u, 0, 2, 2, 8, 3, 1},
      {0x50003a11u, 0, 2, 2, 8, 3, 1},  {0x50000810u, 0, 2, 1, 8, 3, 1},
      {0x50000a01u, 0, 1, 2, 8, 3, 1},  {0x50000800u, 0, 1, 1, 8, 3, 1},
      {0x50000830u, 0, 4, 1, 8, 3, 1},  {0x50000803u, 0, 1, 4, 8, 3, 1},
      {0x50000821u, 3},                 {0x61000000u, 0, 1, 1, 8, 1, 1},
      {0x64001000u, 0, 1, 1, 8, 1, 1},  {0x70000002u, 0, 2, 2, 8, 3, 2},
      {0x70000003u, 3},                 {0x44000000u, 3},
  };
  for (const Case &c : cases) {
    // 99 matches no expected value, so an output that was not written shows up.
    MDWord h = 99, v = 99, bits = 99, planes = 99, step = 99;
    ASSERT_EQ(MdUtilsFormatColorIDEx(c.code, &h, &v, &bits, &planes, &step), c.rc) << std::hex << c.code;
    // Every output pointer may be null, and the result code must not depend on that.
    EXPECT_EQ(MdUtilsFormatColorIDEx(c.code, MNull, MNull, MNull, MNull, MNull), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(h + v + bits + planes + step, 5u * 99) << "nothing written on 3";
      continue;
    }
    EXPECT_EQ(h, c.h) << std::hex << c.code;
    EXPECT_EQ(v, c.v) << std::hex << c.code;
    EXPECT_EQ(bits, c.bits) << std::hex << c.code;
    EXPECT_EQ(planes, c.planes) << std::hex << c.code;
    EXPECT_EQ(step, c.step) << std::hex << c.code;
    MDWord planes2 = 0;
    // The form without step must agree with the extended one on the plane count.
    EXPECT_EQ(MdUtilsFormatColorID(c.code, MNull, MNull, MNull, &planes2), 0);
    EXPECT_EQ(planes2, c.planes);
  }
}

TEST(PixelFormatDescriptor, OldIds) {
  struct Case {
    MDWord id, code, h, v, bits, planes;
  };
  // Ids 16, 34 and 38 and the code 0x70000002 are returned as given, yet their layout is still
  // filled in.
  const Case cases[] = {
      {2, 0x16000777u, 1, 1, 24, 1},  {8, 0x50001010u, 1, 1, 16, 1},
      {15, 0x50001811u, 2, 2, 8, 3},  {19, 0x50001801u, 1, 2, 8, 3},
      {20, 0x50001810u, 2, 1, 8, 3},  {21, 0x50001800u, 1, 1, 8, 3},
      {22, 0x41000000u, 1, 1, 1, 1},  {27, 0x62000000u, 1, 1, 2, 1},
      {24, 0x43000000u, 1, 1, 4, 1},  {29, 0x64001000u, 1, 1, 8, 1},
      {30, 0x65000000u, 1, 1, 16, 1}, {34, 34, 1, 1, 32, 1},
      {37, 0x37000777u, 1, 1, 32, 1}, {42, 0x50001830u, 4, 1, 8, 3},
      {43, 0x50001803u, 1, 4, 8, 3},  {16, 16, 1, 1, 8, 1},
      {38, 38, 1, 1, 8, 1},           {0x70000002u, 0x70000002u, 2, 2, 8, 3},
  };
  for (const Case &c : cases) {
    // Every expected value is nonzero, so starting from zero exposes an output that was skipped.
    MDWord h = 0, v = 0, bits = 0, planes = 0;
    EXPECT_EQ(MdUtilsFormatOldColorID(c.id, &h, &v, &bits, &planes), c.code) << c.id;
    EXPECT_EQ(h, c.h) << c.id;
    EXPECT_EQ(v, c.v) << c.id;
    EXPECT_EQ(bits, c.bits) << c.id;
    EXPECT_EQ(planes, c.planes) << c.id;
  }
  EXPECT_EQ(MdUtilsFormatOldColorID(5, MNull, MNull, MNull, MNull), 0x15000454u);
}

}  // namespace
