/*
 * band_crop_simd.h - the band crop in vector lanes, byte for byte the plain
 * loop nest's, over a set of vector operations (Ops: SSE2 or NEON) that
 * gives the same words as plain arithmetic.
 *
 * Upright (orientation 1): the column positions and fractions go into a
 * table once per call (in destination order, so a mirror costs nothing),
 * each source row is interpolated along the row at the table's columns
 * into 16-bit lanes (eight luma samples or four RGB ones a vector), and
 * each destination row interpolates between its two source rows and weighs
 * the channels; two interpolated rows are kept, so that a source row
 * serving two destination rows is done once.
 *
 * Quarter turns (2 and 3): along a destination row the source row varies
 * and the column is fixed, so the table holds the rows and their
 * fractions; each destination row reads the pixel pairs of its column in
 * both source rows, interpolates between the rows first (the face's rows,
 * as upright) and then between the two columns. A sample whose next row
 * passes the band's far edge names the same row twice; destination rows
 * whose column's neighbour passes the far edge interpolate between the
 * rows only and are read one by one.
 *
 * The vectors read only a sample's pixel and its right neighbour.
 *
 * Ops: V (eight 16-bit lanes), S (four 32-bit lanes), B (eight bytes);
 * Load/Store of 16-byte aligned words, Set1,
 * Lerp16(a, b, f) = a + ((f * (b - a)) >> 16) with f read as 16 bits,
 * LumaPairs(p[8], v0, v1) giving eight samples' pixels and right
 * neighbours, RgbPairs(p[4], c02, c11, n02, n11) giving the (c0, c2) and
 * (c1, c1) word pairs of four samples' pixels and of their right
 * neighbours, LumaAlongRow(p[8], f) and RgbAlongRow(p[4], f pairs, c02,
 * c11) interpolating those pairs, RgbGrey(c02, c11, weights) = (w0 c0 + w2
 * c2 + 46869 c1) >> 16 with the weights of GreyWeights, PackLuma(v),
 * PackRgb(s0, s1), Store8(p, bytes).
 */
#ifndef SMILEBLINK_DETECT_BAND_CROP_SIMD_H
#define SMILEBLINK_DETECT_BAND_CROP_SIMD_H

#include <stdint.h>
#include <string.h>

#include "smileblink/detect/band_crop_fast.h"

namespace qsb {
namespace simdcrop {

constexpr MLong kMaxWidth = 128;

inline int32_t Load16(const MByte *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

inline int32_t Load32(const MByte *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

/* The grey weights of 24-bit samples as word pairs: (c0, c2)'s weights,
 * then G's split into 23434 + 23435 (46869 does not fit a signed word). */
struct GreyWeights {
  alignas(16) int16_t pairs[2][8];
  explicit GreyWeights(CropSamples samples) {
    const int16_t r = 13938, b = 4730;
    for (int k = 0; k < 8; k += 2) {
      pairs[0][k] = samples == kCropBgr24 ? b : r;
      pairs[0][k + 1] = samples == kCropBgr24 ? r : b;
      pairs[1][k] = 23434;
      pairs[1][k + 1] = 23435;
    }
  }
};

/* Group g of a row W bytes wide. */
template <typename Ops>
void StoreGroup(MByte *row, MLong W, MLong g, typename Ops::B bytes) {
  if (8 * g + 8 <= W) {
    Ops::Store8(row + 8 * g, bytes);
    return;
  }
  alignas(16) MByte tail[16];
  Ops::Store8(tail, bytes);
  memcpy(row + 8 * g, tail, (size_t)(W - 8 * g));
}

/* A table entry per destination column, padded to whole groups of eight
 * with the last column; each fraction also twice in a row
 * for the RGB word pairs. */
struct Columns {
  alignas(16) int16_t frac[kMaxWidth];
  alignas(16) int16_t fracPairs[2 * kMaxWidth];
  int32_t off[kMaxWidth];  // the left source pixel's byte offset in a row
  MLong groups;
};

struct TurnedRows {
  intptr_t off0[kMaxWidth], off1[kMaxWidth];  // byte offsets of the two rows in the plane
  alignas(16) int16_t frac[kMaxWidth];
  alignas(16) int16_t fracPairs[2 * kMaxWidth];
  MLong groups;
};

inline void PadToGroups(MLong W, MLong *groups, int16_t *frac, int16_t *pairs) {
  *groups = (W + 7) / 8;
  for (MLong j = W; j < *groups * 8; ++j) frac[j] = frac[W - 1];
  for (MLong j = 0; j < *groups * 8; ++j) pairs[2 * j] = pairs[2 * j + 1] = frac[j];
}

inline bool FillColumns(const CropBand &b, MLong W, bool mirror, MLong bytesPerPixel, Columns *c) {
  const uint32_t sx = (uint32_t)((b.w << 16) / W), left = (uint32_t)b.x << 16;
  for (MLong j = 0; j < W; ++j) {
    const uint32_t C = left + (uint32_t)(mirror ? W - 1 - j : j) * sx;
    const MLong c0 = (MLong)(C >> 16);
    if (c0 + 1 > b.x + b.w) return false;
    c->frac[j] = (int16_t)(uint16_t)(C & 0xFFFF);
    c->off[j] = (int32_t)(c0 * bytesPerPixel);
  }
  PadToGroups(W, &c->groups, c->frac, c->fracPairs);
  for (MLong j = W; j < c->groups * 8; ++j) c->off[j] = c->off[W - 1];
  return true;
}

inline void FillTurnedRows(const CropBand &b, MLong W, bool mirror, MLong orientation,
                           TurnedRows *r) {
  const uint32_t sx = (uint32_t)((b.h << 16) / W);
  const uint32_t top = (uint32_t)b.y << 16, bottom = (uint32_t)(b.y + b.h) << 16;
  for (MLong j = 0; j < W; ++j) {
    const uint32_t step = (uint32_t)(mirror ? W - 1 - j : j) * sx;
    const uint32_t R = orientation == 2 ? bottom - step : top + step;
    const MLong r0 = (MLong)(R >> 16);
    r->off0[j] = (intptr_t)r0 * b.pitch;
    r->off1[j] = r0 + 1 > b.y + b.h ? r->off0[j] : (intptr_t)(r0 + 1) * b.pitch;
    r->frac[j] = (int16_t)(uint16_t)(R & 0xFFFF);
  }
  PadToGroups(W, &r->groups, r->frac, r->fracPairs);
  for (MLong j = W; j < r->groups * 8; ++j) {
    r->off0[j] = r->off0[W - 1];
    r->off1[j] = r->off1[W - 1];
  }
}

/* One source row interpolated along the row. */
struct LumaSamples {
  MLong source = -1;
  alignas(16) int16_t v[kMaxWidth];
};

struct RgbSamples {
  MLong source = -1;
  alignas(16) int16_t c02[2 * kMaxWidth];
  alignas(16) int16_t c11[2 * kMaxWidth];
};

template <typename Ops>
void Fill(const MByte *row, const Columns &c, LumaSamples *out) {
  for (MLong g = 0; g < c.groups; ++g) {
    const int32_t *o = c.off + 8 * g;
    const MByte *const p[8] = {row + o[0], row + o[1], row + o[2], row + o[3],
                               row + o[4], row + o[5], row + o[6], row + o[7]};
    Ops::Store(out->v + 8 * g, Ops::LumaAlongRow(p, Ops::Load(c.frac + 8 * g)));
  }
}

template <typename Ops>
void Fill(const MByte *row, const Columns &c, RgbSamples *out) {
  for (MLong q = 0; q < 2 * c.groups; ++q) {
    const int32_t *o = c.off + 4 * q;
    const MByte *const p[4] = {row + o[0], row + o[1], row + o[2], row + o[3]};
    typename Ops::V c02, c11;
    Ops::RgbAlongRow(p, Ops::Load(c.fracPairs + 8 * q), &c02, &c11);
    Ops::Store(out->c02 + 8 * q, c02);
    Ops::Store(out->c11 + 8 * q, c11);
  }
}

/* Eight grey bytes of an upright destination row from its two source rows. */
template <typename Ops>
typename Ops::B Grey(const LumaSamples &up, const LumaSamples &down, MLong g,
                     typename Ops::V fy, const typename Ops::V *) {
  return Ops::PackLuma(Ops::Lerp16(Ops::Load(up.v + 8 * g), Ops::Load(down.v + 8 * g), fy));
}

template <typename Ops>
typename Ops::B Grey(const RgbSamples &up, const RgbSamples &down, MLong g, typename Ops::V fy,
                     const typename Ops::V *weights) {
  typename Ops::S sum[2];
  for (int h = 0; h < 2; ++h) {
    const MLong k = 16 * g + 8 * h;
    const typename Ops::V c02 = Ops::Lerp16(Ops::Load(up.c02 + k), Ops::Load(down.c02 + k), fy);
    const typename Ops::V c11 = Ops::Lerp16(Ops::Load(up.c11 + k), Ops::Load(down.c11 + k), fy);
    sum[h] = Ops::RgbGrey(c02, c11, weights);
  }
  return Ops::PackRgb(sum[0], sum[1]);
}

template <typename Ops, typename Samples>
void CropUprightRows(const CropBand &b, const Columns &c, afImage *dst,
                     const typename Ops::V *weights) {
  const MLong W = dst->width, H = dst->height;
  const uint32_t sy = (uint32_t)((b.h << 16) / H), top = (uint32_t)b.y << 16;
  Samples rows[2];
  Samples *up = &rows[0], *down = &rows[1];
  for (MLong i = 0; i < H; ++i) {
    const uint32_t R = top + (uint32_t)i * sy;
    const MLong r0 = (MLong)(R >> 16);
    if (down->source == r0) {
      Samples *t = up;
      up = down;
      down = t;
    }
    if (up->source != r0) {
      Fill<Ops>(b.plane + (intptr_t)r0 * b.pitch, c, up);
      up->source = r0;
    }
    if (down->source != r0 + 1) {
      Fill<Ops>(b.plane + (intptr_t)(r0 + 1) * b.pitch, c, down);
      down->source = r0 + 1;
    }
    const typename Ops::V fy = Ops::Set1((int16_t)(uint16_t)(R & 0xFFFF));
    MByte *out = dst->data + (intptr_t)i * dst->rowBytes;
    for (MLong g = 0; 8 * g < W; ++g)
      StoreGroup<Ops>(out, W, g, Grey<Ops>(*up, *down, g, fy, weights));
  }
}

/* Eight grey bytes of group g of a turned destination row; col is the
 * fixed column's byte offset, fx its fraction in every lane. */
template <typename Ops>
typename Ops::B TurnedLuma(const MByte *plane, const TurnedRows &r, MLong g, intptr_t col,
                           typename Ops::V fx) {
  const MLong k = 8 * g;
  const MByte *p0[8], *p1[8];
  for (int n = 0; n < 8; ++n) {
    p0[n] = plane + r.off0[k + n] + col;
    p1[n] = plane + r.off1[k + n] + col;
  }
  typename Ops::V a0, a1, b0, b1;
  Ops::LumaPairs(p0, &a0, &a1);
  Ops::LumaPairs(p1, &b0, &b1);
  const typename Ops::V fy = Ops::Load(r.frac + k);
  return Ops::PackLuma(Ops::Lerp16(Ops::Lerp16(a0, b0, fy), Ops::Lerp16(a1, b1, fy), fx));
}

template <typename Ops>
typename Ops::B TurnedRgb(const MByte *plane, const TurnedRows &r, MLong g, intptr_t col,
                          typename Ops::V fx, const typename Ops::V *weights) {
  typename Ops::S sum[2];
  for (int h = 0; h < 2; ++h) {
    const MLong k = 8 * g + 4 * h;
    const MByte *p0[4], *p1[4];
    for (int n = 0; n < 4; ++n) {
      p0[n] = plane + r.off0[k + n] + col;
      p1[n] = plane + r.off1[k + n] + col;
    }
    typename Ops::V t02, t11, tn02, tn11, b02, b11, bn02, bn11;
    Ops::RgbPairs(p0, &t02, &t11, &tn02, &tn11);
    Ops::RgbPairs(p1, &b02, &b11, &bn02, &bn11);
    const typename Ops::V fy = Ops::Load(r.fracPairs + 2 * k);
    const typename Ops::V c02 = Ops::Lerp16(Ops::Lerp16(t02, b02, fy), Ops::Lerp16(tn02, bn02, fy), fx);
    const typename Ops::V c11 = Ops::Lerp16(Ops::Lerp16(t11, b11, fy), Ops::Lerp16(tn11, bn11, fy), fx);
    sum[h] = Ops::RgbGrey(c02, c11, weights);
  }
  return Ops::PackRgb(sum[0], sum[1]);
}

/* The grey value of one channel triple or luma byte. */
inline MLong GreyOf(CropSamples samples, const MLong v[3]) {
  switch (samples) {
    case kCropLuma: return v[0];
    case kCropBgr24: return (13938 * v[2] + 46869 * v[1] + 4730 * v[0]) >> 16;
    default: return (13938 * v[0] + 46869 * v[1] + 4730 * v[2]) >> 16;
  }
}

/* A sample of a column whose neighbour passes the band's far edge: between
 * its two rows only. */
inline MByte BetweenRows(CropSamples samples, const MByte *p0, const MByte *p1, MLong fy) {
  const int n = samples == kCropLuma ? 1 : 3;
  MLong v[3];
  for (int c = 0; c < n; ++c) v[c] = p0[c] + ((fy * (p1[c] - p0[c])) >> 16);
  return (MByte)GreyOf(samples, v);
}

template <typename Ops>
bool CropUpright(CropSamples samples, const CropBand &band, afImage *dst, bool mirror) {
  const MLong W = dst->width, H = dst->height;
  if (W < 1 || W > kMaxWidth || H < 1) return false;
  /* Every row's next one inside the band (columns are checked per column). */
  const uint32_t sy = (uint32_t)((band.h << 16) / H);
  if ((MInt64)(H - 1) * sy >= ((MInt64)band.h << 16)) return false;
  Columns c;
  if (!FillColumns(band, W, mirror, samples == kCropLuma ? 1 : 3, &c)) return false;
  const GreyWeights words(samples);
  const typename Ops::V weights[2] = {Ops::Load(words.pairs[0]), Ops::Load(words.pairs[1])};
  if (samples == kCropLuma)
    CropUprightRows<Ops, LumaSamples>(band, c, dst, weights);
  else
    CropUprightRows<Ops, RgbSamples>(band, c, dst, weights);
  return true;
}

template <typename Ops>
bool CropTurned(CropSamples samples, const CropBand &b, afImage *dst, bool mirror,
                MLong orientation) {
  const MLong W = dst->width, H = dst->height;
  if (W < 1 || W > kMaxWidth || H < 1 || (orientation != 2 && orientation != 3)) return false;
  TurnedRows r;
  FillTurnedRows(b, W, mirror, orientation, &r);
  const MLong bytesPerPixel = samples == kCropLuma ? 1 : 3;
  const GreyWeights words(samples);
  const typename Ops::V weights[2] = {Ops::Load(words.pairs[0]), Ops::Load(words.pairs[1])};
  const uint32_t sy = (uint32_t)((b.w << 16) / H);
  const uint32_t left = (uint32_t)b.x << 16, right = (uint32_t)(b.x + b.w) << 16;
  for (MLong i = 0; i < H; ++i) {
    const uint32_t C = orientation == 2 ? left + (uint32_t)i * sy : right - (uint32_t)i * sy;
    const MLong c0 = (MLong)(C >> 16);
    const intptr_t col = (intptr_t)c0 * bytesPerPixel;
    MByte *out = dst->data + (intptr_t)i * dst->rowBytes;
    if (c0 + 1 > b.x + b.w) {
      for (MLong j = 0; j < W; ++j)
        out[j] = BetweenRows(samples, b.plane + r.off0[j] + col, b.plane + r.off1[j] + col,
                             (uint16_t)r.frac[j]);
      continue;
    }
    const typename Ops::V fx = Ops::Set1((int16_t)(uint16_t)(C & 0xFFFF));
    for (MLong g = 0; g < r.groups; ++g)
      StoreGroup<Ops>(out, W, g,
                      samples == kCropLuma ? TurnedLuma<Ops>(b.plane, r, g, col, fx)
                                           : TurnedRgb<Ops>(b.plane, r, g, col, fx, weights));
  }
  return true;
}

}  // namespace simdcrop
}  // namespace qsb

#endif
