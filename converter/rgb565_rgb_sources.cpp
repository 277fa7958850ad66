// RGB565 kernel family: the plain C members with an RGB source (24-bit RGB
// into 5-6-5, 5-6-5 resized or turned, 5-6-5 into planar YUV).
//
// Without dither the members give the generic kernel's bytes; the bilinear
// members and the mask-driven YUV walks are the generic pixel walk itself
// (its second column stays inside the clip). Nearest members clamp every
// sample into the clip, each pixel on its own column, as the generic kernel
// does.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

namespace {

using mpp::Advance;
using mpp::DstAdvance;

// 24-bit pixels into 5-6-5: byte 2 to the top field and byte 0 to the low
// one, or the reverse with kSwap; kDither carries the dropped bits from
// pixel to pixel (unit scale, rows left to right, never reset in a call).
template <bool kUnit, bool kSwap, bool kDither>
MVoid Rgb24To565(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                 const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  mpp::Carry k(kDither);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)mpp::SourceRow(ctx, kUnit, r) * srcPitch[0];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    for (MLong c = rect->left; c < rect->right; ++c, out += a.col) {
      const MByte *px = row + 3 * (intptr_t)mpp::SourceColumn(ctx, kUnit, c);
      MDWord top = px[kSwap ? 0 : 2], mid = px[1], low = px[kSwap ? 2 : 0];
      if (kDither) {
        const MLong t = (MLong)top + k.r, m = (MLong)mid + k.g, l = (MLong)low + k.b;
        k.r = t & 7, k.g = m & 3, k.b = l & 7;
        top = t > 255 ? 255 : (MDWord)t, mid = m > 255 ? 255 : (MDWord)m, low = l > 255 ? 255 : (MDWord)l;
      }
      mpp::Store16(out, (top >> 3) << 11 | (mid >> 2) << 5 | low >> 3);
    }
  }
}

// 5-6-5 with red in the top field: the channels scaled to 8 bits, low bits zero.
struct Read565 {
  static const int kBytes = 2;
  static void Channels(const MByte *p, MDWord out[3]) {
    const MDWord v = mpp::Load16(p);
    out[0] = (v >> 8) & 0xf8, out[1] = (v >> 3) & 0xfc, out[2] = (v & 0x1f) << 3;
  }
};

#define R16_MEMBER(name, body)                                          \
  MVoid name(MPP_RGB_ARGS) {                                            \
    (void)rowPos, (void)stepX, (void)stepY, (void)shiftX, (void)shiftY; \
    body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);      \
  }

}  // namespace

R16_MEMBER(RGB888Fast_NORESAMPLE_R5G6B5, (Rgb24To565<true, false, false>))
R16_MEMBER(RGB888Fast_NORESAMPLE_R5G6B5_Dither, (Rgb24To565<true, false, true>))
R16_MEMBER(RGB888Fast_R5G6B5, (Rgb24To565<false, false, false>))
R16_MEMBER(RGB888Fast_R5G6B5_Resample, (Rgb24To565<false, false, false>))
R16_MEMBER(RGB888Fast_R5G6B5_Resample_4x4, (Rgb24To565<false, false, false>))
R16_MEMBER(BGR888Fast_R5G6B5_Resample_4x4, (Rgb24To565<false, true, false>))
R16_MEMBER(RGB888Fast_R5G6B5_Resample_BILINEAR_2x2, mpp::WalkPixels)
R16_MEMBER(RGB2RGBFast_NORESAMPLE_R5G6B5, (mpp::CopyPixels<2, false, true>))
R16_MEMBER(RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90, (mpp::CopyPixels<2, false, true>))
R16_MEMBER(RGB2RGBFast_R5G6B5_N_Resize, (mpp::CopyPixels<2, false, false>))
R16_MEMBER(RGB2RGBFast_R5G6B5_N_RESIZE_4x4, (mpp::CopyPixels<2, false, false>))
R16_MEMBER(RGB2RGBFast_R5G6B5, mpp::WalkPixels)
R16_MEMBER(RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2, mpp::WalkPixels)
R16_MEMBER(RGB2RGBFast_R5G6B5_Nearest, (mpp::CopyPixels<2, false, false>))
R16_MEMBER(RGB2YUVFast_NORESAMPLE_R5G6B5, mpp::WalkPixels)
R16_MEMBER(RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2, mpp::RgbToI420Cells<Read565>)
R16_MEMBER(RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4, mpp::RgbToI420Cells<Read565>)
R16_MEMBER(RGB2YUVFast_R5G6B5, mpp::WalkPixels)

MVoid Rgb16RgbSourcesFillC(MPPFastKernels *t) {
  const MPPRgbFn members[] = {
      RGB888Fast_NORESAMPLE_R5G6B5,
      RGB888Fast_NORESAMPLE_R5G6B5_Dither,
      RGB888Fast_R5G6B5,
      RGB888Fast_R5G6B5_Resample,
      RGB888Fast_R5G6B5_Resample_4x4,
      BGR888Fast_R5G6B5_Resample_4x4,
      RGB888Fast_R5G6B5_Resample_BILINEAR_2x2,
      RGB2RGBFast_NORESAMPLE_R5G6B5,
      RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90,
      RGB2RGBFast_R5G6B5_N_Resize,
      RGB2RGBFast_R5G6B5_N_RESIZE_4x4,
      RGB2RGBFast_R5G6B5,
      RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2,
      RGB2RGBFast_R5G6B5_Nearest,
      RGB2YUVFast_NORESAMPLE_R5G6B5,
      RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2,
      RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4,
      RGB2YUVFast_R5G6B5,
  };
  const int first = kR16_RGB888Fast_NORESAMPLE_R5G6B5;
  static_assert(sizeof members / sizeof members[0] == kR16SlotCount - kR16_RGB888Fast_NORESAMPLE_R5G6B5,
                "RGB-source slots");
  for (int i = first; i < kR16SlotCount; ++i) t->rgb16[i] = members[i - first];
}
