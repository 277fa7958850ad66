// Helpers of the EXIF insertion tests: a photo in a fixed memory block with
// spare capacity, the header segments of a JPEG file, blocks of a small
// record, and the reference tools of the host.
#ifndef TESTS_CODECS_EXIF_SURGERY_SUPPORT_H
#define TESTS_CODECS_EXIF_SURGERY_SUPPORT_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "codecs/exif/exif_writer.h"
#include "exif_fixture.h"
#include "qmstream.h"

namespace surgery {

using Bytes = std::vector<MByte>;

// The file in a fixed block of its size plus spare bytes: writes may grow
// it up to the block's end and no further.
class Photo {
 public:
  Photo(const Bytes &file, size_t spare) : block_(file) {
    block_.resize(file.size() + spare + 1);
    stream_ = MStreamOpenFromMemoryBlock(block_.data(), static_cast<MLong>(file.size() + spare));
    MStreamSetSize(stream_, static_cast<MLong>(file.size()));
  }
  ~Photo() { MStreamClose(stream_); }
  Photo(const Photo &) = delete;
  Photo &operator=(const Photo &) = delete;
  HMSTREAM get() const { return stream_; }
  Bytes bytes() const { return Bytes(block_.begin(), block_.begin() + MStreamGetSize(stream_)); }

 private:
  Bytes block_;
  HMSTREAM stream_ = nullptr;
};

struct Segment {
  MByte code;
  Bytes bytes;  // marker to the segment's end
  size_t at;    // offset of the marker in the file
  bool operator==(const Segment &o) const { return code == o.code && bytes == o.bytes; }
};

// The header segments (fill bytes dropped) and the bytes from SOS on; ok is
// false when the header does not walk cleanly to SOS.
struct Layout {
  std::vector<Segment> segments;
  Bytes scan;
  bool ok = false;
};

inline Layout Parse(const Bytes &f) {
  Layout out;
  if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) return out;
  size_t at = 2;
  for (;;) {
    if (at + 4 > f.size() || f[at] != 0xFF) return out;
    while (at + 1 < f.size() && f[at] == 0xFF && f[at + 1] == 0xFF) ++at;
    if (at + 4 > f.size()) return out;
    MByte code = f[at + 1];
    if (code == 0xDA) {
      out.scan.assign(f.begin() + static_cast<long>(at), f.end());
      out.ok = true;
      return out;
    }
    size_t end = at + 2 + ((f[at + 2] << 8) | f[at + 3]);
    if (end > f.size()) return out;
    out.segments.push_back(
        {code, Bytes(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(end)), at});
    at = end;
  }
}

inline bool IsExif(const Segment &s) {
  return s.code == 0xE1 && s.bytes.size() >= 10 && std::equal(s.bytes.begin() + 4, s.bytes.begin() + 10, "Exif\0\0");
}
inline bool IsFpxr(const Segment &s) {
  return s.code == 0xE2 && s.bytes.size() >= 8 && std::equal(s.bytes.begin() + 4, s.bytes.begin() + 8, "FPXR");
}

// The segments without the EXIF ones (and without APP0 when asked).
inline std::vector<Segment> Kept(const Layout &l, bool dropApp0) {
  std::vector<Segment> out;
  for (const Segment &s : l.segments)
    if (!IsExif(s) && !IsFpxr(s) && !(dropApp0 && s.code == 0xE0)) out.push_back(s);
  return out;
}

// A block of a record with a make, a model and a 1 x 1 image size (so the
// size entries exist for the insertion to rewrite), optionally with APP2
// data.
inline Bytes SmallBlock(size_t app2Bytes = 0) {
  MVoid *p = nullptr;
  EXPECT_EQ(MeCreateExifInfo(&p, 1), 0);
  MeExifInfo *info = static_cast<MeExifInfo *>(p);
  const MWord one = 1;
  EXPECT_EQ(MeSetExifFieldData(info, 0x010F, "QMTest", 7), 0);
  EXPECT_EQ(MeSetExifFieldData(info, 0x0110, "Surgeon", 8), 0);
  EXPECT_EQ(MeSetExifFieldData(info, 0xA002, &one, 2), 0);
  EXPECT_EQ(MeSetExifFieldData(info, 0xA003, &one, 2), 0);
  Bytes extra(app2Bytes);
  for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<MByte>(i * 7 + 1);
  MByte *block = nullptr;
  MLong size = 0;
  EXPECT_EQ(MeMakeExifDataWithExternStream(info, nullptr, 0, extra.empty() ? nullptr : extra.data(),
                                           static_cast<MLong>(extra.size()), &block, &size),
            0);
  Bytes out(block, block + size);
  MeFreeExifData(block);
  MeFreeExifInfo(info);
  return out;
}

inline std::string Run(const std::string &command) { return exiffixture::RunTool(command); }

inline bool ToolsRun() {
#if defined(__arm__)
  return false;  // the reference tools run on the host build only
#else
  return system("exiftool -ver >/dev/null 2>&1") == 0 && system("djpeg -version </dev/null >/dev/null 2>&1") == 0 &&
         system("jpeginfo --version >/dev/null 2>&1") == 0;
#endif
}

inline std::string Save(const std::string &name, const Bytes &bytes) {
  std::string dir = std::string(QM_TEST_BINARY_DIR) + "/codecs/exif_surgery";
  system(("mkdir -p '" + dir + "'").c_str());
  std::string path = dir + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (f != nullptr) {
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

}  // namespace surgery

#endif  // TESTS_CODECS_EXIF_SURGERY_SUPPORT_H
