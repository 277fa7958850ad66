// UTF-16 <-> UTF-8 against Python's codec (surrogatepass): every non-zero
// unit, random mixed strings and crafted byte strings, with the fixtures of
// tools/fixtures/utf8_fixtures.py; then the capacity rules.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "qmstring.h"
#include "support/text_fixture_lines.h"

namespace {

const std::string kDir = std::string(QM_TEST_SOURCE_DIR) + "/platform/fixtures/utf8/";

std::string Encode(const std::vector<MWord> &units) {
  std::vector<MWord> z(units);
  z.push_back(0);
  MLong need = MUnicodeToUTF8(z.data(), nullptr, 0);
  std::string out(static_cast<size_t>(need) + 1, '\x55');
  EXPECT_EQ(MUnicodeToUTF8(z.data(), &out[0], need + 1), need);
  EXPECT_EQ(out[static_cast<size_t>(need)], '\0');
  out.resize(static_cast<size_t>(need));
  return out;
}

// Units decoded, or {-1} for a rejected string; the counting mode must agree.
std::vector<int> Decode(const std::string &bytes) {
  MLong counted = MUTF8ToUnicode(bytes.c_str(), nullptr, 0);
  std::vector<MWord> buf(bytes.size() + 1, 0x5555);
  MLong n = MUTF8ToUnicode(bytes.c_str(), buf.data(), static_cast<MLong>(buf.size()));
  EXPECT_EQ(counted, n) << "counting mode disagrees";
  if (n < 0) return {static_cast<int>(n)};
  EXPECT_EQ(buf[static_cast<size_t>(n)], 0);
  return std::vector<int>(buf.begin(), buf.begin() + n);
}

std::string Hex(const std::string &s) {
  static const char *d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(Utf8, EveryUnitMatchesPythonBothWays) {
  auto rows = textfix::ReadFields(kDir + "all_units.txt");
  ASSERT_EQ(rows.size(), 256u);
  MLong total = 0;
  for (const auto &row : rows) {
    const unsigned first = static_cast<unsigned>(std::stoul(row[0], nullptr, 16));
    const unsigned count = static_cast<unsigned>(std::stoul(row[1]));
    std::vector<MWord> units;
    for (unsigned u = first; u < first + count; ++u) units.push_back(static_cast<MWord>(u));
    std::string bytes = Encode(units);
    SCOPED_TRACE("block from unit " + row[0]);
    EXPECT_EQ(bytes.size(), std::stoul(row[2]));
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())),
              std::stoul(row[3], nullptr, 16));
    std::vector<int> back = Decode(bytes);
    EXPECT_EQ(back, std::vector<int>(units.begin(), units.end()));
    total += static_cast<MLong>(count);
  }
  EXPECT_EQ(total, 65535);
}

TEST(Utf8, MixedStringsMatchPython) {
  int encoded = 0, decoded = 0, rejected = 0;
  for (const auto &row : textfix::ReadFields(kDir + "cases.txt")) {
    ASSERT_EQ(row.size(), 3u);
    if (row[0] == "E") {
      std::vector<uint16_t> units = textfix::HexUnits(row[1]);
      EXPECT_EQ(Hex(Encode(std::vector<MWord>(units.begin(), units.end()))), row[2]) << row[1];
      ++encoded;
    } else {
      std::string bytes = textfix::HexBytes(row[1]);
      std::vector<int> want;
      if (row[2] == "-") {
        want = {-1};
        ++rejected;
      } else {
        for (uint16_t u : textfix::HexUnits(row[2])) want.push_back(u);
        ++decoded;
      }
      EXPECT_EQ(Decode(bytes), want) << row[1];
    }
  }
  EXPECT_GT(encoded, 100);
  EXPECT_GT(decoded, 100);
  EXPECT_GT(rejected, 100);
}

TEST(Utf8, EncodeCapacityCountsTheTerminator) {
  const MWord src[] = {'A', 0x00E9, 0x4E2D, 0};
  char out[8];
  EXPECT_EQ(MUnicodeToUTF8(src, nullptr, 0), 6);
  EXPECT_EQ(MUnicodeToUTF8(src, out, 6), 0);
  memset(out, 'x', sizeof(out));
  EXPECT_EQ(MUnicodeToUTF8(src, out, 7), 6);
  EXPECT_EQ(std::string(out, 7), std::string("A\xc3\xa9\xe4\xb8\xad", 7));
  const MWord empty[] = {0};
  out[0] = 'x';
  EXPECT_EQ(MUnicodeToUTF8(empty, out, 0), 0);
  EXPECT_EQ(out[0], 'x');  // not even the terminator fits
  EXPECT_EQ(MUnicodeToUTF8(empty, out, 1), 0);
  EXPECT_EQ(out[0], '\0');
  const MWord pair[] = {0xD83D, 0xDE00, 0};  // surrogates stay three bytes each
  EXPECT_EQ(MUnicodeToUTF8(pair, nullptr, 0), 6);
}

TEST(Utf8, DecodeCapacityAndRejection) {
  MWord out[4] = {9, 9, 9, 9};
  const char *text = "A\xc3\xa9\xe4\xb8\xad";
  EXPECT_EQ(MUTF8ToUnicode(text, nullptr, 0), 3);
  EXPECT_EQ(MUTF8ToUnicode(text, out, 3), 0);
  EXPECT_EQ(MUTF8ToUnicode(text, out, 4), 3);
  EXPECT_EQ(out[2], 0x4E2D);
  EXPECT_EQ(out[3], 0);
  // Units before the bad byte stay written; the result is -1.
  MWord part[4] = {9, 9, 9, 9};
  EXPECT_EQ(MUTF8ToUnicode("ab\x80", part, 4), -1);
  EXPECT_EQ(part[0], 'a');
  EXPECT_EQ(part[1], 'b');
  // The capacity check comes before the lead byte is looked at.
  EXPECT_EQ(MUTF8ToUnicode("ab\x80", part, 2), 0);
  // Overlong '/' and '.' forms never pass, counting mode included.
  for (const char *bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xc0\xae", "\xe0\x80\xae", "\xf0\x80\x80\xaf"}) {
    EXPECT_EQ(MUTF8ToUnicode(bad, nullptr, 0), -1) << Hex(bad);
    EXPECT_EQ(MUTF8ToUnicode(bad, part, 4), -1) << Hex(bad);
  }
}

// A sequence cut short by the terminator is rejected without reading past it:
// the string is copied into a buffer that ends exactly at its terminator.
TEST(Utf8, TruncatedSequenceStopsAtTerminator) {
  for (const char *cut : {"\xc3", "\xe4", "\xe4\xb8", "a\xe4\xb8"}) {
    std::vector<char> exact(cut, cut + strlen(cut) + 1);
    std::vector<MWord> out(8);
    EXPECT_EQ(MUTF8ToUnicode(exact.data(), out.data(), 8), -1) << Hex(cut);
  }
}

}  // namespace
