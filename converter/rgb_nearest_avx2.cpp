// The RGB-side families' nearest-sampling variants on AVX2: 16-, 24- and
// 32-bit pixels resized (24-bit also with its outer bytes exchanged), and
// planar YUV into B,G,R,0, B,G,R, R,G,B and 5-6-5 (undithered) resized,
// eight destination pixels per step.
//
// The lanes compute each column's source column with the generic kernel's
// clamps into the clip, then gather whole pixels or single samples. A
// gather reads four bytes: a narrower pixel or a sample is read as the last
// bytes of the four ending on it, or as the first four of the columns the
// rectangle reads when it lies less than four bytes after their start, so
// no read leaves the source rectangle the rectangle's pixels come from (the
// one MPPAlign gives); the vector path runs only where those columns hold
// at least four bytes. Every variant gives its C member's bytes.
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

// Source columns of eight rectangle columns, clamped as NearestColumn clamps.
struct NearestColumns {
  __m256i lane, validLeft, validRight, clipLeft, clipRight, laneSteps;
  MLong left, step;
  int64_t org;  // 16.16 source position of the rectangle's first column
  NearestColumns(const MRECT *rect, const MPPContext *ctx)
      : lane(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
        validLeft(_mm256_set1_epi32(ctx->rcDstValid.left)),
        validRight(_mm256_set1_epi32(ctx->rcDstValid.right - 2)),
        clipLeft(_mm256_set1_epi32(ctx->rcClip.left)),
        clipRight(_mm256_set1_epi32(ctx->rcClip.right - 1)),
        laneSteps(_mm256_mullo_epi32(lane, _mm256_set1_epi32(ctx->lStepX))),
        left(rect->left),
        step(ctx->lStepX),
        // Column positions fit 32 bits: sides and origins stay below 32768.
        org(((int64_t)ctx->lOrgSrcX * 65536) + (int64_t)(rect->left - ctx->lOrgDstX) * ctx->lStepX) {}
  // Columns k to k + 7 of the rectangle.
  __m256i At(MLong k) const {
    const __m256i c = _mm256_add_epi32(_mm256_set1_epi32(left + k), lane);
    const __m256i pos = _mm256_add_epi32(_mm256_set1_epi32((int)(org + (int64_t)k * step)), laneSteps);
    // The right clamp, then the left one (which wins where both hold).
    const __m256i x = _mm256_blendv_epi8(_mm256_srai_epi32(pos, 16), clipRight, _mm256_cmpgt_epi32(c, validRight));
    return _mm256_blendv_epi8(x, clipLeft, _mm256_cmpgt_epi32(validLeft, c));
  }
};

// The first and last source columns of the rectangle's pixels (the nearest
// columns never decrease along a row).
struct ColumnSpan {
  MLong first, last;
  ColumnSpan(const MRECT *rect, const MPPContext *ctx)
      : first(mpp::NearestColumn(ctx, rect->left)), last(mpp::NearestColumn(ctx, rect->right - 1)) {}
  // Whether the columns hold at least four bytes of kBytes-byte units,
  // `shift` of them halving the column.
  bool Holds4(int kBytes, int shift = 0) const { return ((last >> shift) - (first >> shift) + 1) * kBytes >= 4; }
};

// The kBytes-byte pixels at columns x of a row, the first column the
// rectangle reads being `first`, in the low bytes of each lane.
template <int kBytes>
static inline __m256i GatherPixels(const MByte *row, __m256i x, MLong first) {
  if (kBytes == 4) return _mm256_i32gather_epi32((const int *)row, x, 4);
  const __m256i at = kBytes == 3 ? _mm256_add_epi32(x, _mm256_slli_epi32(x, 1)) : _mm256_slli_epi32(x, 1);
  return GatherFrom<kBytes>(row, at, first * kBytes);
}

template <int kBytes>
struct CopyOut;
template <>
struct CopyOut<2> {
  static const Out kOut = kR565;
};
template <>
struct CopyOut<3> {
  static const Out kOut = kBgr24;
};
template <>
struct CopyOut<4> {
  static const Out kOut = kBgr32;
};

// Whole pixels of kBytes bytes from the nearest source pixel (the outer two
// of three bytes exchanged with kSwap), any orientation. A 2:1 step of
// 32-bit pixels takes, inside the valid run and the clip, the even pixels of
// two loads.
template <int kBytes, bool kSwap>
static MVoid NearestCopyRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                             const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const Out kOut = CopyOut<kBytes>::kOut;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong n = rect->right - rect->left;
  const NearestColumns cols(rect, ctx);
  const ColumnSpan span(rect, ctx);
  const bool lanes = span.Holds4(kBytes);
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                        10, 9, 8, 11, 14, 13, 12, 15);
  MLong fastLo = 0, fastHi = 0;  // the 2:1 run of even pixels (32-bit pixels)
  if (kBytes == 4) mpp::HalfStepRun(rect, ctx, a.col, 4, &fastLo, &fastHi);
  const int64_t x0 = cols.org >> 16;
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)mpp::NearestRow(ctx, r) * srcPitch[0];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    const MLong stops[2] = {fastLo, n};
    for (MLong stop : stops) {
      if (lanes)
        for (; k + 8 <= stop; k += 8, out += 8 * a.col) {
          __m256i px = GatherPixels<kBytes>(row, cols.At(k), span.first);
          if (kSwap) px = _mm256_shuffle_epi8(px, swap);
          StoreWords<kOut>(out, a.col, px);
        }
      for (; k < stop; ++k, out += a.col) {
        const MByte *px = row + kBytes * (intptr_t)mpp::NearestColumn(ctx, rect->left + k);
        for (int i = 0; i < kBytes; ++i) out[i] = px[kSwap && kBytes == 3 ? 2 - i : i];
      }
      if (stop != fastLo || k != fastLo) continue;
      // The 2:1 run: the even pixels of sixteen per store.
      const float *in = (const float *)(row + 4 * (intptr_t)(x0 + 2 * (int64_t)fastLo));
      // The next row's same line is fetched ahead: each row starts on a page
      // the hardware streams have not seen yet.
      const MByte *next = r + 1 < rect->bottom ? src[0] + (intptr_t)mpp::NearestRow(ctx, r + 1) * srcPitch[0] : row;
      const intptr_t ahead = (next - row);
      for (; k < fastHi; k += 8, out += 32, in += 16) {
        _mm_prefetch((const char *)in + ahead, _MM_HINT_T0);
        const __m256 evens = _mm256_shuffle_ps(_mm256_loadu_ps(in), _mm256_loadu_ps(in + 8), 0x88);
        _mm256_storeu_si256((__m256i *)out, _mm256_permute4x64_epi64(_mm256_castps_si256(evens), 0xD8));
      }
    }
  }
}

// Planar YUV into B,G,R,0 (chroma halved both ways, as its member takes it)
// or three bytes per pixel (chroma by the source's divisors) from the
// nearest source pixel, any orientation.
template <Out kOut>
static MVoid NearestYuvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                            const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong n = rect->right - rect->left;
  const int sx = kOut == kBgr32 ? 1 : mpp::DivShift(ctx->lSrcDivX[1]);
  const int sy = kOut == kBgr32 ? 1 : mpp::DivShift(ctx->lSrcDivY[1]);
  const NearestColumns cols(rect, ctx);
  // The luma and chroma samples the rectangle reads are at least four.
  const ColumnSpan span(rect, ctx);
  const bool lanes = span.Holds4(1) && span.Holds4(1, sx);
  const MLong lo = span.first, loC = span.first >> sx;
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const auto [py, pu, pv] = mpp::PlanarRowOf(src, srcPitch, sy, mpp::NearestRow(ctx, r));
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    if (lanes)
      for (; k + 8 <= n; k += 8, out += 8 * a.col) {
        const __m256i x = cols.At(k), xc = _mm256_srai_epi32(x, sx);
        StoreWords<kOut>(out, a.col,
                         Words<kOut>(l, GatherFrom<1>(py, x, lo), GatherFrom<1>(pu, xc, loC),
                                     GatherFrom<1>(pv, xc, loC)));
      }
    for (; k < n; ++k, out += a.col) {
      const MLong x = mpp::NearestColumn(ctx, rect->left + k);
      StoreWord<kOut>(out, ScalarWord<kOut>(t, py[x], pu[x >> sx], pv[x >> sx]));
    }
  }
}

}  // namespace
}  // namespace rgb_avx2

namespace {

#define NEAREST_MEMBER(name, args, body)                                                   \
  MVoid name(args) {                                                                       \
    body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);                         \
  }

NEAREST_MEMBER(Copy16_Avx2, MPP_RGB_ARGS, (rgb_avx2::NearestCopyRows<2, false>))
NEAREST_MEMBER(Copy24_Avx2, MPP_RGB_ARGS, (rgb_avx2::NearestCopyRows<3, false>))
NEAREST_MEMBER(Swap24_Avx2, MPP_RGB_ARGS, (rgb_avx2::NearestCopyRows<3, true>))
NEAREST_MEMBER(Copy32_Avx2, MPP_RGB32_ARGS, (rgb_avx2::NearestCopyRows<4, false>))
NEAREST_MEMBER(YuvToBgr32_Avx2, MPP_RGB32_ARGS, rgb_avx2::NearestYuvRows<rgb_avx2::kBgr32>)
NEAREST_MEMBER(YuvToBgr24_Avx2, MPP_RGB_ARGS, rgb_avx2::NearestYuvRows<rgb_avx2::kBgr24>)
NEAREST_MEMBER(YuvToRgb24_Avx2, MPP_RGB_ARGS, rgb_avx2::NearestYuvRows<rgb_avx2::kRgb24>)
// 5-6-5 with red in the top field, without dither.
MVoid YuvTo565_Avx2(MPP_RGB_ARGS) {
  mpp::UnlessDithered<rgb_avx2::NearestYuvRows<rgb_avx2::kR565>>(rect, srcPlanes, dstPlanes,
                                                                 srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbNearestFillAvx2(MPPFastKernels *t) {
  t->rgb32[kR32_RGB2RGBFast_RGBA_N_RESIZE_4x4] = Copy32_Avx2;
  t->rgb32[kR32_RGB32toRGB32_Fast_Resample_4x4] = Copy32_Avx2;
  t->rgb32[kR32_I420toRGB32_Fast] = YuvToBgr32_Avx2;
  t->rgb32[kR32_I420toRGB32_Fast_1x1] = YuvToBgr32_Avx2;
  t->rgb32[kR32_I420toRGB32_Fast_90] = YuvToBgr32_Avx2;
  t->rgb24[kR24_YUV2RGBFast_R8G8B8_Nearest] = YuvToBgr24_Avx2;
  t->rgb24[kR24_YUV2RGBFast_B8G8R8_Nearest] = YuvToRgb24_Avx2;
  t->rgb16[kR16_YUV2RGBFast_R5G6B5_Nearest] = YuvTo565_Avx2;
  for (int slot : mpp::kCopy24Slots) t->rgb24[slot] = Copy24_Avx2;
  t->rgb24[kR24_BGR2RGBFast_RGB888_N_RESIZE_4x4] = Swap24_Avx2;
  for (int slot : mpp::kCopy16Slots) t->rgb16[slot] = Copy16_Avx2;
}

QM_TARGET_AVX2_END
#endif
