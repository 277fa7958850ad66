/*
 * tool_files.cpp - whole files and PNM pictures for the tools.
 */
#include "tools/cascade_trainer/tool_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace trainer {

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
  std::vector<uint8_t> b;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(f);
  }
  return b;
}

bool ReplaceFile(const std::string &path, const void *data, size_t n) {
  // A device or FIFO given as the output (/dev/null, a pipe) is written
  // through: renaming over it would put a regular file in its place.
  struct stat st;
  const bool special = stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  const std::string tmp = special ? path : path + ".tmp";
  FILE *f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok && (special || rename(tmp.c_str(), path.c_str()) == 0);
}

bool ReplaceFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  return ReplaceFile(path, bytes.data(), bytes.size());
}

bool ReadPnm(const std::string &path, Picture *p) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char magic[3] = {};
  int maxv = 0;
  bool ok = fscanf(f, "%2s %d %d %d", magic, &p->width, &p->height, &maxv) == 4 &&
            fgetc(f) != EOF && maxv == 255 && p->width > 0 && p->height > 0 &&
            (int64_t)p->width * p->height < (int64_t(1) << 28) &&
            (strcmp(magic, "P5") == 0 || strcmp(magic, "P6") == 0);
  if (ok) {
    p->channels = magic[1] == '5' ? 1 : 3;
    p->px.resize((size_t)p->width * p->height * p->channels);
    ok = fread(p->px.data(), 1, p->px.size(), f) == p->px.size();
  }
  fclose(f);
  return ok;
}

}  // namespace trainer
