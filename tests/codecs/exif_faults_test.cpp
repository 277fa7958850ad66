// Writes that cannot finish: the photo in a fixed memory block with too
// little room, and a file under a lowered RLIMIT_FSIZE. Every run gives 0
// with the whole result or a stream code (never 0 with a cut file), and
// the extension of a growing file comes first, so the photo's own bytes
// are untouched when it fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>

#include "codecs/exif/ext_exif.h"
#include "codecs/exif/jpeg_surgery.h"
#include "exif_surgery_support.h"
#include "qmexif.h"

namespace {

using surgery::Bytes;
using surgery::Photo;

using Edit = std::function<MRESULT(HMSTREAM)>;

bool IsStreamCode(MRESULT st) { return st == QM_ERR_SEEK || st == QM_ERR_READ || st == QM_ERR_WRITE; }

struct EditCase {
  const char *name;
  const char *file;
  Edit edit;
};

std::vector<EditCase> Cases() {
  static const Bytes block = surgery::SmallBlock(40000);  // grows every file
  static const Bytes qrkm = [] {
    MeQRKMInfo *q = nullptr;
    MeCreateQRKMInfo(&q, nullptr, 0);
    Bytes data(3000, 0x5A);
    MeSetQRKMFieldData(q, 0x1001, data.data(), 3000);
    MByte *b = nullptr;
    MLong n = 0;
    MeMakeQRKMData(q, &b, &n);
    Bytes out(b, b + n);
    MeFreeExifData(b);
    MeDestoryQRKMInfo(q);
    return out;
  }();
  static const Bytes ext = [] {
    MeExtExifInfo *e = nullptr;
    MeCreateExtExifInfo(&e);
    Bytes data(3000, 0xA5);
    MeSetExtExifFieldData(e, ME_EXT_DATA, data.data(), 3000);
    MByte *b = nullptr;
    MLong n = 0;
    MeMakeExtExifData(e, &b, &n);
    Bytes out(b, b + n);
    MeFreeExifData(b);
    MeFreeExtExifInfo(e);
    return out;
  }();
  auto size = [](const Bytes &b) { return static_cast<MLong>(b.size()); };
  return {
      {"insert", "mixed_segments.jpg", [&, size](HMSTREAM s) { return MeAddExifToJpegFile(s, block.data(), size(block)); }},
      {"reserved", "tagged_ii.jpg",
       [&, size](HMSTREAM s) { return MeAddExifToReservedSpaceInJpegFile(s, block.data(), size(block)); }},
      {"qrkm", "frame_grey.jpg", [&, size](HMSTREAM s) { return MeAddedQRKMTOStream(s, qrkm.data(), size(qrkm)); }},
      {"ext", "frame_grey.jpg", [&, size](HMSTREAM s) { return MeAddExtExifToJpegFile(s, ext.data(), size(ext)); }},
  };
}

// The result with all the room it needs.
Bytes Reference(const EditCase &c, const Bytes &file) {
  Photo photo(file, 200000);
  EXPECT_EQ(c.edit(photo.get()), 0) << c.name;
  return photo.bytes();
}

TEST(ExifFaults, FixedBlocksTooSmallGiveAStreamCode) {
  for (const EditCase &c : Cases()) {
    const Bytes file = exiffixture::Read(c.file);
    const Bytes full = Reference(c, file);
    ASSERT_GT(full.size(), file.size()) << c.name;
    std::vector<size_t> spares;
    for (size_t s = 0; s < 64; ++s) spares.push_back(s);
    const size_t grow = full.size() - file.size();
    for (size_t i = 0; i <= 64; ++i) spares.push_back(grow * i / 64);
    for (size_t spare : spares) {
      Photo photo(file, spare);
      MRESULT st = c.edit(photo.get());
      const Bytes out = photo.bytes();
      if (spare >= grow) {
        EXPECT_EQ(st, 0) << c.name << " " << spare;
        EXPECT_EQ(out, full) << c.name << " " << spare;
      } else {
        EXPECT_TRUE(IsStreamCode(st)) << c.name << " " << spare << " " << st;
        // Only bytes beyond the photo's end were written.
        ASSERT_GE(out.size(), file.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(file.size())), file) << c.name << " " << spare;
      }
    }
  }
}

// Runs the edit on a file while the process may write no more than limit
// bytes into any file.
MRESULT EditUnderLimit(const EditCase &c, const std::string &path, rlim_t limit) {
  HMSTREAM s = MStreamOpenFromFileS(path.c_str(), STREAM_R_PLUS);
  EXPECT_NE(s, nullptr);
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit lowered = old;
  lowered.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &lowered);
  MRESULT st = c.edit(s);
  MStreamClose(s);
  setrlimit(RLIMIT_FSIZE, &old);
  return st;
}

TEST(ExifFaults, FileSizeLimitGivesAStreamCode) {
  signal(SIGXFSZ, SIG_IGN);
  for (const EditCase &c : Cases()) {
    const Bytes file = exiffixture::Read(c.file);
    const Bytes full = Reference(c, file);
    const size_t grow = full.size() - file.size();
    for (size_t i = 0; i <= 8; ++i) {
      const size_t limit = file.size() + grow * i / 8;
      const std::string path = surgery::Save(std::string("limit_") + c.name + ".jpg", file);
      MRESULT st = EditUnderLimit(c, path, limit);
      FILE *f = fopen(path.c_str(), "rb");
      Bytes out;
      MByte buf[4096];
      for (size_t n; f != nullptr && (n = fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
      if (f != nullptr) fclose(f);
      if (i == 8) {
        EXPECT_EQ(st, 0) << c.name;
        EXPECT_EQ(out, full) << c.name;
      } else {
        EXPECT_TRUE(IsStreamCode(st)) << c.name << " " << limit << " " << st;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(file.size())), file) << c.name << " " << limit;
      }
    }
  }
  signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
