// The RGB-side families' RGB-to-YUV variants on AVX2: B,G,R into planar
// 4:2:0 in 2x2 cells, and B,G,R,spare into YUYV in the four orientations
// its members take. The RGB-to-YUV parts of the table are linear in the
// channel, so the lanes compute each part as its first entry plus the
// channel times its step; every variant gives its C member's bytes.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "platform/simd_target.h"
#include <immintrin.h>
#include <string.h>

QM_TARGET_AVX2_BEGIN

#include "converter/rgb_avx2_lanes.h"

namespace rgb_avx2 {
namespace {

// B,G,R into 4:2:0 at unit scale without orientation, 2x2 cells: luma of
// every pixel, chroma of each cell's bottom-right pixel.
// Blue, green and red lanes of eight 3-byte pixels at p.
static inline void LoadBgr8(const MByte *p, __m256i &b, __m256i &g, __m256i &r) {
  const __m128i lo = _mm_loadu_si128((const __m128i *)p), hi = _mm_loadu_si128((const __m128i *)(p + 8));
  __m128i ch[3];
  for (int c = 0; c < 3; ++c) {
    // Pixels 0-4 from the first 16 bytes, 5-7 from the 16 bytes at 8.
    const __m128i a = _mm_shuffle_epi8(lo, _mm_setr_epi8(c, c + 3, c + 6, c + 9, c + 12, -1, -1, -1, -1, -1, -1, -1,
                                                         -1, -1, -1, -1));
    const __m128i d = _mm_shuffle_epi8(hi, _mm_setr_epi8(-1, -1, -1, -1, -1, c + 7, c + 10, c + 13, -1, -1, -1, -1,
                                                         -1, -1, -1, -1));
    ch[c] = _mm_or_si128(a, d);
  }
  b = _mm256_cvtepu8_epi32(ch[0]), g = _mm256_cvtepu8_epi32(ch[1]), r = _mm256_cvtepu8_epi32(ch[2]);
}

// The low bytes of lanes 0-3 and 4-7 as eight bytes.
static inline void StoreBytes8(MByte *out, __m256i v) {
  const __m256i p8 = _mm256_packus_epi16(_mm256_packus_epi32(v, v), _mm256_setzero_si256());
  const int a = _mm_cvtsi128_si32(_mm256_castsi256_si128(p8)), b = _mm_cvtsi128_si32(_mm256_extracti128_si256(p8, 1));
  memcpy(out, &a, 4);
  memcpy(out + 4, &b, 4);
}
static inline void StoreOddBytes4(MByte *out, __m256i v) {
  const __m128i odd = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7)));
  const int a = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(odd, odd), _mm_setzero_si128()));
  memcpy(out, &a, 4);
}

static MVoid BgrToI420Cells(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                            const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const MDWord *P = ctx->pTable;
  const RgbToYuvLanes l(P);
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong n = rect->right - rect->left;
  for (MLong r = rect->top; r < rect->bottom; r += 2) {
    const MByte *a = src[0] + (intptr_t)(r - oy) * srcPitch[0] + 3 * (intptr_t)(rect->left - ox);
    const MByte *b = a + srcPitch[0];
    MByte *ya = dst[0] + (intptr_t)(r - rect->top) * dstPitch[0], *yb = ya + dstPitch[0];
    const intptr_t crow = (intptr_t)((r - rect->top) >> 1);
    MByte *u = dst[1] + crow * dstPitch[1], *v = dst[2] + crow * dstPitch[2];
    MLong k = 0;
    for (; k + 8 <= n; k += 8) {
      __m256i B, G, R;
      LoadBgr8(a + 3 * k, B, G, R);
      StoreBytes8(ya + k, l.Sum(0, R, G, B));
      LoadBgr8(b + 3 * k, B, G, R);
      StoreBytes8(yb + k, l.Sum(0, R, G, B));
      StoreOddBytes4(u + (k >> 1), l.Sum(1, R, G, B));
      StoreOddBytes4(v + (k >> 1), l.Sum(2, R, G, B));
    }
    for (; k < n; k += 2) mpp::BgrCell(P, a + 3 * k, b + 3 * k, ya + k, yb + k, u + (k >> 1), v + (k >> 1));
  }
}

// Eight YUYV words (Y | chroma << 8) of the eight B,G,R,spare pixels at p:
// chroma U in the lanes `takeU` sets, V in the others.
static inline __m256i YuyvWords(const RgbToYuvLanes &l, const MByte *p, __m256i takeU) {
  const __m256i px = _mm256_loadu_si256((const __m256i *)p), byte = _mm256_set1_epi32(0xff);
  const __m256i B = _mm256_and_si256(px, byte), G = _mm256_and_si256(_mm256_srli_epi32(px, 8), byte);
  const __m256i R = _mm256_and_si256(_mm256_srli_epi32(px, 16), byte);
  const __m256i C = _mm256_blendv_epi8(l.Sum(2, R, G, B), l.Sum(1, R, G, B), takeU);
  return _mm256_or_si256(l.Sum(0, R, G, B), _mm256_slli_epi32(C, 8));
}

// Eight 16-bit words (the low halves of the lanes) stored at out, or in
// reverse order ending at out + 1 with `back` (a destination walked backwards).
static inline void StoreHalves(MByte *out, __m256i w, bool back) {
  __m128i h = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0x08));
  if (back) {
    h = _mm_shuffle_epi8(h, _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
    out -= 14;
  }
  _mm_storeu_si128((__m128i *)out, h);
}

// B,G,R,spare to YUYV at unit scale: every pixel its own luma; the pixel on a
// destination pair's first position gives U, the other V. Unturned rows
// store eight pixels at a time; turned ones take blocks of eight rows, each
// transposed into eight pixels of a destination row.
static MVoid Rgb32ToYuyv(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                         const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const MDWord *P = ctx->pTable;
  const RgbToYuvLanes l(P);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const int first = ctx->DstConv.lStep[0] > 0 ? 0 : 1;
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong n = rect->right - rect->left;
  const __m256i all = _mm256_set1_epi32(-1), none = _mm256_setzero_si256();
  // Lanes on a pair's first position along an unturned row.
  const __m256i evenU = first == 0 ? _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0)
                                   : _mm256_setr_epi32(0, -1, 0, -1, 0, -1, 0, -1);
  MLong r = rect->top;
  if (ctx->bSwapXY && (a.row == 2 || a.row == -2)) {
    const MLong end = rect->top + (rect->bottom - rect->top) / 8 * 8;
    MLong k = 0;
    for (; k + 8 <= n; k += 8)
      for (MLong b = rect->top; b < end; b += 8) {
        __m256i m[8];
        for (int j = 0; j < 8; ++j) {
          const MByte *row = src[0] + (intptr_t)(b + j - oy) * srcPitch[0] + 4 * (intptr_t)(rect->left - ox + k);
          m[j] = YuyvWords(l, row, ((b + j - rect->top) & 1) == first ? all : none);
        }
        Transpose8(m);
        MByte *out = dst[0] + k * a.col + (b - rect->top) * a.row;
        for (int i = 0; i < 8; ++i, out += a.col) StoreHalves(out, m[i], a.row < 0);
      }
    for (MLong b = rect->top; b < end; ++b) {
      const MByte *row = src[0] + (intptr_t)(b - oy) * srcPitch[0] + 4 * (intptr_t)(rect->left - ox);
      for (MLong c = k; c < n; ++c)
        mpp::YuyvPixel(P, row + 4 * c, dst[0] + c * a.col + (b - rect->top) * a.row, ((b - rect->top) & 1) == first);
    }
    r = end;
  }
  for (; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)(r - oy) * srcPitch[0] + 4 * (intptr_t)(rect->left - ox);
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    if (!ctx->bSwapXY && (a.col == 2 || a.col == -2))
      for (; k + 8 <= n; k += 8, out += 8 * a.col) StoreHalves(out, YuyvWords(l, row + 4 * k, evenU), a.col < 0);
    for (; k < n; ++k, out += a.col) {
      const int along = (int)((ctx->bSwapXY ? r - rect->top : k) & 1);
      mpp::YuyvPixel(P, row + 4 * k, out, along == first);
    }
  }
}

}  // namespace
}  // namespace rgb_avx2

namespace {

MVoid BgrToI420Cells_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::BgrToI420Cells(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid Rgb32ToYuyv_Avx2(MPP_RGB32_ARGS) {
  rgb_avx2::Rgb32ToYuyv(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbToYuvFillAvx2(MPPFastKernels *t) {
  t->rgb24[kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4] = BgrToI420Cells_Avx2;
  t->rgb24[kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_2x2] = BgrToI420Cells_Avx2;
  t->rgb32[kR32_RGB32toYUYV_Fast_NORESAMPLE] = Rgb32ToYuyv_Avx2;
  t->rgb32[kR32_RGB32toYUYV_Fast_NORESAMPLE_90] = Rgb32ToYuyv_Avx2;
  t->rgb32[kR32_RGB32toYUYV_Fast_NORESAMPLE_270] = Rgb32ToYuyv_Avx2;
  t->rgb32[kR32_RGB32toYUYV_Fast_NORESAMPLE_180] = Rgb32ToYuyv_Avx2;
}

QM_TARGET_AVX2_END
#endif
