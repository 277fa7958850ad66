// 32-bit RGB kernel family: its two selectors and the plain C members.
//
// Planar 4:2:0 into B,G,R,0 (unit, nearest, bilinear luma, and turned),
// 32-bit B,G,R,spare resized, B,G,R,spare into YUYV in four orientations and
// YUYV into B,G,R,0. The YUV-to-RGB members give the generic kernel's bytes
// (byte 3 zero); the bilinear one is the generic pixel walk, which keeps the
// second column inside the clip. Each body walks the destination through the
// signed advances, so one body serves every orientation its members take.
#include "converter/byte_rows.h"
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

namespace {

using mpp::Advance;
using mpp::DstAdvance;

// kUnit picks how source positions are found; either way one luma sample is read per pixel,
// without blending. The chroma shifts are fixed at 1 in both directions, so this body fits 4:2:0
// sources only.
template <bool kUnit>
MVoid I420ToRgb32(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                  const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MLong y = mpp::SourceRow(ctx, kUnit, r);
    const MByte *py = src[0] + (intptr_t)y * srcPitch[0];
    // Two luma rows share one chroma row: rows 4 and 5 both read chroma row 2.
    const MByte *pu = src[1] + (intptr_t)(y >> 1) * srcPitch[1];
    const MByte *pv = src[2] + (intptr_t)(y >> 1) * srcPitch[2];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    for (MLong c = rect->left; c < rect->right; ++c, out += a.col) {
      const MLong x = mpp::SourceColumn(ctx, kUnit, c);
      MLong i[3];
      t.Index(py[x], pu[x >> 1], pv[x >> 1], i);
      // Blue goes in the low byte, then green, then red, and the top byte stays zero. Blue 0x10,
      // green 0x20 and red 0x30 make 0x00302010.
      StoreRow32(out, (MDWord)t.Clamp8(i[2]) | (MDWord)t.Clamp8(i[1]) << 8 | (MDWord)t.Clamp8(i[0]) << 16);
    }
  }
}

// B,G,R,spare to YUYV at unit scale, 2x2 cells: every pixel its own luma;
// the pixel on a destination pair's first position gives U, the other V.
MVoid Rgb32ToYuyv(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                  const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const MDWord *P = ctx->pTable;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  // When the destination runs backwards, the first pixel of the band falls on the second position
  // of its pair, so the pixel that gives U is then the one with odd distance.
  const int first = ctx->DstConv.lStep[0] > 0 ? 0 : 1;
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    // At unit scale the source row is the rectangle's row less a fixed offset, so no position
    // table is needed.
    const MByte *row = src[0] + (intptr_t)(r - oy) * srcPitch[0];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    for (MLong c = rect->left; c < rect->right; ++c, out += a.col) {
      // The pair runs along the destination row, which follows r when the axes are swapped and c
      // otherwise. The distance is counted from the band's start, so the result is right only for
      // bands that PairsAligned accepts.
      const int along = (int)((ctx->bSwapXY ? r - rect->top : c - rect->left) & 1);
      mpp::YuyvPixel(P, row + 4 * (intptr_t)(c - ox), out, along == first);
    }
  }
}

// YUYV to B,G,R,0 at unit scale without orientation.
MVoid YuyvToRgb32(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                  const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)(r - oy) * srcPitch[0];
    // The plain pitch and a fixed step of 4 replace the signed advances, because ChooseYuyvSlot
    // picks this member only without swap or mirror.
    MByte *out = dst[0] + (intptr_t)(r - rect->top) * dstPitch[0];
    for (MLong c = rect->left; c < rect->right; ++c, out += 4) {
      const MLong x = c - ox;
      // Two pixels share a four-byte group with luma at bytes 0 and 2, U at 1 and V at 3. For x =
      // 5 the group starts at byte 8 and the luma is its byte 2, byte 10 of the row.
      const MByte *g = row + 4 * (intptr_t)(x >> 1);
      MLong i[3];
      t.Index(g[2 * (x & 1)], g[1], g[3], i);
      StoreRow32(out, (MDWord)t.Clamp8(i[2]) | (MDWord)t.Clamp8(i[1]) << 8 | (MDWord)t.Clamp8(i[0]) << 16);
    }
  }
}

// Adapts a body to the 32-bit table's signature, which has no chroma shifts. The bodies take their
// positions from the context, so the position and step arguments are dropped.
#define R32_MEMBER(name, body)                                     \
  MVoid name(MPP_RGB32_ARGS) {                                     \
    (void)rowPos, (void)stepX, (void)stepY;                        \
    body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx); \
  }

}  // namespace

// Members that share a body still need their own slots, since the selector asks a different cell
// size of some of them.
R32_MEMBER(I420toRGB32_Fast, I420ToRgb32<false>)
R32_MEMBER(I420toRGB32_Fast_1x1, I420ToRgb32<false>)
R32_MEMBER(I420toRGB32_Fast_BilNear, mpp::WalkPixels)
R32_MEMBER(I420toRGB32_Fast_90, I420ToRgb32<false>)
R32_MEMBER(I420toRGB32_Fast_NORESAMPLE, I420ToRgb32<true>)
R32_MEMBER(I420toRGB32_Fast_NORESAMPLE_90, I420ToRgb32<true>)
// Whole pixels, the spare byte included.
R32_MEMBER(RGB2RGBFast_RGBA_N_RESIZE_4x4, (mpp::CopyPixels<4, false, false>))
R32_MEMBER(RGB32toRGB32_Fast_Resample_4x4, (mpp::CopyPixels<4, false, false>))
R32_MEMBER(RGB32toYUYV_Fast_NORESAMPLE, Rgb32ToYuyv)
R32_MEMBER(RGB32toYUYV_Fast_NORESAMPLE_90, Rgb32ToYuyv)
R32_MEMBER(RGB32toYUYV_Fast_NORESAMPLE_270, Rgb32ToYuyv)
R32_MEMBER(RGB32toYUYV_Fast_NORESAMPLE_180, Rgb32ToYuyv)
R32_MEMBER(YUYVtoRGB32_Fast_NORESAMPLE, YuyvToRgb32)

MVoid Rgb32FillC(MPPFastKernels *t) {
  // The order must follow the kR32 enumeration, since RunSlot indexes the table with the slot
  // number.
  const MPPRgb32Fn members[kR32SlotCount] = {
      I420toRGB32_Fast,
      I420toRGB32_Fast_1x1,
      I420toRGB32_Fast_BilNear,
      I420toRGB32_Fast_90,
      I420toRGB32_Fast_NORESAMPLE,
      I420toRGB32_Fast_NORESAMPLE_90,
      RGB2RGBFast_RGBA_N_RESIZE_4x4,
      RGB32toRGB32_Fast_Resample_4x4,
      RGB32toYUYV_Fast_NORESAMPLE,
      RGB32toYUYV_Fast_NORESAMPLE_90,
      RGB32toYUYV_Fast_NORESAMPLE_270,
      RGB32toYUYV_Fast_NORESAMPLE_180,
      YUYVtoRGB32_Fast_NORESAMPLE,
  };
  for (int i = 0; i < kR32SlotCount; ++i) t->rgb32[i] = members[i];
}

namespace {

// 32-bit B,G,R,spare (red at 16, 8-bit channels).
bool Bgr32(const MPPConvRec &rec, bool srcSide, const MPPContext *ctx) {
  // The side must be named because source and destination layouts are tested by different helpers,
  // and the record alone does not tell which side it is.
  return rec.dwClass == kClassRGB && rec.lBitsPerPixel == 32 && (srcSide ? mpp::SrcBGR(ctx) : mpp::DstBGR(ctx));
}

bool Unit(const MPPContext *ctx) { return ctx->lStepX == 0x10000 && ctx->lStepY == 0x10000; }

int ChooseRgb32Slot(const MPPContext *ctx) {
  if (ctx->dwConvKind == 1) {
    // Only the I420 class passes, since I420ToRgb32 halves the chroma position on both axes
    // without consulting the divisors.
    if (ctx->SrcConv.dwClass != kClassI420 || !ctx->SrcConv.bPlanar || !Bgr32(ctx->DstConv, false, ctx)) return -1;
    const bool mode3 = ctx->lBlockMode == 3, nearest = !ctx->bBilinear;
    if (!Unit(ctx)) {
      // Scaled jobs without a horizontal mirror must be fully upright: a swap or a vertical mirror
      // alone is declined.
      if (!ctx->bMirrorH) {
        if (ctx->bSwapXY || ctx->bMirrorV) return -1;
        // The bilinear member is taken in any block mode; only the nearest ones distinguish mode
        // 3.
        if (!nearest) return kR32_I420toRGB32_Fast_BilNear;
        return mode3 ? kR32_I420toRGB32_Fast : kR32_I420toRGB32_Fast_1x1;
      }
      // Turned and scaled, only the nearest filter in block mode 3 has a member.
      return ctx->bSwapXY && mode3 && nearest ? kR32_I420toRGB32_Fast_90 : -1;
    }
    // At unit scale the filter is not consulted, but block mode 3 is required in both
    // orientations.
    if (!ctx->bMirrorH) return !ctx->bSwapXY && !ctx->bMirrorV && mode3 ? kR32_I420toRGB32_Fast_NORESAMPLE : -1;
    return ctx->bSwapXY && mode3 ? kR32_I420toRGB32_Fast_NORESAMPLE_90 : -1;
  }
  if (ctx->dwConvKind == 2) {
    if (!Bgr32(ctx->SrcConv, true, ctx) || !Bgr32(ctx->DstConv, false, ctx)) return -1;
    // This test reads the block mode from Param, not the context's own lBlockMode that the
    // branches above use.
    return ctx->Param.lBlockMode == 3 && !Unit(ctx) && !ctx->bBilinear ? kR32_RGB2RGBFast_RGBA_N_RESIZE_4x4 : -1;
  }
  return -1;
}

int ChooseYuyvSlot(const MPPContext *ctx) {
  // These members exist at unit scale in block mode 3 only, so the later tests need to look at
  // formats and orientation alone.
  if (!Unit(ctx) || ctx->lBlockMode != 3) return -1;
  const bool swap = ctx->bSwapXY, h = ctx->bMirrorH, v = ctx->bMirrorV;
  if (ctx->dwConvKind == 3) {
    if (ctx->DstConv.dwClass != 513 || !Bgr32(ctx->SrcConv, true, ctx)) return -1;
    if (!swap && !h && !v) return kR32_RGB32toYUYV_Fast_NORESAMPLE;
    // Swap with both mirrors also lands here, because this test comes before the one for the
    // vertical mirror. An image mirrored on a single axis without a swap, or swapped without a
    // mirror, falls through to -1.
    if (swap && h) return kR32_RGB32toYUYV_Fast_NORESAMPLE_90;
    if (swap && v) return kR32_RGB32toYUYV_Fast_NORESAMPLE_270;
    if (!swap && h && v) return kR32_RGB32toYUYV_Fast_NORESAMPLE_180;
    return -1;
  }
  if (ctx->dwConvKind == 1 && ctx->SrcConv.dwClass == 513 && !ctx->SrcConv.bPlanar && Bgr32(ctx->DstConv, false, ctx))
    return !swap && !h && !v ? kR32_YUYVtoRGB32_Fast_NORESAMPLE : -1;
  return -1;
}

// The YUYV cells pair their pixels as the destination pairs them: the band
// starts on a pair along the destination row, counted from a mirrored
// frame's far edge when that axis is mirrored.
bool PairsAligned(const MRECT *rect, const MPPContext *ctx) {
  const MRECT &f = ctx->rcAlignedFrame;
  const MLong start = ctx->bSwapXY ? rect->top : rect->left;
  const MLong span = ctx->bSwapXY ? f.top + f.bottom : f.left + f.right;
  // Converts the start to its distance from the far edge. In a frame from 0 to 10, a mirrored band
  // starting at 0 lands on position 9.
  const MLong first = ctx->bMirrorH ? span - 1 - start : start;
  // A forward walk must begin on an even position, a backward walk on an odd one. In the mirrored
  // frame above, start 0 gives 9 and passes, while start 1 gives 8 and is refused.
  return (first & 1) == (ctx->bMirrorH ? 1 : 0);
}

}  // namespace

MPPSlotChoice YUV_RGB32_C_FASTSlot(const MRECT *rect, const MPPContext *ctx) {
  MPPSlotChoice choice = {-1, 0};
  const int slot = ChooseRgb32Slot(ctx);
  // The two members named here take any band and the others need cells of 4. A slot of -1 also
  // gets 4, which does no harm as the next line tests the slot first.
  const MLong cell = slot == kR32_I420toRGB32_Fast_1x1 || slot == kR32_I420toRGB32_Fast_BilNear ? 1 : 4;
  if (slot >= 0 && mpp::WholeCells(rect, cell)) choice.slot = slot;
  return choice;
}

MPPSlotChoice YUYV_RGB32_FASTSlot(const MRECT *rect, const MPPContext *ctx) {
  MPPSlotChoice choice = {-1, 0};
  const int slot = ChooseYuyvSlot(ctx);
  if (slot < 0 || !mpp::WholeCells(rect, 2)) return choice;
  // The YUYV source member is exempt: it writes whole pixels and finds each one's pair from the
  // source column, so its band may start anywhere.
  if (slot != kR32_YUYVtoRGB32_Fast_NORESAMPLE && !PairsAligned(rect, ctx)) return choice;
  choice.slot = slot;
  return choice;
}

namespace {

// Shared by both selectors, whose slots index the same table. A negative slot returns before
// anything is written, leaving the band to the next kernel.
MRESULT RunSlot(const MPPSlotChoice &choice, MPP_KERNEL_ARGS) {
  if (choice.slot < 0) return QM_ERR_UNSUPPORTED;
  ctx->Fast.rgb32[choice.slot](rect, srcPlanes, dstPlanes, srcPitches, dstPitches, mpp::RowPosition(ctx, rect),
                               ctx->lStepX, ctx->lStepY, ctx);
  return QM_OK;
}

}  // namespace

MRESULT YUV_RGB32_C_FAST(MPP_KERNEL_ARGS) {
  return RunSlot(YUV_RGB32_C_FASTSlot(rect, ctx), rect, dstPitches, srcPitches, dstPlanes, srcPlanes, ctx);
}

MRESULT YUYV_RGB32_FAST(MPP_KERNEL_ARGS) {
  return RunSlot(YUYV_RGB32_FASTSlot(rect, ctx), rect, dstPitches, srcPitches, dstPlanes, srcPlanes, ctx);
}
