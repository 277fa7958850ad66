/*
 * Sizes, fills and reads camera frames in eleven numbered layouts. WriteLumaPicture plants a known
 * luma picture, and ReadPixel recovers the colour of one pixel using the same byte positions, so
 * the two must change together. Planar layouts place chroma directly after width * height luma
 * bytes, which ties them to a pitch equal to the width. The other layouts accept padded rows.
 */
#include "support/prep_frames.h"

namespace qmtest {

const MLong kPreviewFormats[11] = {1, 2, 4, 5, 6, 8, 10, 11, 17, 18, 21};

const char *PrepFormatName(MLong f) {
  switch (f) {
    case 1: return "B8G8R8";
    case 2: return "B5G6R5";
    case 4: return "YUV422";
    case 5: return "YUV420";
    case 6: return "R5G6B5";
    case 8: return "UYV422";
    case 10: return "LPYUV420";
    case 11: return "LPYIUV420";
    case 17: return "R8G8B8";
    case 18: return "NEGUYV422";
    case 21: return "B8G8R8A8";
    default: return "?";
  }
}

bool PrepFormatIsRgb(MLong f) { return f == 1 || f == 2 || f == 6 || f == 17 || f == 21; }
bool PrepFormatIsPlanar(MLong f) { return f == 5 || f == 10 || f == 11; }

int64_t PrepRowBytes(MLong f, MLong w) {
  switch (f) {
    case 1: case 17: return 3 * int64_t(w);
    case 21: return 4 * int64_t(w);
    case 2: case 6: case 4: case 8: case 18: return 2 * int64_t(w);
    // For planar layouts this is the luma row alone.
    default: return w;
  }
}

int64_t PrepFrameBytes(MLong f, MLong w, MLong h, MLong pitch) {
  // A planar 6x4 frame takes 24 + 2 * 3 * 2 = 36 bytes; pitch plays no part here.
  if (PrepFormatIsPlanar(f)) return int64_t(w) * h + 2 * int64_t(w / 2) * (h / 2);
  // The last row carries no padding: 6x4 in layout 4 at pitch 16 takes 3 * 16 + 12 = 60 bytes.
  return int64_t(h - 1) * pitch + PrepRowBytes(f, w);
}

// The vector must already have its final size; only existing bytes are overwritten.
void FillRandom(std::vector<MByte> *bytes, uint32_t seed) {
  uint32_t s = seed * 2654435761u + 12345u;
  for (MByte &b : *bytes) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    b = static_cast<MByte>(s >> 11);
  }
}

namespace {

// The weights add up to 1024, so a grey pixel with R = G = B = l yields exactly l.
MLong Luma(MLong r, MLong g, MLong b) { return (306 * r + 601 * g + 117 * b) >> 10; }

void Rgb16Fields(MLong f, MLong word, MLong *r, MLong *g, MLong *b) {
  // Fields move to the top of their bytes with the low bits left zero, so 0xFFFF reads as 248,
  // 252, 248 rather than 255.
  const MLong hi = (word >> 8) & 248, mid = (word >> 3) & 252, lo = (word << 3) & 248;
  *g = mid;
  if (f == 2) {  // B5G6R5: B in the high bits
    *b = hi;
    *r = lo;
  } else {
    *r = hi;
    *b = lo;
  }
}

}  // namespace

void WriteLumaPicture(MLong f, MByte *frame, MLong w, MLong h, MLong pitch, const MByte *pic) {
  for (MLong y = 0; y < h; ++y) {
    MByte *row = frame + int64_t(y) * pitch;
    for (MLong x = 0; x < w; ++x) {
      const MByte l = pic[int64_t(y) * w + x];
      switch (f) {
        case 1: case 17: row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = l; break;
        case 21: row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = l; break;
        case 2: case 6: {
          // The outer fields are equal, so one word serves both red-blue orders. Luma 200 packs as
          // 25, 50, 25 and reads back as 200 in each field.
          const MLong word = ((l >> 3) << 11) | ((l >> 2) << 5) | (l >> 3);
          row[2 * x] = static_cast<MByte>(word);
          row[2 * x + 1] = static_cast<MByte>(word >> 8);
          break;
        }
        case 4: row[2 * x] = l; break;
        case 8: row[2 * x + 1] = l; break;
        // This layout stores inverted values, which ReadPixel inverts again.
        case 18: row[2 * x + 1] = static_cast<MByte>(255 - l); break;
        default: row[x] = l; break;
      }
    }
  }
}

PixelColour ReadPixel(MLong f, const MByte *d, MLong w, MLong h, MLong pitch, MLong x, MLong y) {
  // Fields that do not apply to the layout stay zero.
  PixelColour c = {};
  const MByte *row = d + int64_t(y) * pitch;
  if (PrepFormatIsRgb(f)) {
    switch (f) {
      case 1: c.b = row[3 * x]; c.g = row[3 * x + 1]; c.r = row[3 * x + 2]; break;
      case 17: c.r = row[3 * x]; c.g = row[3 * x + 1]; c.b = row[3 * x + 2]; break;
      case 21: c.b = row[4 * x]; c.g = row[4 * x + 1]; c.r = row[4 * x + 2]; break;
      default: Rgb16Fields(f, row[2 * x] | (row[2 * x + 1] << 8), &c.r, &c.g, &c.b); break;
    }
    c.y = Luma(c.r, c.g, c.b);
    // 131072 is 128 * 1024, the chroma midpoint. Pure blue gives (130560 + 131072) >> 10 = 255,
    // and yellow gives 0.
    c.u = (-172 * c.r - 338 * c.g + 512 * c.b + 131072) >> 10;
    c.v = (512 * c.r - 428 * c.g - 82 * c.b + 131072) >> 10;
    c.du = (((c.b - c.y) * 578) >> 10) + 128;
    c.dv = (((c.r - c.y) * 730) >> 10) + 128;
    return c;
  }
  // Two neighbouring pixels share a 4-byte group: x = 5 starts at byte 8, so layout 4 has U at 9,
  // luma at 10 and V at 11.
  const int64_t group = 4 * int64_t(x >> 1);
  const int64_t wh = int64_t(w) * h;
  switch (f) {
    case 4: c.y = row[2 * x]; c.u = row[group + 1]; c.v = row[group + 3]; break;
    case 8: c.y = row[2 * x + 1]; c.u = row[group]; c.v = row[group + 2]; break;
    case 18:
      c.y = 255 - row[2 * x + 1];
      c.u = 255 - row[group];
      c.v = 255 - row[group + 2];
      break;
    case 5: {
      // In an 8x4 frame with pitch 8, pixel (5, 3) has U at 32 + 4 + 2 = 38 and V 8 bytes on, at
      // 46.
      const int64_t at = wh + int64_t(y >> 1) * (pitch / 2) + (x >> 1);
      c.y = row[x];
      c.u = d[at];
      c.v = d[at + int64_t(w / 2) * (h / 2)];
      break;
    }
    case 10: case 11: {
      // Chroma bytes alternate, so the same pixel in an 8x4 frame uses bytes 44 and 45; layout 10
      // has V first, layout 11 has U first.
      const int64_t at = wh + int64_t(y >> 1) * pitch + 2 * (x >> 1);
      c.y = row[x];
      c.u = d[at + (f == 10 ? 1 : 0)];
      c.v = d[at + (f == 10 ? 0 : 1)];
      break;
    }
    default: break;
  }
  return c;
}

}  // namespace qmtest
