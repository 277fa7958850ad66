// The RGB-side families' RGB-to-YUV variants on NEON: B,G,R into planar
// 4:2:0 in 2x2 cells, and B,G,R,spare into YUYV in the four orientations its
// members take, eight pixels per step. As on AVX2, each RGB-to-YUV part of
// the table is its first entry plus the channel times its step, summed in
// 32-bit lanes; every variant gives its C member's bytes.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__arm__) || defined(__aarch64__)
#include <string.h>
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

namespace rgb_neon_yuv {
namespace {

using mpp::Advance;
using mpp::DstAdvance;

struct RgbToYuvLanes {
  int32x4_t k[3][3], off[3];
  explicit RgbToYuvLanes(const MDWord *P) {
    const int parts[3][3] = {{0, 256, 512}, {768, 1024, 1280}, {1280, 1536, 1792}};
    for (int j = 0; j < 3; ++j) {
      MDWord o = 0;
      for (int c = 0; c < 3; ++c) {
        k[j][c] = vdupq_n_s32((int32_t)(P[parts[j][c] + 1] - P[parts[j][c]]));
        o += P[parts[j][c]];
      }
      off[j] = vdupq_n_s32((int32_t)o);
    }
  }
  // Component j (Y, U, V) of four pixels, its low byte in each lane.
  uint32x4_t Sum(int j, int32x4_t r, int32x4_t g, int32x4_t b) const {
    const int32x4_t t = vmlaq_s32(vmlaq_s32(vmlaq_s32(off[j], r, k[j][0]), g, k[j][1]), b, k[j][2]);
    return vandq_u32(vreinterpretq_u32_s32(vshrq_n_s32(t, 16)), vdupq_n_u32(0xff));
  }
  // Component j of eight pixels (blue, green, red bytes) as eight bytes.
  uint8x8_t Sum8(int j, uint8x8_t b, uint8x8_t g, uint8x8_t r) const {
    const uint16x8_t B = vmovl_u8(b), G = vmovl_u8(g), R = vmovl_u8(r);
    const uint32x4_t lo = Sum(j, Low(R), Low(G), Low(B)), hi = Sum(j, High(R), High(G), High(B));
    return vmovn_u16(vcombine_u16(vmovn_u32(lo), vmovn_u32(hi)));
  }
  static int32x4_t Low(uint16x8_t v) { return vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(v))); }
  static int32x4_t High(uint16x8_t v) { return vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(v))); }
};

// B,G,R into 4:2:0 at unit scale without orientation, 2x2 cells: luma of
// every pixel, chroma of each cell's bottom-right pixel.
MVoid BgrToI420Cells(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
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
      const uint8x8x3_t pa = vld3_u8(a + 3 * k), pb = vld3_u8(b + 3 * k);
      vst1_u8(ya + k, l.Sum8(0, pa.val[0], pa.val[1], pa.val[2]));
      vst1_u8(yb + k, l.Sum8(0, pb.val[0], pb.val[1], pb.val[2]));
      // The odd pixels of the lower row (lanes 0-3) give the cells' chroma.
      const uint8x8_t ob = vuzp_u8(pb.val[0], pb.val[0]).val[1], og = vuzp_u8(pb.val[1], pb.val[1]).val[1];
      const uint8x8_t orr = vuzp_u8(pb.val[2], pb.val[2]).val[1];
      const uint8x8_t U = l.Sum8(1, ob, og, orr), V = l.Sum8(2, ob, og, orr);
      const uint32_t u4 = vget_lane_u32(vreinterpret_u32_u8(U), 0), v4 = vget_lane_u32(vreinterpret_u32_u8(V), 0);
      memcpy(u + (k >> 1), &u4, 4);
      memcpy(v + (k >> 1), &v4, 4);
    }
    for (; k < n; k += 2) mpp::BgrCell(P, a + 3 * k, b + 3 * k, ya + k, yb + k, u + (k >> 1), v + (k >> 1));
  }
}

// B,G,R,spare to YUYV at unit scale: every pixel its own luma; the pixel on a
// destination pair's first position gives U, the other V. Eight pixels of a
// row are stored as sixteen bytes where the destination row runs along
// (forwards or backwards), else pixel by pixel.
MVoid Rgb32ToYuyv(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                  const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const MDWord *P = ctx->pTable;
  const RgbToYuvLanes l(P);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const int first = ctx->DstConv.lStep[0] > 0 ? 0 : 1;
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong n = rect->right - rect->left;
  const uint8x8_t evens = vreinterpret_u8_u16(vdup_n_u16(0x00ff));  // lanes 0, 2, 4, 6
  const uint8x8_t alongU = first == 0 ? evens : vmvn_u8(evens);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)(r - oy) * srcPitch[0] + 4 * (intptr_t)(rect->left - ox);
    MByte *out = dst[0] + (r - rect->top) * a.row;
    // Lanes taking U: by column along an unturned row, the same for all of a turned one.
    const uint8x8_t takeU = !ctx->bSwapXY ? alongU : vdup_n_u8(((r - rect->top) & 1) == first ? 0xff : 0);
    MLong k = 0;
    for (; k + 8 <= n; k += 8, out += 8 * a.col) {
      const uint8x8x4_t px = vld4_u8(row + 4 * k);
      uint8x8x2_t w;
      w.val[0] = l.Sum8(0, px.val[0], px.val[1], px.val[2]);
      w.val[1] = vbsl_u8(takeU, l.Sum8(1, px.val[0], px.val[1], px.val[2]), l.Sum8(2, px.val[0], px.val[1], px.val[2]));
      if (a.col == 2) {
        vst2_u8(out, w);
      } else if (a.col == -2) {
        w.val[0] = vrev64_u8(w.val[0]), w.val[1] = vrev64_u8(w.val[1]);
        vst2_u8(out - 14, w);
      } else {
        MByte pairs[16];
        vst2_u8(pairs, w);
        for (int i = 0; i < 8; ++i) out[i * a.col] = pairs[2 * i], out[i * a.col + 1] = pairs[2 * i + 1];
      }
    }
    for (; k < n; ++k, out += a.col) {
      const int along = (int)((ctx->bSwapXY ? r - rect->top : k) & 1);
      mpp::YuyvPixel(P, row + 4 * k, out, along == first);
    }
  }
}

}  // namespace
}  // namespace rgb_neon_yuv

namespace {

MVoid BgrToI420Cells_Neon(MPP_RGB_ARGS) {
  rgb_neon_yuv::BgrToI420Cells(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid Rgb32ToYuyv_Neon(MPP_RGB32_ARGS) {
  rgb_neon_yuv::Rgb32ToYuyv(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbToYuvFillNeon(MPPFastKernels *t) {
  t->rgb24[kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4] = BgrToI420Cells_Neon;
  t->rgb24[kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_2x2] = BgrToI420Cells_Neon;
  t->rgb32[kR32_RGB32toYUYV_Fast_NORESAMPLE] = Rgb32ToYuyv_Neon;
  t->rgb32[kR32_RGB32toYUYV_Fast_NORESAMPLE_90] = Rgb32ToYuyv_Neon;
  t->rgb32[kR32_RGB32toYUYV_Fast_NORESAMPLE_270] = Rgb32ToYuyv_Neon;
  t->rgb32[kR32_RGB32toYUYV_Fast_NORESAMPLE_180] = Rgb32ToYuyv_Neon;
}
#endif
