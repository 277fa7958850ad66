// file_ops_refs.h - the reference files of the cropped, thumbnail and fitted
// loads (written by the host step tools/imaging/file_crop_refs.py, also for
// the ARM run) and the comparisons of R,G,B bitmaps against them.
#ifndef QM_TESTS_IMAGING_FILE_OPS_REFS_H
#define QM_TESTS_IMAGING_FILE_OPS_REFS_H

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "qmbitmap.h"
#include "qmdisplay.h"
#include "support/file_bytes.h"

namespace fileops {

inline const std::string &RefDir() {
  static const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/file_crop_refs";
  return dir;
}
inline std::string RefPath(const std::string &name) { return RefDir() + "/" + name; }

inline std::string RefBytes(const std::string &name) {
  std::vector<uint8_t> b;
  qmtest::ReadFileBytes(RefPath(name), &b);
  return std::string(b.begin(), b.end());
}

#define QM_NEED_FILE_OPS_REFS()                                                             \
  do {                                                                                      \
    if (fileops::RefBytes("thumb_photo.jpg").empty())                                       \
      GTEST_SKIP() << "no reference files in " << fileops::RefDir()                         \
                   << " (the host step file_crop_refs.py writes them; needs cjpeg, exiftool)"; \
  } while (0)

// A bitmap record without planes (a load allocates them).
inline MBITMAP Bare(MLong w = 0, MLong h = 0, MDWord format = MPAF_RGB24_R8G8B8) {
  MBITMAP bm = {};
  bm.dwPixelArrayFormat = format;
  bm.lWidth = w;
  bm.lHeight = h;
  return bm;
}

// Frees the bitmap's planes at the end of the scope.
struct Freed {
  MBITMAP *bm;
  ~Freed() { MdBitmapFree(bm); }
};

// Pixels of `channels` bytes in rows of w.
struct Pixels {
  int w = 0, h = 0, channels = 3;
  std::vector<uint8_t> data;
  const uint8_t *at(int x, int y) const { return &data[(static_cast<size_t>(y) * w + x) * channels]; }
};

inline Pixels RefPixels(const std::string &name, int w, int h, int channels = 3) {
  Pixels p;
  p.w = w;
  p.h = h;
  p.channels = channels;
  std::vector<uint8_t> b;
  qmtest::ReadFileBytes(RefPath(name), &b);
  if (b.size() == static_cast<size_t>(w) * h * channels) p.data = b;
  return p;
}

// The rectangle {x, y, w, h} of an R,G,B bitmap (0x16001777).
inline Pixels FromBitmap(const MBITMAP &bm, int x = 0, int y = 0, int w = -1, int h = -1) {
  Pixels p;
  p.w = w < 0 ? bm.lWidth : w;
  p.h = h < 0 ? bm.lHeight : h;
  for (int r = 0; r < p.h; ++r) {
    const uint8_t *row = bm.pPlane[0] + static_cast<size_t>(r + y) * bm.lPitch[0] + static_cast<size_t>(x) * 3;
    p.data.insert(p.data.end(), row, row + p.w * 3);
  }
  return p;
}

// PSNR over equal-sized pictures (0 when the sizes differ or one is empty).
inline double Psnr(const Pixels &a, const Pixels &b) {
  if (a.w != b.w || a.h != b.h || a.data.empty() || a.data.size() != b.data.size()) return 0;
  double se = 0;
  for (size_t i = 0; i < a.data.size(); ++i) {
    const double d = static_cast<double>(a.data[i]) - b.data[i];
    se += d * d;
  }
  if (se == 0) return 99;
  return 10 * log10(255.0 * 255.0 * static_cast<double>(a.data.size()) / se);
}

// Whether every byte of plane 0 outside {x, y, w, h} still holds the value.
inline bool OutsideIs(const MBITMAP &bm, int x, int y, int w, int h, uint8_t value) {
  for (int r = 0; r < bm.lHeight; ++r)
    for (int c = 0; c < bm.lWidth; ++c) {
      if (c >= x && c < x + w && r >= y && r < y + h) continue;
      const uint8_t *px = bm.pPlane[0] + static_cast<size_t>(r) * bm.lPitch[0] + static_cast<size_t>(c) * 3;
      if (px[0] != value || px[1] != value || px[2] != value) return false;
    }
  return true;
}

}  // namespace fileops

#endif
