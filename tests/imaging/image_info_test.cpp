// The file-type sniffer: a corpus made by ImageMagick, Pillow, cjpeg and
// exiftool (tools/imaging/make_sniff_corpus.py, run as a host step), hand-made
// headers for the edge cases, every prefix of every file as a memory stream
// and as a file, and the extension lookup.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qmcodec.h"
#include "support/stream_scratch.h"

namespace {

using Bytes = std::vector<MByte>;

// The corpus lives in the build tree. When it is absent, the corpus test skips, while the prefix
// test still runs on its hand-made files.
const std::string kCorpus = std::string(QM_TEST_BINARY_DIR) + "/sniff_corpus";

// 0xDEAD and -1 mark outputs the call left alone, so an unwritten field fails the comparison with
// a real expected value.
struct Info {
  MRESULT res = -1;
  MDWord type = 0xDEAD, size[2] = {0xDEAD, 0xDEAD}, kind = 0xDEAD, depth = 0xDEAD;
  MLong posAfter = -1;
};

// Sniffs bytes through a memory stream left at position `at`.
Info SniffBytes(Bytes b, bool thumb = false, MLong at = 1) {
  // The bytes come in by value, so the block under the memory stream stays alive until the stream
  // is closed below.
  Info i;
  MByte none = 0;  // a fixed block of 0 bytes for the empty input
  HMSTREAM s = MStreamOpenFromMemoryBlock(b.empty() ? &none : b.data(), static_cast<MLong>(b.size()));
  MStreamSeek(s, STREAM_BEGIN, at);
  // The start is read back instead of taken from `at`, because an input shorter than `at` may
  // leave the stream somewhere else. The kept position is then judged against where the stream
  // really stood.
  const MLong before = MStreamTell(s);
  i.res = thumb ? MdUtilsGetThumbImgInfoEx(s, &i.type, i.size, &i.kind, &i.depth)
                : MdUtilsGetImgInfoEx(s, &i.type, i.size, &i.kind, &i.depth);
  i.posAfter = MStreamTell(s) - before;  // 0 when kept
  MStreamClose(s);
  return i;
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// One manifest line. The road "thumb" sends the file through the thumbnail call, and any other
// road goes through the main one.
struct Entry {
  std::string road, file;
  MDWord type, w, h, kind, depth;
};

// Fields are split at whitespace, so a file name must not contain a space. Reading stops at the
// first line that does not parse, and an absent manifest gives an empty list.
std::vector<Entry> Manifest() {
  std::vector<Entry> out;
  std::ifstream f(kCorpus + "/manifest.txt");
  Entry e;
  while (f >> e.road >> e.file >> e.type >> e.w >> e.h >> e.kind >> e.depth) out.push_back(e);
  return out;
}

TEST(ImageInfoCorpus, EveryFileAsMemoryAndAsFile) {
  const std::vector<Entry> entries = Manifest();
  if (entries.empty()) GTEST_SKIP() << "no corpus in " << kCorpus << " (the host step writes it)";
  for (const Entry &e : entries) {
    SCOPED_TRACE(e.road + " " + e.file);
    const bool thumb = e.road == "thumb";
    // For these two types the sniffer knows the type but no size: asking for a size gives
    // QM_ERR_UNSUPPORTED with the type still filled in, and passing null for size and depth gives
    // QM_OK.
    const bool typeOnly = e.type == FILETYPE_SVG || e.type == FILETYPE_SWF;
    Info m = SniffBytes(ReadAll(kCorpus + "/" + e.file), thumb, 5);
    EXPECT_EQ(m.posAfter, 0);
    EXPECT_EQ(m.type, e.type);
    if (typeOnly) {
      EXPECT_EQ(m.res, QM_ERR_UNSUPPORTED);
      MDWord type = 0;
      HMSTREAM s = MStreamOpenFromFileS((kCorpus + "/" + e.file).c_str(), STREAM_READ);
      EXPECT_EQ(MdUtilsGetImgInfo(s, &type, nullptr, nullptr), QM_OK);
      EXPECT_EQ(type, e.type);
      MStreamClose(s);
      continue;
    }
    EXPECT_EQ(m.res, QM_OK);
    EXPECT_EQ(m.size[0], e.w);
    EXPECT_EQ(m.size[1], e.h);
    EXPECT_EQ(m.kind, e.kind);
    EXPECT_EQ(m.depth, e.depth);
    HMSTREAM s = MStreamOpenFromFileS((kCorpus + "/" + e.file).c_str(), STREAM_READ);
    ASSERT_NE(s, nullptr);
    // Starts from another offset than the 5 used for the memory stream, so a call that rewinds to
    // the beginning would be noticed in either stream.
    MStreamSeek(s, STREAM_BEGIN, 7);
    MDWord type = 0, size[2] = {}, depth = 0;
    // The thumbnail call gets null for the kind here, which also checks that a single output can
    // be left out.
    EXPECT_EQ(thumb ? MdUtilsGetThumbImgInfoEx(s, &type, size, nullptr, &depth) : MdUtilsGetImgInfo(s, &type, size, &depth),
              QM_OK);
    EXPECT_EQ(MStreamTell(s), 7);
    EXPECT_EQ(size[0], e.w);
    EXPECT_EQ(depth, e.depth);
    MStreamClose(s);
  }
}

// Little builders for hand-made headers.
void Put16BE(Bytes &b, MDWord v) { b.push_back(MByte(v >> 8)); b.push_back(MByte(v)); }
void Put16LE(Bytes &b, MDWord v) { b.push_back(MByte(v)); b.push_back(MByte(v >> 8)); }
void Put32LE(Bytes &b, MDWord v) { Put16LE(b, v & 0xFFFF); Put16LE(b, v >> 16); }
void Put32BE(Bytes &b, MDWord v) { Put16BE(b, v >> 16); Put16BE(b, v & 0xFFFF); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The length field counts its own two bytes but not the marker: a body of 14 is written as FF E0
// 00 10 and then 14 bytes. The filler 0x11 cannot be mistaken for the 0xFF that starts a marker.
Bytes Segment(MByte marker, size_t bodyBytes) {
  Bytes b{0xFF, marker};
  Put16BE(b, static_cast<MDWord>(bodyBytes + 2));
  b.resize(b.size() + bodyBytes, 0x11);
  return b;
}
// The length 8 + 3 * comps covers the length itself (2), the precision (1), height and width (4),
// the component count (1) and three bytes per component, so 17 for three components. Height comes
// before width in the stream.
Bytes Frame(MByte marker, MDWord w, MDWord h, MByte comps) {
  Bytes b{0xFF, marker};
  Put16BE(b, 8 + 3u * comps);
  b.push_back(8);
  Put16BE(b, h);
  Put16BE(b, w);
  b.push_back(comps);
  b.resize(b.size() + 3u * comps, 0x11);
  return b;
}
const Bytes kSoi{0xFF, 0xD8};

// A header size of 12 selects the core layout with 16-bit sides; any other size writes 32-bit
// sides, where a negative height is kept as two's complement.
Bytes Bmp(MDWord headerSize, MInt32 w, MInt32 h, MDWord bits) {
  Bytes b{'B', 'M'};
  b.resize(14, 0);
  Put32LE(b, headerSize);
  if (headerSize == 12) {
    Put16LE(b, static_cast<MDWord>(w)); Put16LE(b, static_cast<MDWord>(h)); Put16LE(b, 1); Put16LE(b, bits);
  } else {
    Put32LE(b, static_cast<MDWord>(w)); Put32LE(b, static_cast<MDWord>(h)); Put16LE(b, 1); Put16LE(b, bits);
    // The file ends at 54 bytes whatever header size was declared, so the case with 108 carries
    // only the first 40 bytes of its header.
    b.resize(14 + 40, 0);
  }
  return b;
}

// A little-endian TIFF whose one IFD holds width 5, height 3, the samples and
// bits per sample (count values stored at offset 100 when more than one).
Bytes Tiff(MDWord samples, MDWord bpsCount, MDWord type) {
  Bytes b{'I', 'I'};
  Put16LE(b, 42);
  Put32LE(b, 8);
  Put16LE(b, 4);
  // Values are written as 32 bits little-endian, which puts a 16-bit value in the first two bytes
  // of the field, where a reader of type 3 looks for it.
  auto entry = [&](MDWord tag, MDWord t, MDWord count, MDWord value) {
    Put16LE(b, tag); Put16LE(b, t); Put32LE(b, count); Put32LE(b, value);
  };
  entry(0x100, 3, 1, 5);
  entry(0x101, 4, 1, 3);
  entry(0x102, type, bpsCount, bpsCount == 1 ? 12 : 100);
  entry(0x115, 3, 1, samples);
  // The four entries end at 8 + 2 + 4 * 12 = 58, so this padding also supplies the zero offset
  // that says no further IFD follows.
  b.resize(100, 0);
  // The values differ (10, 11, 12), so an expected depth of 10 shows that the first one is
  // reported. With a count of 1 the loop still puts 10 at offset 100, and the expected 12 proves
  // the inline value was read.
  for (MDWord k = 0; k < bpsCount; ++k) type == 3 ? Put16LE(b, 10 + k) : Put32LE(b, 10 + k);
  return b;
}

// Requires n <= b.size(); a larger n would build an iterator past the end.
Bytes Prefix(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// The offset must be at least 1, since b[0] is overwritten. Padding to 260 makes the three SVG
// cases equally long, so only the tag's position separates 196, which is found, from 198, which is
// not.
Bytes TextWithSvgAt(size_t offset) {
  Bytes b(offset, ' ');
  b[0] = '<';
  for (char c : std::string("<svg width='1'/>")) b.push_back(static_cast<MByte>(c));
  b.resize(std::max<size_t>(b.size(), 260), ' ');
  return b;
}

struct EdgeCase {
  const char *name;
  Bytes bytes;
  MRESULT res;
  MDWord type;
  MDWord w, h, kind, depth;  // checked when res is 0
};

TEST(ImageInfoEdges, HandMadeHeaders) {
  // Stands in fields that are not compared: sizes, kind and depth are checked only on QM_OK, and a
  // type of 0xDEAD skips the type check too.
  const MDWord x = 0xDEAD;
  // Worked values: the WBMP width 81 80 05 holds seven bits per byte, 1 * 16384 + 0 * 128 + 5 =
  // 16389. The GIF width 2C 01 is 0x012C = 300, and its flags F3 have low bits 3, giving depth 3 +
  // 1 = 4.
  const EdgeCase cases[] = {
      {"ico count 0", {0, 0, 1, 0, 0, 0}, QM_ERR_UNSUPPORTED, FILETYPE_ICO, x, x, x, x},
      {"wbmp of zeros", {0, 0, 0, 0, 0, 0}, QM_ERR_UNSUPPORTED, FILETYPE_WBMP, x, x, x, x},
      {"wbmp 3-byte width", {0, 0, 0x81, 0x80, 0x05, 0x07}, QM_OK, FILETYPE_WBMP, 16389, 7, 0, 1},
      {"GIX is no gif", {'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0}, QM_ERR_UNSUPPORTED, 0, x, x, x, x},
      {"svg at 150", TextWithSvgAt(150), QM_ERR_UNSUPPORTED, FILETYPE_SVG, x, x, x, x},
      {"svg at 196", TextWithSvgAt(196), QM_ERR_UNSUPPORTED, FILETYPE_SVG, x, x, x, x},
      {"svg at 198", TextWithSvgAt(198), QM_ERR_UNSUPPORTED, 0, x, x, x, x},
      {"three bytes", {0xFF, 0xD8, 0xFF}, QM_ERR_READ, 0xDEAD, x, x, x, x},
      {"jpeg sof2 after app0", Cat({kSoi, Segment(0xE0, 14), Frame(0xC2, 640, 480, 3)}), QM_OK, FILETYPE_JPEG, 640, 480, 5, 24},
      {"jpeg sof1 cmyk", Cat({kSoi, Frame(0xC1, 7, 9, 4)}), QM_OK, FILETYPE_JPEG, 7, 9, 1, 24},
      {"jpeg fill bytes and junk", Cat({kSoi, {0x00, 0x12, 0xFF, 0xFF}, Frame(0xC0, 2, 1, 1)}), QM_OK, FILETYPE_JPEG, 2, 1, 4, 8},
      {"jpeg sos first", Cat({kSoi, Segment(0xDB, 4), Segment(0xDA, 4)}), QM_ERR_UNSUPPORTED, FILETYPE_JPEG, x, x, x, x},
      {"jpeg eoi first", Cat({kSoi, {0xFF, 0xD9}}), QM_ERR_UNSUPPORTED, FILETYPE_JPEG, x, x, x, x},
      {"jpeg dht and c4 are no frame", Cat({kSoi, Segment(0xC4, 3), Segment(0xC8, 1), Segment(0xCC, 2)}), QM_ERR_READ, FILETYPE_JPEG, x, x, x, x},
      {"jpeg length 0", Cat({kSoi, {0xFF, 0xE1, 0x00, 0x00}}), QM_ERR_UNSUPPORTED, FILETYPE_JPEG, x, x, x, x},
      {"jpeg length 1", Cat({kSoi, {0xFF, 0xE1, 0x00, 0x01, 0xFF}}), QM_ERR_UNSUPPORTED, FILETYPE_JPEG, x, x, x, x},
      {"jpeg length 0x1006", Cat({kSoi, Segment(0xE2, 0x1004), Frame(0xC0, 3, 4, 3)}), QM_OK, FILETYPE_JPEG, 3, 4, 4, 24},
      {"jpeg cut in segment", Cat({kSoi, Segment(0xE0, 30)}), QM_ERR_READ, FILETYPE_JPEG, x, x, x, x},
      {"bmp negative height", Bmp(40, 5, -7, 32), QM_OK, FILETYPE_BMP, 5, 7, 0, 32},
      {"bmp v4 header", Bmp(108, 6, 2, 16), QM_OK, FILETYPE_BMP, 6, 2, 0, 16},
      {"bmp os2 core", Bmp(12, 300, 2, 8), QM_OK, FILETYPE_BMP, 300, 2, 0, 8},
      {"bmp no header size", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0}, QM_ERR_BAD_ARG, FILETYPE_BMP, x, x, x, x},
      {"bmp cut header", Prefix(Bmp(40, 5, 7, 24), 30), QM_ERR_READ, FILETYPE_BMP, x, x, x, x},
      {"png too short", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}, QM_ERR_UNSUPPORTED, FILETYPE_PNG, x, x, x, x},
      {"gif too short", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0}, QM_ERR_UNSUPPORTED, FILETYPE_GIF, x, x, x, x},
      {"gif header", {'G', 'I', 'F', '8', '7', 'a', 0x2C, 1, 0x90, 0, 0xF3, 0, 0}, QM_OK, FILETYPE_GIF, 300, 144, 0, 4},
      {"tiff bps 8,8,8", Tiff(3, 3, 3), QM_OK, FILETYPE_TIFF, 5, 3, 0, 10},
      {"tiff bps long array", Tiff(3, 3, 4), QM_OK, FILETYPE_TIFF, 5, 3, 0, 10},
      {"tiff bps single", Tiff(1, 1, 3), QM_OK, FILETYPE_TIFF, 5, 3, 0, 12},
      {"tiff bps fewer than samples", Tiff(3, 2, 3), QM_ERR_UNSUPPORTED, FILETYPE_TIFF, x, x, x, x},
      {"tiff bad magic", {'M', 'M', 0, 43, 0, 0, 0, 8}, QM_ERR_UNSUPPORTED, FILETYPE_TIFF, x, x, x, x},
      {"tiff ifd past end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F}, QM_ERR_READ, FILETYPE_TIFF, x, x, x, x},
      {"swf asks size", {'F', 'W', 'S', 9, 0, 0, 0, 0}, QM_ERR_UNSUPPORTED, FILETYPE_SWF, x, x, x, x},
  };
  for (const EdgeCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Info i = SniffBytes(c.bytes);
    EXPECT_EQ(i.res, c.res);
    EXPECT_EQ(i.posAfter, 0);
    if (c.type != 0xDEAD) {
      EXPECT_EQ(i.type, c.type);
    }
    if (c.res != QM_OK) continue;
    EXPECT_EQ(i.size[0], c.w);
    EXPECT_EQ(i.size[1], c.h);
    EXPECT_EQ(i.kind, c.kind);
    EXPECT_EQ(i.depth, c.depth);
  }
}

// An APP1 "Exif" segment whose IFD1 points at a JPEG thumbnail.
Bytes ExifJpeg(MDWord ifd1Offset, bool withLength, MDWord ifd0Count = 0) {
  // Offsets inside this block count from its first byte, not from the start of the file, so it is
  // built separately and the Exif prefix is put in front later.
  Bytes tiff{'M', 'M', 0, 42};
  Put32BE(tiff, 8);
  Put16BE(tiff, ifd0Count);
  tiff.resize(tiff.size() + 12 * ifd0Count, 0);
  Put32BE(tiff, ifd1Offset);
  // IFD1 always lands at 8 + 2 + 12 * ifd0Count + 4, which is 14 without entries and 50 with
  // three. The caller must pass that same number as ifd1Offset for the link to hold.
  const MDWord ifd1 = static_cast<MDWord>(tiff.size());
  Put16BE(tiff, withLength ? 2 : 1);
  // The thumbnail follows IFD1 directly: count (2), one or two entries of 12, next offset (4).
  // With IFD1 at 14 and one entry that is 32.
  const MDWord thumbAt = ifd1 + 2 + (withLength ? 24 : 12) + 4;
  Put16BE(tiff, 0x201); Put16BE(tiff, 4); Put32BE(tiff, 1); Put32BE(tiff, thumbAt);
  if (withLength) { Put16BE(tiff, 0x202); Put16BE(tiff, 4); Put32BE(tiff, 1); Put32BE(tiff, 0); }
  Put32BE(tiff, 0);
  // The thumbnail is 8 x 6 with one component and the main frame 80 x 60 with three, so the result
  // shows which picture was measured.
  const Bytes thumb = Cat({kSoi, Frame(0xC0, 8, 6, 1)});
  Bytes body{'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), tiff.begin(), tiff.end());
  body.insert(body.end(), thumb.begin(), thumb.end());
  Bytes app1{0xFF, 0xE1};
  // Only the low 16 bits are stored. With 60000 IFD0 entries the body is 720053 bytes and the
  // field holds 64695, far less than the 720000 bytes that count claims.
  Put16BE(app1, static_cast<MDWord>(body.size() + 2));
  return Cat({kSoi, Segment(0xE0, 14), app1, body, Frame(0xC0, 80, 60, 3)});
}

TEST(ImageInfoEdges, ThumbnailRoad) {
  Info i = SniffBytes(ExifJpeg(0, false), true);
  EXPECT_EQ(i.res, QM_ERR_BAD_ARG);  // IFD1 offset 0
  i = SniffBytes(ExifJpeg(14, false), true);
  EXPECT_EQ(i.res, QM_OK);
  EXPECT_EQ(i.size[0], 8u);
  EXPECT_EQ(i.depth, 8u);
  EXPECT_EQ(i.posAfter, 0);
  EXPECT_EQ(SniffBytes(ExifJpeg(14, true), true).res, QM_ERR_BAD_ARG);  // 0x202 of 0 drops it
  EXPECT_EQ(SniffBytes(ExifJpeg(14 + 12 * 3, false, 3), true).res, QM_OK);
  // An IFD0 count that runs past the segment is refused before it is used.
  EXPECT_EQ(SniffBytes(ExifJpeg(14, false, 60000), true).res, QM_ERR_BAD_ARG);
  // Without an Exif segment there is no thumbnail to find: a JPEG lacking one and a BMP get the
  // same status.
  EXPECT_EQ(SniffBytes(Cat({kSoi, Segment(0xDB, 4), Frame(0xC0, 1, 1, 1)}), true).res, QM_ERR_BAD_ARG);
  EXPECT_EQ(SniffBytes(Bmp(40, 5, 7, 24), true).res, QM_ERR_BAD_ARG);
  // The main image of the same file.
  i = SniffBytes(ExifJpeg(14, false));
  EXPECT_EQ(i.size[0], 80u);
}

TEST(ImageInfoEdges, NullsAndTypeOnly) {
  MDWord type = 7;
  EXPECT_EQ(MdUtilsGetImgInfoEx(nullptr, &type, nullptr, nullptr, nullptr), QM_ERR_BAD_ARG);
  // Four bytes are enough to name the type. The 12-byte GIF in the table above fails only because
  // its size is asked for.
  Bytes gif{'G', 'I', 'F', '8'};
  HMSTREAM s = MStreamOpenFromMemoryBlock(gif.data(), 4);
  EXPECT_EQ(MdUtilsGetImgInfoEx(s, &type, nullptr, nullptr, nullptr), QM_OK);
  EXPECT_EQ(type, FILETYPE_GIF);
  EXPECT_EQ(MdUtilsGetImgInfoEx(s, nullptr, nullptr, nullptr, nullptr), QM_OK);
  MStreamClose(s);
}

// Every prefix as a memory stream and as a file: a status, the position
// kept, and the same answer from both. One file is cut shorter and shorter
// (opened afresh each time: a libc stream keeps its buffer across seeks).
TEST(ImageInfoPrefixes, EveryCutEndsWithAStatus) {
  std::vector<Bytes> files = {ExifJpeg(14, false), Tiff(3, 3, 3), Bmp(12, 3, 3, 1), TextWithSvgAt(120)};
  for (const Entry &e : Manifest()) files.push_back(ReadAll(kCorpus + "/" + e.file));
  const std::string tmp = std::string(QM_TEST_BINARY_DIR) + "/sniff_prefix.bin";
  for (const Bytes &f : files) {
    std::vector<size_t> cuts;
    if (f.size() < 4096) {
      for (size_t n = 0; n <= f.size(); ++n) cuts.push_back(n);
    } else {
      // Larger files get 256 evenly spaced cuts to bound the run time; the last is at 255/256 of
      // the size, so the full length is not among them.
      for (size_t k = 0; k < 256; ++k) cuts.push_back(f.size() * k / 256);
    }
    streamscratch::WriteFile(tmp, std::string(f.begin(), f.end()));
    // Longest first, because truncate can only shorten the file faithfully: growing it again would
    // fill the tail with zeros instead of the original bytes.
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
      const size_t n = *it;
      ASSERT_EQ(truncate(tmp.c_str(), static_cast<off_t>(n)), 0);
      const Bytes cut = Prefix(f, n);
      HMSTREAM file = MStreamOpenFromFileS(tmp.c_str(), STREAM_READ);
      ASSERT_NE(file, nullptr);
      for (bool thumb : {false, true}) {
        // The memory stream starts at 2 when it is long enough and the file stream at 0, so equal
        // statuses also show that the answer does not depend on the starting position.
        const Info m = SniffBytes(cut, thumb, n > 2 ? 2 : 0);
        ASSERT_EQ(m.posAfter, 0) << n;
        ASSERT_TRUE(m.res == 0 || m.res == 2 || m.res == 3 || m.res == QM_ERR_SEEK || m.res == QM_ERR_READ) << m.res;
        MStreamSeek(file, STREAM_BEGIN, 0);
        MDWord type, size[2], kind, depth;
        const MRESULT fr = thumb ? MdUtilsGetThumbImgInfoEx(file, &type, size, &kind, &depth)
                                 : MdUtilsGetImgInfoEx(file, &type, size, &kind, &depth);
        // Only the statuses are compared, since a failing call may leave the uninitialised outputs
        // above unwritten.
        ASSERT_EQ(fr, m.res) << n;
        ASSERT_EQ(MStreamTell(file), 0);
      }
      MStreamClose(file);
    }
  }
  std::remove(tmp.c_str());
}

TEST(FileTypeByName, Extensions) {
  // The extension is what follows the last dot of the last path component, in any letter case. A
  // name that is only an extension (".jpg") and a dot in a directory name both give 0.
  const struct { const char *path; MDWord type; } cases[] = {
      {"a.bmp", 1}, {"/x/y.JPEG", 2}, {"p.jpg", 2}, {"q.Gif", 4}, {"r.png", 8}, {"s.wbmp", 32}, {"t.swf", 128},
      {"u.svg", 256}, {"v.svgz", 256}, {"w.tif", 1024}, {"w.TIFF", 1024}, {"i.ico", 2048}, {"i.icon", 2048},
      {".jpg", 0}, {"file.", 0}, {"noext", 0}, {"dir.png/file", 0}, {"a.jpg.txt", 0}, {"a.txt.jpg", 2}, {"a.jp", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(MdUtilsGetFileType(c.path), c.type) << c.path;
  EXPECT_EQ(MdUtilsGetFileType(nullptr), 0u);
}

}  // namespace
