// RGB565 kernel family: its selector and the plain C members with a YUV
// source (planar YUV and NV21 into 5-6-5).
//
// Every pixel takes the chroma at its own chroma position, also in the 2x2
// cells (4:2:2 and 4:4:4 sources included). Without dither the members give
// the generic kernel's bytes; the nearest, bilinear and mask-position unit
// members are the generic pixel walk itself. The dithered cells carry their
// errors in the cell's own pixel order through the whole call.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

namespace {

using mpp::Advance;
using mpp::DstAdvance;

// Pixel order inside a cell: rows first ((A,a), (A,b), (B,a), (B,b)) or
// columns first ((A,a), (B,a), (A,b), (B,b)).
enum CellOrder { kRowsFirst, kColumnsFirst };

// Unit-scale 2x2 cells from planar or semi-planar YUV into 5-6-5 (red in the
// top field with kRedTop, else blue), any orientation through the advances.
template <bool kRedTop, bool kDither, CellOrder kOrder>
MVoid Cells565(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
               const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  // Chroma is read at each pixel's own position, so a cell may use one chroma sample or several,
  // depending on these shifts.
  const int sx = mpp::DivShift(ctx->lSrcDivX[1]), sy = mpp::DivShift(ctx->lSrcDivY[1]);
  // Separate steps for U and V let one body read both planar and interleaved chroma. With a shift
  // of 1 and a step of 2, x = 6 reads byte 6 of its chroma row, counted from that component's own
  // pointer.
  const intptr_t stepU = ctx->SrcConv.lStep[1], stepV = ctx->SrcConv.lStep[2];
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  // Created once per call, outside the loops, so the dither errors run on from cell to cell and
  // from one row of cells to the next. Moving it inside would change the dithered output.
  mpp::Carry k(kDither && ctx->lDither != 0);
  // Each pass writes two columns and two rows, so an odd width or height would store past the
  // rectangle. The selector's cell check keeps such bands away.
  for (MLong r = rect->top; r < rect->bottom; r += 2)
    for (MLong c = rect->left; c < rect->right; c += 2)
      for (int n = 0; n < 4; ++n) {
        // i is the column and j the row inside the cell. For n = 1 the rows-first order gives (1,
        // 0) and columns-first gives (0, 1); the order matters for dithering, where each pixel
        // inherits the error of the one before.
        const int i = kOrder == kRowsFirst ? n & 1 : n >> 1, j = kOrder == kRowsFirst ? n >> 1 : n & 1;
        const MLong x = c + i - ox, y = r + j - oy;
        const MByte Y = src[0][(intptr_t)y * srcPitch[0] + x];
        const MByte U = src[1][(intptr_t)(y >> sy) * srcPitch[1] + (x >> sx) * stepU];
        const MByte V = src[2][(intptr_t)(y >> sy) * srcPitch[2] + (x >> sx) * stepV];
        MDWord f[3];
        // A dither member still produces plain pixels when the context has dithering off.
        if (kDither && ctx->lDither != 0)
          mpp::Yuv565<true>(t, Y, U, V, k, f);
        else
          mpp::Yuv565<false>(t, Y, U, V, k, f);
        // f holds red, green, blue, already reduced to field width. Full red, f[0] = 31, gives
        // 0xF800 with red on top and 0x001F with blue on top; green keeps the middle field either
        // way.
        const MDWord px = kRedTop ? f[0] << 11 | f[1] << 5 | f[2] : f[2] << 11 | f[1] << 5 | f[0];
        // The offset is counted from the rectangle's corner, where dst[0] points, and the signed
        // advances put the pixel in its mirrored or swapped place.
        mpp::Store16(dst[0] + (c + i - rect->left) * a.col + (r + j - rect->top) * a.row, px);
      }
}

// Drops the position, step and shift arguments of the table signature, which these bodies work out
// from the context.
#define R16_MEMBER(name, body)                                          \
  MVoid name(MPP_RGB_ARGS) {                                            \
    (void)rowPos, (void)stepX, (void)stepY, (void)shiftX, (void)shiftY; \
    body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);      \
  }

}  // namespace

// Where planar YUV goes to 5-6-5, members running the generic walk accept any band, while the
// Cells565 ones need whole 2x2 cells.
R16_MEMBER(YUV2RGBFast_NORESAMPLE_R5G6B5, mpp::WalkPixels)
R16_MEMBER(YUV2RGBFast_NORESAMPLE_B5G6R5, mpp::WalkPixels)
R16_MEMBER(YUV2RGBFast_NORESAMPLE_R5G6B5_4x4, (Cells565<true, false, kRowsFirst>))
R16_MEMBER(YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither, (Cells565<true, true, kRowsFirst>))
R16_MEMBER(YUV2RGBFast_NORESAMPLE_B5G6R5_4x4, (Cells565<false, false, kRowsFirst>))
R16_MEMBER(YUV2RGBFast_R5G6B5_Nearest, mpp::WalkPixels)
R16_MEMBER(YUV2RGBFast_B5G6R5_Nearest, mpp::WalkPixels)
R16_MEMBER(YUV2RGBFast_R5G6B5, mpp::WalkPixels)
R16_MEMBER(YUV2RGBFast_B5G6R5, mpp::WalkPixels)
R16_MEMBER(NV21_To_RGB565_NoResample_2x2, (Cells565<true, false, kRowsFirst>))
R16_MEMBER(NV21_To_RGB565_NoResample_4x4, (Cells565<true, false, kRowsFirst>))
R16_MEMBER(NV21_To_RGB565_NoResample_2x2_Dither, (Cells565<true, true, kRowsFirst>))
R16_MEMBER(NV21_To_RGB565_NoResample_2x2_R270, (Cells565<true, false, kColumnsFirst>))
R16_MEMBER(NV21_To_RGB565_NoResample_4x4_R270, (Cells565<true, false, kColumnsFirst>))
R16_MEMBER(NV21_To_RGB565_NoResample_2x2_R270_Dither, (Cells565<true, true, kColumnsFirst>))

MVoid Rgb16FillC(MPPFastKernels *t) {
  const MPPRgbFn members[] = {
      YUV2RGBFast_NORESAMPLE_R5G6B5,
      YUV2RGBFast_NORESAMPLE_B5G6R5,
      YUV2RGBFast_NORESAMPLE_R5G6B5_4x4,
      YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither,
      YUV2RGBFast_NORESAMPLE_B5G6R5_4x4,
      YUV2RGBFast_R5G6B5_Nearest,
      YUV2RGBFast_B5G6R5_Nearest,
      YUV2RGBFast_R5G6B5,
      YUV2RGBFast_B5G6R5,
      NV21_To_RGB565_NoResample_2x2,
      NV21_To_RGB565_NoResample_4x4,
      NV21_To_RGB565_NoResample_2x2_Dither,
      NV21_To_RGB565_NoResample_2x2_R270,
      NV21_To_RGB565_NoResample_4x4_R270,
      NV21_To_RGB565_NoResample_2x2_R270_Dither,
  };
  // Catches a missing or extra entry, but not two entries in the wrong order: the list must still
  // follow the kR16 enumeration.
  static_assert(sizeof members / sizeof members[0] == kR16_RGB888Fast_NORESAMPLE_R5G6B5, "YUV-source slots");
  for (int i = 0; i < kR16_RGB888Fast_NORESAMPLE_R5G6B5; ++i) t->rgb16[i] = members[i];
  // The loop above stops before the first slot with an RGB source, so this call has to stay for
  // the rest of the table.
  Rgb16RgbSourcesFillC(t);
}

namespace {

enum : MDWord { kClassNV21 = 0x70000002u };

// The class is tested as well as the depth, so a 16-bit format that is not RGB does not pass.
bool Sixteen(const MPPConvRec &rec) { return rec.dwClass == kClassRGB && rec.lBitsPerPixel == 16; }

// Maps the context to a slot, or to -1 to leave the job to the next kernel. The band itself is not
// looked at here.
int ChooseSlot(const MPPContext *ctx) {
  const MPPConvRec &S = ctx->SrcConv, &D = ctx->DstConv;
  if (S.lBitsPerPixel != 16 && D.lBitsPerPixel != 16) return -1;
  const bool unit = ctx->lStepX == 0x10000 && ctx->lStepY == 0x10000;
  const bool bilinear = ctx->bBilinear != 0, dither = ctx->lDither != 0;
  const bool oriented = ctx->bSwapXY || ctx->bMirrorH || ctx->bMirrorV;
  const MLong mode = ctx->lBlockMode;
  // 16-bit sides only with 5-6-5 fields: the members write 5-6-5 pixels.
  const bool srcR = mpp::Fields565(ctx->lSrcMaskPos, ctx->lSrcMaskSize, true);
  const bool srcB = mpp::Fields565(ctx->lSrcMaskPos, ctx->lSrcMaskSize, false);
  const bool dstR = mpp::Fields565(ctx->lDstMaskPos, ctx->lDstMaskSize, true);
  const bool dstB = mpp::Fields565(ctx->lDstMaskPos, ctx->lDstMaskSize, false);
  if (ctx->dwConvKind == 1) {
    if (!Sixteen(D) || !(dstR || dstB)) return -1;
    if (S.bPlanar && S.dwClass >= 1025 && S.dwClass <= 1028) {
      if (dstB) {
        if (!unit) return bilinear ? kR16_YUV2RGBFast_B5G6R5 : kR16_YUV2RGBFast_B5G6R5_Nearest;
        // With blue on top there is no dithering cell member, so a dithered job in block mode 3 is
        // declined.
        if (mode == 3) return dither ? -1 : kR16_YUV2RGBFast_NORESAMPLE_B5G6R5_4x4;
        return kR16_YUV2RGBFast_NORESAMPLE_B5G6R5;
      }
      if (!unit) return bilinear ? kR16_YUV2RGBFast_R5G6B5 : kR16_YUV2RGBFast_R5G6B5_Nearest;
      // With red on top both variants exist, so block mode 3 is always served at unit scale.
      if (mode == 3) return dither ? kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither : kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4;
      return kR16_YUV2RGBFast_NORESAMPLE_R5G6B5;
    }
    // Semi-planar sources are taken only at unit scale and with red in the top field.
    if (S.dwClass != kClassNV21 || dstB || !unit) return -1;
    // The vertical mirror is not tested because the signed row advance of Cells565 handles it.
    if (!ctx->bSwapXY && !ctx->bMirrorH) {
      if (mode == 2) return dither ? kR16_NV21_To_RGB565_NoResample_2x2_Dither : kR16_NV21_To_RGB565_NoResample_2x2;
      // Dithering is available in block mode 2 only; in mode 3 a dithered job is declined.
      return mode == 3 && !dither ? kR16_NV21_To_RGB565_NoResample_4x4 : -1;
    }
    // The swapped and vertically mirrored image uses the columns-first members.
    if (ctx->bSwapXY && ctx->bMirrorV && !ctx->bMirrorH) {
      if (mode == 3) return dither ? -1 : kR16_NV21_To_RGB565_NoResample_4x4_R270;
      if (mode == 2) return dither ? kR16_NV21_To_RGB565_NoResample_2x2_R270_Dither : kR16_NV21_To_RGB565_NoResample_2x2_R270;
    }
    return -1;
  }
  if (ctx->dwConvKind == 2 && Sixteen(S) && Sixteen(D)) {
    if (!(srcR || srcB) || !(dstR || dstB)) return -1;
    // No member exchanges the red and blue fields, so both sides must agree.
    if (srcB != dstB) return -1;
    if (unit) {
      if (srcB) return -1;
      // Only this turn, in block modes 2 and 3, has a cell member; the other orientations at unit
      // scale share the general one.
      const bool r90 = ctx->bSwapXY && ctx->bMirrorH && !ctx->bMirrorV && (mode == 2 || mode == 3);
      return r90 ? kR16_RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90 : kR16_RGB2RGBFast_NORESAMPLE_R5G6B5;
    }
    // Block mode 2 takes either field order, other modes only red on top.
    if (bilinear)
      return mode == 2 ? kR16_RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2 : srcB ? -1 : kR16_RGB2RGBFast_R5G6B5;
    return mode == 3 && !oriented ? kR16_RGB2RGBFast_R5G6B5_N_RESIZE_4x4 : kR16_RGB2RGBFast_R5G6B5_N_Resize;
  }
  if (D.dwClass >= 1025 && D.dwClass <= 1028 && Sixteen(S)) {
    if (!srcR) return -1;
    // Scaled RGB into YUV is served with the bilinear filter only.
    if (!unit) return bilinear ? kR16_RGB2YUVFast_R5G6B5 : -1;
    // The two cell members need an upright image and destination class 1025; the rest goes to the
    // general unit member.
    if (!oriented && D.dwClass == 1025 && mode == 3) return kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4;
    if (!oriented && D.dwClass == 1025 && mode == 2) return kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2;
    return kR16_RGB2YUVFast_NORESAMPLE_R5G6B5;
  }
  if (ctx->dwConvKind == 2 && S.dwClass == kClassRGB && S.lBitsPerPixel == 24 && Sixteen(D)) {
    // 24-bit sources only with byte channels.
    if (!(dstR || dstB)) return -1;
    if (mpp::SrcRGBOrder(ctx)) {
      if (unit) return -1;
      // Red-first bytes into blue-top fields keep the same relative channel order as blue-first
      // bytes into red-top fields, which is why this branch returns slots that the blue-first
      // branch below uses too.
      if (dstB) {
        if (bilinear) return mode == 2 ? kR16_RGB888Fast_R5G6B5_Resample_BILINEAR_2x2 : -1;
        return mode == 3 ? kR16_RGB888Fast_R5G6B5_Resample_4x4 : -1;
      }
      // Here the channels do change places, and only the nearest filter in block mode 3 has a
      // member for it.
      return !bilinear && mode == 3 ? kR16_BGR888Fast_R5G6B5_Resample_4x4 : -1;
    }
    // What remains is blue-first bytes into red-top fields.
    if (!mpp::SrcBGR(ctx) || dstB) return -1;
    if (unit) {
      if (oriented) return -1;
      return dither ? kR16_RGB888Fast_NORESAMPLE_R5G6B5_Dither : kR16_RGB888Fast_NORESAMPLE_R5G6B5;
    }
    if (bilinear) return mode == 2 ? kR16_RGB888Fast_R5G6B5_Resample_BILINEAR_2x2 : -1;
    // Upright nearest scaling uses one member in every block mode; the mode counts only once the
    // image is turned or mirrored.
    if (!oriented) return kR16_RGB888Fast_R5G6B5;
    return mode == 3 ? kR16_RGB888Fast_R5G6B5_Resample_4x4 : kR16_RGB888Fast_R5G6B5_Resample;
  }
  return -1;
}

// The cell a member steps by (1: any band).
MLong CellOf(int slot) {
  // Go by this list and not by the numbers in the names: several 4x4 members are listed with a
  // cell of 2, and only two need 4. An unlisted slot accepts any band.
  switch (slot) {
    case kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4:
    case kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither:
    case kR16_YUV2RGBFast_NORESAMPLE_B5G6R5_4x4:
    case kR16_NV21_To_RGB565_NoResample_2x2:
    case kR16_NV21_To_RGB565_NoResample_4x4:
    case kR16_NV21_To_RGB565_NoResample_2x2_Dither:
    case kR16_NV21_To_RGB565_NoResample_2x2_R270:
    case kR16_NV21_To_RGB565_NoResample_2x2_R270_Dither:
    case kR16_RGB888Fast_R5G6B5_Resample_4x4:
    case kR16_BGR888Fast_R5G6B5_Resample_4x4:
    case kR16_RGB888Fast_R5G6B5_Resample_BILINEAR_2x2:
    case kR16_RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90:
    case kR16_RGB2RGBFast_R5G6B5_N_RESIZE_4x4:
    case kR16_RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2:
    case kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2:
      return 2;
    case kR16_NV21_To_RGB565_NoResample_4x4_R270:
    case kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

MPPSlotChoice ANY_ANY_C_FAST_R5G6B5Slot(const MRECT *rect, const MPPContext *ctx) {
  MPPSlotChoice choice = {-1, 0};
  const int slot = ChooseSlot(ctx);
  if (slot < 0 || !mpp::WholeCells(rect, CellOf(slot))) return choice;
  // The 4:2:0 cells write each chroma sample once: their band starts on a sample.
  const bool yuvCells = slot == kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2 ||
                        slot == kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4;
  // The OR tests both coordinates at once: left 2 and top 3 give 3, whose low bit refuses the
  // band.
  if (yuvCells && ((rect->left | rect->top) & 1)) return choice;
  choice.slot = slot;
  return choice;
}

MRESULT ANY_ANY_C_FAST_R5G6B5(MPP_KERNEL_ARGS) {
  const MPPSlotChoice choice = ANY_ANY_C_FAST_R5G6B5Slot(rect, ctx);
  if (choice.slot < 0) return QM_ERR_UNSUPPORTED;
  const bool yuvSrc = ctx->dwConvKind == 1, yuvDst = ctx->dwConvKind == 3;
  // Shifts come from the YUV side, as divisor less one, which fits divisors 1 and 2. For RGB to
  // RGB there is no chroma and both are 0.
  const MLong shiftX = yuvSrc ? ctx->lSrcDivX[1] - 1 : yuvDst ? ctx->lDstDivX[1] - 1 : 0;
  const MLong shiftY = yuvSrc ? ctx->lSrcDivY[1] - 1 : yuvDst ? ctx->lDstDivY[1] - 1 : 0;
  // Sources go before destinations here, unlike in the kernel's own argument list; all four are
  // pointer arrays or pitches, so an exchange is easy to miss.
  ctx->Fast.rgb16[choice.slot](rect, srcPlanes, dstPlanes, srcPitches, dstPitches, mpp::RowPosition(ctx, rect),
                               ctx->lStepX, ctx->lStepY, shiftX, shiftY, ctx);
  return QM_OK;
}
