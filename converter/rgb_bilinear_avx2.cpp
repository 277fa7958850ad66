// The RGB-side families' bilinear YUV-to-RGB variants on AVX2: planar YUV
// into B,G,R,0, B,G,R, R,G,B and 5-6-5 (undithered) with the luma interpolated between the four
// nearest samples and the chroma of the first of them, eight destination
// pixels per step. Their C members are the generic kernel's pixel walk; the
// lanes follow its arithmetic exactly: the half-step offset of each
// position, the clamps of both columns into the clip (the second never past
// its right edge, both the edge column outside the valid run), the row pair
// that stops at the clip's last row, and the two-stage interpolation with
// its truncations. Samples are gathered as in the nearest variants (the
// last byte of four ending on it, or the first four of the columns the
// rectangle reads), so no read leaves the source rectangle MPPAlign gives.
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

// The source columns (x0, x1) and weights of eight rectangle columns.
struct BilinearColumns {
  __m256i lane, validLeft, validLast, clipLeft, clipLast, laneSteps;
  MLong left;
  int64_t org;
  MLong step;
  BilinearColumns(const MRECT *rect, const MPPContext *ctx)
      : lane(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
        validLeft(_mm256_set1_epi32(ctx->rcDstValid.left)),
        validLast(_mm256_set1_epi32(ctx->rcDstValid.right - 1)),
        clipLeft(_mm256_set1_epi32(ctx->rcClip.left)),
        clipLast(_mm256_set1_epi32(ctx->rcClip.right - 1)),
        laneSteps(_mm256_mullo_epi32(lane, _mm256_set1_epi32(ctx->lStepX))),
        left(rect->left),
        // Positions fit 32 bits: sides and origins stay below 32768.
        org(mpp::HalfStepPosition(ctx->lOrgSrcX, ctx->lOrgDstX, ctx->lStepX, rect->left)),
        step(ctx->lStepX) {}
  void At(MLong k, __m256i &x0, __m256i &x1, __m256i &fx) const {
    const __m256i c = _mm256_add_epi32(_mm256_set1_epi32(left + k), lane);
    const __m256i pos = _mm256_add_epi32(_mm256_set1_epi32((int)(org + (int64_t)k * step)), laneSteps);
    const __m256i x = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(pos, 16), clipLeft), clipLast);
    const __m256i before = _mm256_cmpgt_epi32(validLeft, c);  // left of the valid run
    const __m256i after = _mm256_cmpgt_epi32(c, _mm256_sub_epi32(validLast, _mm256_set1_epi32(1)));
    const __m256i edge = _mm256_or_si256(before, after);
    const __m256i edgeX = _mm256_blendv_epi8(clipLast, clipLeft, before);
    x0 = _mm256_blendv_epi8(x, edgeX, edge);
    x1 = _mm256_blendv_epi8(_mm256_min_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), clipLast), edgeX, edge);
    fx = _mm256_andnot_si256(edge, _mm256_and_si256(pos, _mm256_set1_epi32(0xffff)));
  }
};

// The generic kernel's interpolation of samples a, b (upper row) and c, d.
inline __m256i Interpolate(__m256i a, __m256i b, __m256i c, __m256i d, __m256i fx, __m256i fy) {
  const __m256i t = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_slli_epi32(a, 16), _mm256_mullo_epi32(_mm256_sub_epi32(b, a), fx)), 16);
  const __m256i bottom = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_slli_epi32(c, 16), _mm256_mullo_epi32(_mm256_sub_epi32(d, c), fx)), 16);
  const __m256i v = _mm256_add_epi32(_mm256_slli_epi32(t, 16), _mm256_mullo_epi32(_mm256_sub_epi32(bottom, t), fy));
  return _mm256_and_si256(_mm256_srai_epi32(v, 16), _mm256_set1_epi32(0xff));
}

// Planar YUV into B,G,R,0 (chroma halved both ways, as its member's source
// is) or three bytes per pixel (chroma by the source's divisors), any
// orientation through the destination advances. Rectangles reading fewer
// luma or chroma columns than a gather's four are left to the generic walk.
template <Out kOut>
MVoid BilinearYuvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                      const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const int sx = kOut == kBgr32 ? 1 : mpp::DivShift(ctx->lSrcDivX[1]);
  const int sy = kOut == kBgr32 ? 1 : mpp::DivShift(ctx->lSrcDivY[1]);
  // The columns the rectangle reads (the first and second columns never
  // decrease along a row): luma lo to the last second column, chroma those
  // of the first columns.
  MLong lo, unused, last0, last1, fx;
  mpp::BilinearColumn(ctx, rect->left, &lo, &unused, &fx);
  mpp::BilinearColumn(ctx, rect->right - 1, &last0, &last1, &fx);
  const MLong loC = lo >> sx;
  if (last1 - lo < 3 || (last0 >> sx) - loC < 3) {
    mpp::WalkPixels(rect, src, dst, srcPitch, dstPitch, ctx);
    return;
  }
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong n = rect->right - rect->left, whole = n / 8 * 8;
  const BilinearColumns cols(rect, ctx);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const mpp::BilinearRow w = mpp::BilinearRowOf(ctx, src, srcPitch, sy, r);
    const __m256i fy = _mm256_set1_epi32(w.fy);
    MByte *out = dst[0] + (r - rect->top) * a.row;
    for (MLong k = 0; k < whole; k += 8, out += 8 * a.col) {
      __m256i x0, x1, fx;
      cols.At(k, x0, x1, fx);
      const __m256i Y = Interpolate(GatherFrom<1>(w.y0, x0, lo), GatherFrom<1>(w.y0, x1, lo),
                                    GatherFrom<1>(w.y1, x0, lo), GatherFrom<1>(w.y1, x1, lo), fx, fy);
      const __m256i xc = _mm256_srai_epi32(x0, sx);
      StoreWords<kOut>(out, a.col, Words<kOut>(l, Y, GatherFrom<1>(w.u, xc, loC), GatherFrom<1>(w.v, xc, loC)));
    }
  }
  // The last columns of every row (fewer than eight) by the generic walk.
  if (whole < n) {
    const MRECT tail = {rect->left + whole, rect->top, rect->right, rect->bottom};
    MByte *const shifted[3] = {dst[0] + whole * a.col, dst[1], dst[2]};
    mpp::WalkPixels(&tail, src, shifted, srcPitch, dstPitch, ctx);
  }
}

}  // namespace
}  // namespace rgb_avx2

namespace {

MVoid YuvToBgr32Bilinear_Avx2(MPP_RGB32_ARGS) {
  rgb_avx2::BilinearYuvRows<rgb_avx2::kBgr32>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YuvToBgr24Bilinear_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::BilinearYuvRows<rgb_avx2::kBgr24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YuvToRgb24Bilinear_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::BilinearYuvRows<rgb_avx2::kRgb24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}

// 5-6-5 with red in the top field, without dither.
MVoid YuvTo565Bilinear_Avx2(MPP_RGB_ARGS) {
  mpp::UnlessDithered<rgb_avx2::BilinearYuvRows<rgb_avx2::kR565>>(rect, srcPlanes, dstPlanes,
                                                                  srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbBilinearFillAvx2(MPPFastKernels *t) {
  t->rgb16[kR16_YUV2RGBFast_R5G6B5] = YuvTo565Bilinear_Avx2;
  t->rgb32[kR32_I420toRGB32_Fast_BilNear] = YuvToBgr32Bilinear_Avx2;
  t->rgb24[kR24_YUV2RGBFast] = YuvToBgr24Bilinear_Avx2;
  t->rgb24[kR24_YUV2RGBFast_B8G8R8] = YuvToRgb24Bilinear_Avx2;
}

QM_TARGET_AVX2_END
#endif
