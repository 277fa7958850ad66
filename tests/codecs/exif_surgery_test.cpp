// EXIF blocks put into real JPEG files in place: the region replaced (the
// EXIF APP1 with its FPXR APP2 segments, else a JFIF APP0 after SOI), the
// size cases (stretched APP1, FF fill, the file moved), every other segment
// and the scan kept byte for byte, the frame's size in the block; the
// block edits in memory and the whole-file rewrite.
#include <gtest/gtest.h>

#include "codecs/exif/exif_block_edit.h"
#include "codecs/exif/exif_reader.h"
#include "codecs/exif/exif_segments.h"
#include "codecs/exif/jpeg_file_io.h"
#include "codecs/exif/jpeg_surgery.h"
#include "exif_surgery_support.h"

namespace {

using exiffixture::Read;
using surgery::Bytes;
using surgery::Layout;
using surgery::Parse;
using surgery::Photo;

// Where the region lies in a file and how long it is, found independently
// of the library: the EXIF APP1 and the FPXR APP2 segments right after it,
// else an APP0 right after SOI, else nothing, up to the next marker.
struct Region {
  size_t at = 2, length = 0;
  bool jfif = false;
};

Region RegionOf(const Bytes &f) {
  Layout l = Parse(f);
  const size_t n = l.segments.size();
  auto markerAt = [&](size_t i) { return i < n ? l.segments[i].at : f.size() - l.scan.size(); };
  size_t first = n, last = 0;
  for (size_t i = 0; i < n && first == n; ++i)
    if (surgery::IsExif(l.segments[i])) first = last = i;
  if (first < n) {
    while (last + 1 < n && surgery::IsFpxr(l.segments[last + 1])) ++last;
    return Region{l.segments[first].at, markerAt(last + 1) - l.segments[first].at, false};
  }
  if (n > 0 && l.segments[0].code == 0xE0) return Region{l.segments[0].at, markerAt(1) - l.segments[0].at, true};
  return Region{2, markerAt(0) - 2, false};
}

void ExpectReadsBack(const Bytes &file, MWord width, MWord height) {
  exiffixture::MemStream s(file);
  MeExifInfo *info = nullptr;
  ASSERT_EQ(MeGetExifInfo(s.get(), &info, 1), 0);
  EXPECT_STREQ(info->make, "QMTest");
  EXPECT_EQ(info->pixelXDimension, width);
  EXPECT_EQ(info->pixelYDimension, height);
  MeFreeExifInfo(info);
}

void ExpectToolsAgree(const std::string &name, const Bytes &before, const Bytes &after) {
  if (!surgery::ToolsRun()) return;
  std::string b = surgery::Save(name + ".before.jpg", before), a = surgery::Save(name + ".after.jpg", after);
  EXPECT_EQ(surgery::Run("djpeg '" + b + "' | md5sum"), surgery::Run("djpeg -strict '" + a + "' | md5sum")) << name;
  EXPECT_NE(surgery::Run("jpeginfo -c '" + a + "'").find("OK"), std::string::npos) << name;
  EXPECT_EQ(surgery::Run("exiftool -s3 -n -Make -ExifImageWidth -ExifImageHeight '" + a + "'"), "QMTest\n64\n48\n")
      << name;
}

struct InsertCase {
  const char *file;
  size_t app2;  // APP2 data carried by the block
};

class ExifInsert : public ::testing::TestWithParam<InsertCase> {};

TEST_P(ExifInsert, ReplacesOnlyTheRegionAndKeepsTheRest) {
  const InsertCase &c = GetParam();
  const Bytes before = Read(c.file);
  const Bytes block = surgery::SmallBlock(c.app2);
  const Region r = RegionOf(before);
  Photo photo(before, block.size());
  ASSERT_EQ(MeAddExifToJpegFile(photo.get(), block.data(), static_cast<MLong>(block.size())), 0);
  const Bytes after = photo.bytes();

  // Sizes: a shorter block keeps the file's size, a longer one grows it.
  const size_t expected = block.size() > r.length ? before.size() + block.size() - r.length : before.size();
  EXPECT_EQ(after.size(), expected);
  EXPECT_EQ(after[r.at + 1], 0xE1);
  if (block.size() < r.length) {
    if (c.app2 == 0) {  // one APP1: its length stretches over the region
      EXPECT_EQ(static_cast<size_t>((after[r.at + 2] << 8) | after[r.at + 3]), r.length - 2);
    }
    for (size_t i = r.at + block.size(); i < r.at + r.length; ++i) ASSERT_EQ(after[i], 0xFF) << i;
  }

  // Every segment outside the region, and the scan, byte for byte.
  Layout lb = Parse(before), la = Parse(after);
  ASSERT_TRUE(la.ok);
  EXPECT_TRUE(surgery::Kept(lb, r.jfif) == surgery::Kept(la, false));
  EXPECT_EQ(lb.scan, la.scan);
  ExpectReadsBack(after, 64, 48);
  if (c.app2 != 0 && std::string(c.file) == "jfif_fpxr.jpg") {
    exiffixture::MemStream s(after);
    MByte *data = nullptr;
    MLong n = 0;
    ASSERT_EQ(MeGetExternStreamData(s.get(), &data, &n), 0);
    EXPECT_EQ(static_cast<size_t>(n), c.app2);
    MeFreeExifData(data);
  }
  ExpectToolsAgree(std::string(c.file) + "." + std::to_string(c.app2), before, after);
}

INSTANTIATE_TEST_SUITE_P(Files, ExifInsert,
                         ::testing::Values(InsertCase{"frame_baseline.jpg", 0},  // JFIF: the APP0 goes
                                           InsertCase{"tagged_ii.jpg", 0},       // larger EXIF: stretched
                                           InsertCase{"tagged_mm.jpg", 300},     // larger EXIF: FF fill
                                           InsertCase{"small_exif.jpg", 0},      // smaller EXIF: moved
                                           InsertCase{"jfif_fpxr.jpg", 0},       // EXIF and FPXR replaced
                                           InsertCase{"jfif_fpxr.jpg", 300},
                                           InsertCase{"mixed_segments.jpg", 0},  // XMP, COM, DHT, DRI, ICC
                                           InsertCase{"mixed_segments.jpg", 70000},
                                           InsertCase{"xmp_first.jpg", 0}));

TEST(ExifInsert, JfifFileStartsWithTheNewApp1) {
  const Bytes before = Read("frame_baseline.jpg");
  const Bytes block = surgery::SmallBlock();
  Photo photo(before, block.size());
  ASSERT_EQ(MeAddExifToJpegFile(photo.get(), block.data(), static_cast<MLong>(block.size())), 0);
  const Bytes after = photo.bytes();
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xE1}));
}

// Stray bytes a decoder passes over behind the EXIF segments go with the
// region: the FF fill written there cannot turn them into a marker.
TEST(ExifInsert, StrayBytesBehindTheRegionGoWithIt) {
  const Bytes clean = Read("tagged_ii.jpg");
  const Region r = RegionOf(clean);
  Bytes stray = clean;
  const MByte junk[] = {0x12, 0x34, 0x56, 0xE1, 0x00};
  stray.insert(stray.begin() + static_cast<long>(r.at + r.length), junk, junk + sizeof junk);
  const Bytes block = surgery::SmallBlock(300);
  ASSERT_LT(block.size(), r.length);
  Photo photo(stray, 0);
  ASSERT_EQ(MeAddExifToJpegFile(photo.get(), block.data(), static_cast<MLong>(block.size())), 0);
  const Bytes after = photo.bytes();
  EXPECT_EQ(after.size(), stray.size());
  Layout la = Parse(after), lc = Parse(clean);
  ASSERT_TRUE(la.ok);
  EXPECT_TRUE(surgery::Kept(lc, false) == surgery::Kept(la, false));
  EXPECT_EQ(la.scan, lc.scan);
}

// Refusals come before any write: the file keeps every byte.
TEST(ExifInsert, RefusalsLeaveTheFileAsItWas) {
  const Bytes good = Read("small_exif.jpg");
  const Bytes block = surgery::SmallBlock();
  Bytes notJpeg = good;
  notJpeg[1] = 0xD9;
  Bytes cut(good.begin(), good.begin() + 200);  // ends inside the tables
  Bytes brokenBlock = block;
  brokenBlock.push_back(0x00);  // not whole segments
  const MByte app0Only[] = {0xFF, 0xE0, 0x00, 0x04, 'x', 'y'};
  struct {
    const Bytes *file;
    const MByte *block;
    size_t size;
    MRESULT status;
  } const cases[] = {
      {&notJpeg, block.data(), block.size(), 3},
      {&cut, block.data(), block.size(), 3},
      {&good, brokenBlock.data(), brokenBlock.size(), 2},
      {&good, app0Only, sizeof app0Only, 0},  // the file has APP0: nothing left to write
  };
  for (const auto &c : cases) {
    Photo photo(*c.file, 100000);
    MStreamSeek(photo.get(), STREAM_BEGIN, 7);
    EXPECT_EQ(MeAddExifToJpegFile(photo.get(), c.block, static_cast<MLong>(c.size)), c.status);
    EXPECT_EQ(photo.bytes(), *c.file);
    EXPECT_EQ(MStreamTell(photo.get()), 7);
    EXPECT_EQ(MeAddExifToReservedSpaceInJpegFile(photo.get(), c.block, static_cast<MLong>(c.size)),
              c.status == 0 ? 0 : c.status);
    EXPECT_EQ(photo.bytes(), *c.file);
  }
  EXPECT_EQ(MeAddExifToJpegFile(nullptr, block.data(), 10), 2);
}

TEST(ExifReserved, FitsBehindTheFilesLengthField) {
  const Bytes before = Read("tagged_ii.jpg");
  const Bytes block = surgery::SmallBlock();
  const Region r = RegionOf(before);
  ASSERT_LT(block.size(), r.length);
  Photo photo(before, 0);
  ASSERT_EQ(MeAddExifToReservedSpaceInJpegFile(photo.get(), block.data(), static_cast<MLong>(block.size())), 0);
  const Bytes after = photo.bytes();
  ASSERT_EQ(after.size(), before.size());
  // The file's length field and the old payload behind the block stay.
  EXPECT_EQ(Bytes(after.begin() + r.at, after.begin() + r.at + 4), Bytes(before.begin() + r.at, before.begin() + r.at + 4));
  EXPECT_EQ(Bytes(after.begin() + r.at + block.size(), after.end()), Bytes(before.begin() + r.at + block.size(), before.end()));
  ExpectReadsBack(after, 64, 48);
}

TEST(ExifReserved, BlocksWithApp2SegmentsOrTooLongReplaceTheApp1) {
  for (size_t app2 : {size_t(300), size_t(9000)}) {
    const Bytes before = Read("tagged_ii.jpg");
    const Bytes block = surgery::SmallBlock(app2);
    Photo photo(before, block.size());
    ASSERT_EQ(MeAddExifToReservedSpaceInJpegFile(photo.get(), block.data(), static_cast<MLong>(block.size())), 0);
    Layout la = Parse(photo.bytes());
    ASSERT_TRUE(la.ok);
    size_t fpxr = 0;
    for (const auto &s : la.segments) fpxr += surgery::IsFpxr(s);
    EXPECT_GE(fpxr, 1u);  // the FPXR segments stand on their own
    EXPECT_TRUE(surgery::Kept(Parse(before), false) == surgery::Kept(la, false));
    EXPECT_EQ(MStreamTell(photo.get()) == MStreamGetSize(photo.get()), block.size() > RegionOf(before).length);
    ExpectReadsBack(photo.bytes(), 64, 48);
  }
  const Bytes noExif = Read("frame_baseline.jpg");
  const Bytes block = surgery::SmallBlock();
  Photo photo(noExif, 10000);
  EXPECT_EQ(MeAddExifToReservedSpaceInJpegFile(photo.get(), block.data(), static_cast<MLong>(block.size())), 3);
  EXPECT_EQ(photo.bytes(), noExif);
}

TEST(ExifBlockEdit, ImageSizeInEitherByteOrder) {
  for (const char *name : {"tagged_ii.jpg", "tagged_mm.jpg"}) {
    Layout l = Parse(Read(name));
    Bytes app1;
    for (const auto &s : l.segments)
      if (surgery::IsExif(s)) app1 = s.bytes;
    MeReplaceImageSize(app1.data(), static_cast<MLong>(app1.size()), 640, 480);
    const Bytes file = exiffixture::InsertAfterSoi(Read("frame_grey.jpg"), app1.data(), app1.size());
    exiffixture::MemStream s(file);
    MeExifInfo *info = nullptr;
    ASSERT_EQ(MeGetExifInfo(s.get(), &info, 1), 0);
    EXPECT_EQ(info->pixelXDimension, 640) << name;
    EXPECT_EQ(info->pixelYDimension, 480) << name;
    MeFreeExifInfo(info);
  }
  // Without an Exif directory (an APP0, an APP1 of other data, a cut block)
  // nothing changes.
  Bytes block = surgery::SmallBlock();
  const Bytes untouched[] = {{0xFF, 0xE0, 0x00, 0x04, 1, 2}, {0xFF, 0xE1, 0x00, 0x08, 'h', 't', 't', 'p', 0, 0},
                             Bytes(block.begin(), block.begin() + 40)};
  for (Bytes b : untouched) {
    const Bytes copy = b;
    MeReplaceImageSize(b.data(), static_cast<MLong>(b.size()), 640, 480);
    EXPECT_EQ(b, copy);
  }
}

TEST(ExifBlockEdit, ThumbnailReplacedAndFoundAgain) {
  MVoid *p = nullptr;
  ASSERT_EQ(MeCreateExifInfo(&p, 1), 0);
  MeExifInfo *info = static_cast<MeExifInfo *>(p);
  MByte *block = nullptr;
  MLong size = 0;
  ASSERT_EQ(MeMakeExifData(info, 1, &block, &size), 0);  // a 10-byte placeholder
  const Bytes thumb = Read("tagged_ii.thumb");
  const MLong old = size;
  ASSERT_EQ(MeReplaceThumbnailInExif(&block, &size, thumb.data(), static_cast<MLong>(thumb.size())), 0);
  EXPECT_EQ(size, old - 10 - 8 + static_cast<MLong>(thumb.size()));
  const Bytes file = exiffixture::InsertAfterSoi(Read("frame_grey.jpg"), block, static_cast<size_t>(size));
  exiffixture::MemStream s(file);
  MByte *found = nullptr;
  MLong n = 0;
  ASSERT_EQ(MeGetThumbnailData(s.get(), &found, &n), 0);
  EXPECT_EQ(Bytes(found, found + n), thumb);
  MeFreeThumbnailData(found);
  // A thumbnail that would outgrow the APP1's 16-bit length.
  Bytes huge(70000, 0xAB);
  EXPECT_EQ(MeReplaceThumbnailInExif(&block, &size, huge.data(), static_cast<MLong>(huge.size())), 3);
  MeFreeExifData(block);
  MeFreeExifInfo(info);
}

TEST(ExifBlockEdit, RemovesTheFirstApp0) {
  Bytes block = {0xFF, 0xE1, 0x00, 0x03, 9, 0xFF, 0xE0, 0x00, 0x04, 1, 2, 0xFF, 0xE0, 0x00, 0x02};
  EXPECT_EQ(_RemoveE0Tag(block.data(), static_cast<MLong>(block.size())), 9);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 9), (Bytes{0xFF, 0xE1, 0x00, 0x03, 9, 0xFF, 0xE0, 0x00, 0x02}));
  Bytes none = {0xFF, 0xE1, 0x00, 0x02};
  EXPECT_EQ(_RemoveE0Tag(none.data(), 4), 4);
}

TEST(ExifFileIo, MovesOverlappingRangesWhole) {
  for (MLong buffer : {1, 3, 7, 64}) {
    for (MLong shift : {-20, -1, 1, 5, 20}) {
      Bytes data(100);
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<MByte>(i);
      Bytes expected = data;
      const MLong from = 30, length = 50;
      std::copy(data.begin() + from, data.begin() + from + length, expected.begin() + from + shift);
      exiffixture::MemStream s(data);
      Bytes work(static_cast<size_t>(buffer));
      ASSERT_EQ(MoveFileData(s.get(), from, length, from + shift, work.data(), buffer), 0);
      Bytes out(100);
      MStreamSeek(s.get(), STREAM_BEGIN, 0);
      MStreamRead(s.get(), out.data(), 100);
      EXPECT_EQ(out, expected) << buffer << " " << shift;
    }
  }
  const MByte two[] = {0x12, 0x34, 0x56};
  exiffixture::MemStream s(Bytes(two, two + 3));
  EXPECT_EQ(ReadWord(s.get()), 0x1234);
  EXPECT_EQ(ReadWord(s.get()), QM_ERR_READ);
  MLong size = 32768;
  MByte *b = _AllocBuffer(&size);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(size, 32768);
  _FreeBuffer(b);
}

TEST(ExifRewrite, NewFileKeepsEverySegmentButTheExifOnes) {
  const Bytes source = Read("mixed_segments.jpg");
  MVoid *p = nullptr;
  ASSERT_EQ(MeCreateExifInfo(&p, 1), 0);
  MeExifInfo *info = static_cast<MeExifInfo *>(p);
  ASSERT_EQ(MeSetExifFieldData(info, 0x010F, "QMTest", 7), 0);
  const MWord one = 1;
  ASSERT_EQ(MeSetExifFieldData(info, 0xA002, &one, 2), 0);
  ASSERT_EQ(MeSetExifFieldData(info, 0xA003, &one, 2), 0);
  exiffixture::MemStream src(source);
  HMSTREAM dst = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_EQ(MeSetExifInfo(dst, src.get(), info, nullptr, 0), 0);
  Bytes out(static_cast<size_t>(MStreamGetSize(dst)));
  MStreamSeek(dst, STREAM_BEGIN, 0);
  MStreamRead(dst, out.data(), static_cast<MLong>(out.size()));
  MStreamClose(dst);
  Layout ls = Parse(source), lo = Parse(out);
  ASSERT_TRUE(lo.ok);
  EXPECT_TRUE(surgery::Kept(ls, true) == surgery::Kept(lo, false));
  EXPECT_EQ(ls.scan, lo.scan);
  ASSERT_TRUE(surgery::IsExif(lo.segments[0]));
  ExpectReadsBack(out, 1, 1);
  // A source that does not walk to its scan writes nothing.
  exiffixture::MemStream cut(Bytes(source.begin(), source.begin() + 300));
  HMSTREAM none = MStreamOpenFromMemoryBlock(nullptr, 0);
  EXPECT_EQ(MeSetExifInfo(none, cut.get(), info, nullptr, 0), 3);
  EXPECT_EQ(MStreamGetSize(none), 0);
  MStreamClose(none);
  MeFreeExifInfo(info);
}

}  // namespace
