// Byte strings, integer parsing, case mapping, UTF-16 strings, widening and
// narrowing.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "qmstring.h"

namespace {

// The vector holds one unit more than the text, for the terminator. Callers that pass
// `W(...).data()` directly rely on the temporary living until the end of the full expression.
std::vector<MWord> W(const char *ascii) {
  std::vector<MWord> out;
  for (; *ascii; ++ascii) out.push_back(static_cast<MByte>(*ascii));
  out.push_back(0);
  return out;
}

// Comparison functions promise only the sign of their result, so both sides are reduced to -1, 0
// or 1 before they are compared.
int Sign(long v) { return (v > 0) - (v < 0); }

TEST(ByteStrings, AgreeWithLibc) {
  // The samples include prefixes ("ab" and "abc"), pairs differing only in case, and bytes above
  // 0x7F, which strcmp orders as unsigned char.
  const char *samples[] = {"", "a", "abc", "ABC", "abd", "ab", "Hello World", "hello world", "\xe9t\xe9"};
  for (const char *a : samples) {
    EXPECT_EQ(MSCsLen(a), static_cast<MLong>(strlen(a)));
    for (const char *b : samples) {
      SCOPED_TRACE(std::string(a) + " | " + b);
      EXPECT_EQ(Sign(MSCsCmp(a, b)), Sign(strcmp(a, b)));
      EXPECT_EQ(Sign(MSCsICmp(a, b)), Sign(strcasecmp(a, b)));
      // A count of 0 makes any pair equal, 2 makes "abc" and "abd" equal, and 5 runs past the end
      // of the shorter samples.
      for (MLong n : {0, 1, 2, 5}) {
        EXPECT_EQ(Sign(MSCsNCmp(a, b, n)), Sign(strncmp(a, b, n)));
        EXPECT_EQ(Sign(MSCsNICmp(a, b, n)), Sign(strncasecmp(a, b, n)));
      }
      // This compares addresses, not text: both must point to the same place in a, or both be
      // null.
      EXPECT_EQ(MSCsStr(a, b), strstr(a, b));
    }
    EXPECT_EQ(MSCsChr(a, 'l'), strchr(a, 'l'));
    EXPECT_EQ(MSCsRChr(a, 'l'), strrchr(a, 'l'));
    EXPECT_EQ(MSCsChr(a, 0), a + strlen(a));
  }
}

TEST(ByteStrings, CopyAndConcatenate) {
  char buf[16];
  memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(MSCsCpy(buf, "ab"), buf);
  EXPECT_EQ(MSCsCat(buf, "cd"), buf);
  EXPECT_STREQ(buf, "abcd");
  memset(buf, 'x', sizeof(buf));
  MSCsNCpy(buf, "ab", 4);  // pads with zeros as strncpy
  EXPECT_EQ(0, memcmp(buf, "ab\0\0x", 5));
  MSCsNCpy(buf, "abcdef", 3);  // no terminator when the source is longer
  // The zero at index 3 is padding left by the previous call; this call writes three bytes and no
  // more.
  EXPECT_EQ(0, memcmp(buf, "abc\0x", 5));
  MSCsNCpy(buf, "zz", -1);  // a negative count copies nothing
  EXPECT_EQ(buf[0], 'a');
  char out[64];
  EXPECT_EQ(MSSprintf(out, "%d-%s", 42, "x"), 4);
  EXPECT_STREQ(out, "42-x");
}

// The same 32-bit results on both targets: out-of-range values saturate.
TEST(IntegerParsing, SaturatesAtThirtyTwoBits) {
  // "- 5" gives 0 because a space after the sign ends the number, and "0x10" gives 0 because
  // decimal parsing stops at the x.
  struct Case { const char *text; MLong value; } cases[] = {
      {"0", 0}, {"42", 42}, {"  -12abc", -12}, {"+7", 7}, {"\t\n 9", 9}, {"", 0}, {"abc", 0},
      {"- 5", 0}, {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"99999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN}, {"-99999999999999999999", INT32_MIN},
      {"0x10", 0}, {"007", 7}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MStoi(c.text), c.value);
    EXPECT_EQ(MStol(c.text), c.value);
  }
}

TEST(IntegerParsing, UnsignedWithBaseAndEnd) {
  // consumed is the offset of the end pointer from the start of the text, leading spaces included.
  // A minus sign negates modulo 2^32, so "-4294967295" gives 1, but a magnitude of 4294967296 is
  // already too large and saturates. With no digits or a base outside 2 to 36, the end stays at
  // the start.
  struct Case { const char *text; MLong base; MDWord value; int consumed; } cases[] = {
      {"123", 10, 123, 3}, {"  123z", 10, 123, 5}, {"4294967295", 10, 0xFFFFFFFFu, 10},
      {"4294967296", 10, 0xFFFFFFFFu, 10}, {"18446744073709551617", 10, 0xFFFFFFFFu, 20},
      {"-1", 10, 0xFFFFFFFFu, 2}, {"-4294967295", 10, 1u, 11}, {"-4294967296", 10, 0xFFFFFFFFu, 11},
      {"0x1F", 16, 31, 4}, {"1f", 16, 31, 2}, {"0x", 16, 0, 1}, {"0xg", 0, 0, 1}, {"0x10", 0, 16, 4},
      {"0777", 0, 511, 4}, {"089", 0, 0, 1}, {"z", 36, 35, 1}, {"101", 2, 5, 3}, {"", 10, 0, 0},
      {"+", 10, 0, 0}, {"12", 1, 0, 0}, {"12", 37, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    MChar *end = nullptr;
    EXPECT_EQ(MSCsToUL(c.text, &end, c.base), c.value);
    EXPECT_EQ(end - c.text, c.consumed);
  }
  EXPECT_EQ(MSCsToUL("77", nullptr, 8), 63u);
}

TEST(IntegerParsing, AgreesWithLibcInRange) {
  const char *texts[] = {"0", "1", "-1", " 2147483647", "-2147483648", "0x7fffffff", "0755", "12abc", "-0"};
  for (const char *t : texts) {
    for (int base : {0, 8, 10, 16}) {
      SCOPED_TRACE(std::string(t) + " base " + std::to_string(base));
      char *lend = nullptr;
      MChar *mend = nullptr;
      long long v = strtoll(t, &lend, base);
      // Beyond 32 bits the two differ by design, so such pairs are skipped: " 2147483647" read in
      // base 16 is one.
      if (v < INT32_MIN || v > INT32_MAX) continue;
      // Negative values are compared in their wrapped form, so -1 must come back as 0xFFFFFFFF.
      EXPECT_EQ(MSCsToUL(t, &mend, base), static_cast<MDWord>(static_cast<uint32_t>(v)));
      EXPECT_EQ(mend, lend);
      if (base == 10) {
        EXPECT_EQ(MStoi(t), atoi(t));
      }
    }
  }
}

TEST(CaseMapping, AsciiLettersOnly) {
  // The characters @, [, ` and { sit directly beside the letter ranges, so a range check off by
  // one would change them.
  char s[] = "aZ\xe9\xc9[`{@09 mIx";
  EXPECT_EQ(MSCsMakeUpper(s), QM_OK);
  EXPECT_STREQ(s, "AZ\xe9\xc9[`{@09 MIX");
  EXPECT_EQ(MSCsMakeLower(s), QM_OK);
  EXPECT_STREQ(s, "az\xe9\xc9[`{@09 mix");
  // 0x0161 and 0x0141 have the low bytes of 'a' and 'A'; mapping by low byte alone would alter
  // them.
  std::vector<MWord> w = {'a', 'Z', 0xC9, 0xE9, 0x0161, 0x0041 + 0x100, '[', 0};
  EXPECT_EQ(MWCsMakeUpper(w.data()), QM_OK);
  EXPECT_EQ(w, (std::vector<MWord>{'A', 'Z', 0xC9, 0xE9, 0x0161, 0x0141, '[', 0}));
  EXPECT_EQ(MWCsMakeLower(w.data()), QM_OK);
  EXPECT_EQ(w, (std::vector<MWord>{'a', 'z', 0xC9, 0xE9, 0x0161, 0x0141, '[', 0}));
  EXPECT_EQ(MSCsMakeLower(nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MSCsMakeUpper(nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MWCsMakeLower(nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MWCsMakeUpper(nullptr), QM_ERR_BAD_ARG);
}

TEST(Utf16Strings, LengthCopyConcatenate) {
  auto ab = W("ab");
  MWord buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(MWCsLen(ab.data()), 2);
  EXPECT_EQ(MWCsLen(nullptr), 0);
  EXPECT_EQ(MWCsCpy(buf, ab.data()), buf);
  EXPECT_EQ(MWCsCat(buf, W("cd").data()), buf);
  EXPECT_EQ(std::vector<MWord>(buf, buf + 6), (std::vector<MWord>{'a', 'b', 'c', 'd', 0, 9}));
  // Copying a string onto itself must leave it intact, which the length check after it confirms.
  EXPECT_EQ(MWCsCpy(buf, buf), buf);
  EXPECT_EQ(MWCsLen(buf), 4);
  EXPECT_EQ(MWCsCpy(nullptr, ab.data()), nullptr);
  EXPECT_EQ(MWCsCpy(buf, nullptr), nullptr);
  EXPECT_EQ(MWCsCat(nullptr, ab.data()), nullptr);
  EXPECT_EQ(MWCsCat(buf, nullptr), nullptr);
}

TEST(Utf16Strings, Search) {
  // at is the index of the first match, or -1. In "aaab" the try at 0 fails on its third unit, so
  // the search must resume at 1, not after the units already compared.
  struct Case { const char *s, *sub; int at; } cases[] = {
      {"abcabc", "ca", 2}, {"abcabc", "", 0}, {"abc", "abcd", -1}, {"abc", "abc", 0},
      {"aaab", "aab", 1}, {"abc", "d", -1}, {"", "", 0}, {"abcabc", "bc", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.sub);
    auto s = W(c.s);
    MWord *r = MWCsStr(s.data(), W(c.sub).data());
    EXPECT_EQ(r ? r - s.data() : -1, c.at);
  }
}

TEST(WidenNarrow, CountIncludesTerminator) {
  MWord w[8];
  for (auto &u : w) u = 0x7777;
  // A capacity of 3 leaves room for two characters and the terminator, and the untouched 0x7777
  // shows that nothing is written beyond it.
  EXPECT_EQ(MCharToWChar("abc", w, 3), 3);
  EXPECT_EQ(std::vector<MWord>(w, w + 4), (std::vector<MWord>{'a', 'b', 0, 0x7777}));
  EXPECT_EQ(MCharToWChar("abc", w, 5), 4);
  EXPECT_EQ(std::vector<MWord>(w, w + 4), (std::vector<MWord>{'a', 'b', 'c', 0}));
  w[0] = 0x7777;
  EXPECT_EQ(MCharToWChar("abc", w, 0), 1);
  EXPECT_EQ(w[0], 0x7777);
  EXPECT_EQ(MCharToWChar("\xff", w, 4), 2);
  EXPECT_EQ(w[0], 0x00FF);  // zero-extended, not sign-extended

  char c[8];
  memset(c, 'x', sizeof(c));
  // Narrowing keeps the low byte, so 0x0162 becomes 0x62. The low byte of 0x0100 is zero and ends
  // the string, giving a count of 3 with 'z' never reached.
  const MWord src[] = {'a', 0x0162, 0x0100, 'z', 0};
  EXPECT_EQ(MWCharToChar(src, c, 8), 3);  // stops at 0x0100
  EXPECT_EQ(0, memcmp(c, "a\x62\0x", 4));
  EXPECT_EQ(MWCharToChar(W("abc").data(), c, 2), 2);
  EXPECT_STREQ(c, "a");
}

}  // namespace
