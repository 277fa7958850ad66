// 24-bit RGB kernel family: its selector and the plain C members.
//
// Planar YUV into 24-bit RGB, 24-bit RGB resized, turned or byte-swapped,
// and 24-bit B,G,R into planar YUV. Every member gives the generic kernel's
// bytes: one-byte samples, three bytes per pixel, chroma by shifts. The
// bilinear members and the orientation-free RGB-to-YUV walk are the generic
// pixel walk itself (its second column stays inside the clip); the unit and
// nearest members share one body per job, the destination walked through
// the signed advances so that one body serves every orientation.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

namespace {

using mpp::Advance;
using mpp::DstAdvance;

// Planar YUV to three bytes per pixel (blue first, or red first with kRedFirst).
template <bool kRedFirst, bool kUnit>
MVoid YuvToRgb24(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                 const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  // The advances are signed byte distances in the destination for one column and one row of the
  // rectangle, so mirroring and swapping need no branch in the loops.
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  // Chroma positions are luma positions shifted right; the shifts come from the source's own
  // divisors, so one body covers the different subsamplings.
  const int sx = mpp::DivShift(ctx->lSrcDivX[1]), sy = mpp::DivShift(ctx->lSrcDivY[1]);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const auto [py, pu, pv] = mpp::PlanarRowOf(src, srcPitch, sy, mpp::SourceRow(ctx, kUnit, r));
    // dst[0] is the place of the rectangle's first pixel, not of the image origin. MProcessImage_C
    // has already moved it to the mirrored corner, so offsets are counted from rect->top and
    // rect->left.
    MByte *out = dst[0] + (r - rect->top) * a.row;
    for (MLong c = rect->left; c < rect->right; ++c, out += a.col) {
      const MLong x = mpp::SourceColumn(ctx, kUnit, c);
      MLong i[3];
      t.Index(py[x], pu[x >> sx], pv[x >> sx], i);
      // Index yields red, green, blue in that order; only the byte positions of red and blue
      // depend on kRedFirst.
      out[kRedFirst ? 0 : 2] = t.Clamp8(i[0]);
      out[1] = t.Clamp8(i[1]);
      out[kRedFirst ? 2 : 0] = t.Clamp8(i[2]);
    }
  }
}

// Three bytes blue, green, red.
struct ReadBgr24 {
  static const int kBytes = 3;
  // The output order is red, green, blue, the reverse of the bytes in memory.
  static void Channels(const MByte *p, MDWord out[3]) { out[0] = p[2], out[1] = p[1], out[2] = p[0]; }
};

// Gives each body the signature of the slot table. The position, step and shift arguments are
// dropped because the C bodies derive what they need from the context.
#define R24_MEMBER(name, body)                                     \
  MVoid name(MPP_RGB_ARGS) {                                       \
    (void)rowPos, (void)stepX, (void)stepY, (void)shiftX, (void)shiftY; \
    body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx); \
  }

}  // namespace

// A body whose template arguments contain a comma must stand in its own parentheses, or the
// preprocessor would split it into extra macro arguments.
R24_MEMBER(YUV2RGBFast, mpp::WalkPixels)
R24_MEMBER(YUV2RGBFast_NORESAMPLE, (YuvToRgb24<false, true>))
R24_MEMBER(YUV2RGBFast_R8G8B8_Nearest, (YuvToRgb24<false, false>))
R24_MEMBER(YUV2RGBFast_B8G8R8, mpp::WalkPixels)
R24_MEMBER(YUV2RGBFast_NORESAMPLE_B8G8R8, (YuvToRgb24<true, true>))
R24_MEMBER(YUV2RGBFast_B8G8R8_Nearest, (YuvToRgb24<true, false>))
R24_MEMBER(RGB2YUVFast, mpp::WalkPixels)
R24_MEMBER(RGB2YUVFast_NORESAMPLE, mpp::WalkPixels)
R24_MEMBER(RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4, mpp::RgbToI420Cells<ReadBgr24>)
R24_MEMBER(RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_2x2, mpp::RgbToI420Cells<ReadBgr24>)
R24_MEMBER(RGB2RGBFast, mpp::WalkPixels)
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_2x2, mpp::WalkPixels)
R24_MEMBER(RGB2RGBFast_NORESAMPLE, (mpp::CopyPixels<3, false, true>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_4x4, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_4x4_R0, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_4x4_R270, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_4x4_R90, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_4x4_R180, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_RGB888_N_RESIZE_4x4_HORIZONTAL, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(RGB2RGBFast_Nearest, (mpp::CopyPixels<3, false, false>))
R24_MEMBER(BGR2RGBFast_RGB888_N_RESIZE_4x4, (mpp::CopyPixels<3, true, false>))

MVoid Rgb24FillC(MPPFastKernels *t) {
  // The position in this list is the slot number, so the order must follow the kR24 enumeration. A
  // missing entry at the end would still compile and leave a null pointer in the table.
  const MPPRgbFn members[kR24SlotCount] = {
      YUV2RGBFast,
      YUV2RGBFast_NORESAMPLE,
      YUV2RGBFast_R8G8B8_Nearest,
      YUV2RGBFast_B8G8R8,
      YUV2RGBFast_NORESAMPLE_B8G8R8,
      YUV2RGBFast_B8G8R8_Nearest,
      RGB2YUVFast,
      RGB2YUVFast_NORESAMPLE,
      RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4,
      RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_2x2,
      RGB2RGBFast,
      RGB2RGBFast_RGB888_N_RESIZE_2x2,
      RGB2RGBFast_NORESAMPLE,
      RGB2RGBFast_RGB888_N_RESIZE,
      RGB2RGBFast_RGB888_N_RESIZE_4x4,
      RGB2RGBFast_RGB888_N_RESIZE_4x4_R0,
      RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL,
      RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY,
      RGB2RGBFast_RGB888_N_RESIZE_4x4_R270,
      RGB2RGBFast_RGB888_N_RESIZE_4x4_R90,
      RGB2RGBFast_RGB888_N_RESIZE_4x4_R180,
      RGB2RGBFast_RGB888_N_RESIZE_4x4_HORIZONTAL,
      RGB2RGBFast_Nearest,
      BGR2RGBFast_RGB888_N_RESIZE_4x4,
  };
  for (int i = 0; i < kR24SlotCount; ++i) t->rgb24[i] = members[i];
}

namespace {

// The members read three separate planes, so the class range (both ends included) is not enough
// without the planar flag.
bool PlanarYuvSource(const MPPContext *ctx) {
  const MDWord s = ctx->SrcConv.dwClass;
  return ctx->SrcConv.bPlanar && s >= 1025 && s <= 1028;
}

// Picks a member from the context alone; the band is checked later by the caller. A result of -1
// declines the job, and the frame code then tries the next family and finally the generic kernel.
int ChooseSlot(const MPPContext *ctx) {
  const MPPConvRec &S = ctx->SrcConv, &D = ctx->DstConv;
  if (S.lBitsPerPixel != 24 && D.lBitsPerPixel != 24) return -1;
  // Both axes must step by exactly 0x10000; if one axis is scaled, the job counts as resampling.
  const bool unit = ctx->lStepX == 0x10000 && ctx->lStepY == 0x10000;
  const bool nearest = !ctx->bBilinear;
  const MLong mode = ctx->lBlockMode;
  if (ctx->dwConvKind == 1) {
    if (!PlanarYuvSource(ctx) || D.dwClass != kClassRGB || D.lBitsPerPixel != 24) return -1;
    // The members write bytes: 24-bit destinations of 8-bit channels only.
    if (mpp::DstRGBOrder(ctx))
      return unit ? kR24_YUV2RGBFast_NORESAMPLE_B8G8R8 : nearest ? kR24_YUV2RGBFast_B8G8R8_Nearest
                                                                 : kR24_YUV2RGBFast_B8G8R8;
    if (!mpp::DstBGR(ctx)) return -1;
    // Unit scale is tested before the filter, so a bilinear request at unit scale still takes the
    // member without resampling.
    return unit ? kR24_YUV2RGBFast_NORESAMPLE : nearest ? kR24_YUV2RGBFast_R8G8B8_Nearest : kR24_YUV2RGBFast;
  }
  if (ctx->dwConvKind == 2) {
    if (S.lBitsPerPixel != 24 || D.lBitsPerPixel != 24 || S.dwClass != kClassRGB || D.dwClass != kClassRGB)
      return -1;
    const bool srcRgb = mpp::SrcRGBOrder(ctx), dstRgb = mpp::DstRGBOrder(ctx);
    const bool srcBgr = mpp::SrcBGR(ctx), dstBgr = mpp::DstBGR(ctx);
    if (srcRgb && dstRgb) {
      // A red-first copy at unit scale is declined here, while the blue-first one below has a
      // member.
      if (unit) return -1;
      // Both slots hold the same C body. They differ in the cell size that CellOf reports: 4 for
      // the first, 1 for the second.
      if (nearest) return mode == 3 ? kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4 : kR24_RGB2RGBFast_RGB888_N_RESIZE;
      return mode == 2 ? kR24_RGB2RGBFast_RGB888_N_RESIZE_2x2 : -1;
    }
    // The one pair of differing byte orders that is taken: red-first into blue-first, nearest,
    // scaled, in block mode 3.
    if (srcRgb && dstBgr) return nearest && !unit && mode == 3 ? kR24_BGR2RGBFast_RGB888_N_RESIZE_4x4 : -1;
    // From here on both sides are blue-first; a blue-first source with a red-first destination is
    // declined.
    if (!srcBgr || !dstBgr) return -1;
    if (unit) return kR24_RGB2RGBFast_NORESAMPLE;
    if (!nearest) return mode == 2 ? kR24_RGB2RGBFast_RGB888_N_RESIZE_2x2 : kR24_RGB2RGBFast;
    if (mode != 3) return kR24_RGB2RGBFast_RGB888_N_RESIZE;
    // A horizontal mirror is settled first, whatever the other two flags say, so the lines below
    // only have to tell swap and vertical mirror apart.
    if (ctx->bMirrorH) return kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4;
    if (ctx->bSwapXY)
      return ctx->bMirrorV ? kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R270 : kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY;
    return ctx->bMirrorV ? kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL : kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R0;
  }
  // Conversion kinds other than 1 and 2 end here, and only 24-bit RGB into destination classes
  // 1025 to 1028 goes on.
  if (D.dwClass < 1025 || D.dwClass > 1028 || S.dwClass != kClassRGB || S.lBitsPerPixel != 24) return -1;
  if (!mpp::SrcBGR(ctx)) return -1;
  if (unit) {
    // The cell member needs an upright image, block mode 3 and destination class 1025; other
    // unit-scale jobs take the pixel walk, which has no cell restriction.
    const bool plain = !ctx->bSwapXY && !ctx->bMirrorH && !ctx->bMirrorV;
    return plain && mode == 3 && D.dwClass == 1025 ? kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4
                                                  : kR24_RGB2YUVFast_NORESAMPLE;
  }
  return nearest ? -1 : kR24_RGB2YUVFast;
}

// The cell a member steps by (1: any band).
MLong CellOf(int slot) {
  // A slot not listed counts as 1 and accepts any band, so a new member that works in larger cells
  // must be added here.
  switch (slot) {
    case kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4:
    case kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4:
    case kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R0:
    case kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL:
    case kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY:
    case kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R270:
    case kR24_BGR2RGBFast_RGB888_N_RESIZE_4x4:
      return 4;
    case kR24_RGB2RGBFast_RGB888_N_RESIZE_2x2:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

// Decides without converting, so it can be asked about a band on its own. The answer depends on
// the rectangle too: one context may get a slot for one band and -1 for another.
MPPSlotChoice ANY_ANY_C_FAST_R8G8B8Slot(const MRECT *rect, const MPPContext *ctx) {
  MPPSlotChoice choice = {-1, 0};
  const int slot = ChooseSlot(ctx);
  if (slot < 0 || !mpp::WholeCells(rect, CellOf(slot))) return choice;
  // The 4:2:0 cells write each chroma sample once: their band starts on a sample.
  if (slot == kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4 && ((rect->left | rect->top) & 1)) return choice;
  choice.slot = slot;
  return choice;
}

MRESULT ANY_ANY_C_FAST_R8G8B8(MPP_KERNEL_ARGS) {
  const MPPSlotChoice choice = ANY_ANY_C_FAST_R8G8B8Slot(rect, ctx);
  // Nothing has been written at this point, so the next family can take the band from scratch.
  if (choice.slot < 0) return QM_ERR_UNSUPPORTED;
  const bool yuvDst = ctx->dwConvKind == 3;
  // The chroma divisors belong to the YUV side, which is the destination for kind 3 and the source
  // for kind 1.
  const MLong divX = yuvDst ? ctx->lDstDivX[1] : ctx->lSrcDivX[1], divY = yuvDst ? ctx->lDstDivY[1] : ctx->lSrcDivY[1];
  // The table functions take sources before destinations, the opposite of the kernel arguments. A
  // divisor less one equals the shift for divisors 1 and 2: 1 gives 0, 2 gives 1.
  ctx->Fast.rgb24[choice.slot](rect, srcPlanes, dstPlanes, srcPitches, dstPitches, mpp::RowPosition(ctx, rect),
                               ctx->lStepX, ctx->lStepY, divX - 1, divY - 1, ctx);
  return QM_OK;
}
