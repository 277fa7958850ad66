/*
 * band_crop.cpp - one loop nest per layout reader, orientation and mirror
 * setting (templates), so that no per-pixel decision is taken on any of
 * them. Colour layouts resample each channel and weigh the results; the
 * others resample their grey byte.
 */
#include "smileblink/detect/band_crop.h"

#include <stdint.h>

#include "face/prep/layouts.h"

namespace qsb {

namespace {

using qm_face::PixelLayout;

/* Readers: kChannels values of the pixel in column c of a row, and the
 * grey value of resampled channels. */
struct RgbReader {
  static constexpr int kChannels = 3;
  MLong bytes, r, g, b;
  void Read(const MByte *row, MLong c, MLong out[3]) const {
    const MByte *p = row + (intptr_t)c * bytes;
    out[0] = p[r], out[1] = p[g], out[2] = p[b];
  }
  static MLong Grey(const MLong v[3]) { return (13938 * v[0] + 46869 * v[1] + 4730 * v[2]) >> 16; }
};

struct Rgb16Reader {
  static constexpr int kChannels = 3;
  bool redHigh;
  void Read(const MByte *row, MLong c, MLong out[3]) const {
    const MLong word = row[2 * c] | row[2 * c + 1] << 8;
    const MLong high = (word >> 11) << 3, green = ((word >> 5) & 63) << 2, low = (word & 31) << 3;
    out[0] = redHigh ? high : low;
    out[1] = green;
    out[2] = redHigh ? low : high;
  }
  static MLong Grey(const MLong v[3]) { return (306 * v[0] + 601 * v[1] + 117 * v[2]) >> 10; }
};

struct GreyReader {
  static constexpr int kChannels = 1;
  static MLong Grey(const MLong v[1]) { return v[0]; }
};

/* Y0 U Y1 V and its reorderings (codes 3, 4, 8, 14, 18). */
struct PackedLumaReader : GreyReader {
  MLong y0, y1, flip;  /* flip 255 complements every byte */
  void Read(const MByte *row, MLong c, MLong out[1]) const {
    out[0] = row[(c >> 1) * 4 + ((c & 1) ? y1 : y0)] ^ flip;
  }
};

/* 16-byte blocks of 8 pixels, the 8 luma bytes first (code 9). */
struct BlockLumaReader : GreyReader {
  void Read(const MByte *row, MLong c, MLong out[1]) const { out[0] = row[(c >> 3) * 16 + (c & 7)]; }
};

struct PlaneReader : GreyReader {
  void Read(const MByte *row, MLong c, MLong out[1]) const { out[0] = row[c]; }
};

/* A luma plane with each 4-byte group reversed (code 12). */
struct ReversedPlaneReader : GreyReader {
  void Read(const MByte *row, MLong c, MLong out[1]) const { out[0] = row[(c & ~3) + 3 - (c & 3)]; }
};

struct Band {
  const MByte *plane;
  MLong pitch;
  MLong x, y, w, h;
};

/* The bilinear value at the 16.16 position (C, R): the next column and
 * row fall back to the sample's own when either passes the band's far
 * edge. */
template <typename Reader>
inline MLong Sample(const Reader &rd, const Band &b, uint32_t C, uint32_t R) {
  MLong c0 = (MLong)(C >> 16), r0 = (MLong)(R >> 16);
  const MLong fx = (MLong)(C & 0xFFFF), fy = (MLong)(R & 0xFFFF);
  MLong c1 = c0 + 1, r1 = r0 + 1;
  if (r1 > b.y + b.h || c1 > b.x + b.w) c1 = c0, r1 = r0;
  const MByte *row0 = b.plane + (intptr_t)r0 * b.pitch;
  const MByte *row1 = b.plane + (intptr_t)r1 * b.pitch;
  constexpr int N = Reader::kChannels;
  MLong v00[N], v10[N], v01[N], v11[N], out[N];
  rd.Read(row0, c0, v00);
  rd.Read(row0, c1, v10);
  rd.Read(row1, c0, v01);
  rd.Read(row1, c1, v11);
  for (int k = 0; k < N; ++k) {
    const MLong top = (((v00[k] << 16) + fx * (v10[k] - v00[k])) >> 16) & 255;
    const MLong bottom = (((v01[k] << 16) + fx * (v11[k] - v01[k])) >> 16) & 255;
    out[k] = ((top << 16) + fy * (bottom - top)) >> 16;
  }
  return Reader::Grey(out);
}

/* The loop nest of one reader, orientation and mirror setting. */
template <typename Reader, int Orientation, bool Mirror>
void Crop(const Reader &rd, const Band &b, afImage *dst) {
  const MLong W = dst->width, H = dst->height;
  const uint32_t sx = (uint32_t)(Orientation == 1 ? (b.w << 16) / W : (b.h << 16) / W);
  const uint32_t sy = (uint32_t)(Orientation == 1 ? (b.h << 16) / H : (b.w << 16) / H);
  const uint32_t left = (uint32_t)b.x << 16, top = (uint32_t)b.y << 16;
  const uint32_t right = (uint32_t)(b.x + b.w) << 16, bottom = (uint32_t)(b.y + b.h) << 16;
  for (MLong i = 0; i < H; ++i) {
    MByte *out = dst->data + (intptr_t)i * dst->rowBytes;
    /* Position of column 0 of this row and the step along the row. */
    uint32_t C, R;
    if (Orientation == 1) {
      C = left, R = top + (uint32_t)i * sy;
    } else if (Orientation == 2) {
      C = left + (uint32_t)i * sy, R = bottom;
    } else {
      C = right - (uint32_t)i * sy, R = top;
    }
    for (MLong j = 0; j < W; ++j) {
      out[Mirror ? W - 1 - j : j] = (MByte)Sample(rd, b, C, R);
      if (Orientation == 1) C += sx;
      else if (Orientation == 2) R -= sx;
      else R += sx;
    }
  }
}

template <typename Reader>
void CropAny(const Reader &rd, const Band &b, afImage *dst, MLong orientation, bool mirror) {
  switch (orientation * 2 + (mirror ? 1 : 0)) {
    case 2: Crop<Reader, 1, false>(rd, b, dst); break;
    case 3: Crop<Reader, 1, true>(rd, b, dst); break;
    case 4: Crop<Reader, 2, false>(rd, b, dst); break;
    case 5: Crop<Reader, 2, true>(rd, b, dst); break;
    case 6: Crop<Reader, 3, false>(rd, b, dst); break;
    case 7: Crop<Reader, 3, true>(rd, b, dst); break;
    default: break;
  }
}

bool ReadsLumaPlane(const PixelLayout *l) {
  switch (l->kind) {
    case qm_face::kLayoutPlanar420:
    case qm_face::kLayoutPlanar422:
    case qm_face::kLayoutSemi420:
    case qm_face::kLayoutSemi422:
    case qm_face::kLayoutLumaReversed:
      return true;
    default:
      return false;
  }
}

}  // namespace

const MByte *CropPlane(const DetectorFrame *frame) {
  const PixelLayout *l = qm_face::GetPixelLayout(frame->pixelFormat);
  if (!l || l->kind == qm_face::kLayoutNone) return MNull;
  return (const MByte *)(ReadsLumaPlane(l) ? frame->lumaPlane : frame->pixels);
}

MLong afCvtSizeColor(afImage *dst, MLong x, MLong y, MLong w, MLong h, const DetectorFrame *frame,
                     MLong mirror, MLong orientation) {
  if (!dst || !frame || orientation < 1 || orientation > 3) return 0;
  const PixelLayout *l = qm_face::GetPixelLayout(frame->pixelFormat);
  const MByte *plane = CropPlane(frame);
  if (!plane) return 0;
  const Band b = {plane, frame->pitch, x, y, w, h};
  const bool m = mirror != 0;
  switch (l->kind) {
    case qm_face::kLayoutRgb24:
    case qm_face::kLayoutRgb32:
      CropAny(RgbReader{l->kind == qm_face::kLayoutRgb24 ? 3 : 4, l->rOff, l->gOff, l->bOff}, b,
              dst, orientation, m);
      break;
    case qm_face::kLayoutRgb16:
      CropAny(Rgb16Reader{l->redHigh != 0}, b, dst, orientation, m);
      break;
    case qm_face::kLayoutPacked422: {
      PackedLumaReader rd;
      rd.y0 = l->y0Off, rd.y1 = l->y1Off, rd.flip = l->complemented ? 255 : 0;
      CropAny(rd, b, dst, orientation, m);
      break;
    }
    case qm_face::kLayoutBlock422:
      CropAny(BlockLumaReader{}, b, dst, orientation, m);
      break;
    case qm_face::kLayoutLumaReversed:
      CropAny(ReversedPlaneReader{}, b, dst, orientation, m);
      break;
    default:
      CropAny(PlaneReader{}, b, dst, orientation, m);
      break;
  }
  return 0;
}

}  // namespace qsb
