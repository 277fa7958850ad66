// The EXIF information record: defaults, field access by tag and the counts
// the writer reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/exif/exif_info.h"
#include "exif_record.h"
#include "qmmem.h"

namespace {

using exiffixture::Record;

// Asks twice: the call with a null buffer gives the field's size, the second fills a vector of
// exactly that size. A size of 0, as for a text that is not set, skips the second call and returns
// an empty vector.
std::vector<MByte> Get(MeExifInfo *info, MDWord tag) {
  MDWord size = 0;
  EXPECT_EQ(MeGetExifFieldData(info, tag, nullptr, &size), 0) << std::hex << tag;
  std::vector<MByte> out(size);
  if (size != 0) {
    EXPECT_EQ(MeGetExifFieldData(info, tag, out.data(), &size), 0) << std::hex << tag;
  }
  return out;
}

// Takes the first two bytes in the host's byte order; v must hold at least two, since nothing here
// checks it.
MWord Word(const std::vector<MByte> &v) {
  MWord w = 0;
  std::memcpy(&w, v.data(), 2);
  return w;
}

TEST(ExifInfo, CreateKindsAndDefaults) {
  EXPECT_EQ(MeCreateExifInfo(nullptr, 1), 2);
  // Starts as a non-null value, so the null check after the refused kind 7 proves that the call
  // cleared it.
  MVoid *p = reinterpret_cast<MVoid *>(1);
  EXPECT_EQ(MeCreateExifInfo(&p, 7), 4);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(MeCreateExifInfo(&p, 0), 0);
  const MeExifThumbInfo *thumb = static_cast<MeExifThumbInfo *>(p);
  EXPECT_EQ(thumb->kind, 0u);
  EXPECT_EQ(thumb->xResolution, 300u);
  EXPECT_EQ(thumb->yResolution, 300u);
  EXPECT_EQ(thumb->resolutionUnit, 2u);
  MeFreeExifInfo(static_cast<MeExifInfo *>(p));  // another kind: left alone
  // MeFreeExifInfo did not release this record of kind 0, so it is given back here directly.
  MMemFree(MNull, p);

  Record r;
  // The version is four characters without a NUL, so the string is built with an explicit length
  // of 4.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Get(r.info, 0x9000).data()), 4), "0210");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Get(r.info, 0x9101).data()), 4), "0021");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Get(r.info, 0xA000).data()), 4), "0100");
  EXPECT_EQ(Word(Get(r.info, 0xA001)), 1);
  EXPECT_EQ(Word(Get(r.info, 0xA002)), 1);
  EXPECT_EQ(Word(Get(r.info, 0xA003)), 1);
  EXPECT_TRUE(Get(r.info, 0x010F).empty());
  EXPECT_FALSE(bExistGps(r.info));
  EXPECT_FALSE(bExistInteroperabilty(r.info));
}

// Slot widths reported for a null buffer, and the refusals of get and set.
TEST(ExifInfo, WidthsAndRefusals) {
  Record r;
  struct Case {
    MDWord tag;
    // Bytes the field takes in the record: 8 for a rational (two 32-bit numbers), 3 * 8 = 24 for
    // the latitude's three rationals, 20 for a date of 19 characters and its NUL.
    MDWord width;
  } const widths[] = {{0x0112, 2}, {0x0128, 4}, {0x011A, 8}, {0x0132, 20}, {0x0002, 24},
                      {0xA300, 1}, {0x9000, 4}, {0xA214, 4}, {0x0201, 4},  {0x0000, 4}};
  for (const Case &c : widths) {
    // No case expects 99, so a getter that left the size alone would fail.
    MDWord size = 99;
    EXPECT_EQ(MeGetExifFieldData(r.info, c.tag, nullptr, &size), 0);
    EXPECT_EQ(size, c.width) << std::hex << c.tag;
  }
  MDWord size = 4;
  MByte buf[32];
  EXPECT_EQ(MeGetExifFieldData(nullptr, 0x0112, buf, &size), 2);
  EXPECT_EQ(MeGetExifFieldData(r.info, 0x0112, buf, nullptr), 2);
  // A fixed field wants its exact width: even a larger size is refused, while a text accepts a
  // larger buffer.
  EXPECT_EQ(MeGetExifFieldData(r.info, 0x0112, buf, &size), 2);  // width is 2
  for (MDWord tag : {0x8825u, 0xFFFF00F5u, 0x1234u}) EXPECT_EQ(MeGetExifFieldData(r.info, tag, buf, &size), 3);
  // More tags are refused here than by the getter: 0x0201 reports a width of 4 above, yet cannot
  // be set.
  for (MDWord tag : {0x8769u, 0x8825u, 0xA005u, 0x0201u, 0x0202u, 0x1234u})
    EXPECT_EQ(MeSetExifFieldData(r.info, tag, buf, 4), 3) << std::hex << tag;
  MWord orientation = 6;
  // Only two bytes stand behind the pointer, so the size of 4 has to be refused before anything is
  // copied.
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x0112, &orientation, 4), 2);
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x0112, nullptr, 2), 2);
  EXPECT_EQ(MeSetExifFieldData(nullptr, 0x0112, &orientation, 2), 2);
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x0112, &orientation, 2), 0);
  EXPECT_EQ(Word(Get(r.info, 0x0112)), 6);
  // A set also fills the tag's count, found at the index of its row.
  EXPECT_NE(r.info->counts[qmexif::FindApiRow(0x0112)], 0);
}

TEST(ExifInfo, TextsSetGetAndClear) {
  Record r;
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x010F, "Canon", 6), 0);
  MDWord size = 0;
  EXPECT_EQ(MeGetExifFieldData(r.info, 0x010F, nullptr, &size), 0);
  // The getter's size includes the NUL (6 for "Canon"), while the count checked below leaves it
  // out (5).
  EXPECT_EQ(size, 6u);
  char small[5];
  size = sizeof small;
  EXPECT_EQ(MeGetExifFieldData(r.info, 0x010F, small, &size), 2);
  char big[16];
  size = sizeof big;
  EXPECT_EQ(MeGetExifFieldData(r.info, 0x010F, big, &size), 0);
  EXPECT_STREQ(big, "Canon");
  EXPECT_EQ(size, 16u);  // left as given
  EXPECT_EQ(r.info->counts[qmexif::FindApiRow(0x010F)], 5);
  // Bytes without a NUL get one; the interoperability text has its own tag.
  EXPECT_EQ(MeSetExifFieldData(r.info, ME_TAG_INTEROPERABILITY_INDEX, "R98", 3), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(Get(r.info, ME_TAG_INTEROPERABILITY_INDEX).data()), "R98");
  EXPECT_TRUE(bExistInteroperabilty(r.info));
  // Null with size 0 clears a text; for the fixed orientation field, null with its real width of 2
  // is an error.
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x010F, nullptr, 0), 0);
  EXPECT_EQ(r.info->make, nullptr);
  EXPECT_EQ(r.info->counts[qmexif::FindApiRow(0x010F)], 0);
  // A text whose length a 16-bit count cannot hold is refused; the old text stays.
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x0110, "Ixus", 5), 0);
  std::vector<char> huge(70000, 'a');
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x0110, huge.data(), static_cast<MLong>(huge.size())), 3);
  EXPECT_STREQ(r.info->model, "Ixus");
  // The largest text that fits: 65536 bytes with the NUL last give a length of 65535, the top of a
  // 16-bit count.
  huge.resize(65536);
  huge.back() = 0;
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x0110, huge.data(), 65536), 0);
  EXPECT_EQ(r.info->counts[qmexif::FindApiRow(0x0110)], 65535);
}

TEST(ExifInfo, IsoSpeedRatingsCountsValues) {
  Record r;
  MWord two[2] = {100, 200};
  // The size is in bytes and the count in values: 4 bytes are two ratings, 6 bytes are three.
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x8827, two, 4), 0);
  std::vector<MByte> got = Get(r.info, 0x8827);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(std::memcmp(got.data(), two, 4), 0);
  MDWord size = 2;
  EXPECT_EQ(MeGetExifFieldData(r.info, 0x8827, got.data(), &size), 2);  // too small
  MWord three[3] = {100, 200, 400};
  EXPECT_EQ(MeSetExifFieldData(r.info, 0x8827, three, 6), 0);
  EXPECT_EQ(r.info->counts[qmexif::FindApiRow(0x8827)], 3);
  // Three ratings can be stored and counted, but the getter refuses them even when only asked for
  // the size.
  EXPECT_EQ(MeGetExifFieldData(r.info, 0x8827, nullptr, &size), 2);  // more than two values
}

TEST(ExifInfo, GpsTagsStartTheGpsVersion) {
  {
    Record r;
    MByte ref = 'N';
    // Only the reference letter is set; the version 2, 2, 0, 0 read next was filled in by this
    // call.
    EXPECT_EQ(MeSetExifFieldData(r.info, 0x0001, &ref, 1), 0);
    std::vector<MByte> v = Get(r.info, 0x0000);
    EXPECT_EQ(v, (std::vector<MByte>{2, 2, 0, 0}));
    EXPECT_TRUE(bExistGps(r.info));
  }
  {
    Record r;
    MByte version[4] = {2, 3, 0, 0};
    // Three numerator and denominator pairs: 41/1 degrees, 30/1 minutes, 0/1 seconds, 24 bytes in
    // all.
    MDWord lat[6] = {41, 1, 30, 1, 0, 1};
    // A version set first must survive the latitude set after it, so the default is filled in only
    // where none is present.
    EXPECT_EQ(MeSetExifFieldData(r.info, 0x0000, version, 4), 0);
    EXPECT_EQ(MeSetExifFieldData(r.info, 0x0002, lat, 24), 0);
    EXPECT_EQ(Get(r.info, 0x0000), (std::vector<MByte>{2, 3, 0, 0}));
    // A refused GPS set leaves the version unset.
    Record q;
    EXPECT_EQ(MeSetExifFieldData(q.info, 0x0002, lat, 8), 2);
    EXPECT_EQ(q.info->counts[qmexif::FindApiRow(0x0000)], 0);
  }
}

TEST(ExifInfo, UpdateAllCountsEveryFixedTag) {
  Record r;
  EXPECT_EQ(MeUpdateTagLength(nullptr, 0x0112), 2);
  EXPECT_EQ(MeUpdateTagLength(r.info, 0x8769), 3);
  EXPECT_EQ(MeUpdateTagLengthAll(r.info), 0);
  // The rows and info->counts share one index, so row i describes counts[i].
  const qmexif::ExifTagRow *rows = qmexif::TagRows();
  for (MLong i = 0; i < ME_EXIF_TAG_COUNT; ++i) {
    bool settable = (rows[i].access & qmexif::kSet) != 0;
    // Texts and ISO ratings vary in length, so the update leaves their counts at 0 in this record,
    // where none was set.
    bool fixed = rows[i].slot != qmexif::kSlotText && rows[i].slot != qmexif::kSlotIso;
    EXPECT_EQ(r.info->counts[i] != 0, settable && fixed) << std::hex << rows[i].apiTag;
  }
  EXPECT_EQ(r.info->counts[qmexif::FindApiRow(0x0000)], 4);
  // Counts are numbers of values, not bytes: the 24-byte latitude counts 3 and the 4-byte 0xA214
  // counts 2.
  EXPECT_EQ(r.info->counts[qmexif::FindApiRow(0x0002)], 3);
  EXPECT_EQ(r.info->counts[qmexif::FindApiRow(0xA214)], 2);
  // No GPS value was set here; the counts alone make the record report GPS data.
  EXPECT_TRUE(bExistGps(r.info));
}

}  // namespace
