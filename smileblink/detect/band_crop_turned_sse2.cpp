/*
 * band_crop_turned_sse2.cpp - the quarter-turned band crops (orientations
 * 2 and 3) on SSE2, byte for byte the plain loop nest's. Along a
 * destination row the source row varies and the column is fixed: the
 * rows, their fractions and the samples that are their own pixel go into a
 * table once per call (in destination order, so a mirror costs nothing);
 * each destination row then interpolates eight samples a vector (four for
 * RGB) along both source rows and between them.
 *
 * A sample whose next row passes the band's far edge reads its own pixel:
 * its table entry names the same row twice with fraction 0, and its
 * column fraction is masked to 0, so the arithmetic returns the pixel
 * unchanged. Destination rows whose column's neighbour passes the far
 * edge are all their own pixels and are read one by one.
 */
#include "smileblink/detect/band_crop_fast.h"

#if defined(__SSE2__)
#include "smileblink/detect/band_crop_sse2_ops.h"

namespace qsb {

namespace {

using namespace sse2crop;

struct Rows {
  intptr_t off0[kMaxWidth], off1[kMaxWidth];  // byte offsets of the two rows in the plane
  alignas(16) int16_t frac[kMaxWidth];
  alignas(16) int16_t own[kMaxWidth];  // all ones where the sample is its own pixel
  alignas(16) int16_t fracPairs[2 * kMaxWidth], ownPairs[2 * kMaxWidth];
  MLong groups;
};

void FillRows(const CropBand &b, MLong W, bool mirror, MLong orientation, Rows *r) {
  const uint32_t sx = (uint32_t)((b.h << 16) / W);
  const uint32_t top = (uint32_t)b.y << 16, bottom = (uint32_t)(b.y + b.h) << 16;
  for (MLong j = 0; j < W; ++j) {
    const uint32_t step = (uint32_t)(mirror ? W - 1 - j : j) * sx;
    const uint32_t R = orientation == 2 ? bottom - step : top + step;
    const MLong r0 = (MLong)(R >> 16);
    const bool own = r0 + 1 > b.y + b.h;
    r->off0[j] = (intptr_t)r0 * b.pitch;
    r->off1[j] = own ? r->off0[j] : (intptr_t)(r0 + 1) * b.pitch;
    r->frac[j] = own ? 0 : (int16_t)(uint16_t)(R & 0xFFFF);
    r->own[j] = own ? -1 : 0;
  }
  r->groups = (W + 7) / 8;
  for (MLong j = W; j < r->groups * 8; ++j) {
    r->off0[j] = r->off0[W - 1];
    r->off1[j] = r->off1[W - 1];
    r->frac[j] = r->frac[W - 1];
    r->own[j] = r->own[W - 1];
  }
  for (MLong j = 0; j < r->groups * 8; ++j) {
    r->fracPairs[2 * j] = r->fracPairs[2 * j + 1] = r->frac[j];
    r->ownPairs[2 * j] = r->ownPairs[2 * j + 1] = r->own[j];
  }
}

inline __m128i Load(const int16_t *p) { return _mm_load_si128((const __m128i *)p); }

/* Eight grey bytes of group g; col is the fixed column's byte offset, fx
 * its fraction in every lane. */
__m128i LumaGroup(const MByte *plane, const Rows &r, MLong g, intptr_t col, __m128i fx) {
  const MLong k = 8 * g;
  const MByte *p0[8], *p1[8];
  for (int n = 0; n < 8; ++n) {
    p0[n] = plane + r.off0[k + n] + col;
    p1[n] = plane + r.off1[k + n] + col;
  }
  const __m128i f = _mm_andnot_si128(Load(r.own + k), fx);
  const __m128i v = Lerp16(LumaAlongRow(p0, f), LumaAlongRow(p1, f), Load(r.frac + k));
  return _mm_packus_epi16(v, v);
}

__m128i RgbGroup(const MByte *plane, const Rows &r, MLong g, intptr_t col, __m128i fx,
                 const __m128i *weights) {
  __m128i sum[2];
  for (int h = 0; h < 2; ++h) {
    const MLong k = 8 * g + 4 * h;
    const MByte *p0[4], *p1[4];
    for (int n = 0; n < 4; ++n) {
      p0[n] = plane + r.off0[k + n] + col;
      p1[n] = plane + r.off1[k + n] + col;
    }
    const __m128i f = _mm_andnot_si128(Load(r.ownPairs + 2 * k), fx);
    __m128i t02, t11, b02, b11;
    RgbAlongRow(p0, f, &t02, &t11);
    RgbAlongRow(p1, f, &b02, &b11);
    const __m128i fy = Load(r.fracPairs + 2 * k);
    sum[h] = RgbGrey(Lerp16(t02, b02, fy), Lerp16(t11, b11, fy), weights);
  }
  const __m128i grey = _mm_packs_epi32(sum[0], sum[1]);
  return _mm_packus_epi16(grey, grey);
}

/* The grey value of the pixel itself. */
MByte OwnGrey(CropSamples samples, const MByte *p) {
  switch (samples) {
    case kCropLuma: return p[0];
    case kCropBgr24: return (MByte)((13938 * p[2] + 46869 * p[1] + 4730 * p[0]) >> 16);
    default: return (MByte)((13938 * p[0] + 46869 * p[1] + 4730 * p[2]) >> 16);
  }
}

}  // namespace

bool CropTurnedSse2(CropSamples samples, const CropBand &b, afImage *dst, bool mirror,
                    MLong orientation) {
  const MLong W = dst->width, H = dst->height;
  if (W < 1 || W > kMaxWidth || H < 1 || (orientation != 2 && orientation != 3)) return false;
  Rows r;
  FillRows(b, W, mirror, orientation, &r);
  const MLong bytesPerPixel = samples == kCropLuma ? 1 : 3;
  __m128i weights[2];
  RgbWeights(samples, weights);
  const uint32_t sy = (uint32_t)((b.w << 16) / H);
  const uint32_t left = (uint32_t)b.x << 16, right = (uint32_t)(b.x + b.w) << 16;
  for (MLong i = 0; i < H; ++i) {
    const uint32_t C = orientation == 2 ? left + (uint32_t)i * sy : right - (uint32_t)i * sy;
    const MLong c0 = (MLong)(C >> 16);
    const intptr_t col = (intptr_t)c0 * bytesPerPixel;
    MByte *out = dst->data + (intptr_t)i * dst->rowBytes;
    if (c0 + 1 > b.x + b.w) {
      for (MLong j = 0; j < W; ++j) out[j] = OwnGrey(samples, b.plane + r.off0[j] + col);
      continue;
    }
    const __m128i fx = _mm_set1_epi16((int16_t)(uint16_t)(C & 0xFFFF));
    for (MLong g = 0; g < r.groups; ++g)
      StoreGroup(out, W, g,
                 samples == kCropLuma ? LumaGroup(b.plane, r, g, col, fx)
                                      : RgbGroup(b.plane, r, g, col, fx, weights));
  }
  return true;
}

}  // namespace qsb

#else

namespace qsb {
bool CropTurnedSse2(CropSamples, const CropBand &, afImage *, bool, MLong) { return false; }
}  // namespace qsb

#endif
