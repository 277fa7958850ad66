// The block writer against two independent readers: a record with a value
// for every written tag, set through MeSetExifFieldData, is built into a
// block placed after SOI of a cjpeg file; exiftool and exiv2 must report
// each value as set, and the reader must read the same record back. The
// block itself is pinned by a golden file (so the ARM run, where the tools
// are not run, checks the same bytes).
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/exif/exif_reader.h"
#include "codecs/exif/exif_writer.h"
#include "exif_fixture.h"
#include "exif_tag_cases.h"

namespace {

using exiffixture::Read;

const char kMakerNote[] = "maker note text";
const char kGolden[] = "full_table.block";  // see fixtures/exif/README

using exiffixture::RunTool;

bool ToolsRun() {
#if defined(__arm__)
  return false;  // the reference tools run on the host build only
#else
  return system("exiftool -ver >/dev/null 2>&1") == 0 && system("exiv2 --version >/dev/null 2>&1") == 0;
#endif
}

struct FullRecord {
  MeExifInfo *info = nullptr;
  std::map<std::string, std::string> values;  // what exiftool read from the tagged fixture
  FullRecord() {
    MVoid *p = nullptr;
    EXPECT_EQ(MeCreateExifInfo(&p, 1), 0);
    info = static_cast<MeExifInfo *>(p);
    values = exifcases::ParseArgs(exiffixture::ReadText("tagged_ii.args"));
    for (const exifcases::TagCase &c : exifcases::Cases()) {
      std::vector<MByte> bytes = exifcases::Encode(c, values[c.exiftool]);
      EXPECT_EQ(MeSetExifFieldData(info, c.tag, bytes.data(), static_cast<MLong>(bytes.size())), 0) << c.exiftool;
    }
    EXPECT_EQ(MeSetExifFieldData(info, 0x927C, kMakerNote, sizeof kMakerNote), 0);
  }
  ~FullRecord() { MeFreeExifInfo(info); }
};

std::vector<MByte> BuildBlock(const MeExifInfo *info, const std::vector<MByte> &thumb) {
  MByte *block = nullptr;
  MLong size = 0;
  EXPECT_EQ(_MakeExif1(info, thumb.data(), static_cast<MLong>(thumb.size()), &block, &size), 0);
  std::vector<MByte> out(block, block + size);
  MeFreeExifData(block);
  return out;
}

TEST(ExifTools, BlockMatchesItsGolden) {
  FullRecord r;
  std::vector<MByte> block = BuildBlock(r.info, Read("tagged_ii.thumb"));
  if (getenv("QM_EXIF_WRITE_GOLDEN") != nullptr) {
    std::ofstream(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/exif/" + kGolden, std::ios::binary)
        .write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  EXPECT_EQ(block, Read(kGolden));
}

// Record -> block -> record: the same values come back (texts are counted
// with their NUL when read, which no value shows).
TEST(ExifTools, RoundTripThroughTheReader) {
  FullRecord r;
  std::vector<MByte> thumb = Read("tagged_ii.thumb");
  std::vector<MByte> block = BuildBlock(r.info, thumb);
  std::vector<MByte> file = exiffixture::InsertAfterSoi(Read("frame_baseline.jpg"), block.data(), block.size());
  exiffixture::MemStream s(file);
  MeExifInfo *back = nullptr;
  ASSERT_EQ(MeGetExifInfo(s.get(), &back, 1), 0);
  for (const exifcases::TagCase &c : exifcases::Cases())
    EXPECT_EQ(exifcases::RenderExiftool(back, c), exifcases::RenderExiftool(r.info, c)) << c.exiftool;
  EXPECT_STREQ(back->makerNote, kMakerNote);
  EXPECT_EQ(back->thumbnailLength, thumb.size());
  EXPECT_EQ(0, memcmp(&block[10 + back->thumbnailOffset], thumb.data(), thumb.size()));
  MeFreeExifInfo(back);
}

class ExifToolsLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsRun()) GTEST_SKIP() << "exiftool and exiv2 run on the host build only";
    WriteFile();
  }
  void WriteFile() {
    block_ = BuildBlock(r_.info, Read("tagged_ii.thumb"));
    std::vector<MByte> file = exiffixture::InsertAfterSoi(Read("frame_baseline.jpg"), block_.data(), block_.size());
    path_ = std::string(QM_TEST_BINARY_DIR) + "/exif_tools_full.jpg";
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  FullRecord r_;
  std::vector<MByte> block_;
  std::string path_;
};

TEST_F(ExifToolsLive, ExiftoolReadsEveryValueAsSet) {
  std::map<std::string, std::string> got =
      exifcases::ParseArgs(RunTool("exiftool -args -n -a -G1 -EXIF:all '" + path_ + "' 2>/dev/null"));
  for (const exifcases::TagCase &c : exifcases::Cases()) {
    ASSERT_TRUE(got.count(c.exiftool)) << c.exiftool;
    EXPECT_TRUE(exifcases::SameValue(got[c.exiftool], r_.values[c.exiftool]))
        << c.exiftool << ": " << got[c.exiftool] << " vs " << r_.values[c.exiftool];
  }
  std::string thumb = RunTool("exiftool -b -ThumbnailImage '" + path_ + "'");
  std::vector<MByte> want = Read("tagged_ii.thumb");
  EXPECT_EQ(thumb, std::string(want.begin(), want.end()));
}

TEST_F(ExifToolsLive, Exiv2ReadsEveryValueAsSet) {
  std::map<std::string, std::string> got = exifcases::ParseExiv2(RunTool("exiv2 -Pkv '" + path_ + "' 2>&1"));
  for (const exifcases::TagCase &c : exifcases::Cases())
    EXPECT_EQ(got[c.exiv2], exifcases::RenderExiv2(r_.info, c)) << c.exiv2;
  std::string note;
  for (const char *p = kMakerNote; *p != 0; ++p) note += (note.empty() ? "" : " ") + std::to_string(*p);
  EXPECT_EQ(got["Exif.Photo.MakerNote"], note);
}

// Entries stand in the writer's own order (not ascending) and values at the
// next free byte (no word alignment); both stay, and exiftool's validation
// names only them. (The makernote is cleared: with Make "Canon" exiftool
// would parse the text as Canon's directory.)
TEST_F(ExifToolsLive, ExiftoolValidationWarnsOnlyOfOrderAndAlignment) {
  ASSERT_EQ(MeSetExifFieldData(r_.info, 0x927C, nullptr, 0), 0);
  WriteFile();
  std::string out = RunTool("exiftool -validate -warning -a '" + path_ + "'");
  const char *allowed[] = {"[minor] Odd offset for ", "Entries in IFD0 are out of order",
                           "Entries in ExifIFD are out of order", "Tag ID "};
  std::istringstream in(out);
  int warnings = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Warning", 0) != 0) continue;
    ++warnings;
    std::string text = line.substr(line.find(": ") + 2);
    bool known = false;
    for (const char *prefix : allowed) known = known || text.rfind(prefix, 0) == 0;
    if (text.rfind("Tag ID ", 0) == 0) known = text.find(" out of sequence in ") != std::string::npos;
    EXPECT_TRUE(known) << line;
  }
  EXPECT_GT(warnings, 0);
}

}  // namespace
