// The RGB-side families' nearest-sampling variants on NEON: 16-, 24- and
// 32-bit pixels resized (24-bit also with its outer bytes exchanged), and
// planar YUV into B,G,R,0, B,G,R, R,G,B and 5-6-5 (undithered) resized.
// NEON has no gather, so a general step reads pixel by pixel as the C
// members do (the YUV members then convert eight pixels in lanes); a 2:1
// step of pixels, inside the valid run and the clip, takes the even pixels
// of sixteen with one de-interleaving load and stores eight. Every variant
// gives its C member's bytes.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__arm__) || defined(__aarch64__)
#include <string.h>

#include "converter/rgb_neon_lanes.h"

namespace rgb_neon_nearest {
namespace {

using mpp::Advance;
using mpp::DstAdvance;

// Eight destination pixels from the even ones of the sixteen at `in`.
template <int kBytes, bool kSwap>
inline void HalveEight(const MByte *in, MByte *out) {
  if (kBytes == 4) {
    vst1q_u32((uint32_t *)(void *)out, vld2q_u32((const uint32_t *)(const void *)in).val[0]);
    vst1q_u32((uint32_t *)(void *)(out + 16), vld2q_u32((const uint32_t *)(const void *)(in + 32)).val[0]);
  } else if (kBytes == 2) {
    vst1q_u16((uint16_t *)(void *)out, vld2q_u16((const uint16_t *)(const void *)in).val[0]);
  } else {
    const uint8x16x3_t px = vld3q_u8(in);
    uint8x8x3_t even;
    for (int c = 0; c < 3; ++c) {
      const uint8x16_t ch = px.val[kSwap ? 2 - c : c];
      even.val[c] = vuzp_u8(vget_low_u8(ch), vget_high_u8(ch)).val[0];
    }
    vst3_u8(out, even);
  }
}

template <int kBytes, bool kSwap>
MVoid NearestCopyRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                      const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong n = rect->right - rect->left;
  MLong fastLo, fastHi;  // the 2:1 run of even pixels
  mpp::HalfStepRun(rect, ctx, a.col, kBytes, &fastLo, &fastHi);
  const int64_t x0 = (((int64_t)ctx->lOrgSrcX * 65536) + (int64_t)(rect->left - ctx->lOrgDstX) * ctx->lStepX) >> 16;
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)mpp::NearestRow(ctx, r) * srcPitch[0];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    const MLong stops[2] = {fastLo, n};
    for (MLong stop : stops) {
      for (; k < stop; ++k, out += a.col) {
        const MByte *px = row + kBytes * (intptr_t)mpp::NearestColumn(ctx, rect->left + k);
        for (int i = 0; i < kBytes; ++i) out[i] = px[kSwap && kBytes == 3 ? 2 - i : i];
      }
      if (stop != fastLo || k != fastLo) continue;
      const MByte *in = row + kBytes * (intptr_t)(x0 + 2 * (int64_t)fastLo);
      for (; k < fastHi; k += 8, out += 8 * kBytes, in += 16 * kBytes) HalveEight<kBytes, kSwap>(in, out);
    }
  }
}

// Planar YUV into B,G,R,0 (chroma halved both ways, as its member takes it)
// or three bytes per pixel (chroma by the source's divisors) from the
// nearest source pixel, any orientation: the samples of eight pixels
// fetched one by one, converted in lanes.
template <rgb_neon::Out kOut>
MVoid NearestYuvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                     const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  using namespace rgb_neon;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong n = rect->right - rect->left;
  const int sx = kOut == kBgr32 ? 1 : mpp::DivShift(ctx->lSrcDivX[1]);
  const int sy = kOut == kBgr32 ? 1 : mpp::DivShift(ctx->lSrcDivY[1]);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const auto [py, pu, pv] = mpp::PlanarRowOf(src, srcPitch, sy, mpp::NearestRow(ctx, r));
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    for (; k + 8 <= n; k += 8, out += 8 * a.col) {
      MByte ys[8], us[8], vs[8];
      for (int j = 0; j < 8; ++j) {
        const MLong x = mpp::NearestColumn(ctx, rect->left + k + j);
        ys[j] = py[x], us[j] = pu[x >> sx], vs[j] = pv[x >> sx];
      }
      const uint8x8_t Y = vld1_u8(ys), U = vld1_u8(us), V = vld1_u8(vs);
      StoreWords<kOut>(out, a.col, Words<kOut>(l, Widen(Y, false), Widen(U, false), Widen(V, false)),
                       Words<kOut>(l, Widen(Y, true), Widen(U, true), Widen(V, true)));
    }
    for (; k < n; ++k, out += a.col) {
      const MLong x = mpp::NearestColumn(ctx, rect->left + k);
      StoreWord<kOut>(out, ScalarWord<kOut>(t, py[x], pu[x >> sx], pv[x >> sx]));
    }
  }
}

}  // namespace
}  // namespace rgb_neon_nearest

namespace {

#define NEAREST_MEMBER(name, args, body) \
  MVoid name(args) { body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx); }

NEAREST_MEMBER(Copy16_Neon, MPP_RGB_ARGS, (rgb_neon_nearest::NearestCopyRows<2, false>))
NEAREST_MEMBER(Copy24_Neon, MPP_RGB_ARGS, (rgb_neon_nearest::NearestCopyRows<3, false>))
NEAREST_MEMBER(Swap24_Neon, MPP_RGB_ARGS, (rgb_neon_nearest::NearestCopyRows<3, true>))
NEAREST_MEMBER(Copy32_Neon, MPP_RGB32_ARGS, (rgb_neon_nearest::NearestCopyRows<4, false>))
NEAREST_MEMBER(YuvToBgr32_Neon, MPP_RGB32_ARGS, rgb_neon_nearest::NearestYuvRows<rgb_neon::kBgr32>)
NEAREST_MEMBER(YuvToBgr24_Neon, MPP_RGB_ARGS, rgb_neon_nearest::NearestYuvRows<rgb_neon::kBgr24>)
NEAREST_MEMBER(YuvToRgb24_Neon, MPP_RGB_ARGS, rgb_neon_nearest::NearestYuvRows<rgb_neon::kRgb24>)
// 5-6-5 with red in the top field, without dither.
MVoid YuvTo565_Neon(MPP_RGB_ARGS) {
  mpp::UnlessDithered<rgb_neon_nearest::NearestYuvRows<rgb_neon::kR565>>(rect, srcPlanes, dstPlanes,
                                                                         srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbNearestFillNeon(MPPFastKernels *t) {
  t->rgb32[kR32_RGB2RGBFast_RGBA_N_RESIZE_4x4] = Copy32_Neon;
  t->rgb32[kR32_RGB32toRGB32_Fast_Resample_4x4] = Copy32_Neon;
  t->rgb32[kR32_I420toRGB32_Fast] = YuvToBgr32_Neon;
  t->rgb32[kR32_I420toRGB32_Fast_1x1] = YuvToBgr32_Neon;
  t->rgb32[kR32_I420toRGB32_Fast_90] = YuvToBgr32_Neon;
  t->rgb24[kR24_YUV2RGBFast_R8G8B8_Nearest] = YuvToBgr24_Neon;
  t->rgb24[kR24_YUV2RGBFast_B8G8R8_Nearest] = YuvToRgb24_Neon;
  t->rgb16[kR16_YUV2RGBFast_R5G6B5_Nearest] = YuvTo565_Neon;
  for (int slot : mpp::kCopy24Slots) t->rgb24[slot] = Copy24_Neon;
  t->rgb24[kR24_BGR2RGBFast_RGB888_N_RESIZE_4x4] = Swap24_Neon;
  for (int slot : mpp::kCopy16Slots) t->rgb16[slot] = Copy16_Neon;
}
#endif
