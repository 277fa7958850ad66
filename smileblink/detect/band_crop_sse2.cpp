/*
 * band_crop_sse2.cpp - the upright band crop on SSE2, byte for byte the
 * plain loop nest's: the column positions and fractions go into a table
 * once per call (in destination order, so a mirror costs nothing), each
 * source row is interpolated along the row at the table's columns into
 * 16-bit lanes (eight luma samples or four RGB ones a vector), and each
 * destination row interpolates between its two source rows and weighs the
 * channels.
 */
#include "smileblink/detect/band_crop_fast.h"

#if defined(__SSE2__)
#include "smileblink/detect/band_crop_sse2_ops.h"

namespace qsb {

namespace {

using namespace sse2crop;

/* Destination column j's left source pixel (byte offset in a row) and
 * fraction, padded to whole groups of eight with the last column. */
struct Columns {
  alignas(16) int16_t frac[kMaxWidth];
  alignas(16) int16_t fracPairs[2 * kMaxWidth];  // each fraction twice
  int32_t off[kMaxWidth];
  MLong groups;
};

bool FillColumns(const CropBand &b, MLong W, bool mirror, MLong bytesPerPixel, Columns *c) {
  const uint32_t sx = (uint32_t)((b.w << 16) / W), left = (uint32_t)b.x << 16;
  for (MLong j = 0; j < W; ++j) {
    const uint32_t C = left + (uint32_t)(mirror ? W - 1 - j : j) * sx;
    const MLong c0 = (MLong)(C >> 16);
    if (c0 + 1 > b.x + b.w) return false;
    c->frac[j] = (int16_t)(uint16_t)(C & 0xFFFF);
    c->off[j] = (int32_t)(c0 * bytesPerPixel);
  }
  c->groups = (W + 7) / 8;
  for (MLong j = W; j < c->groups * 8; ++j) {
    c->frac[j] = c->frac[W - 1];
    c->off[j] = c->off[W - 1];
  }
  for (MLong j = 0; j < c->groups * 8; ++j)
    c->fracPairs[2 * j] = c->fracPairs[2 * j + 1] = c->frac[j];
  return true;
}

/* One source row of luma interpolated along the row. */
struct LumaSamples {
  MLong source = -1;
  alignas(16) int16_t v[kMaxWidth];
};

void Fill(const MByte *row, const Columns &c, LumaSamples *out) {
  for (MLong g = 0; g < c.groups; ++g) {
    const int32_t *o = c.off + 8 * g;
    const MByte *const p[8] = {row + o[0], row + o[1], row + o[2], row + o[3],
                               row + o[4], row + o[5], row + o[6], row + o[7]};
    const __m128i f = _mm_load_si128((const __m128i *)(c.frac + 8 * g));
    _mm_store_si128((__m128i *)(out->v + 8 * g), LumaAlongRow(p, f));
  }
}

/* 24-bit pixels as word pairs, four samples per vector: (c0, c2) and
 * (c1, c1) of each sample interpolated in one go, so that the grey sum
 * is two multiply-adds per sample with G's weight split over the pair. */
struct RgbSamples {
  MLong source = -1;
  alignas(16) int16_t c02[2 * kMaxWidth];
  alignas(16) int16_t c11[2 * kMaxWidth];
};

void Fill(const MByte *row, const Columns &c, RgbSamples *out) {
  for (MLong q = 0; q < 2 * c.groups; ++q) {
    const int32_t *o = c.off + 4 * q;
    const MByte *const p[4] = {row + o[0], row + o[1], row + o[2], row + o[3]};
    __m128i c02, c11;
    RgbAlongRow(p, _mm_load_si128((const __m128i *)(c.fracPairs + 8 * q)), &c02, &c11);
    _mm_store_si128((__m128i *)(out->c02 + 8 * q), c02);
    _mm_store_si128((__m128i *)(out->c11 + 8 * q), c11);
  }
}

/* Eight grey bytes of a destination row from its two source rows. */
__m128i Grey(const LumaSamples &up, const LumaSamples &down, MLong g, __m128i fy, const __m128i *) {
  const __m128i v = Lerp16(_mm_load_si128((const __m128i *)(up.v + 8 * g)),
                           _mm_load_si128((const __m128i *)(down.v + 8 * g)), fy);
  return _mm_packus_epi16(v, v);
}

__m128i Grey(const RgbSamples &up, const RgbSamples &down, MLong g, __m128i fy,
             const __m128i *weights) {
  __m128i sum[2];
  for (int h = 0; h < 2; ++h) {
    const MLong k = 16 * g + 8 * h;
    const __m128i c02 = Lerp16(_mm_load_si128((const __m128i *)(up.c02 + k)),
                               _mm_load_si128((const __m128i *)(down.c02 + k)), fy);
    const __m128i c11 = Lerp16(_mm_load_si128((const __m128i *)(up.c11 + k)),
                               _mm_load_si128((const __m128i *)(down.c11 + k)), fy);
    sum[h] = RgbGrey(c02, c11, weights);
  }
  const __m128i grey = _mm_packs_epi32(sum[0], sum[1]);
  return _mm_packus_epi16(grey, grey);
}

/* The rows: two interpolated source rows kept, so that a source row
 * serving two destination rows is interpolated once. */
template <typename Samples>
void CropRows(const CropBand &b, const Columns &c, afImage *dst, const __m128i *weights) {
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
      Fill(b.plane + (intptr_t)r0 * b.pitch, c, up);
      up->source = r0;
    }
    if (down->source != r0 + 1) {
      Fill(b.plane + (intptr_t)(r0 + 1) * b.pitch, c, down);
      down->source = r0 + 1;
    }
    const __m128i fy = _mm_set1_epi16((int16_t)(uint16_t)(R & 0xFFFF));
    MByte *out = dst->data + (intptr_t)i * dst->rowBytes;
    for (MLong g = 0; 8 * g < W; ++g) StoreGroup(out, W, g, Grey(*up, *down, g, fy, weights));
  }
}

}  // namespace

bool CropUprightSse2(CropSamples samples, const CropBand &band, afImage *dst, bool mirror) {
  const MLong W = dst->width, H = dst->height;
  if (W < 1 || W > kMaxWidth || H < 1) return false;
  /* Every row's next one inside the band (columns are checked per column). */
  const uint32_t sy = (uint32_t)((band.h << 16) / H);
  if ((MInt64)(H - 1) * sy >= ((MInt64)band.h << 16)) return false;
  Columns c;
  if (!FillColumns(band, W, mirror, samples == kCropLuma ? 1 : 3, &c)) return false;
  switch (samples) {
    case kCropLuma: CropRows<LumaSamples>(band, c, dst, MNull); break;
    case kCropBgr24:
    case kCropRgb24: {
      __m128i weights[2];
      RgbWeights(samples, weights);
      CropRows<RgbSamples>(band, c, dst, weights);
      break;
    }
  }
  return true;
}

}  // namespace qsb

#else

namespace qsb {
bool CropUprightSse2(CropSamples, const CropBand &, afImage *, bool) { return false; }
}  // namespace qsb

#endif
