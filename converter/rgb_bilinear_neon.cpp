// The RGB-side families' bilinear YUV-to-RGB variants on NEON: planar YUV
// into B,G,R,0, B,G,R, R,G,B and 5-6-5 (undithered) with the luma
// interpolated between the four nearest samples and the chroma of the first
// of them. Their C members are the generic kernel's pixel walk; NEON has no
// gather, so the samples and weights of eight pixels are fetched one by one
// (the walk's clamps, in rgb_pixels.h), then interpolated with the walk's
// truncations and converted in lanes. Every variant gives its C member's
// bytes.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__arm__) || defined(__aarch64__)
#include "converter/rgb_neon_lanes.h"

namespace rgb_neon_bilinear {
namespace {

using namespace rgb_neon;

// The generic kernel's interpolation of samples a, b (upper row) and c, d.
inline int32x4_t Interpolate(int32x4_t a, int32x4_t b, int32x4_t c, int32x4_t d, int32x4_t fx, int32x4_t fy) {
  const int32x4_t t = vshrq_n_s32(vaddq_s32(vshlq_n_s32(a, 16), vmulq_s32(vsubq_s32(b, a), fx)), 16);
  const int32x4_t bottom = vshrq_n_s32(vaddq_s32(vshlq_n_s32(c, 16), vmulq_s32(vsubq_s32(d, c), fx)), 16);
  const int32x4_t v = vaddq_s32(vshlq_n_s32(t, 16), vmulq_s32(vsubq_s32(bottom, t), fy));
  return vandq_s32(vshrq_n_s32(v, 16), vdupq_n_s32(0xff));
}

template <Out kOut>
MVoid BilinearYuvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                      const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong n = rect->right - rect->left;
  const int sx = kOut == kBgr32 ? 1 : mpp::DivShift(ctx->lSrcDivX[1]);
  const int sy = kOut == kBgr32 ? 1 : mpp::DivShift(ctx->lSrcDivY[1]);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const mpp::BilinearRow w = mpp::BilinearRowOf(ctx, src, srcPitch, sy, r);
    const int32x4_t fy = vdupq_n_s32(w.fy);
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    for (; k + 8 <= n; k += 8, out += 8 * a.col) {
      int32_t s[6][8];  // a, b, c, d, fx, then chroma U | V << 8
      for (int j = 0; j < 8; ++j) {
        MLong x0, x1, fx;
        mpp::BilinearColumn(ctx, rect->left + k + j, &x0, &x1, &fx);
        s[0][j] = w.y0[x0], s[1][j] = w.y0[x1], s[2][j] = w.y1[x0], s[3][j] = w.y1[x1], s[4][j] = fx;
        s[5][j] = w.u[x0 >> sx] | w.v[x0 >> sx] << 8;
      }
      uint32x4_t words[2];
      for (int h = 0; h < 2; ++h) {
        const int32x4_t Y = Interpolate(vld1q_s32(s[0] + 4 * h), vld1q_s32(s[1] + 4 * h), vld1q_s32(s[2] + 4 * h),
                                        vld1q_s32(s[3] + 4 * h), vld1q_s32(s[4] + 4 * h), fy);
        const int32x4_t uv = vld1q_s32(s[5] + 4 * h);
        words[h] = Words<kOut>(l, Y, vandq_s32(uv, vdupq_n_s32(0xff)), vshrq_n_s32(uv, 8));
      }
      StoreWords<kOut>(out, a.col, words[0], words[1]);
    }
    for (; k < n; ++k, out += a.col) {
      MLong x0, x1, fx;
      mpp::BilinearColumn(ctx, rect->left + k, &x0, &x1, &fx);
      const MLong top = ((MLong)w.y0[x0] << 16) + ((MLong)w.y0[x1] - w.y0[x0]) * fx;
      const MLong bottom = (((MLong)w.y1[x0] << 16) + ((MLong)w.y1[x1] - w.y1[x0]) * fx) >> 16;
      const MLong up = top >> 16;
      const MByte Y = (MByte)((((up << 16) + (bottom - up) * w.fy) >> 16) & 255);
      StoreWord<kOut>(out, ScalarWord<kOut>(t, Y, w.u[x0 >> sx], w.v[x0 >> sx]));
    }
  }
}

}  // namespace
}  // namespace rgb_neon_bilinear

namespace {

MVoid YuvToBgr32Bilinear_Neon(MPP_RGB32_ARGS) {
  rgb_neon_bilinear::BilinearYuvRows<rgb_neon::kBgr32>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YuvToBgr24Bilinear_Neon(MPP_RGB_ARGS) {
  rgb_neon_bilinear::BilinearYuvRows<rgb_neon::kBgr24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YuvToRgb24Bilinear_Neon(MPP_RGB_ARGS) {
  rgb_neon_bilinear::BilinearYuvRows<rgb_neon::kRgb24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
// 5-6-5 with red in the top field, without dither.
MVoid YuvTo565Bilinear_Neon(MPP_RGB_ARGS) {
  mpp::UnlessDithered<rgb_neon_bilinear::BilinearYuvRows<rgb_neon::kR565>>(rect, srcPlanes, dstPlanes,
                                                                           srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbBilinearFillNeon(MPPFastKernels *t) {
  t->rgb32[kR32_I420toRGB32_Fast_BilNear] = YuvToBgr32Bilinear_Neon;
  t->rgb24[kR24_YUV2RGBFast] = YuvToBgr24Bilinear_Neon;
  t->rgb24[kR24_YUV2RGBFast_B8G8R8] = YuvToRgb24Bilinear_Neon;
  t->rgb16[kR16_YUV2RGBFast_R5G6B5] = YuvTo565Bilinear_Neon;
}
#endif
