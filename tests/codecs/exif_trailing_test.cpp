// The blocks after a JPEG file's EOI: the QRKM maker-data block and the
// extended block ending FF EA, byte for byte; their writers over a block
// already there; trailers that do not check out, and each writer refusing a
// file that ends in the other kind, leave the file unchanged.
#include <gtest/gtest.h>

#include "codecs/exif/ext_exif.h"
#include "codecs/exif/exif_writer.h"
#include "exif_surgery_support.h"
#include "qmexif.h"

namespace {

using surgery::Bytes;
using surgery::Photo;

// Fills n bytes counting up from seed, so Items(3, 0x30) is 30 31 32. Callers pass different seeds
// per item, which makes a swapped or shifted item show up in a byte comparison.
Bytes Items(size_t n, MByte seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<MByte>(seed + i);
  return b;
}

// Builds a block through the library's own create, set and make calls. A size of 0 leaves that
// item out entirely, which is how the tests get a one-entry block. The block belongs to the caller
// of MeMakeQRKMData, so it is copied before it is freed.
Bytes QrkmBlock(size_t first, size_t second) {
  MeQRKMInfo *info = nullptr;
  EXPECT_EQ(MeCreateQRKMInfo(&info, nullptr, 0), 0);
  Bytes a = Items(first, 0x10), b = Items(second, 0x80);
  if (first) {
    EXPECT_EQ(MeSetQRKMFieldData(info, 0x1001, a.data(), static_cast<MLong>(first)), 0);
  }
  if (second) {
    EXPECT_EQ(MeSetQRKMFieldData(info, 0x1002, b.data(), static_cast<MLong>(second)), 0);
  }
  MByte *block = nullptr;
  MLong size = 0;
  EXPECT_EQ(MeMakeQRKMData(info, &block, &size), 0);
  Bytes out(block, block + size);
  MeFreeExifData(block);
  MeDestoryQRKMInfo(info);
  return out;
}

// Only the top byte needs the cast: a byte promotes to int, and shifting 0x80 or more by 24 would
// run into the sign bit.
MDWord Le32(const Bytes &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<MDWord>(b[at + 3]) << 24);
}

// A block is a 16-byte header, 12 bytes per entry, then the data, so two 10-byte items give 16 +
// 24 + 20 = 60 with data at 40 and 50. The 3-byte item of the second case is counted but adds no
// data (16 + 24 + 10 = 50): the long item takes slot 0 and the other slot stays zero.
TEST(QrkmBlock, LayoutOfTheEntries) {
  struct {
    size_t first, second, size, count;
    MDWord slot0[3], slot1[3];  // tag, length, offset
  } const cases[] = {
      {10, 0, 38, 1, {0x1001, 10, 28}, {0, 0, 0}},
      {3, 10, 50, 2, {0x1002, 10, 40}, {0, 0, 0}},
      {10, 10, 60, 2, {0x1001, 10, 40}, {0x1002, 10, 50}},
  };
  for (const auto &c : cases) {
    Bytes b = QrkmBlock(c.first, c.second);
    ASSERT_EQ(b.size(), c.size);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{'Q', 'R', 'K', 'M', 16, 0, 1, 1}));
    EXPECT_EQ(Le32(b, 8), c.count);
    for (int s = 0; s < 2; ++s) {
      const MDWord *want = s == 0 ? c.slot0 : c.slot1;
      // With one entry, slot 1 would lie in the data, and its offset field at 36 to 39 would run
      // past the 38-byte block.
      if (static_cast<size_t>(s) >= c.count) break;
      EXPECT_EQ(b[16 + 12 * s] | (b[17 + 12 * s] << 8), want[0]);
      EXPECT_EQ(Le32(b, 20 + 12 * s), want[1]);
      EXPECT_EQ(Le32(b, 24 + 12 * s), want[2]);
    }
    // Parsed back: the items of more than 4 bytes.
    MeQRKMInfo *info = nullptr;
    ASSERT_EQ(MeCreateQRKMInfo(&info, b.data(), static_cast<MLong>(b.size())), 0);
    MDWord n = 0;
    // A null buffer asks for the length alone. An item that the block does not hold still returns
    // 0, with a length of 0.
    EXPECT_EQ(MeGetQRKMFieldData(info, 0x1002, nullptr, &n), 0);
    EXPECT_EQ(n, c.second > 4 ? c.second : 0u);
    if (c.second > 4) {
      Bytes got(n);
      EXPECT_EQ(MeGetQRKMFieldData(info, 0x1002, got.data(), &n), 0);
      EXPECT_EQ(got, Items(c.second, 0x80));
      MDWord small = n - 1;
      EXPECT_EQ(MeGetQRKMFieldData(info, 0x1002, got.data(), &small), 2);  // the capacity is too small
    }
    MeDestoryQRKMInfo(info);
  }
}

// Each block is a valid one with a few bytes changed. In the 38-byte block, byte 8 starts the
// entry count, 20 the first length and 24 the first offset. Nine entries would need 16 + 9 * 12 =
// 124 bytes, and the length becomes 0xFF0000FF, which is negative when taken as a signed 32-bit
// number.
TEST(QrkmBlock, ParserRefusesEntriesOutsideTheBlock) {
  Bytes b = QrkmBlock(10, 0);
  Bytes far = b;
  far[24] = 200;  // offset beyond the block
  Bytes longer = b;
  longer[20] = 0xFF, longer[23] = 0xFF;  // length beyond the block
  Bytes table = b;
  table[8] = 9;  // more entries than the block holds
  Bytes twice = QrkmBlock(10, 10);
  twice[28] = 0x01;  // both entries 0x1001: the second replaces the first
  twice[29] = 0x10;
  struct {
    const Bytes *block;
    MRESULT status;
  } const cases[] = {{&far, 2}, {&longer, 2}, {&table, 2}, {&twice, 0}};
  for (const auto &c : cases) {
    MeQRKMInfo *info = nullptr;
    EXPECT_EQ(MeCreateQRKMInfo(&info, c.block->data(), static_cast<MLong>(c.block->size())), c.status);
    // A record is handed back even with status 2, so the caller has to destroy it after a refused
    // parse too.
    ASSERT_NE(info, nullptr);
    MeDestoryQRKMInfo(info);
  }
}

// On file the block is followed by a 20-byte trailer: the block's first 16 bytes again, then the
// total of block and trailer as a little-endian number, here 60 + 20 = 80. Counting that total
// back from the end of the file finds the block.
TEST(QrkmBlock, WrittenAtTheEndAndRewrittenInPlace) {
  const Bytes jpeg = exiffixture::Read("frame_grey.jpg");
  const Bytes b60 = QrkmBlock(10, 10), b38 = QrkmBlock(10, 0);
  Photo photo(jpeg, 200);
  ASSERT_EQ(MeAddedQRKMTOStream(photo.get(), b60.data(), 60), 0);
  Bytes one = photo.bytes();
  ASSERT_EQ(one.size(), jpeg.size() + 80);
  EXPECT_EQ(Bytes(one.begin(), one.begin() + static_cast<long>(jpeg.size())), jpeg);
  EXPECT_EQ(Bytes(one.end() - 20, one.end() - 4), Bytes(b60.begin(), b60.begin() + 16));
  EXPECT_EQ(Le32(one, one.size() - 4), 80u);

  // The shorter block goes to the old start and zeros fill the remaining 60 - 38 = 22 bytes. File
  // size and total stay at 80, so counting back from the end still reaches the same start.
  ASSERT_EQ(MeAddedQRKMTOStream(photo.get(), b38.data(), 38), 0);
  Bytes two = photo.bytes();
  ASSERT_EQ(two.size(), one.size());
  const size_t at = jpeg.size();
  EXPECT_EQ(Bytes(two.begin() + at, two.begin() + at + 38), b38);
  EXPECT_EQ(Bytes(two.begin() + at + 38, two.begin() + at + 60), Bytes(22, 0));
  EXPECT_EQ(Le32(two, two.size() - 4), 80u);

  MByte *read = nullptr;
  MLong size = 0;
  // The reader returns the 38 bytes of the block itself, without the zero fill behind it.
  ASSERT_EQ(MeReadQRKMFormStream(photo.get(), &read, &size), 0);
  EXPECT_EQ(Bytes(read, read + size), b38);
  MeFreeExifData(read);
  MLong pos = 0;
  EXPECT_EQ(sGotoEOISegment(photo.get(), &pos), 0);
  EXPECT_EQ(pos, static_cast<MLong>(at));
}

// Trailers that do not check out: the writers append after them (QRKM) or
// refuse (extended block), never overwriting what comes before.
TEST(TrailingBlocks, FalseTrailersAreNotTrusted) {
  const Bytes jpeg = exiffixture::Read("frame_grey.jpg");
  Bytes qrkmLike = jpeg;  // a trailer whose block start does not repeat it
  // The total of 200 points back into the JPEG data, where no QRKM header stands.
  Bytes t = {'Q', 'R', 'K', 'M', 16, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0};
  qrkmLike.insert(qrkmLike.end(), t.begin(), t.end());
  Bytes qrkmSmall = qrkmLike;  // a total below header and trailer
  // Changes the low byte of the total from 200 to 30, less than the 16 + 20 bytes that a header
  // and trailer take.
  qrkmSmall[qrkmSmall.size() - 4] = 30;
  for (const Bytes *f : {&qrkmLike, &qrkmSmall}) {
    Photo photo(*f, 0);
    MLong pos = 0;
    // Status 3 comes with the file's full size as position, which is where an appended block would
    // go.
    EXPECT_EQ(sGotoEOISegment(photo.get(), &pos), 3);
    EXPECT_EQ(pos, static_cast<MLong>(f->size()));
    MByte *read = nullptr;
    MLong size = 0;
    EXPECT_EQ(MeReadQRKMFormStream(photo.get(), &read, &size), 3);
  }
  Bytes extLike = jpeg;  // FF EA without "QM", and with an L beyond the file
  // L is the big-endian number before FF EA. The first tail has a plausible L of 12 but the wrong
  // letters; the second has the letters and an L of 0x00010000 = 65536.
  for (const Bytes &tail : {Bytes{1, 0, 0, 1, 'X', 'Y', 0, 0, 0, 12, 0xFF, 0xEA},
                            Bytes{1, 0, 0, 1, 'Q', 'M', 0, 1, 0, 0, 0xFF, 0xEA}}) {
    Bytes f = jpeg;
    f.insert(f.end(), tail.begin(), tail.end());
    Photo photo(f, 100);
    // The smallest well-formed block, without data: L is 10, the 12 bytes less the closing FF EA.
    // The refusal therefore comes from the file's tail, not from the block passed in.
    const MByte block[12] = {1, 0, 0, 1, 'Q', 'M', 0, 0, 0, 10, 0xFF, 0xEA};
    EXPECT_EQ(MeAddExtExifToJpegFile(photo.get(), block, 12), QM_ERR_READ);
    EXPECT_EQ(photo.bytes(), f);
    MeExtExifInfo *info = nullptr;
    EXPECT_EQ(MeGetExtExifInfo(photo.get(), &info), QM_ERR_READ);
    EXPECT_EQ(info, nullptr);
  }
}

// The block is the data plus 12 bytes of trailer. The default of -1 leaves the length item alone,
// so the length follows the data; 0 or more sets it after the data and can make it differ.
Bytes ExtBlock(size_t n, MLong declared = -1) {
  MeExtExifInfo *info = nullptr;
  EXPECT_EQ(MeCreateExtExifInfo(&info), 0);
  Bytes data = Items(n, 0x30);
  if (n) {
    EXPECT_EQ(MeSetExtExifFieldData(info, ME_EXT_DATA, data.data(), static_cast<MLong>(n)), 0);
  }
  if (declared >= 0) {
    MDWord d = static_cast<MDWord>(declared);
    EXPECT_EQ(MeSetExtExifFieldData(info, ME_EXT_LENGTH, &d, 4), 0);
  }
  MByte *block = nullptr;
  MLong size = 0;
  EXPECT_EQ(MeMakeExtExifData(info, &block, &size), 0);
  Bytes out(block, block + size);
  MeFreeExifData(block);
  MeFreeExtExifInfo(info);
  return out;
}

// L counts all but the closing FF EA, so 14 bytes of data make a 26-byte block with L = 24 = 0x18.
TEST(ExtBlock, LayoutAppendAndRewrite) {
  Bytes b26 = ExtBlock(14);
  Bytes expected = Items(14, 0x30);
  const Bytes trailer = {1, 0, 0, 1, 'Q', 'M', 0, 0, 0, 0x18, 0xFF, 0xEA};
  expected.insert(expected.end(), trailer.begin(), trailer.end());
  EXPECT_EQ(b26, expected);

  const Bytes jpeg = exiffixture::Read("frame_grey.jpg");
  Photo photo(jpeg, 100);
  ASSERT_EQ(MeAddExtExifToJpegFile(photo.get(), b26.data(), 26), 0);
  Bytes one = photo.bytes();
  EXPECT_EQ(one.size(), jpeg.size() + 26);
  EXPECT_EQ(Bytes(one.end() - 26, one.end()), b26);

  Bytes b14 = ExtBlock(2);
  ASSERT_EQ(b14.size(), 14u);
  // Unlike the QRKM block, the shorter block is placed against the end of the file, because its
  // trailer is looked for there. The 26 - 14 = 12 bytes freed in front of it become FF, and the
  // file keeps its size.
  ASSERT_EQ(MeAddExtExifToJpegFile(photo.get(), b14.data(), 14), 0);
  Bytes two = photo.bytes();
  ASSERT_EQ(two.size(), one.size());
  EXPECT_EQ(Bytes(two.end() - 26, two.end() - 14), Bytes(12, 0xFF));
  EXPECT_EQ(Bytes(two.end() - 14, two.end()), b14);

  MeExtExifInfo *info = nullptr;
  ASSERT_EQ(MeGetExtExifInfo(photo.get(), &info), 0);
  MDWord n = 0, length = 0;
  EXPECT_EQ(MeGetExtExifFieldData(info, ME_EXT_DATA, nullptr, &n), 0);
  EXPECT_EQ(n, 2u);
  MDWord four = 4;
  EXPECT_EQ(MeGetExtExifFieldData(info, ME_EXT_LENGTH, &length, &four), 0);
  EXPECT_EQ(length, 2u);
  MeFreeExtExifInfo(info);

  info = nullptr;
  Photo bare(jpeg, 0);
  EXPECT_EQ(MeGetExtExifInfo(bare.get(), &info), QM_ERR_READ);
}

TEST(ExtBlock, LengthItemIsCheckedAndNeverReadPastTheData) {
  // A longer length than the data held: the data, then zeros.
  Bytes b = ExtBlock(3, 8);
  ASSERT_EQ(b.size(), 20u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{0x30, 0x31, 0x32, 0, 0, 0, 0, 0}));
  MeExtExifInfo *info = nullptr;
  ASSERT_EQ(MeCreateExtExifInfo(&info), 0);
  // Adding the 12 trailer bytes to this length wraps in 32 bits to 6, so a check made on the sum
  // alone would let it pass. The two calls after it are refused for a null value and for a size
  // other than 4.
  const MDWord wraps = 0xFFFFFFFAu;
  EXPECT_EQ(MeSetExtExifFieldData(info, ME_EXT_LENGTH, &wraps, 4), 2);
  EXPECT_EQ(MeSetExtExifFieldData(info, ME_EXT_LENGTH, nullptr, 0), 2);
  EXPECT_EQ(MeSetExtExifFieldData(info, ME_EXT_LENGTH, &wraps, 2), 2);
  // 10 is the total of an empty record, so the refused calls changed nothing.
  EXPECT_EQ(info->total, 10u);
  MeFreeExtExifInfo(info);
}

// A file ending in one kind of trailing block refuses the other kind.
TEST(TrailingBlocks, EachWriterRefusesAFileEndingInTheOther) {
  const Bytes jpeg = exiffixture::Read("frame_grey.jpg");
  const Bytes ext = ExtBlock(14), qrkm = QrkmBlock(10, 0);
  Photo withExt(jpeg, 200);
  ASSERT_EQ(MeAddExtExifToJpegFile(withExt.get(), ext.data(), static_cast<MLong>(ext.size())), 0);
  // Taken after the first block is written, so the comparison covers that block as well as the
  // JPEG before it. The two writers refuse with different codes: 2 from the QRKM writer,
  // QM_ERR_READ from the other.
  const Bytes endsExt = withExt.bytes();
  EXPECT_EQ(MeAddedQRKMTOStream(withExt.get(), qrkm.data(), static_cast<MLong>(qrkm.size())), 2);
  EXPECT_EQ(withExt.bytes(), endsExt);

  Photo withQrkm(jpeg, 200);
  ASSERT_EQ(MeAddedQRKMTOStream(withQrkm.get(), qrkm.data(), static_cast<MLong>(qrkm.size())), 0);
  const Bytes endsQrkm = withQrkm.bytes();
  EXPECT_EQ(MeAddExtExifToJpegFile(withQrkm.get(), ext.data(), static_cast<MLong>(ext.size())), QM_ERR_READ);
  EXPECT_EQ(withQrkm.bytes(), endsQrkm);
}

}  // namespace
