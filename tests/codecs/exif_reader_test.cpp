// The EXIF reader against exiftool: files tagged by exiftool in both byte
// orders (with GPS, a thumbnail, XMP and an ICC profile) read back as
// exiftool reads them; the segment search; faults inside the TIFF data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/exif/exif_reader.h"
#include "codecs/exif/exif_writer.h"
#include "exif_fixture.h"
#include "exif_tag_cases.h"

namespace {

using exiffixture::MemStream;
using exiffixture::Read;

struct ReadResult {
  MRESULT status = -99;
  MeExifInfo *info = nullptr;
  ~ReadResult() { MeFreeExifInfo(info); }
};

void ReadInfo(const std::vector<MByte> &bytes, ReadResult *r, MDWord kind = 1) {
  MemStream s(bytes);
  r->status = MeGetExifInfo(s.get(), &r->info, kind);
  if (r->status != 0) {
    EXPECT_EQ(r->info, nullptr);
  }
}

void ExpectAsExiftool(MeExifInfo *info, const std::string &argsFile) {
  std::map<std::string, std::string> want = exifcases::ParseArgs(exiffixture::ReadText(argsFile));
  ASSERT_FALSE(want.empty()) << argsFile;
  for (const exifcases::TagCase &c : exifcases::Cases()) {
    ASSERT_TRUE(want.count(c.exiftool)) << c.exiftool;
    EXPECT_TRUE(exifcases::SameValue(exifcases::RenderExiftool(info, c), want[c.exiftool]))
        << argsFile << " " << c.exiftool << ": " << exifcases::RenderExiftool(info, c) << " vs " << want[c.exiftool];
  }
  // Not reachable through the getter.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(info->interoperabilityVersion), 4), want["InteropIFD:InteropVersion"]);
}

TEST(ExifReader, ReadsWhatExiftoolWroteInBothByteOrders) {
  for (const char *name : {"tagged_ii", "tagged_mm"}) {
    SCOPED_TRACE(name);
    std::vector<MByte> file = Read(std::string(name) + ".jpg");
    ReadResult r;
    ReadInfo(file, &r);
    ASSERT_EQ(r.status, 0);
    ExpectAsExiftool(r.info, std::string(name) + ".args");
    // The thumbnail's place, TIFF-relative.
    std::vector<MByte> thumb = Read(std::string(name) + ".thumb");
    ASSERT_EQ(r.info->thumbnailLength, thumb.size());
    size_t at = exiffixture::TiffStart(file) + r.info->thumbnailOffset;
    ASSERT_LE(at + thumb.size(), file.size());
    EXPECT_TRUE(std::equal(thumb.begin(), thumb.end(), file.begin() + static_cast<long>(at)));
    MDWord size = 0;
    EXPECT_EQ(MeGetExifFieldData(r.info, 0x0201, nullptr, &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_NE(r.info->counts[qmexif::FindApiRow(0xA005)], 0);  // the Interoperability pointer was seen
  }
}

// A file stream reads as the memory stream does.
TEST(ExifReader, ReadsFromAFileStream) {
  std::string path = std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/exif/tagged_ii.jpg";
  HMSTREAM s = MStreamOpenFromFileS(path.c_str(), STREAM_READ);
  ASSERT_NE(s, nullptr);
  MeExifInfo *info = nullptr;
  ASSERT_EQ(MeGetExifInfo(s, &info, 1), 0);
  MStreamClose(s);
  ExpectAsExiftool(info, "tagged_ii.args");
  MeFreeExifInfo(info);
}

// The EXIF APP1 behind a comment holding FF DB and an XMP APP1, with fill
// bytes before every marker, reads as the plain file does.
TEST(ExifReader, FindsTheExifApp1AmongOtherSegments) {
  ReadResult r;
  ReadInfo(Read("xmp_first.jpg"), &r);
  ASSERT_EQ(r.status, 0);
  ExpectAsExiftool(r.info, "tagged_mm.args");
}

TEST(ExifReader, ReportsMissingExif) {
  std::vector<MByte> base = Read("frame_baseline.jpg");
  std::vector<MByte> xmpOnly = base;
  const MByte xmp[] = {0xFF, 0xE1, 0x00, 0x10, 'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'x', 'm', 'p', 0};
  xmpOnly.insert(xmpOnly.begin() + 2, xmp, xmp + sizeof xmp);
  std::vector<MByte> emptyTiff = base;
  const MByte empty[] = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
  emptyTiff.insert(emptyTiff.begin() + 2, empty, empty + sizeof empty);
  struct Case {
    const char *what;
    std::vector<MByte> bytes;
  } const cases[] = {{"not a JPEG", {0x89, 'P', 'N', 'G'}}, {"empty", {}},       {"JFIF only", base},
                     {"XMP only", xmpOnly},                 {"empty TIFF", emptyTiff}};
  for (const Case &c : cases) {
    ReadResult r;
    ReadInfo(c.bytes, &r);
    EXPECT_EQ(r.status, ME_ERR_NO_EXIF) << c.what;
  }
  ReadResult kind0;
  ReadInfo(Read("tagged_ii.jpg"), &kind0, 0);
  EXPECT_EQ(kind0.status, ME_ERR_NO_EXIF);
  MeExifInfo *out = nullptr;
  EXPECT_NE(MeGetExifInfo(nullptr, &out, 1), 0);
}

// A big-endian TIFF made entry by entry.
struct MmTiff {
  static constexpr MByte kHeader[8] = {'M', 'M', 0, 42, 0, 0, 0, 8};
  std::vector<MByte> bytes;
  MmTiff() : bytes(kHeader, kHeader + sizeof kHeader) {}
  std::vector<std::vector<MByte>> entries;
  void Put16(std::vector<MByte> &v, MDWord x) {
    v.push_back(static_cast<MByte>(x >> 8));
    v.push_back(static_cast<MByte>(x));
  }
  void Put32(std::vector<MByte> &v, MDWord x) {
    Put16(v, x >> 16);
    Put16(v, x & 0xFFFF);
  }
  void Add(MDWord tag, MDWord type, MDWord count, std::vector<MByte> field) {
    std::vector<MByte> e;
    Put16(e, tag);
    Put16(e, type);
    Put32(e, count);
    field.resize(4, 0);
    e.insert(e.end(), field.begin(), field.end());
    entries.push_back(e);
  }
  // IFD0 at 8; data placed after it gets offsets from DataAt().
  MDWord DataAt() const { return static_cast<MDWord>(8 + 2 + 12 * entries.size() + 4 + extra.size()); }
  std::vector<MByte> extra;
  std::vector<MByte> Build(MDWord declaredCount = 0) {
    std::vector<MByte> out = bytes;
    Put16(out, declaredCount != 0 ? declaredCount : static_cast<MDWord>(entries.size()));
    for (auto &e : entries) out.insert(out.end(), e.begin(), e.end());
    Put32(out, 0);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  }
};

MRESULT Parse(const std::vector<MByte> &tiff, MeExifInfo **info) {
  MVoid *p = nullptr;
  MeCreateExifInfo(&p, 1);
  *info = static_cast<MeExifInfo *>(p);
  return qmexif::ParseExifTiff(tiff.data(), static_cast<MDWord>(tiff.size()), *info);
}

TEST(ExifReader, BigEndianValuesAndTextRules) {
  MmTiff t;
  t.Add(0x010F, 2, 4, {'A', 'b', 'c', 0});  // a three-letter Make in the field
  t.Add(0x0112, 3, 1, {0, 8});
  t.Add(0x011A, 5, 1, {});
  t.Add(0x8769, 4, 1, {});
  std::vector<MByte> tiff = t.Build();
  auto setField = [&](size_t entry, MDWord value) {
    size_t at = 10 + 12 * entry + 8;
    for (int i = 0; i < 4; ++i) tiff[at + i] = static_cast<MByte>(value >> (24 - 8 * i));
  };
  MDWord data = static_cast<MDWord>(tiff.size());
  setField(2, data);
  tiff.insert(tiff.end(), {0, 0, 1, 44, 0, 0, 0, 3});  // 300/3
  // The Exif IFD: a UserComment in "UNICODE" (not kept, its count set).
  setField(3, data + 8);
  MDWord comment = data + 8 + 18;
  tiff.insert(tiff.end(), {0, 1, 0x92, 0x86, 0, 7, 0, 0, 0, 12, static_cast<MByte>(comment >> 24),
                           static_cast<MByte>(comment >> 16), static_cast<MByte>(comment >> 8),
                           static_cast<MByte>(comment), 0, 0, 0, 0});
  tiff.insert(tiff.end(), {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0, 'h', 0, 'i'});
  MeExifInfo *info = nullptr;
  ASSERT_EQ(Parse(tiff, &info), 0);
  EXPECT_STREQ(info->make, "Abc");
  EXPECT_EQ(info->orientation, 8);
  EXPECT_EQ(info->xResolution[0], 300u);
  EXPECT_EQ(info->xResolution[1], 3u);
  EXPECT_EQ(info->exifIfdOffset, data + 8);
  EXPECT_EQ(info->userComment, nullptr);
  EXPECT_EQ(info->counts[qmexif::FindApiRow(0x9286)], 12);
  MeFreeExifInfo(info);
}

TEST(ExifReader, FaultsInsideTheTiffData) {
  {
    // IFD0 claims more entries than there are: the first ones are kept.
    MmTiff t;
    t.Add(0x0112, 3, 1, {0, 3});
    std::vector<MByte> tiff = t.Build(40);
    MeExifInfo *info = nullptr;
    EXPECT_EQ(Parse(tiff, &info), 0);
    EXPECT_EQ(info->orientation, 3);
    MeFreeExifInfo(info);
  }
  {
    // A value pointing past the data ends the parse.
    MmTiff t;
    t.Add(0x0112, 3, 1, {0, 3});
    t.Add(0x010F, 2, 10, {0, 0, 0xFF, 0xF0});
    t.Add(0x0110, 2, 3, {'M', 'e', 0});
    MeExifInfo *info = nullptr;
    EXPECT_EQ(Parse(t.Build(), &info), 0);
    EXPECT_EQ(info->orientation, 3);
    EXPECT_EQ(info->make, nullptr);
    EXPECT_EQ(info->model, nullptr);
    MeFreeExifInfo(info);
  }
  {
    // ISOSpeedRatings without values fails the whole read.
    MmTiff t;
    t.Add(0x8769, 4, 1, {0, 0, 0, 26});
    std::vector<MByte> tiff = t.Build();
    tiff.insert(tiff.end(), {0, 1, 0x88, 0x27, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    MeExifInfo *info = nullptr;
    EXPECT_EQ(Parse(tiff, &info), ME_ERR_NO_EXIF);
    MeFreeExifInfo(info);
  }
}

// Every prefix of a tagged file ends with a status and, when a record is
// made, one that the writer can turn into a block again.
TEST(ExifReader, EveryPrefixEndsCleanly) {
  std::vector<MByte> file = Read("tagged_mm.jpg");
  size_t made = 0;
  for (size_t n = 0; n <= file.size(); n += 7) {
    ReadResult r;
    ReadInfo(std::vector<MByte>(file.begin(), file.begin() + static_cast<long>(n)), &r);
    if (r.status != 0) continue;
    ++made;
    MByte *block = nullptr;
    MLong size = 0;
    ASSERT_EQ(MeMakeExifData(r.info, 0, &block, &size), 0);
    MeFreeExifData(block);
  }
  EXPECT_GT(made, 10u);
}

}  // namespace
