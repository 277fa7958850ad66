// jpeg_decode.h - the JPEG decoder tests' helpers: fixtures and libjpeg-turbo
// reference files by name, whole-image decodes through bands and through MCU
// requests, and plane comparisons.
#ifndef QM_TESTS_SUPPORT_JPEG_DECODE_H
#define QM_TESTS_SUPPORT_JPEG_DECODE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "qjljpeg.h"

namespace jpegtest {

struct Plane {
  int width = 0, height = 0;
  std::vector<uint8_t> data;
  uint8_t at(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
};

struct Image {
  MRESULT result = -1;  // of the last decoder call
  std::vector<Plane> planes;
};

// Bytes of tests/codecs/fixtures/jpeg/<name>; empty when missing.
std::string Fixture(const std::string &name);
// libjpeg-turbo's output (written by the reference setup step); false when absent.
bool ReferencePlanes(const std::string &name, int scale, std::vector<Plane> *planes);
// Coefficients per component: blocks across, down, 64 i16 per block.
struct CoefPlane {
  int across = 0, down = 0;
  std::vector<int16_t> coef;
};
bool ReferenceCoefficients(const std::string &name, std::vector<CoefPlane> *comps);

// A decoder on a memory stream over the bytes (kept alive by the caller).
struct Decoder {
  explicit Decoder(const std::string &bytes, MLong indexInterval = 0, MDWord bufSize = 0);
  ~Decoder();
  MRESULT created = -1;
  QJLJPGDEC h = nullptr;
  MVoid *stream = nullptr;
  JpgDecCreateParams params = {};
  std::string bytes;
  MLong Prop(MDWord id, int index = 0) const;  // 4- or 8-byte properties
  MByte ByteProp(MDWord id) const;
  // Plane sizes of the current scale as the header says.
  std::vector<Plane> EmptyPlanes() const;
};

// Whole image in bands of `band` lines (0 = all at once).
Image DecodeBands(const std::string &bytes, int scale, int band = 0);
// Whole image, quantised coefficients through kind-1 requests, per component.
MRESULT DecodeCoefficients(const std::string &bytes, std::vector<CoefPlane> *comps);

struct Diff {
  int maxAbs = 0;
  double meanAbs = 0;
  double psnr = 0;
};
// Over the common area of two planes.
Diff Compare(const Plane &a, const Plane &b);

}  // namespace jpegtest

#endif
