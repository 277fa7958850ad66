// Fixture files of the EXIF tests (tests/codecs/fixtures/exif, made by
// tools/codecs/make_exif_fixtures.py) and memory streams over bytes.
#ifndef TESTS_CODECS_EXIF_FIXTURE_H
#define TESTS_CODECS_EXIF_FIXTURE_H

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qmstream.h"

namespace exiffixture {

inline std::vector<MByte> Read(const std::string &name) {
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/exif/" + name, std::ios::binary);
  return std::vector<MByte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string &name) {
  std::vector<MByte> v = Read(name);
  return std::string(v.begin(), v.end());
}

// A memory stream over a copy of the bytes, closed with the object.
class MemStream {
 public:
  explicit MemStream(const std::vector<MByte> &bytes) : bytes_(bytes) {
    if (bytes_.empty()) bytes_.reserve(1);
    stream_ = MStreamOpenFromMemoryBlock(bytes_.data(), static_cast<MLong>(bytes_.size()));
  }
  ~MemStream() { MStreamClose(stream_); }
  MemStream(const MemStream &) = delete;
  MemStream &operator=(const MemStream &) = delete;
  HMSTREAM get() const { return stream_; }

 private:
  std::vector<MByte> bytes_;
  HMSTREAM stream_ = nullptr;
};

// Offset of the TIFF header of the first "Exif" APP1 in a JPEG file.
inline size_t TiffStart(const std::vector<MByte> &jpeg) {
  static const char kId[] = "Exif\0\0";
  for (size_t i = 0; i + 6 <= jpeg.size(); ++i)
    if (std::equal(kId, kId + 6, jpeg.begin() + static_cast<long>(i))) return i + 6;
  return 0;
}

// The JPEG file with a block inserted right after its SOI.
inline std::vector<MByte> InsertAfterSoi(const std::vector<MByte> &jpeg, const MByte *block, size_t size) {
  std::vector<MByte> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), block, block + size);
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The standard output of a shell command (a reference tool of the host).
inline std::string RunTool(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace exiffixture

#endif  // TESTS_CODECS_EXIF_FIXTURE_H
