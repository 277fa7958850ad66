// jpeg_bench_picture.h - the shared JPEG benchmark picture: ImageMagick's
// plasma (seed 42) at 4000x3000 coded by cjpeg at quality 90 in 4:2:0,
// baseline or progressive, made by tools/codecs/make_jpeg_fixtures.py --bench
// into the build tree on first use (QM_JPEG_BENCH_SCRIPT, QM_JPEG_BENCH_DIR).
#ifndef QM_BENCH_JPEG_BENCH_PICTURE_H
#define QM_BENCH_JPEG_BENCH_PICTURE_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace jpegbench {

const char *const kKinds[2] = {"baseline", "progressive"};

inline std::string ReadAll(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return std::string();
  std::string out;
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// The file's bytes (kind 0 baseline, 1 progressive); empty when it cannot be made.
inline const std::string &Picture(int kind) {
  static std::string *files[2] = {nullptr, nullptr};
  if (files[kind]) return *files[kind];
  const std::string path = std::string(QM_JPEG_BENCH_DIR) + "/plasma_4000x3000_q90_" + kKinds[kind] + ".jpg";
  std::string bytes = ReadAll(path);
  if (bytes.empty()) {
    const std::string cmd = std::string("/usr/bin/python3 ") + QM_JPEG_BENCH_SCRIPT + " --bench " + QM_JPEG_BENCH_DIR;
    if (system(cmd.c_str()) == 0) bytes = ReadAll(path);
  }
  files[kind] = new std::string(bytes);
  return *files[kind];
}

}  // namespace jpegbench

#endif  // QM_BENCH_JPEG_BENCH_PICTURE_H
