// The RGB-side families' nearest resizes on NEON: 16-, 24- and 32-bit
// pixels (24-bit also with its outer bytes exchanged). NEON has no gather,
// so a general step reads pixel by pixel as the C members do; a 2:1 step,
// inside the valid run and the clip, takes the even pixels of sixteen with
// one de-interleaving load and stores eight. Every variant gives its C
// member's bytes.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__arm__) || defined(__aarch64__)
#include <string.h>
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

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
  const int64_t x0 = (((int64_t)ctx->lOrgSrcX << 16) + (int64_t)(rect->left - ctx->lOrgDstX) * ctx->lStepX) >> 16;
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

}  // namespace
}  // namespace rgb_neon_nearest

namespace {

#define NEAREST_MEMBER(name, args, body) \
  MVoid name(args) { body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx); }

NEAREST_MEMBER(Copy16_Neon, MPP_RGB_ARGS, (rgb_neon_nearest::NearestCopyRows<2, false>))
NEAREST_MEMBER(Copy24_Neon, MPP_RGB_ARGS, (rgb_neon_nearest::NearestCopyRows<3, false>))
NEAREST_MEMBER(Swap24_Neon, MPP_RGB_ARGS, (rgb_neon_nearest::NearestCopyRows<3, true>))
NEAREST_MEMBER(Copy32_Neon, MPP_RGB32_ARGS, (rgb_neon_nearest::NearestCopyRows<4, false>))

}  // namespace

MVoid RgbNearestFillNeon(MPPFastKernels *t) {
  t->rgb32[kR32_RGB2RGBFast_RGBA_N_RESIZE_4x4] = Copy32_Neon;
  t->rgb32[kR32_RGB32toRGB32_Fast_Resample_4x4] = Copy32_Neon;
  for (int slot : mpp::kCopy24Slots) t->rgb24[slot] = Copy24_Neon;
  t->rgb24[kR24_BGR2RGBFast_RGB888_N_RESIZE_4x4] = Swap24_Neon;
  for (int slot : mpp::kCopy16Slots) t->rgb16[slot] = Copy16_Neon;
}
#endif
