// Tagged APP2 "FPXR" segments: the written layouts and reading one id back.
#include <gtest/gtest.h>

#include <vector>

#include "qmexif.h"
#include "qmmem.h"

namespace {

// The tag's own fields are little-endian, while the JPEG segment length before them is big-endian
// and is read by hand in Parse. Callers must keep the index in range.
MDWord LE16(const std::vector<MByte> &b, size_t at) { return b[at] | (b[at + 1] << 8); }
MDWord LE32(const std::vector<MByte> &b, size_t at) { return LE16(b, at) | (LE16(b, at + 2) << 16); }

// The length is the JPEG field: it counts itself but not the two marker bytes, so a segment takes
// length + 2 bytes and holds length - 20 bytes of data.
struct Seg {
  MDWord length, id, total, sequence;
  size_t dataAt;
};

// Walks segments laid end to end. Each header is 22 bytes: marker 2, length 2, name 10, id 2,
// total 4, sequence 2. The step is at least 2 even for a zero length, so the loop ends.
std::vector<Seg> Parse(const std::vector<MByte> &b, size_t size) {
  std::vector<Seg> out;
  for (size_t at = 0; at + 22 <= size;) {
    Seg s{static_cast<MDWord>((b[at + 2] << 8) | b[at + 3]), LE16(b, at + 14), LE32(b, at + 16), LE16(b, at + 20),
          at + 22};
    EXPECT_EQ(b[at], 0xFF);
    EXPECT_EQ(b[at + 1], 0xE2);
    EXPECT_EQ(std::string(b.begin() + static_cast<long>(at) + 4, b.begin() + static_cast<long>(at) + 14),
              std::string("FPXR\0\0QM\0\0", 10));
    out.push_back(s);
    at += 2 + s.length;
  }
  return out;
}

// The pattern repeats every 256 bytes. A full first segment holds 65514 bytes, not a multiple of
// 256, so the second starts at another point of the pattern and a misplaced part shows up.
std::vector<MByte> Data(size_t n, int seed) {
  std::vector<MByte> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<MByte>(i * 13 + seed);
  return v;
}

// A full segment has length 65534, so 70000 bytes split into 65514 and 4486, the second with
// length 4506. When the total exceeds the data given, a segment of id 0 filled with 0xFF reserves
// the rest: 200 - 100 = 100 bytes, length 120.
TEST(ExifApp2, WrittenLayouts) {
  struct Case {
    MLong dataLength, total;
    MWord id;
    std::vector<Seg> want;  // dataAt unused
  } const cases[] = {
      {100, 100, 7, {{120, 7, 100, 0, 0}}},
      {70000, 70000, 7, {{65534, 7, 70000, 0, 0}, {4506, 7, 70000, 1, 0}}},
      {100, 200, 7, {{120, 7, 200, 0, 0}, {120, 0, 200, 1, 0}}},
  };
  for (const Case &c : cases) {
    std::vector<MByte> data = Data(static_cast<size_t>(c.dataLength), 3);
    size_t need = 0;
    for (const Seg &s : c.want) need += 2 + s.length;
    std::vector<MByte> buf(need + 5, 0xAB);
    ASSERT_EQ(MeWriteExifApp2(buf.data(), static_cast<MDWord>(need), c.id, data.data(), c.dataLength, c.total), 0);
    EXPECT_EQ(buf[need], 0xAB);  // nothing past the segments
    std::vector<Seg> got = Parse(buf, need);
    ASSERT_EQ(got.size(), c.want.size());
    // Position in the source data. It moves on only for segments with a real id, because filler
    // segments take nothing from the source.
    size_t done = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].length, c.want[i].length);
      EXPECT_EQ(got[i].id, c.want[i].id);
      EXPECT_EQ(got[i].total, c.want[i].total);
      EXPECT_EQ(got[i].sequence, c.want[i].sequence);
      size_t n = got[i].length - 20;
      for (size_t k = 0; k < n; ++k) {
        MByte want = got[i].id == 0 ? 0xFF : data[done + k];
        ASSERT_EQ(buf[got[i].dataAt + k], want) << i << " " << k;
      }
      if (got[i].id != 0) done += n;
    }
    // One byte short: refused, nothing written.
    std::vector<MByte> small(need, 0xAB);
    EXPECT_EQ(MeWriteExifApp2(small.data(), static_cast<MDWord>(need - 1), c.id, data.data(), c.dataLength, c.total), 9);
    EXPECT_EQ(small, std::vector<MByte>(need, 0xAB));
  }
  EXPECT_EQ(MeWriteExifApp2(nullptr, 0, 1, nullptr, 0, 0), 0);  // nothing to write
  EXPECT_EQ(MeWriteExifApp2(nullptr, 100, 1, nullptr, 10, 10), 2);
}

TEST(ExifApp2, ReadsOneIdBack) {
  std::vector<MByte> nine = Data(70000, 1), seven = Data(100, 2);
  // The id 7 segment between the two of id 9.
  std::vector<MByte> run(2 * 22 + 70000), one(22 + 100);
  ASSERT_EQ(MeWriteExifApp2(run.data(), static_cast<MDWord>(run.size()), 9, nine.data(), 70000, 70000), 0);
  ASSERT_EQ(MeWriteExifApp2(one.data(), static_cast<MDWord>(one.size()), 7, seven.data(), 100, 100), 0);
  // The first segment of id 9 fills exactly 65536 bytes, 2 + 65534, so the cut falls between two
  // segments.
  std::vector<MByte> block(run.begin(), run.begin() + 65536);
  block.insert(block.end(), one.begin(), one.end());
  block.insert(block.end(), run.begin() + 65536, run.end());
  MByte *data = nullptr;
  MLong length = 0, total = 0;
  ASSERT_EQ(MeReadExifApp2(block.data(), static_cast<MLong>(block.size()), 9, &data, &length, &total), 0);
  ASSERT_EQ(length, 70000);
  EXPECT_EQ(total, 70000);
  EXPECT_EQ(std::vector<MByte>(data, data + length), nine);
  // The joined data belongs to the caller.
  MMemFree(MNull, data);
  // The pointer still holds the old address here, so the null below shows that a failed read
  // clears it.
  EXPECT_EQ(MeReadExifApp2(block.data(), static_cast<MLong>(block.size()), 5, &data, &length, &total), 3);
  EXPECT_EQ(data, nullptr);

  // Malformed blocks: a length past the end, a segment shorter than its
  // header, a stray byte at the end.
  std::vector<MByte> past(block.begin(), block.begin() + 65536 + 122);
  // Raises the low byte of the length from 120 to 121, so the segment ends one byte past the
  // block.
  past[65536 + 3] = static_cast<MByte>(past[65536 + 3] + 1);
  // Its length of 10 fits the 12-byte block exactly but cannot cover the 22-byte header.
  std::vector<MByte> shortSeg = {0xFF, 0xE2, 0x00, 0x0A, 'F', 'P', 'X', 'R', 0, 0, 'Q', 'M'};
  std::vector<MByte> stray(block.begin() + 65536, block.begin() + 65536 + 122);
  stray.push_back(0xFF);
  // Two of these blocks do contain a segment of id 7, yet the answer is 3 with no data.
  for (const auto *b : {&past, &shortSeg, &stray}) {
    EXPECT_EQ(MeReadExifApp2(b->data(), static_cast<MLong>(b->size()), 7, &data, &length, &total), 3);
    EXPECT_EQ(data, nullptr);
  }
}

}  // namespace
