// pp_images.h - images of any converter format for the converter tests:
// plane sizes per colour ID, plane pointers and pitches ready for MPProcess.
#ifndef QM_TESTS_SUPPORT_PP_IMAGES_H
#define QM_TESTS_SUPPORT_PP_IMAGES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "qmpp.h"

namespace qmtest {

struct PlaneLayout {
  int count = 1;         // buffers (1 or 3; semi-planar formats use 2)
  long bytes[3] = {0};   // bytes per buffer row
  long rows[3] = {0};    // rows per buffer
};

// Buffer sizes of a format at a size (packed 4:2:2 rows hold whole pairs,
// subsampled planes round up).
PlaneLayout LayoutOf(MDWord format, int width, int height);

struct PPImage {
  MDWord format = 0;
  int width = 0, height = 0;
  PlaneLayout layout;
  std::vector<uint8_t> buf[3];
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};

  PPImage() = default;
  PPImage(MDWord fmt, int w, int h, uint8_t fill = 0);
  PPImage(const PPImage &) = delete;
  PPImage &operator=(const PPImage &) = delete;
  // Every buffer byte from a seeded generator.
  void Randomise(uint32_t seed);
  bool SameBytes(const PPImage &other) const;
  // Where the first differing byte lies ("" when equal).
  std::string FirstDifference(const PPImage &other) const;
};

// Pixel format name for messages.
std::string FormatName(MDWord format);

// Every format the converter accepts as a destination, and as a source (the
// sources add palette index, given a palette).
const std::vector<MDWord> &DestinationFormats();
const std::vector<MDWord> &SourceFormats();

// A 256-entry palette of 4-byte entries.
const uint8_t *TestPalette();

}  // namespace qmtest

#endif
