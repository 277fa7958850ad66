/*
 * Stores reference samples as a text line of width, height and channels followed by raw bytes, and
 * reshapes decoded rows to match them. A row goes through RowAsPil first and AsRefChannels second,
 * since the latter expects the grey, alpha pairs that the former passes through. The file
 * functions report failure by returning false, and a failed read may leave the output partly
 * filled.
 */
#include "support/png_ref.h"

#include <cstdio>

namespace qmtest {

bool ReadPngRef(const std::string &path, PngRef *out) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  // The single fgetc takes just the newline; whitespace in the fscanf format would also swallow
  // leading samples with values such as 10 or 32.
  bool ok = fscanf(f, "%d %d %d", &out->width, &out->height, &out->channels) == 3 &&
            fgetc(f) == '\n';
  if (ok) {
    out->samples.resize((size_t)out->width * out->height * out->channels);
    ok = fread(out->samples.data(), 1, out->samples.size(), f) == out->samples.size();
  }
  fclose(f);
  return ok;
}

bool WritePngRef(const std::string &path, const PngRef &ref) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "%d %d %d\n", ref.width, ref.height, ref.channels);
  bool ok = fwrite(ref.samples.data(), 1, ref.samples.size(), f) == ref.samples.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only when flushed.
  return fclose(f) == 0 && ok;
}

std::vector<unsigned char> RowAsPil(const unsigned char *row, int width, int colorType,
                                    int depth) {
  std::vector<unsigned char> out;
  if (depth > 8) depth = 8;
  if (colorType == 0 || colorType == 3) {
    for (int x = 0; x < width; ++x) {
      int bit = x * depth;
      // Pixels are packed from the high bit down: at depth 2, x = 5 gives bit 10, so byte 1 is
      // shifted by 8 - 2 - 2 = 4 and masked with 3.
      int v = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
      // Grey 2 at depth 2 becomes 2 * 255 / 3 = 170, while palette indices stay unscaled.
      if (colorType == 0) v = v * 255 / ((1 << depth) - 1);
      out.push_back((unsigned char)v);
    }
  } else if (colorType == 4) {
    out.assign(row, row + 2 * width);
  } else {
    const int n = colorType == 6 ? 4 : 3;
    for (int x = 0; x < width; ++x) {
      const unsigned char *p = row + n * x;
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      if (n == 4) out.push_back(p[3]);
    }
  }
  return out;
}

std::vector<unsigned char> AsRefChannels(std::vector<unsigned char> v, int colorType, int channels) {
  if (colorType != 4 || channels != 4) return v;
  std::vector<unsigned char> out;
  // The pair (9, 200) becomes 9, 9, 9, 200. Testing i + 1 against the size also copes with an
  // empty row.
  for (size_t i = 0; i + 1 < v.size(); i += 2) out.insert(out.end(), {v[i], v[i], v[i], v[i + 1]});
  return out;
}

}  // namespace qmtest
