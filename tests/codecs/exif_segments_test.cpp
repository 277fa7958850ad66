// Readers of the JPEG header area: collected segments, the thumbnail, the
// FPXR APP2 data and the frame header; and the buffered stream against the
// plain stream.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/exif/buff_stream.h"
#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_segments.h"
#include "codecs/exif/exif_writer.h"
#include "exif_fixture.h"
#include "qmmem.h"

namespace {

using exiffixture::MemStream;
using exiffixture::Read;

// The file with n fill bytes FF before every marker after SOI (up to SOS).
std::vector<MByte> WithFill(const std::vector<MByte> &jpeg, int n) {
  std::vector<MByte> out(jpeg.begin(), jpeg.begin() + 2);
  size_t at = 2;
  // at stands on the FF of a marker. A segment's length counts its own two bytes but not the
  // marker, so a length of 16 moves at by 18. The lengths must stay inside the file, as the copy
  // does not check them.
  while (at + 4 <= jpeg.size()) {
    out.insert(out.end(), static_cast<size_t>(n), 0xFF);
    // Tested after the fill bytes are added, so SOS gets them too. What follows SOS is scan data
    // without segment lengths, so the rest is copied as it stands.
    if (jpeg[at + 1] == 0xDA) break;
    size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(at + 2 + length));
    at += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
  return out;
}

// Returns a copy of the collected segments and frees the block itself. A null block gives an empty
// vector whatever the size says; callers that need to tell a failure from an empty result pass
// status.
std::vector<MByte> Collected(const std::vector<MByte> &file, MRESULT *status = nullptr) {
  MemStream s(file);
  MByte *block = nullptr;
  MLong size = -1;
  MRESULT st = MeGetExifData(s.get(), &block, &size);
  if (status != nullptr) *status = st;
  std::vector<MByte> out(block, block + (block != nullptr ? size : 0));
  MeFreeExifData(block);
  return out;
}

TEST(ExifSegments, CollectsAppSegmentsInFileOrder) {
  std::vector<MByte> file = Read("jfif_fpxr.jpg");
  std::vector<MByte> block = Collected(file);
  std::vector<MByte> codes;
  // Walks the block by segment lengths and keeps the second marker byte of each: APP0, APP1 and
  // two APP2 are expected.
  for (size_t at = 0; at + 4 <= block.size(); at += 2 + ((block[at + 2] << 8) | block[at + 3])) codes.push_back(block[at + 1]);
  EXPECT_EQ(codes, (std::vector<MByte>{0xE0, 0xE1, 0xE2, 0xE2}));
  // The same bytes as in the file, where they stand right after SOI.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin() + 2));
  // Fill bytes are not collected, so the padded file gives the very same block.
  EXPECT_EQ(Collected(WithFill(file, 3)), block);
  MemStream s(file);
  MLong size = 0;
  // A null block pointer asks for the size alone.
  EXPECT_EQ(MeGetExifData(s.get(), nullptr, &size), 0);
  EXPECT_EQ(static_cast<size_t>(size), block.size());

  // DQT first: nothing collected, and no thumbnail.
  std::vector<MByte> base = Read("frame_baseline.jpg");
  // Bytes 0 and 1 are SOI, 2 and 3 the first marker, 4 and 5 its length; app0 is that whole
  // segment with its marker, which the copy below leaves out.
  size_t app0 = 2 + ((base[4] << 8) | base[5]);
  std::vector<MByte> dqtFirst(base.begin(), base.begin() + 2);
  dqtFirst.insert(dqtFirst.end(), base.begin() + 2 + static_cast<long>(app0), base.end());
  MRESULT st = -1;
  EXPECT_TRUE(Collected(dqtFirst, &st).empty());
  // Collecting nothing is a success with an empty result, whereas the thumbnail reader answers the
  // same file with 3.
  EXPECT_EQ(st, 0);
  MemStream t(dqtFirst);
  MByte *thumb = nullptr;
  EXPECT_EQ(MeGetThumbnailData(t.get(), &thumb, &size), 3);

  Collected({0x89, 'P', 'N', 'G'}, &st);
  EXPECT_EQ(st, 3);
  Collected(std::vector<MByte>(base.begin(), base.begin() + 40), &st);  // ends inside the header
  // A header that breaks off gives the stream's read code, distinct from the 3 for data that does
  // not start as a JPEG.
  EXPECT_EQ(st, QM_ERR_READ);
}

TEST(ExifSegments, ThumbnailEqualsExiftools) {
  struct Case {
    const char *file, *thumb;
  } const cases[] = {{"tagged_ii.jpg", "tagged_ii.thumb"},
                     {"tagged_mm.jpg", "tagged_mm.thumb"},
                     {"xmp_first.jpg", "tagged_mm.thumb"}};
  for (const Case &c : cases) {
    MemStream s(Read(c.file));
    MByte *thumb = nullptr;
    MLong size = 0;
    ASSERT_EQ(MeGetThumbnailData(s.get(), &thumb, &size), 0) << c.file;
    // The third case has its thumbnail behind an XMP segment and must still give the bytes of the
    // tagged_mm file.
    EXPECT_EQ(std::vector<MByte>(thumb, thumb + size), Read(c.thumb)) << c.file;
    MeFreeThumbnailData(thumb);
  }
  // Freeing a null thumbnail must be harmless.
  MeFreeThumbnailData(nullptr);
}

// A thumbnail length larger than the data present is cut to the bytes that
// are there (to the end of the collected segments).
TEST(ExifSegments, ThumbnailLengthIsCutToTheBytesPresent) {
  MVoid *p = nullptr;
  ASSERT_EQ(MeCreateExifInfo(&p, 1), 0);
  MeExifInfo *info = static_cast<MeExifInfo *>(p);
  std::vector<MByte> thumb(14, 0x5A);
  MByte *block = nullptr;
  MLong size = 0;
  ASSERT_EQ(_MakeExif1(info, thumb.data(), 14, &block, &size), 0);
  MeFreeExifInfo(info);
  // 10 bytes of marker, length and "Exif" identifier, 128 to IFD1, 2 for its entry count, five
  // entries of 12 and 8 into the sixth, where its value stands: offset 208.
  const size_t lengthField = 10 + 128 + 2 + 5 * 12 + 8;  // IFD1's JPEGInterchangeFormatLength
  // Guards the offset above: if the writer's layout changes, the test stops here instead of
  // damaging some other byte.
  ASSERT_EQ(block[lengthField], 14);
  // The low byte comes first, so the length becomes 14 + 0x40 * 256 = 16398.
  block[lengthField + 1] = 0x40;
  std::vector<MByte> file = exiffixture::InsertAfterSoi(Read("frame_baseline.jpg"), block, static_cast<size_t>(size));
  MeFreeExifData(block);
  MemStream s(file);
  MByte *got = nullptr;
  MLong n = 0;
  ASSERT_EQ(MeGetThumbnailData(s.get(), &got, &n), 0);
  // The block fills the file from 2 to 2 + size, so the next segment's length stands two bytes
  // after that; app0 again includes the marker.
  size_t app0 = 2 + ((file[2 + size + 2] << 8) | file[2 + size + 3]);
  EXPECT_EQ(static_cast<size_t>(n), 14 + 8 + app0);  // the thumbnail, the spare bytes and the APP0 after
  EXPECT_EQ(std::vector<MByte>(got, got + 14), thumb);
  MeFreeThumbnailData(got);
}

TEST(ExifSegments, ExternStreamDataOfFpxrSegments) {
  std::vector<MByte> want = Read("jfif_fpxr.fpxr");
  std::vector<MByte> file = Read("jfif_fpxr.jpg");
  // The fill bytes must not change the joined data, so both forms are held against the same
  // expected bytes.
  for (const std::vector<MByte> &bytes : {file, WithFill(file, 2)}) {
    MemStream s(bytes);
    MByte *data = nullptr;
    MLong size = 0;
    ASSERT_EQ(MeGetExternStreamData(s.get(), &data, &size), 0);
    EXPECT_EQ(std::vector<MByte>(data, data + size), want);
    MeFreeExifData(data);
  }
  // An XMP APP1 or an ICC APP2 makes the segments unusable; so does an
  // APP2 shorter than its header.
  std::vector<MByte> shortApp2 = file;
  // The length of 8 covers itself and six bytes. The good FPXR segments still follow it, yet the
  // whole read has to fail.
  const MByte seg[] = {0xFF, 0xE2, 0x00, 0x08, 'F', 'P', 'X', 'R', 0, 0};
  shortApp2.insert(shortApp2.begin() + 2, seg, seg + sizeof seg);
  for (const std::vector<MByte> &bytes : {Read("tagged_ii.jpg"), shortApp2, Read("frame_baseline.jpg")}) {
    MemStream s(bytes);
    MByte *data = nullptr;
    MLong size = 0;
    EXPECT_EQ(MeGetExternStreamData(s.get(), &data, &size), 3);
    // A failed read must hand out no block, as nothing here would free it.
    EXPECT_EQ(data, nullptr);
  }
}

TEST(ExifSegments, FrameHeaderKindAndDepth) {
  struct Case {
    const char *file;
    // bits is for the whole pixel: 24 for the colour files and 8 for the grey one. kind is 4 for
    // baseline, 5 for progressive and 1 for both the extended and the arithmetic file.
    MLong width, height, bits, kind;
  } const cases[] = {{"frame_baseline.jpg", 64, 48, 24, 4}, {"frame_extended.jpg", 24, 16, 24, 1},
                     {"frame_progressive.jpg", 24, 16, 24, 5}, {"frame_grey.jpg", 24, 16, 8, 4},
                     {"frame_arithmetic.jpg", 24, 16, 24, 1}, {"tagged_mm.jpg", 64, 48, 24, 4}};
  for (const Case &c : cases) {
    // Read from the stream's position: the file stands after 5 other bytes.
    std::vector<MByte> bytes(5, 0x11);
    std::vector<MByte> file = Read(c.file);
    bytes.insert(bytes.end(), file.begin(), file.end());
    MemStream s(bytes);
    // Without this seek the reader would start on the 0x11 bytes and find no SOI.
    ASSERT_EQ(MStreamSeek(s.get(), STREAM_BEGIN, 5), 0);
    MLong w = 0, h = 0, bits = 0, kind = 0;
    ASSERT_EQ(_GetInfoFromJpegStream(s.get(), &w, &h, &bits, &kind), 0) << c.file;
    EXPECT_EQ(w, c.width) << c.file;
    EXPECT_EQ(h, c.height) << c.file;
    EXPECT_EQ(bits, c.bits) << c.file;
    EXPECT_EQ(kind, c.kind) << c.file;
  }
  std::vector<MByte> base = Read("frame_baseline.jpg");
  // The first 20 bytes end before any frame header, so the search runs out of data; the null
  // outputs must not get in the way of the status.
  MemStream none(std::vector<MByte>(base.begin(), base.begin() + 20));
  EXPECT_EQ(_GetInfoFromJpegStream(none.get(), nullptr, nullptr, nullptr, nullptr), QM_ERR_READ);
  MemStream png(std::vector<MByte>{0x89, 'P', 'N', 'G'});
  EXPECT_EQ(_GetInfoFromJpegStream(png.get(), nullptr, nullptr, nullptr, nullptr), 3);
}

TEST(BuffStream, BufferSizesAndRefusals) {
  std::vector<MByte> bytes(10);
  MemStream s(bytes);
  MdBuffStream *bs = nullptr;
  struct Case {
    MLong asked, got;
  } const sizes[] = {{100, 512}, {1100, 1152}, {512, 512}, {513, 576}};
  for (const Case &c : sizes) {
    ASSERT_EQ(MdBSInit(s.get(), MD_BS_READ, MNull, c.asked, &bs), 0);
    EXPECT_EQ(bs->bufferSize, c.got);
    EXPECT_EQ(bs->buffered, 1);
    EXPECT_EQ(MdBSUninit(bs), 0);
  }
  EXPECT_EQ(MdBSInit(nullptr, MD_BS_READ, MNull, 100, &bs), 2);
  EXPECT_EQ(MdBSInit(s.get(), 3, MNull, 100, &bs), 2);
  EXPECT_EQ(MdBSInit(s.get(), MD_BS_READ, MNull, 0, &bs), 2);
  EXPECT_EQ(MdBSInit(s.get(), MD_BS_READ, MNull, 100, nullptr), 2);
  // 0 is a real position, so a missing stream answers -1.
  EXPECT_EQ(MdBSTell(nullptr), -1);
  // A buffer the memory handle cannot give: an unbuffered record on it.
  static MByte heapBlock[4096];
  MHandle heap = MMemMgrCreate(heapBlock, sizeof heapBlock);
  ASSERT_NE(heap, nullptr);
  ASSERT_EQ(MdBSInit(s.get(), MD_BS_READ, heap, 100, &bs), 0);
  EXPECT_EQ(bs->buffered, 1);
  EXPECT_EQ(MdBSUninit(bs), 0);
  ASSERT_EQ(MdBSInit(s.get(), MD_BS_READ, heap, 8000, &bs), 0);
  EXPECT_EQ(bs->buffered, 0);
  EXPECT_EQ(bs->memory, heap);
  EXPECT_EQ(MdBSUninit(bs), 0);
  // The records were made with this handle, so it goes only after both have been released.
  MMemMgrDestroy(heap);
  // Too large a buffer: an unbuffered record that still works.
  ASSERT_EQ(MdBSInit(s.get(), MD_BS_READ, MNull, 0x7FFFFFC0, &bs), 0);
  EXPECT_EQ(bs->buffered, 0);
  MByte b[4];
  EXPECT_EQ(MdBSRead(bs, b, 4), 4);
  EXPECT_EQ(MdBSUninit(bs), 0);
}

// The same random reads and seeks through the buffered stream and on the
// plain stream read the same bytes from the same positions.
TEST(BuffStream, ReadsAndSeeksAsThePlainStream) {
  std::vector<MByte> bytes(20000);
  // A fixed seed makes each run draw the same steps, so the step printed on a failure can be
  // reached again.
  std::mt19937 rng(5);
  for (MByte &b : bytes) b = static_cast<MByte>(rng());
  for (MLong bufferSize : {100, 1100}) {
    MemStream plain(bytes), under(bytes);
    MdBuffStream *bs = nullptr;
    ASSERT_EQ(MdBSInit(under.get(), MD_BS_READ, MNull, bufferSize, &bs), 0);
    for (int step = 0; step < 3000; ++step) {
      int op = static_cast<int>(rng() % 4);
      if (op < 3) {
        // One kind of read goes up to 2999 bytes, beyond either buffer (512 and 1152); the two
        // others stay below 40 and mostly fall inside it.
        MLong n = static_cast<MLong>(op == 0 ? rng() % 3000 : rng() % 40);
        // The extra byte gives data() a place when n is 0, and comparing it shows if one of the
        // reads wrote a byte too many.
        std::vector<MByte> a(static_cast<size_t>(n) + 1), b(static_cast<size_t>(n) + 1);
        MLong ga = MStreamRead(plain.get(), a.data(), n), gb = MdBSRead(bs, b.data(), n);
        ASSERT_EQ(ga, gb) << step;
        ASSERT_EQ(a, b) << step;
      } else {
        MDWord origin = rng() % 3;
        // From the start the offset is 0 to 24999, from the current position -12500 to 12499; the
        // next line replaces it for the end, with 0 to -19999.
        MLong offset = static_cast<MLong>(rng() % 25000) - (origin == STREAM_BEGIN ? 0 : 12500);
        if (origin == STREAM_END) offset = -static_cast<MLong>(rng() % 20000);
        MLong target = origin == STREAM_BEGIN ? offset
                       : origin == STREAM_END ? 20000 + offset
                                              : MStreamTell(plain.get()) + offset;
        // Targets outside the data are skipped for both streams, which keeps them in step:
        // position 3000 with offset -5000 would be -2000. The end itself, 20000, is allowed.
        if (target < 0 || target > 20000) continue;
        ASSERT_EQ(MStreamSeek(plain.get(), origin, offset), 0);
        ASSERT_EQ(MdBSSeek(bs, origin, offset), 0) << step;
      }
      // The position must be the one the caller has read to, however far the buffer has read ahead
      // in the stream below.
      ASSERT_EQ(MdBSTell(bs), MStreamTell(plain.get())) << step;
    }
    EXPECT_EQ(MdBSGetSize(bs), 20000);
    EXPECT_EQ(MdBSUninit(bs), 0);
  }
}

// Writes through the buffer end as the same writes made directly.
TEST(BuffStream, WritesGatherAndReachTheStream) {
  std::mt19937 rng(9);
  std::vector<MByte> source(5000);
  for (MByte &b : source) b = static_cast<MByte>(rng());
  HMSTREAM direct = MStreamOpenFromMemoryBlock(nullptr, 0), under = MStreamOpenFromMemoryBlock(nullptr, 0);
  MdBuffStream *bs = nullptr;
  ASSERT_EQ(MdBSInit(under, MD_BS_WRITE, MNull, 600, &bs), 0);
  MByte probe = 0;
  // A stream opened for writing reads nothing and reports 0 bytes.
  EXPECT_EQ(MdBSRead(bs, &probe, 1), 0);
  for (int step = 0; step < 400; ++step) {
    // Most writes are 1 to 100 bytes and gather in the buffer; every 50th step may write up to
    // 2000, more than the buffer holds.
    MLong n = static_cast<MLong>(rng() % (step % 50 == 0 ? 2000 : 100)) + 1;
    // at is at most 2999 and n at most 2000, so a write ends by 4999, inside the 5000 source
    // bytes.
    MLong at = static_cast<MLong>(rng() % (source.size() - 2000));
    ASSERT_EQ(MStreamWrite(direct, &source[static_cast<size_t>(at)], n), n);
    ASSERT_EQ(MdBSWrite(bs, &source[static_cast<size_t>(at)], n), n);
    ASSERT_EQ(MdBSTell(bs), MStreamTell(direct));
    if (step == 200) {
      // Back to an earlier place and over it again.
      ASSERT_EQ(MStreamSeek(direct, STREAM_BEGIN, 1000), 0);
      // Bytes still waiting belong to the old position and have to be written before the move, or
      // the final comparison fails.
      ASSERT_EQ(MdBSSeek(bs, STREAM_BEGIN, 1000), 0);
    }
  }
  // Waiting bytes show as a gap between the buffered position and that of the stream below.
  EXPECT_EQ(MdNeedWriteToStream(bs), MdBSTell(bs) != MStreamTell(under) ? 1 : 0);
  EXPECT_EQ(MdBuffToStream(bs), 0);
  EXPECT_EQ(MdNeedWriteToStream(bs), 0);
  // Written after the buffer was emptied and not flushed by hand, so it is up to MdBSUninit to
  // bring these ten bytes to the stream.
  EXPECT_EQ(MdBSWrite(bs, source.data(), 10), 10);
  ASSERT_EQ(MStreamWrite(direct, source.data(), 10), 10);
  EXPECT_EQ(MdBSUninit(bs), 0);
  MLong size = MStreamGetSize(direct);
  ASSERT_EQ(MStreamGetSize(under), size);
  std::vector<MByte> a(static_cast<size_t>(size)), b(static_cast<size_t>(size));
  // Both streams stand where the last write ended. Without going back, the reads could return
  // nothing and the two zero-filled vectors would compare equal.
  MStreamSeek(direct, STREAM_BEGIN, 0);
  MStreamSeek(under, STREAM_BEGIN, 0);
  MStreamRead(direct, a.data(), size);
  MStreamRead(under, b.data(), size);
  EXPECT_EQ(a, b);
  MStreamClose(direct);
  MStreamClose(under);
}

}  // namespace
