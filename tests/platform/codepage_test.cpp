// Code-page glue over ICU ("windows-936-2000") against fixtures made once
// with ICU's uconv (tools/fixtures/codepage_fixtures.py), and its status
// handling: refused arguments, an output that fills the destination exactly,
// -1 source lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qmstring.h"
#include "support/text_fixture_lines.h"

namespace {

const std::string kCases = std::string(QM_TEST_SOURCE_DIR) + "/platform/fixtures/codepage/cases.txt";

TEST(CodePage, MatchesUconvBothWays) {
  int wide = 0, multi = 0;
  for (const auto &row : textfix::ReadFields(kCases)) {
    ASSERT_EQ(row.size(), 3u);
    // A "W" row holds 16-bit units and the bytes expected from them; any other row goes from bytes
    // to units.
    if (row[0] == "W") {
      std::vector<uint16_t> src = textfix::HexUnits(row[1]);
      std::string want = textfix::HexBytes(row[2]);
      // Eight spare places keep the output from filling exactly, which would count as a failure.
      std::vector<char> out(want.size() + 8, 'x');
      MLong n = MWideCharToMultiByte(0, src.data(), static_cast<MLong>(src.size()), out.data(),
                                     static_cast<MLong>(out.size()));
      // A failed conversion returns 0 and is compared as an empty string, so it shows as a
      // mismatch with the row printed.
      EXPECT_EQ(std::string(out.data(), static_cast<size_t>(n > 0 ? n : 0)), want) << row[1];
      ++wide;
    } else {
      std::string src = textfix::HexBytes(row[1]);
      std::vector<uint16_t> want = textfix::HexUnits(row[2]);
      std::vector<MWord> out(want.size() + 8, 0x7777);
      MLong n = MMultiByteToWideChar(1, src.data(), static_cast<MLong>(src.size()), out.data(),
                                     static_cast<MLong>(out.size()));
      EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + (n > 0 ? n : 0)), want) << row[1];
      ++multi;
    }
  }
  // Without these counts a missing or shortened fixture file would pass with nothing compared.
  EXPECT_GT(wide, 40);
  EXPECT_GT(multi, 40);
}

TEST(CodePage, RefusedArguments) {
  const MWord w[] = {0x4E2D, 0x6587, 0};
  char mb[16];
  MWord wb[16];
  // Code pages 0 and 1 are the ones converted elsewhere in these tests; 2 and 0xFFFFFFFF are
  // refused with 0.
  EXPECT_EQ(MWideCharToMultiByte(2, w, -1, mb, 16), 0);
  EXPECT_EQ(MWideCharToMultiByte(0xFFFFFFFFu, w, -1, mb, 16), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, nullptr, -1, mb, 16), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, w, -1, nullptr, 16), 0);
  // Source and destination at the same address are refused, since the output would overwrite input
  // still to be read.
  EXPECT_EQ(MWideCharToMultiByte(0, w, -1, reinterpret_cast<char *>(const_cast<MWord *>(w)), 16), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, w, -1, mb, -5), 0);
  EXPECT_EQ(MMultiByteToWideChar(2, "ab", -1, wb, 16), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, nullptr, -1, wb, 16), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, "ab", -1, nullptr, 16), 0);
  char same[8] = "ab";
  EXPECT_EQ(MMultiByteToWideChar(0, same, -1, reinterpret_cast<MWord *>(same), 4), 0);
}

TEST(CodePage, ExactFillFailsAndMinusOneReadsToTerminator) {
  const MWord w[] = {0x4E2D, 0x6587, 'A', 0};  // d6 d0 ce c4 41
  char mb[8];
  // The result is 5 bytes, two for each of the first two characters and one for the letter. With
  // the terminator it needs 6.
  EXPECT_EQ(MWideCharToMultiByte(0, w, -1, mb, 5), 0);  // no room for a terminator
  memset(mb, 'x', sizeof(mb));
  EXPECT_EQ(MWideCharToMultiByte(0, w, -1, mb, 6), 5);
  // Compares 6 bytes, so the terminator after the 5 counted ones is checked too.
  EXPECT_EQ(std::string(mb, 6), std::string("\xd6\xd0\xce\xc4" "A", 6));
  EXPECT_EQ(MWideCharToMultiByte(1, w, 2, mb, 8), 4);  // explicit length: the first two units
  EXPECT_EQ(MWideCharToMultiByte(0, w, 0, mb, 8), 0);  // nothing to convert
  EXPECT_EQ(MWideCharToMultiByte(0, w, -1, mb, 3), 0);  // too small: an ICU error

  MWord wb[8];
  EXPECT_EQ(MMultiByteToWideChar(0, "\xd6\xd0\xce\xc4" "A", -1, wb, 3), 0);
  // Three units and a terminator need 4 places; the returned count leaves the terminator out.
  EXPECT_EQ(MMultiByteToWideChar(0, "\xd6\xd0\xce\xc4" "A", -1, wb, 4), 3);
  EXPECT_EQ(wb[0], 0x4E2D);
  EXPECT_EQ(wb[2], 'A');
  EXPECT_EQ(wb[3], 0);
  // The source length counts bytes, so 2 covers just the first character.
  EXPECT_EQ(MMultiByteToWideChar(0, "\xd6\xd0\xce\xc4" "A", 2, wb, 8), 1);
  EXPECT_EQ(MMultiByteToWideChar(0, "\xd6\xd0", -1, wb, 1), 0);
}

}  // namespace
