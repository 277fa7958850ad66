/*
 * band_crop.cpp - one loop nest per layout reader, orientation and mirror
 * setting (templates), so that no per-pixel decision is taken on any of
 * them. Colour layouts resample each channel and weigh the results; the
 * others resample their grey byte.
 */
#include "smileblink/detect/band_crop.h"

#include <stdint.h>

#include "face/prep/layouts.h"
#include "platform/cpu_features.h"
#include "smileblink/detect/band_crop_fast.h"

namespace qsb {

namespace {

using qm_face::PixelLayout;

/* Readers: where column c's pixel lies in a row (Offset), channel c of
 * the pixel at that address (Get), and the grey value of resampled
 * channels. */
template <int Bytes, int R, int G, int B>
struct RgbReader {
  static constexpr int kChannels = 3;
  static intptr_t Offset(MLong c) { return (intptr_t)c * Bytes; }
  static MLong Get(const MByte *p, int c) { return p[c == 0 ? R : c == 1 ? G : B]; }
  static MLong Grey(const MLong v[3]) { return (13938 * v[0] + 46869 * v[1] + 4730 * v[2]) >> 16; }
};

struct Rgb16Reader {
  static constexpr int kChannels = 3;
  bool redHigh;
  intptr_t Offset(MLong c) const { return 2 * (intptr_t)c; }
  MLong Get(const MByte *p, int c) const {
    const MLong word = p[0] | p[1] << 8;
    if (c == 1) return ((word >> 5) & 63) << 2;
    return (c == 0) == redHigh ? (word >> 11) << 3 : (word & 31) << 3;
  }
  static MLong Grey(const MLong v[3]) { return (306 * v[0] + 601 * v[1] + 117 * v[2]) >> 10; }
};

struct GreyReader {
  static constexpr int kChannels = 1;
  static MLong Grey(const MLong v[1]) { return v[0]; }
  static MLong Get(const MByte *p, int) { return p[0]; }
};

/* Y0 U Y1 V and its reorderings (codes 3, 4, 8, 14). */
struct PackedLumaReader : GreyReader {
  MLong y0, y1;
  intptr_t Offset(MLong c) const { return (intptr_t)(c >> 1) * 4 + ((c & 1) ? y1 : y0); }
};

/* Code 18: code 8's luma with every byte complemented. */
struct ComplementedLumaReader : PackedLumaReader {
  static MLong Get(const MByte *p, int) { return 255 - p[0]; }
};

/* 16-byte blocks of 8 pixels, the 8 luma bytes first (code 9). */
struct BlockLumaReader : GreyReader {
  static intptr_t Offset(MLong c) { return (intptr_t)(c >> 3) * 16 + (c & 7); }
};

struct PlaneReader : GreyReader {
  static intptr_t Offset(MLong c) { return c; }
};

/* A luma plane with each 4-byte group reversed (code 12). */
struct ReversedPlaneReader : GreyReader {
  static intptr_t Offset(MLong c) { return (c & ~3) + 3 - (c & 3); }
};

struct Band {
  const MByte *plane;
  MLong pitch;
  MLong x, y, w, h;
};

/* One axis of a sample: the byte offsets of its pixel and the next one
 * (within a row for columns, of rows in the plane for rows) and the 16.16
 * fraction. A next pixel past the band's far edge is the pixel itself;
 * that happens only where a turned band starts, on the far edge, with
 * fraction 0. */
struct Tap {
  intptr_t off0, off1;
  MLong frac;
};

template <typename Reader>
inline Tap ColumnTap(const Reader &rd, const Band &b, uint32_t C) {
  const MLong c0 = (MLong)(C >> 16);
  return Tap{rd.Offset(c0), rd.Offset(c0 + 1 > b.x + b.w ? c0 : c0 + 1), (MLong)(C & 0xFFFF)};
}

inline Tap RowTap(const Band &b, uint32_t R) {
  const MLong r0 = (MLong)(R >> 16);
  return Tap{(intptr_t)r0 * b.pitch, (intptr_t)(r0 + 1 > b.y + b.h ? r0 : r0 + 1) * b.pitch,
             (MLong)(R & 0xFFFF)};
}

inline MLong Lerp(MLong a, MLong b, MLong frac) { return ((a << 16) + frac * (b - a)) >> 16; }

/* The bilinear grey value of one sample, each step truncated, colour
 * channels apart: first between a0 and a1 and between b0 and b1 (fraction
 * f1), then between the two (f2). The first step runs along the face's
 * rows, so that a turned band gives the upright band's bytes: along the
 * frame's rows upright, between the frame's rows when turned. */
template <typename Reader>
inline MLong Bilinear(const Reader &rd, const MByte *a0, const MByte *a1, const MByte *b0,
                      const MByte *b1, MLong f1, MLong f2) {
  constexpr int N = Reader::kChannels;
  MLong out[N];
  for (int k = 0; k < N; ++k) {
    const MLong first = Lerp(rd.Get(a0, k), rd.Get(a1, k), f1) & 255;
    const MLong second = Lerp(rd.Get(b0, k), rd.Get(b1, k), f1) & 255;
    out[k] = Lerp(first, second, f2);
  }
  return Reader::Grey(out);
}

/* Destination columns are handled in chunks whose taps sit on the stack. */
constexpr MLong kChunk = 128;

/* Orientation 1 without fallback samples in the chunk: each source row
 * is interpolated along the row once at the chunk's column taps (two rows
 * kept, so a row that serves two destination rows is done once), then
 * every destination row interpolates between its two source rows. */
template <typename Reader>
struct RowLerp {
  static constexpr int N = Reader::kChannels;
  MLong source = -1;
  MLong v[N][kChunk];
  void Fill(const Reader &rd, const MByte *row, const Tap *taps, MLong n, MLong r) {
    source = r;
    /* Channel by channel, so that nothing but the row's bytes is read in
     * the loop. */
    for (int c = 0; c < N; ++c) {
      MLong *out = v[c];
      for (MLong k = 0; k < n; ++k)
        out[k] = Lerp(rd.Get(row + taps[k].off0, c), rd.Get(row + taps[k].off1, c), taps[k].frac) & 255;
    }
  }
};

template <typename Reader, bool Mirror>
void CropUprightChunk(const Reader &rd, const Band &b, const Tap *taps, MLong n, uint32_t top,
                      uint32_t sy, MLong H, MByte *firstOut, MLong rowBytes) {
  constexpr int N = Reader::kChannels;
  RowLerp<Reader> lerps[2];
  RowLerp<Reader> *upper = &lerps[0], *lower = &lerps[1];
  for (MLong i = 0; i < H; ++i) {
    const uint32_t R = top + (uint32_t)i * sy;
    const MLong r0 = (MLong)(R >> 16), fy = (MLong)(R & 0xFFFF);
    if (lower->source == r0) {
      RowLerp<Reader> *t = upper;
      upper = lower;
      lower = t;
    }
    if (upper->source != r0) upper->Fill(rd, b.plane + (intptr_t)r0 * b.pitch, taps, n, r0);
    if (lower->source != r0 + 1)
      lower->Fill(rd, b.plane + (intptr_t)(r0 + 1) * b.pitch, taps, n, r0 + 1);
    MByte *out = firstOut + (intptr_t)i * rowBytes;
    for (MLong k = 0; k < n; ++k) {
      MLong px[N];
      for (int c = 0; c < N; ++c) px[c] = Lerp(upper->v[c][k], lower->v[c][k], fy);
      (Mirror ? out[-k] : out[k]) = (MByte)Reader::Grey(px);
    }
  }
}

/* The loop nest of one reader, orientation and mirror setting. Along a
 * destination row the source column varies (orientation 1) or the source
 * row does (2 and 3); the other axis is fixed for the row. */
template <typename Reader, int Orientation, bool Mirror>
void Crop(const Reader &rd, const Band &b, afImage *dst) {
  constexpr bool kAlongColumns = Orientation == 1;
  const MLong W = dst->width, H = dst->height;
  const uint32_t sx = (uint32_t)(kAlongColumns ? (b.w << 16) / W : (b.h << 16) / W);
  const uint32_t sy = (uint32_t)(kAlongColumns ? (b.h << 16) / H : (b.w << 16) / H);
  const uint32_t left = (uint32_t)b.x << 16, top = (uint32_t)b.y << 16;
  const uint32_t right = (uint32_t)(b.x + b.w) << 16, bottom = (uint32_t)(b.y + b.h) << 16;
  Tap taps[kChunk];
  for (MLong j0 = 0; j0 < W; j0 += kChunk) {
    const MLong n = W - j0 < kChunk ? W - j0 : kChunk;
    for (MLong k = 0; k < n; ++k) {
      const uint32_t step = (uint32_t)(j0 + k) * sx;
      if (Orientation == 1) taps[k] = ColumnTap(rd, b, left + step);
      else if (Orientation == 2) taps[k] = RowTap(b, bottom - step);
      else taps[k] = RowTap(b, top + step);
    }
    /* Upright rows start inside the band (i * sy < h << 16), so each has
     * its next row. */
    if (Orientation == 1) {
      CropUprightChunk<Reader, Mirror>(rd, b, taps, n, top, sy, H,
                                       dst->data + (Mirror ? W - 1 - j0 : j0), dst->rowBytes);
      continue;
    }
    for (MLong i = 0; i < H; ++i) {
      const uint32_t step = (uint32_t)i * sy;
      const Tap col = Orientation == 2 ? ColumnTap(rd, b, left + step) : ColumnTap(rd, b, right - step);
      MByte *out = dst->data + (intptr_t)i * dst->rowBytes + (Mirror ? W - 1 - j0 : j0);
      for (MLong k = 0; k < n; ++k) {
        const Tap &v = taps[k];
        MByte *o = Mirror ? out - k : out + k;
        const MByte *c0 = b.plane + col.off0, *c1 = b.plane + col.off1;
        *o = (MByte)Bilinear(rd, c0 + v.off0, c0 + v.off1, c1 + v.off0, c1 + v.off1, v.frac,
                             col.frac);
      }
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

MLong afCvtSizeColorPlain(afImage *dst, MLong x, MLong y, MLong w, MLong h,
                          const DetectorFrame *frame, MLong mirror, MLong orientation) {
  if (!dst || !frame || orientation < 1 || orientation > 3) return 0;
  const PixelLayout *l = qm_face::GetPixelLayout(frame->pixelFormat);
  const MByte *plane = CropPlane(frame);
  if (!plane) return 0;
  const Band b = {plane, frame->pitch, x, y, w, h};
  const bool m = mirror != 0;
  switch (l->kind) {
    case qm_face::kLayoutRgb24:
      /* B, G, R (code 1) or R, G, B (code 17) */
      if (l->rOff == 2)
        CropAny(RgbReader<3, 2, 1, 0>{}, b, dst, orientation, m);
      else
        CropAny(RgbReader<3, 0, 1, 2>{}, b, dst, orientation, m);
      break;
    case qm_face::kLayoutRgb32:
      CropAny(RgbReader<4, 2, 1, 0>{}, b, dst, orientation, m);
      break;
    case qm_face::kLayoutRgb16:
      CropAny(Rgb16Reader{l->redHigh != 0}, b, dst, orientation, m);
      break;
    case qm_face::kLayoutPacked422:
      if (l->complemented) {
        ComplementedLumaReader rd;
        rd.y0 = l->y0Off, rd.y1 = l->y1Off;
        CropAny(rd, b, dst, orientation, m);
      } else {
        CropAny(PackedLumaReader{{}, l->y0Off, l->y1Off}, b, dst, orientation, m);
      }
      break;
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

bool CropSimd(MDWord cpuFeatures, CropSamples samples, const CropBand &band, afImage *dst,
              bool mirror, MLong orientation) {
  if (cpuFeatures & qm::kCpuSse2)
    return orientation == 1 ? CropUprightSse2(samples, band, dst, mirror)
                            : CropTurnedSse2(samples, band, dst, mirror, orientation);
  if (cpuFeatures & qm::kCpuNeon)
    return orientation == 1 ? CropUprightNeon(samples, band, dst, mirror)
                            : CropTurnedNeon(samples, band, dst, mirror, orientation);
  return false;
}

MLong afCvtSizeColor(afImage *dst, MLong x, MLong y, MLong w, MLong h, const DetectorFrame *frame,
                     MLong mirror, MLong orientation) {
  if (dst && frame && orientation >= 1 && orientation <= 3) {
    const PixelLayout *l = qm_face::GetPixelLayout(frame->pixelFormat);
    const CropBand b = {CropPlane(frame), frame->pitch, x, y, w, h};
    CropSamples samples;
    bool simd = true;
    if (l && l->kind == qm_face::kLayoutRgb24)
      samples = l->rOff == 2 ? kCropBgr24 : kCropRgb24;
    else if (l && ReadsLumaPlane(l) && l->kind != qm_face::kLayoutLumaReversed)
      samples = kCropLuma;
    else
      simd = false;
    if (simd && CropSimd(qm::ReadCpuFeatures(), samples, b, dst, mirror != 0, orientation))
      return 0;
  }
  return afCvtSizeColorPlain(dst, x, y, w, h, frame, mirror, orientation);
}

}  // namespace qsb
