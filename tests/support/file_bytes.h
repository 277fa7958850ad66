// file_bytes.h - a whole file read into bytes, for tests that compare with
// reference files written by host steps.
#ifndef QM_TESTS_SUPPORT_FILE_BYTES_H
#define QM_TESTS_SUPPORT_FILE_BYTES_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace qmtest {

// False when the file cannot be opened.
inline bool ReadFileBytes(const std::string &path, std::vector<uint8_t> *out) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t chunk[4096];
  size_t n;
  out->clear();
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  fclose(f);
  return true;
}

}  // namespace qmtest

#endif
