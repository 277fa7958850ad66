/*
 * band_crop_sse2.cpp - the upright band crop on SSE2, byte for byte the
 * plain loop nest's: the column positions and fractions go into a table
 * once per call (in destination order, so a mirror costs nothing), each
 * source row is interpolated along the row at the table's columns into
 * 16-bit lanes (eight luma samples or four RGB ones a vector), and each
 * destination row interpolates between its two source rows and weighs the
 * channels.
 *
 * Interpolation a + ((f * (b - a)) >> 16) with the 16-bit fraction f in
 * 16-bit lanes: the signed high product of f read as a signed word and
 * d = b - a is floor(f * d / 65536) less d when f's top bit is set, so d
 * is added back there. Samples are read with loads that stay inside the
 * pixel and its right neighbour.
 */
#include "smileblink/detect/band_crop_fast.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

namespace qsb {

namespace {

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

inline __m128i Lerp16(__m128i a, __m128i b, __m128i f) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i high = _mm_mulhi_epi16(f, d);
  return _mm_add_epi16(a, _mm_add_epi16(high, _mm_and_si128(d, _mm_srai_epi16(f, 15))));
}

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
  const __m128i low = _mm_set1_epi16(0xFF);
  for (MLong g = 0; g < c.groups; ++g) {
    const int32_t *o = c.off + 8 * g;
    /* Each word holds the pixel and its right neighbour. */
    __m128i v = _mm_cvtsi32_si128(Load16(row + o[0]));
    v = _mm_insert_epi16(v, Load16(row + o[1]), 1);
    v = _mm_insert_epi16(v, Load16(row + o[2]), 2);
    v = _mm_insert_epi16(v, Load16(row + o[3]), 3);
    v = _mm_insert_epi16(v, Load16(row + o[4]), 4);
    v = _mm_insert_epi16(v, Load16(row + o[5]), 5);
    v = _mm_insert_epi16(v, Load16(row + o[6]), 6);
    v = _mm_insert_epi16(v, Load16(row + o[7]), 7);
    const __m128i f = _mm_load_si128((const __m128i *)(c.frac + 8 * g));
    _mm_store_si128((__m128i *)(out->v + 8 * g),
                    Lerp16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8), f));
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
  const __m128i low = _mm_set1_epi16(0xFF);
  for (MLong q = 0; q < 2 * c.groups; ++q) {
    const int32_t *o = c.off + 4 * q;
    /* Bytes 0-3 (c0 c1 c2 of the pixel, c0 of the next) and 2-5 (c2 of
     * the pixel, c0 c1 c2 of the next). */
    const __m128i a = _mm_setr_epi32(Load32(row + o[0]), Load32(row + o[1]), Load32(row + o[2]),
                                     Load32(row + o[3]));
    const __m128i b = _mm_setr_epi32(Load32(row + o[0] + 2), Load32(row + o[1] + 2),
                                     Load32(row + o[2] + 2), Load32(row + o[3] + 2));
    const __m128i f = _mm_load_si128((const __m128i *)(c.fracPairs + 8 * q));
    const __m128i a02 = _mm_and_si128(a, low), b02 = _mm_srli_epi16(b, 8);
    __m128i a11 = _mm_srli_epi16(a, 8), b11 = _mm_and_si128(b, low);
    /* (c1, c0') and (c2, c1') to (c1, c1) and (c1', c1'). */
    a11 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a11, 0xA0), 0xA0);
    b11 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b11, 0xF5), 0xF5);
    _mm_store_si128((__m128i *)(out->c02 + 8 * q), Lerp16(a02, b02, f));
    _mm_store_si128((__m128i *)(out->c11 + 8 * q), Lerp16(a11, b11, f));
  }
}

/* Eight grey bytes of a destination row from its two source rows. */
__m128i Grey(const LumaSamples &up, const LumaSamples &down, MLong g, __m128i fy, const __m128i *) {
  const __m128i v = Lerp16(_mm_load_si128((const __m128i *)(up.v + 8 * g)),
                           _mm_load_si128((const __m128i *)(down.v + 8 * g)), fy);
  return _mm_packus_epi16(v, v);
}

/* (13938 R + 46869 G + 4730 B) >> 16: weights[0] holds the c0 and c2
 * weights in pairs, weights[1] G's split into 23434 + 23435. */
__m128i Grey(const RgbSamples &up, const RgbSamples &down, MLong g, __m128i fy,
             const __m128i *weights) {
  __m128i sum[2];
  for (int h = 0; h < 2; ++h) {
    const MLong k = 16 * g + 8 * h;
    const __m128i c02 = Lerp16(_mm_load_si128((const __m128i *)(up.c02 + k)),
                               _mm_load_si128((const __m128i *)(down.c02 + k)), fy);
    const __m128i c11 = Lerp16(_mm_load_si128((const __m128i *)(up.c11 + k)),
                               _mm_load_si128((const __m128i *)(down.c11 + k)), fy);
    sum[h] = _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(c02, weights[0]), _mm_madd_epi16(c11, weights[1])), 16);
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
    MLong g = 0;
    for (; 8 * g + 8 <= W; ++g)
      _mm_storel_epi64((__m128i *)(out + 8 * g), Grey(*up, *down, g, fy, weights));
    if (8 * g < W) {
      alignas(16) MByte tail[16];
      _mm_store_si128((__m128i *)tail, Grey(*up, *down, g, fy, weights));
      memcpy(out + 8 * g, tail, (size_t)(W - 8 * g));
    }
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
      const int16_t r = 13938, b = 4730, w0 = samples == kCropBgr24 ? b : r,
                    w2 = samples == kCropBgr24 ? r : b;
      const __m128i weights[2] = {
          _mm_setr_epi16(w0, w2, w0, w2, w0, w2, w0, w2),
          _mm_setr_epi16(23434, 23435, 23434, 23435, 23434, 23435, 23434, 23435)};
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
