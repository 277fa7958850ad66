// The EXIF block writer: exact layouts of small blocks, the entry
// conditions, the FPXR tail and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_writer.h"
#include "exif_record.h"

namespace {

using exiffixture::Record;

// Copies the block into a vector and frees the original, so the tests need no cleanup. The status
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; on failure the initial null and 0 give an empty vector.
std::vector<MByte> Build(const MeExifInfo *info, const MByte *thumb = nullptr, MLong thumbSize = 0,
                         const MByte *extra = nullptr, MLong extraSize = 0) {
  MByte *block = nullptr;
  MLong size = 0;
  EXPECT_EQ(_MakeExif1EX(info, thumb, thumbSize, extra, extraSize, &block, &size), 0);
  std::vector<MByte> out(block, block + size);
  MeFreeExifData(block);
  return out;
}

MDWord U16(const std::vector<MByte> &b, size_t at) { return b[at] | (b[at + 1] << 8); }
MDWord U32(const std::vector<MByte> &b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }
// JPEG segment lengths are big-endian, while the TIFF data behind them is little-endian ("II"),
// hence the two sets of readers.
MDWord BE16(const std::vector<MByte> &b, size_t at) { return (b[at] << 8) | b[at + 1]; }

// Marker (2), segment length (2) and "Exif" with two zeros (6) come before the TIFF header.
// Offsets stored in the block count from there, so each needs this added to index the vector.
constexpr size_t kTiff = 10;

// The 12 bytes of an entry of the directory at a TIFF offset; empty when absent.
std::vector<MByte> Entry(const std::vector<MByte> &b, MDWord dir, MDWord tag) {
  // A directory is a 2-byte count, 12 bytes per entry and a 4-byte next offset. The search goes
  // through all entries and does not rely on ascending tags.
  MDWord n = U16(b, kTiff + dir);
  for (MDWord i = 0; i < n; ++i) {
    size_t at = kTiff + dir + 2 + 12 * i;
    if (U16(b, at) == tag) return std::vector<MByte>(b.begin() + at, b.begin() + at + 12);
  }
  return {};
}

// IFD0 stands at TIFF offset 8, and an entry's value or offset is in its bytes 8 to 11. The Exif
// pointer must be present: an absent entry comes back empty and would be read out of bounds.
MDWord ExifIfdOf(const std::vector<MByte> &b) { return U32(Entry(b, 8, 0x8769), 8); }

// Takes ints so that character literals and computed values can stand in one list without
// narrowing errors.
std::vector<MByte> Bytes(std::initializer_list<int> v) { return std::vector<MByte>(v.begin(), v.end()); }

// The segment length 0x88 = 136 leaves out the 2 marker bytes. IFD0 takes 2 + 12 + 4 = 18 bytes
// from offset 8, which puts the Exif IFD at 26.
TEST(ExifWriter, FreshRecordIs138Bytes) {
  Record r;
  std::vector<MByte> b = Build(r.info);
  std::vector<MByte> want = Bytes({0xFF, 0xE1, 0x00, 0x88, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                   // IFD0: the Exif pointer only
                                   1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
                                   // Exif IFD
                                   6, 0,                                                    //
                                   0x00, 0x90, 7, 0, 4, 0, 0, 0, '0', '2', '1', '0',        //
                                   0x01, 0x91, 7, 0, 4, 0, 0, 0, '0', '0', '2', '1',        //
                                   0x00, 0xA0, 7, 0, 4, 0, 0, 0, '0', '1', '0', '0',        //
                                   0x01, 0xA0, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                //
                                   0x02, 0xA0, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                //
                                   0x03, 0xA0, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  // The listed bytes end at 114 with the Exif IFD. The 24 zeros after them are the room kept for
  // absent directories: 18 for Interoperability and 6 for GPS.
  want.resize(138, 0);
  EXPECT_EQ(b, want);
}

// A thumbnail adds 102 bytes besides its own: IFD1 with six entries (2 + 72 + 4 = 78), two 8-byte
// resolutions and 8 closing zeros. So 138 + 102 + 14 = 254. IFD1 starts at 138 - 10 = 128, its
// resolutions at 206 and 214, and the thumbnail at 222.
TEST(ExifWriter, ThumbnailGoesToIfd1) {
  Record r;
  std::vector<MByte> thumb(14);
  for (size_t i = 0; i < thumb.size(); ++i) thumb[i] = static_cast<MByte>(0xA0 + i);
  std::vector<MByte> b = Build(r.info, thumb.data(), 14);
  ASSERT_EQ(b.size(), 254u);
  EXPECT_EQ(BE16(b, 2), 252u);
  EXPECT_EQ(U32(b, kTiff + 8 + 2 + 12), 128u);  // IFD0's next offset
  EXPECT_EQ(U16(b, kTiff + 128), 6u);
  struct { MDWord tag, type, value; } const ifd1[] = {
      {0x0103, 3, 6}, {0x011A, 5, 128 + 78}, {0x011B, 5, 128 + 86}, {0x0128, 3, 2}, {0x0201, 4, 222}, {0x0202, 4, 14}};
  for (const auto &e : ifd1) {
    std::vector<MByte> entry = Entry(b, 128, e.tag);
    ASSERT_FALSE(entry.empty()) << std::hex << e.tag;
    EXPECT_EQ(U16(entry, 2), e.type);
    EXPECT_EQ(U32(entry, 4), 1u);
    // A type 3 value fills only the first two bytes of the 4-byte field, so only those are
    // compared.
    EXPECT_EQ(e.type == 3 ? U16(entry, 8) : U32(entry, 8), e.value) << std::hex << e.tag;
  }
  EXPECT_EQ(U32(b, kTiff + 206), 72u);
  EXPECT_EQ(U32(b, kTiff + 210), 1u);
  EXPECT_EQ(std::vector<MByte>(b.begin() + kTiff + 222, b.begin() + kTiff + 236), thumb);
  EXPECT_EQ(std::vector<MByte>(b.end() - 8, b.end()), std::vector<MByte>(8, 0));

  MByte *block = nullptr;
  MLong size = 0;
  ASSERT_EQ(MeMakeExifData(r.info, 1, &block, &size), 0);
  EXPECT_EQ(size, 138 + 102 + 10);
  MeFreeExifData(block);
}

// Values of at most 4 bytes stand in the field; longer ones in the data area.
TEST(ExifWriter, TextsInlineOrInTheDataArea) {
  // The count includes the closing NUL, so "Abc" just fits the 4-byte field and "Abcd", at 5, is
  // the first text to move out.
  struct Case {
    const char *make;
    MDWord count;
    bool inlined;
  } const cases[] = {{"Ab", 3, true}, {"Abc", 4, true}, {"Abcd", 5, false}};
  for (const Case &c : cases) {
    Record r;
    ASSERT_EQ(MeSetExifFieldData(r.info, 0x010F, c.make, static_cast<MLong>(strlen(c.make) + 1)), 0);
    std::vector<MByte> b = Build(r.info);
    std::vector<MByte> e = Entry(b, 8, 0x010F);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(U16(e, 2), 2u);
    EXPECT_EQ(U32(e, 4), c.count);
    size_t at = c.inlined ? 0 : kTiff + U32(e, 8);
    const MByte *value = c.inlined ? &e[8] : &b[at];
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(value)), c.make);
    // A value in the data area stands right after IFD0's two entries.
    EXPECT_EQ(b.size(), 138u + 12 + (c.inlined ? 0 : 5));
    if (!c.inlined) {
      EXPECT_EQ(U32(e, 8), 8u + 2 + 2 * 12 + 4);
    }
  }
}

TEST(ExifWriter, EntryConditions) {
  Record r;
  ASSERT_EQ(MeSetExifFieldData(r.info, 0x010E, "", 1), 0);   // empty description: present
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x010F, "", 1), 0);   // empty make: absent
  // Numerator, then denominator. 72/0 is left out and 0/1 is written, so a zero denominator drops
  // the entry while a zero numerator does not.
  MDWord xres[2] = {72, 0}, yres[2] = {0, 1};
  // The second word decides here: {5, 0} gives no entry, while {0, 5} further down does.
  MWord loc1[2] = {5, 0};
  ASSERT_EQ(MeSetExifFieldData(r.info, 0x011A, xres, 8), 0);
  ASSERT_EQ(MeSetExifFieldData(r.info, 0x011B, yres, 8), 0);
  ASSERT_EQ(MeSetExifFieldData(r.info, 0xA214, loc1, 4), 0);
  std::vector<MByte> b = Build(r.info);
  std::vector<MByte> desc = Entry(b, 8, 0x010E);
  ASSERT_FALSE(desc.empty());
  EXPECT_EQ(U32(desc, 4), 1u);
  EXPECT_EQ(U32(desc, 8), 0u);
  EXPECT_TRUE(Entry(b, 8, 0x010F).empty());
  EXPECT_TRUE(Entry(b, 8, 0x011A).empty());
  EXPECT_FALSE(Entry(b, 8, 0x011B).empty());
  EXPECT_TRUE(Entry(b, ExifIfdOf(b), 0xA214).empty());
  MWord loc2[2] = {0, 5};
  ASSERT_EQ(MeSetExifFieldData(r.info, 0xA214, loc2, 4), 0);
  b = Build(r.info);
  std::vector<MByte> loc = Entry(b, ExifIfdOf(b), 0xA214);
  ASSERT_FALSE(loc.empty());
  EXPECT_EQ(U32(loc, 4), 2u);
  // Two 2-byte words fit the field, so the second one is at byte 10 of the entry itself.
  EXPECT_EQ(U16(loc, 10), 5u);
}

TEST(ExifWriter, GpsLatitudeRefAloneWritesTheGpsIfd) {
  Record r;
  MByte ref = 'S';
  // Tag 0x0001 exists in both the GPS and the Interoperability IFD; this setter files it under
  // GPS.
  ASSERT_EQ(MeSetExifFieldData(r.info, 0x0001, &ref, 1), 0);
  std::vector<MByte> b = Build(r.info);
  std::vector<MByte> ptr = Entry(b, 8, 0x8825);
  ASSERT_FALSE(ptr.empty());
  MDWord gps = U32(ptr, 8);
  // The second IFD0 entry moves the Exif IFD from 26 to 38, so the GPS IFD lands at 38 + 78 + 18 =
  // 134. It gets a version entry (2, 2, 0, 0) that was not set here, and the single byte 'S' is
  // written as a text of count 2 with its NUL.
  EXPECT_EQ(gps, ExifIfdOf(b) + 2 + 6 * 12 + 4 + 18);  // after the zeros of the absent Interoperability IFD
  ASSERT_EQ(U16(b, kTiff + gps), 2u);
  EXPECT_EQ(Entry(b, gps, 0x0000), Bytes({0, 0, 1, 0, 4, 0, 0, 0, 2, 2, 0, 0}));
  EXPECT_EQ(Entry(b, gps, 0x0001), Bytes({1, 0, 2, 0, 2, 0, 0, 0, 'S', 0, 0, 0}));
  EXPECT_EQ(b.size(), kTiff + gps + 2 + 24 + 4);
}

// Marked present by its pointer's count (as after reading a file) without an
// index text: the Interoperability IFD gets an empty text of count 1.
TEST(ExifWriter, InteroperabilityWithoutIndexTextIsWrittenEmpty) {
  Record r;
  // Set in the record directly, since what is tested is a count without any index text behind it.
  r.info->counts[qmexif::FindFileRow(qmexif::kIfdExif, 0xA005)] = 4;
  std::vector<MByte> b = Build(r.info);
  std::vector<MByte> ptr = Entry(b, ExifIfdOf(b), 0xA005);
  ASSERT_FALSE(ptr.empty());
  MDWord interop = U32(ptr, 8);
  EXPECT_EQ(Entry(b, interop, 0x0001), Bytes({1, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Entry(b, interop, 0x0002), Bytes({2, 0, 7, 0, 4, 0, 0, 0, 0, 0, 0, 0}));
  // The written directory takes 2 + 2 * 12 + 4 = 30 bytes instead of the 18 zeros, and the 6 zeros
  // of the absent GPS IFD follow it.
  EXPECT_EQ(b.size(), kTiff + interop + 30 + 6);
}

TEST(ExifWriter, ExtraDataBecomesFpxrSegments) {
  Record r;
  std::vector<MByte> extra(70000);
  // The pattern repeats every 256 bytes and 65518 is not a multiple of 256, so a second segment
  // that started again at the beginning of the data would not compare equal.
  for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<MByte>(i * 7);
  std::vector<MByte> b = Build(r.info, nullptr, 0, extra.data(), 70000);
  ASSERT_EQ(b.size(), 138u + 2 * 17 + 70000);
  size_t at = 138;
  size_t done = 0;
  for (MDWord index = 0; index < 2; ++index) {
    // Each segment's length field is its piece plus 15: 2 length bytes and 13 of header. A full
    // piece gives 65518 + 15 = 65533, and the rest is 70000 - 65518 = 4482.
    MDWord piece = index == 0 ? 65518 : 4482;
    std::vector<MByte> header(b.begin() + at, b.begin() + at + 17);
    EXPECT_EQ(header, Bytes({0xFF, 0xE2, static_cast<int>((piece + 15) >> 8), static_cast<int>((piece + 15) & 0xFF),
                             'F', 'P', 'X', 'R', 0, 0, 2, static_cast<int>(index), 0, 0, 0, 0, 0}));
    EXPECT_EQ(0, memcmp(&b[at + 17], &extra[done], piece));
    at += 17 + piece;
    done += piece;
  }
  EXPECT_EQ(BE16(b, 2), 136u);  // the APP1 length covers the APP1 only
}

// Every value kind in the field or data area: the makernote reserves its
// length plus 8 bytes, the user comment carries its character code.
TEST(ExifWriter, CodedTextsAndMakerNote) {
  Record r;
  ASSERT_EQ(MeSetExifFieldData(r.info, 0x927C, "maker", 5), 0);
  ASSERT_EQ(MeSetExifFieldData(r.info, 0x9286, "hello", 6), 0);
  MWord iso[3] = {100, 200, 400};
  ASSERT_EQ(MeSetExifFieldData(r.info, 0x8827, iso, 6), 0);
  std::vector<MByte> b = Build(r.info);
  MDWord exif = ExifIfdOf(b);
  std::vector<MByte> note = Entry(b, exif, 0x927C), comment = Entry(b, exif, 0x9286), isoE = Entry(b, exif, 0x8827);
  ASSERT_FALSE(note.empty() || comment.empty() || isoE.empty());
  EXPECT_EQ(U32(note, 4), 5u);
  // 8 bytes of character code plus the 5 letters; the NUL passed in with "hello" is not counted.
  EXPECT_EQ(U32(comment, 4), 13u);
  EXPECT_EQ(U32(isoE, 4), 3u);
  // Nine entries are the six of a fresh record plus these three. With the Exif IFD at 26, ISO
  // stands at 140, the note at 146 and the comment at 146 + 5 + 8 = 159.
  EXPECT_EQ(U32(isoE, 8), exif + 2 + 9 * 12 + 4);  // ISO's 6 bytes come first
  EXPECT_EQ(U32(note, 8), U32(isoE, 8) + 6);
  EXPECT_EQ(U32(comment, 8), U32(note, 8) + 5 + 8);
  EXPECT_EQ(0, memcmp(&b[kTiff + U32(note, 8)], "maker\0\0\0\0\0\0\0\0", 13));
  EXPECT_EQ(0, memcmp(&b[kTiff + U32(comment, 8)], "ASCII\0\0\0hello", 13));
  EXPECT_EQ(U16(b, kTiff + U32(isoE, 8) + 4), 400u);
}

TEST(ExifWriter, RefusesWhatItCannotWrite) {
  Record r;
  // Neither value can come from a successful call, so finding both unchanged below shows that a
  // refusal leaves the outputs alone.
  MByte *block = reinterpret_cast<MByte *>(1);
  MLong size = -1;
  EXPECT_EQ(_MakeExif1EX(nullptr, nullptr, 0, nullptr, 0, &block, &size), 2);
  // 65398 bytes would make a block of 65638, and its length of 65636 does not fit the 16-bit
  // segment length.
  std::vector<MByte> thumb(65536 - 138);
  EXPECT_EQ(_MakeExif1(r.info, thumb.data(), static_cast<MLong>(thumb.size()), &block, &size), 3);
  EXPECT_EQ(block, reinterpret_cast<MByte *>(1));
  EXPECT_EQ(size, -1);
  // The largest thumbnail that fits: APP1 length exactly 65535.
  MLong fits = 65535 + 2 - 138 - 102;
  ASSERT_EQ(_MakeExif1(r.info, thumb.data(), fits, &block, &size), 0);
  EXPECT_EQ(size, 65537);
  EXPECT_EQ((block[2] << 8) | block[3], 65535);
  MeFreeExifData(block);
  MeFreeExifData(nullptr);
}

}  // namespace
