/*
 * Allocates test images for the converter's pixel formats and compares them byte by byte. LayoutOf
 * turns a format code and size into buffer sizes, from which the PPImage constructor allocates its
 * buffers and derives the plane pointers and pitches. Those pointers refer to the image's own
 * vectors, so the buffers must not be resized afterwards. The format lists and the palette are
 * built once and shared by later calls.
 */
#include "support/pp_images.h"

#include <stdio.h>
#include <string.h>

#include "qmdisplay.h"

namespace qmtest {

namespace {

// Rounds the quotient up for non-negative v: Ceil(5, 2) is 3.
long Ceil(long v, long d) { return (v + d - 1) / d; }

}  // namespace

PlaneLayout LayoutOf(MDWord format, int w, int h) {
  PlaneLayout l;
  MDWord code = format & ~MPAF_COLORSPACE_MASK;
  l.rows[0] = h;
  switch (MPAF_FAMILY(format)) {
    case MPAF_FAMILY_RGB:
      // The low digit of the top byte less 3 is the pixel size: 0x16000777 gives 3 bytes,
      // 0x15000454 gives 2.
      l.bytes[0] = (long)w * (((format >> 24) & 0xF) - 3);
      return l;
    case MPAF_FAMILY_INDEX: {
      long bits = format == MPAF_INDEX1 ? 1 : format == MPAF_INDEX4 ? 4 : 8;
      // Ten 1-bit pixels take Ceil(10, 8) = 2 bytes.
      l.bytes[0] = Ceil(w * bits, 8);
      return l;
    }
    case MPAF_FAMILY_GRAY:
      l.bytes[0] = w;
      return l;
    case MPAF_FAMILY_YUV_EXT:
      if (code == 0x70000008u) {
        l.bytes[0] = Ceil(w, 2) * 4;
        return l;
      }
      l.count = 2;
      l.bytes[0] = w;
      l.bytes[1] = Ceil(w, 2) * 2;
      // Codes ending in 2 and 3 halve the chroma rows, rounding up; the other two-buffer codes
      // keep one chroma row per luma row.
      l.rows[1] = (code == 0x70000002u || code == 0x70000003u) ? Ceil(h, 2) : h;
      return l;
    default:
      break;
  }
  if ((code & 0x800u) == 0) {  // packed
    // A non-zero second-lowest digit means pairs of pixels in 4 bytes, so 5 pixels take 12 bytes;
    // otherwise each pixel takes 3.
    l.bytes[0] = (code & 0xF0u) ? Ceil(w, 2) * 4 : 3L * w;
    return l;
  }
  // The two lowest digits hold the horizontal and vertical subsampling factors less one:
  // 0x50000811 gives 2 and 2, 0x50000830 gives 4 and 1.
  long fx = ((code >> 4) & 0xF) + 1, fy = (code & 0xF) + 1;
  l.count = 3;
  l.bytes[0] = w;
  l.bytes[1] = l.bytes[2] = Ceil(w, fx);
  l.rows[1] = l.rows[2] = Ceil(h, fy);
  return l;
}

PPImage::PPImage(MDWord fmt, int w, int h, uint8_t fill) : format(fmt), width(w), height(h) {
  layout = LayoutOf(fmt, w, h);
  for (int p = 0; p < layout.count; ++p) {
    buf[p].assign((size_t)(layout.bytes[p] * layout.rows[p]), fill);
    pitches[p] = (MLong)layout.bytes[p];
  }
  planes[0] = buf[0].data();
  if (layout.count == 3) {
    planes[1] = buf[1].data();
    planes[2] = buf[2].data();
  } else if (layout.count == 2) {
    // Interleaved chroma: the second and third pointers one byte apart.
    bool vFirst = (fmt & ~MPAF_COLORSPACE_MASK) == 0x70000002u || (fmt & ~MPAF_COLORSPACE_MASK) == 0x70000004u;
    planes[1] = buf[1].data() + (vFirst ? 1 : 0);
    planes[2] = buf[1].data() + (vFirst ? 0 : 1);
    // The loop above set only two pitches, but the third plane pointer shares the chroma buffer
    // and needs the same one.
    pitches[1] = pitches[2] = (MLong)layout.bytes[1];
  }
}

void PPImage::Randomise(uint32_t seed) {
  // The + 1 gives seed 0 a non-zero state; the xorshift below would stay at zero forever.
  uint32_t s = seed * 2654435761u + 1;
  for (int p = 0; p < layout.count; ++p)
    for (uint8_t &b : buf[p]) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      b = (uint8_t)(s >> 7);
    }
}

bool PPImage::SameBytes(const PPImage &o) const { return FirstDifference(o).empty(); }

// Both images must have the same format and size, because the other image's buffers are indexed
// without a check.
std::string PPImage::FirstDifference(const PPImage &o) const {
  for (int p = 0; p < layout.count; ++p)
    for (size_t i = 0; i < buf[p].size(); ++i)
      if (buf[p][i] != o.buf[p][i]) {
        char text[96];
        // With 12-byte rows, offset 25 is reported as row 2, byte 1.
        long row = (long)(i / (size_t)layout.bytes[p]), col = (long)(i % (size_t)layout.bytes[p]);
        snprintf(text, sizeof text, "buffer %d row %ld byte %ld: %d vs %d", p, row, col, buf[p][i], o.buf[p][i]);
        return text;
      }
  return "";
}

std::string FormatName(MDWord format) {
  char text[16];
  snprintf(text, sizeof text, "0x%08x", (unsigned)format);
  return text;
}

const std::vector<MDWord> &DestinationFormats() {
  static const std::vector<MDWord> formats = {
      0x16000777u, 0x16001777u, 0x16000555u, 0x15000454u, 0x15001454u, 0x15000444u, 0x15000333u,
      0x17000777u, 0x17001777u, 0x64000000u, 0x50000010u, 0x50000110u, 0x50000210u, 0x50000310u,
      0x50000410u, 0x50000510u, 0x50000610u, 0x50000710u, 0x50000000u, 0x50000200u, 0x50000400u,
      0x50000600u, 0x50000811u, 0x50000a11u, 0x50000810u, 0x50000a10u, 0x50000801u, 0x50000a01u,
      0x50000800u, 0x50000a00u, 0x50000830u, 0x50000803u, 0x70000002u, 0x70000003u, 0x70000004u,
      0x70000005u, 0x70000008u};
  return formats;
}

const std::vector<MDWord> &SourceFormats() {
  static const std::vector<MDWord> formats = [] {
    std::vector<MDWord> f = DestinationFormats();
    f.push_back(MPAF_INDEX1);
    f.push_back(MPAF_INDEX4);
    f.push_back(MPAF_INDEX8);
    return f;
  }();
  return formats;
}

const uint8_t *TestPalette() {
  static uint8_t palette[1024];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < 256; ++i) {
      // Values wrap at 256: entry 40 starts with 283 - 256 = 27. As 7 is odd, this byte differs in
      // all 256 entries.
      palette[4 * i] = (uint8_t)(i * 7 + 3);
      palette[4 * i + 1] = (uint8_t)(255 - i);
      palette[4 * i + 2] = (uint8_t)(i * 13);
      palette[4 * i + 3] = 0;
    }
    made = true;
  }
  return palette;
}

}  // namespace qmtest
