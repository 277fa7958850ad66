// YUV-to-YUV kernel family: its selector and the plain C members.
//
// Between planar, grey, semi-planar and packed YUYV layouts, levels copied
// unchanged. The unit-scale members copy luma pixel by pixel along the
// prepared destination advances (so one body serves every orientation) and
// give each destination chroma sample the source chroma at the first pixel
// of its cell (the cell's top-left in source-aligned coordinates), except
// YUYV to I420, which takes the lower row of each pair. The nearest members
// sample luma per pixel and chroma at the cell's first pixel; YUYV to YUYV
// takes each pair's chroma from the pair of the pixel that writes it last,
// as the generic kernel does.
#include "converter/fast_common.h"
#include "converter/fast_kernels.h"

namespace {

using mpp::Advance;
using mpp::DstAdvance;

// Source sample addressing of one plane.
struct SrcPlane {
  const MByte *base;
  intptr_t pitch, step;
  int shiftX, shiftY;
  const MByte *At(MLong x, MLong y) const {
    return base + (intptr_t)(y >> shiftY) * pitch + (intptr_t)(x >> shiftX) * step;
  }
};

SrcPlane SourcePlane(MByte *const srcPlanes[3], const MLong srcPitches[3], const MPPContext *ctx, int p) {
  return {srcPlanes[p], srcPitches[p], ctx->SrcConv.lStep[p], mpp::DivShift(ctx->lSrcDivX[p]),
          mpp::DivShift(ctx->lSrcDivY[p])};
}

// Where a cell's chroma comes from: the cell's first row, or the row below
// it (YUYV to I420).
enum ChromaRow { kFirstRow = 0, kLowerRow = 1 };
// Which sampling: unit scale, or nearest with the chroma of the cell's first
// pixel, or nearest with the chroma of its last column (YUYV to YUYV).
enum Sampling { kUnit, kNearestFirst, kNearestLast };

template <Sampling kSampling>
MLong SourceX(const MPPContext *ctx, MLong c) {
  return kSampling == kUnit ? c - mpp::UnitOffsetX(ctx) : mpp::NearestColumn(ctx, c);
}
template <Sampling kSampling>
MLong SourceY(const MPPContext *ctx, MLong r) {
  return kSampling == kUnit ? r - mpp::UnitOffsetY(ctx) : mpp::NearestRow(ctx, r);
}

template <Sampling kSampling, ChromaRow kRow>
MVoid ConvertBand(const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3],
                  const MLong srcPitches[3], const MLong dstPitches[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const SrcPlane y = SourcePlane(srcPlanes, srcPitches, ctx, 0);
  const Advance a0 = DstAdvance(ctx, dstPitches, 0);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    MByte *out = dstPlanes[0] + (r - rect->top) * a0.row;
    const MLong sy = SourceY<kSampling>(ctx, r);
    for (MLong c = rect->left; c < rect->right; ++c, out += a0.col) *out = *y.At(SourceX<kSampling>(ctx, c), sy);
  }
  const bool grey = ctx->SrcConv.dwClass == kClassGrey;
  const SrcPlane u = SourcePlane(srcPlanes, srcPitches, ctx, 1), v = SourcePlane(srcPlanes, srcPitches, ctx, 2);
  const Advance au = DstAdvance(ctx, dstPitches, 1), av = DstAdvance(ctx, dstPitches, 2);
  const MLong cellX = ctx->lDstDivX[1], cellY = ctx->lDstDivY[1];
  for (MLong r = rect->top, j = 0; r < rect->bottom; r += cellY, ++j) {
    const MLong sy = SourceY<kSampling>(ctx, kRow == kLowerRow && r + 1 < rect->bottom ? r + 1 : r);
    MByte *outU = dstPlanes[1] + j * au.row, *outV = dstPlanes[2] + j * av.row;
    for (MLong c = rect->left; c < rect->right; c += cellX, outU += au.col, outV += av.col) {
      if (grey) {
        *outU = *outV = 128;
        continue;
      }
      MLong last = c + cellX - 1 < rect->right ? c + cellX - 1 : rect->right - 1;
      const MLong sx = SourceX<kSampling>(ctx, kSampling == kNearestLast ? last : c);
      *outU = *u.At(sx, sy);
      *outV = *v.At(sx, sy);
    }
  }
}

#define Y2Y_MEMBER(name, body)                                                                  \
  MVoid name(MPP_YUV2YUV_ARGS) {                                                                \
    (void)reserved, (void)stepX, (void)stepY, (void)order;                                      \
    body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);                              \
  }

const auto kUnitCells = ConvertBand<kUnit, kFirstRow>;
const auto kUnitLowerRow = ConvertBand<kUnit, kLowerRow>;
const auto kNearestCells = ConvertBand<kNearestFirst, kFirstRow>;
const auto kNearestLastColumn = ConvertBand<kNearestLast, kFirstRow>;

}  // namespace

// The members (one entry each; the orientation lies in the advances and
// plane pointers the frame prepared).
Y2Y_MEMBER(YUV_TO_YUV_NORESAMPLE_NO_4x4, kUnitCells)
Y2Y_MEMBER(YUV_TO_YUV_NORESAMPLE_NO_1x1, mpp::WalkPixels)
Y2Y_MEMBER(I422_TO_I420_NORESAMPLE_4x4, mpp::WalkPixels)
Y2Y_MEMBER(I422_TO_I420_NORESAMPLE, mpp::WalkPixels)
Y2Y_MEMBER(NV21toI420Fast_NORESAMPLE_R0_4x4, kUnitCells)
Y2Y_MEMBER(NV21VtoI420Fast_NORESAMPLE_R270_4x4, kUnitCells)
Y2Y_MEMBER(NV21VtoI420Fast_NORESAMPLE_R270_2x2, kUnitCells)
Y2Y_MEMBER(YUYVtoI420Fast_NORESAMPLE_R0_4x4, kUnitLowerRow)
Y2Y_MEMBER(YUV422toI420Fast_NORESAMPLE_R0_4x4, kUnitCells)
Y2Y_MEMBER(NV21toNV21Fast_N_RESAMPLE_R0_4x4, kNearestCells)
Y2Y_MEMBER(NV21toNV21Fast_NORESAMPLE_H_Flip_4x4, kUnitCells)
Y2Y_MEMBER(NV21toNV21Fast_NORESAMPLE_V_Flip_4x4, kUnitCells)
Y2Y_MEMBER(NV21toNV21Fast_NORESAMPLE_R180_4x4, kUnitCells)
Y2Y_MEMBER(NV21toNV21Fast_NORESAMPLE_R90_4x4, kUnitCells)
Y2Y_MEMBER(NV21toNV21Fast_NORESAMPLE_R270_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoNV21Fast_NORESAMPLE_R0_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoNV21Fast_NORESAMPLE_H_Flip_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoNV21Fast_NORESAMPLE_V_Flip_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoNV21Fast_NORESAMPLE_R180_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoNV21Fast_NORESAMPLE_SwapXY_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoNV21Fast_NORESAMPLE_R90_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoNV21Fast_NORESAMPLE_R270_4x4, kUnitCells)
Y2Y_MEMBER(YUV422toYUV422Fast_N_RESAMPLE_R0_4x4, kNearestCells)
Y2Y_MEMBER(YUV422toYUV422Fast_NORESAMPLE_H_Flip_4x4, kUnitCells)
Y2Y_MEMBER(YUV422toYUV422Fast_NORESAMPLE_V_Flip_4x4, kUnitCells)
Y2Y_MEMBER(YUV422toYUV422Fast_NORESAMPLE_R180_4x4, kUnitCells)
Y2Y_MEMBER(YUV422toYUV422Fast_NORESAMPLE_R90_4x4, kUnitCells)
Y2Y_MEMBER(YUV422toYUV422Fast_NORESAMPLE_R270_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoYUV422Fast_NORESAMPLE_R0_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoYUV422Fast_NORESAMPLE_H_Flip_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoYUV422Fast_NORESAMPLE_V_Flip_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoYUV422Fast_NORESAMPLE_R180_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoYUV422Fast_NORESAMPLE_SwapXY_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoYUV422Fast_NORESAMPLE_R90_4x4, kUnitCells)
Y2Y_MEMBER(YUVtoYUV422Fast_NORESAMPLE_R270_4x4, kUnitCells)
Y2Y_MEMBER(YUYVtoYUYVFast_N_RESAMPLE_R0_4x4, kNearestLastColumn)

MVoid Yuv2YuvFillC(MPPFastKernels *t) {
  const MPPYuv2YuvFn members[kY2YSlotCount] = {
      YUV_TO_YUV_NORESAMPLE_NO_4x4,
      YUV_TO_YUV_NORESAMPLE_NO_1x1,
      I422_TO_I420_NORESAMPLE_4x4,
      I422_TO_I420_NORESAMPLE,
      NV21toI420Fast_NORESAMPLE_R0_4x4,
      NV21VtoI420Fast_NORESAMPLE_R270_4x4,
      NV21VtoI420Fast_NORESAMPLE_R270_2x2,
      YUYVtoI420Fast_NORESAMPLE_R0_4x4,
      YUV422toI420Fast_NORESAMPLE_R0_4x4,
      NV21toNV21Fast_N_RESAMPLE_R0_4x4,
      NV21toNV21Fast_NORESAMPLE_H_Flip_4x4,
      NV21toNV21Fast_NORESAMPLE_V_Flip_4x4,
      NV21toNV21Fast_NORESAMPLE_R180_4x4,
      NV21toNV21Fast_NORESAMPLE_R90_4x4,
      NV21toNV21Fast_NORESAMPLE_R270_4x4,
      YUVtoNV21Fast_NORESAMPLE_R0_4x4,
      YUVtoNV21Fast_NORESAMPLE_H_Flip_4x4,
      YUVtoNV21Fast_NORESAMPLE_V_Flip_4x4,
      YUVtoNV21Fast_NORESAMPLE_R180_4x4,
      YUVtoNV21Fast_NORESAMPLE_SwapXY_4x4,
      YUVtoNV21Fast_NORESAMPLE_R90_4x4,
      YUVtoNV21Fast_NORESAMPLE_R270_4x4,
      YUV422toYUV422Fast_N_RESAMPLE_R0_4x4,
      YUV422toYUV422Fast_NORESAMPLE_H_Flip_4x4,
      YUV422toYUV422Fast_NORESAMPLE_V_Flip_4x4,
      YUV422toYUV422Fast_NORESAMPLE_R180_4x4,
      YUV422toYUV422Fast_NORESAMPLE_R90_4x4,
      YUV422toYUV422Fast_NORESAMPLE_R270_4x4,
      YUVtoYUV422Fast_NORESAMPLE_R0_4x4,
      YUVtoYUV422Fast_NORESAMPLE_H_Flip_4x4,
      YUVtoYUV422Fast_NORESAMPLE_V_Flip_4x4,
      YUVtoYUV422Fast_NORESAMPLE_R180_4x4,
      YUVtoYUV422Fast_NORESAMPLE_SwapXY_4x4,
      YUVtoYUV422Fast_NORESAMPLE_R90_4x4,
      YUVtoYUV422Fast_NORESAMPLE_R270_4x4,
      YUYVtoYUYVFast_N_RESAMPLE_R0_4x4,
  };
  for (int i = 0; i < kY2YSlotCount; ++i) t->yuv2yuv[i] = members[i];
}

namespace {

enum : MDWord { kSwap = 1, kFlipH = 2, kFlipV = 4 };

MDWord Orientation(const MPPContext *ctx) {
  return (ctx->bSwapXY ? (MDWord)kSwap : 0u) | (ctx->bMirrorH ? (MDWord)kFlipH : 0u) | (ctx->bMirrorV ? (MDWord)kFlipV : 0u);
}

bool IsPlanar(MDWord c) { return c >= 1025 && c <= 1028; }
bool IsSemi420(MDWord c) { return c == 0x70000002u || c == 0x70000003u; }

// The member of an orientation (0..7) from a list of seven in the order
// R0, H_Flip, V_Flip, R180, SwapXY, R90, R270; -1 for 7 or a missing one.
int ByOrientation(MDWord orient, int r0, int hflip, int vflip, int r180, int swap, int r90, int r270) {
  switch (orient) {
    case 0: return r0;
    case kFlipH: return hflip;
    case kFlipV: return vflip;
    case kFlipH | kFlipV: return r180;
    case kSwap: return swap;
    case kSwap | kFlipH: return r90;
    case kSwap | kFlipV: return r270;
    default: return -1;
  }
}

// The selector's rules, in order; -1 when none applies.
int ChooseSlot(const MPPContext *ctx, MLong *order) {
  if (ctx->dwConvKind != 0) return -1;
  const MDWord s = ctx->SrcConv.dwClass, d = ctx->DstConv.dwClass;
  const bool unit = ctx->bUnitScale != 0;
  const bool nearest = !unit && !ctx->bBilinear;
  const MLong mode = ctx->lBlockMode;
  const MDWord orient = Orientation(ctx);
  *order = d == 0x70000002u ? 1 : 0;
  if (((s == 1026 || s == 1027) && d == 1025) || (s == 1025 && (d == 1026 || d == 1027)))
    return unit && !ctx->bMirrorH && !ctx->bSwapXY ? (int)kY2Y_I422_TO_I420_NORESAMPLE_4x4 : -1;
  if (s == d && IsPlanar(s)) {
    if (!unit || orient != 0) return -1;
    return mode == 3 ? (int)kY2Y_YUV_TO_YUV_NORESAMPLE_NO_4x4 : (int)kY2Y_YUV_TO_YUV_NORESAMPLE_NO_1x1;
  }
  if (s == 0x70000002u && d == 1025) {
    if (!unit) return -1;
    // A quarter turn with a vertical mirror only: a horizontal mirror as
    // well (orientation 7) would be written turned the other way.
    if (ctx->bMirrorV) {
      if (!ctx->bSwapXY || ctx->bMirrorH) return -1;
      return mode == 3 ? (int)kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_4x4
                       : mode == 2 ? (int)kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_2x2 : -1;
    }
    // Unturned, block mode 2 (the encoder front end's bands) as well: the
    // 2x2 cells of a 1:1 copy are whole 4x4 cells' quarters, the same bytes.
    return !ctx->bSwapXY && !ctx->bMirrorH && (mode == 3 || mode == 2) ? (int)kY2Y_NV21toI420Fast_NORESAMPLE_R0_4x4
                                                                       : -1;
  }
  if (s == 513 && d == 1025) return unit && orient == 0 && mode == 3 ? (int)kY2Y_YUYVtoI420Fast_NORESAMPLE_R0_4x4 : -1;
  if (s == 0x70000003u && d == 1025) return unit && orient == 0 && mode == 3 ? (int)kY2Y_NV21toI420Fast_NORESAMPLE_R0_4x4 : -1;
  if (s == d && IsSemi420(s)) {
    if (mode != 3) return -1;
    if (nearest) return orient == 0 ? (int)kY2Y_NV21toNV21Fast_N_RESAMPLE_R0_4x4 : -1;
    if (!unit) return -1;
    return ByOrientation(orient, -1, kY2Y_NV21toNV21Fast_NORESAMPLE_H_Flip_4x4, kY2Y_NV21toNV21Fast_NORESAMPLE_V_Flip_4x4,
                         kY2Y_NV21toNV21Fast_NORESAMPLE_R180_4x4, -1, kY2Y_NV21toNV21Fast_NORESAMPLE_R90_4x4,
                         kY2Y_NV21toNV21Fast_NORESAMPLE_R270_4x4);
  }
  if ((IsPlanar(s) || s == kClassGrey) && IsSemi420(d)) {
    if (!unit || mode != 3) return -1;
    return ByOrientation(orient, kY2Y_YUVtoNV21Fast_NORESAMPLE_R0_4x4, kY2Y_YUVtoNV21Fast_NORESAMPLE_H_Flip_4x4,
                         kY2Y_YUVtoNV21Fast_NORESAMPLE_V_Flip_4x4, kY2Y_YUVtoNV21Fast_NORESAMPLE_R180_4x4,
                         kY2Y_YUVtoNV21Fast_NORESAMPLE_SwapXY_4x4, kY2Y_YUVtoNV21Fast_NORESAMPLE_R90_4x4,
                         kY2Y_YUVtoNV21Fast_NORESAMPLE_R270_4x4);
  }
  if (s == 0x70000004u) {
    if (mode != 3) return -1;
    if (d == 1025) return unit && orient == 0 ? (int)kY2Y_YUV422toI420Fast_NORESAMPLE_R0_4x4 : -1;
    if (d != 0x70000004u) return -1;
    if (nearest) return orient == 0 ? (int)kY2Y_YUV422toYUV422Fast_N_RESAMPLE_R0_4x4 : -1;
    if (!unit) return -1;
    return ByOrientation(orient, -1, kY2Y_YUV422toYUV422Fast_NORESAMPLE_H_Flip_4x4,
                         kY2Y_YUV422toYUV422Fast_NORESAMPLE_V_Flip_4x4, kY2Y_YUV422toYUV422Fast_NORESAMPLE_R180_4x4,
                         -1, kY2Y_YUV422toYUV422Fast_NORESAMPLE_R90_4x4, kY2Y_YUV422toYUV422Fast_NORESAMPLE_R270_4x4);
  }
  if ((IsPlanar(s) || s == kClassGrey) && d == 0x70000004u) {
    if (!unit || mode != 3) return -1;
    return ByOrientation(orient, kY2Y_YUVtoYUV422Fast_NORESAMPLE_R0_4x4, kY2Y_YUVtoYUV422Fast_NORESAMPLE_H_Flip_4x4,
                         kY2Y_YUVtoYUV422Fast_NORESAMPLE_V_Flip_4x4, kY2Y_YUVtoYUV422Fast_NORESAMPLE_R180_4x4,
                         kY2Y_YUVtoYUV422Fast_NORESAMPLE_SwapXY_4x4, kY2Y_YUVtoYUV422Fast_NORESAMPLE_R90_4x4,
                         kY2Y_YUVtoYUV422Fast_NORESAMPLE_R270_4x4);
  }
  if (s == 513 && d == 513) return nearest && orient == 0 && mode == 2 ? (int)kY2Y_YUYVtoYUYVFast_N_RESAMPLE_R0_4x4 : -1;
  return -1;
}

// Cell size of a member: 1 for the pixel walkers, 2 for the 2x2 and the
// pair-wise YUYV member, else 4.
MLong CellOf(int slot) {
  switch (slot) {
    case kY2Y_YUV_TO_YUV_NORESAMPLE_NO_1x1:
    case kY2Y_I422_TO_I420_NORESAMPLE_4x4:
    case kY2Y_I422_TO_I420_NORESAMPLE: return 1;
    case kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_2x2:
    case kY2Y_YUYVtoYUYVFast_N_RESAMPLE_R0_4x4: return 2;
    default: return 4;
  }
}

}  // namespace

MPPSlotChoice YUV2YUV_FastSlot(const MRECT *rect, const MPPContext *ctx) {
  MPPSlotChoice choice = {-1, 0};
  const int slot = ChooseSlot(ctx, &choice.order);
  // A band that is not whole cells goes on to the next selector.
  if (slot >= 0 && mpp::WholeCells(rect, CellOf(slot))) choice.slot = slot;
  return choice;
}

MRESULT YUV2YUV_Fast(MPP_KERNEL_ARGS) {
  const MPPSlotChoice choice = YUV2YUV_FastSlot(rect, ctx);
  if (choice.slot < 0) return QM_ERR_UNSUPPORTED;
  ctx->Fast.yuv2yuv[choice.slot](rect, srcPlanes, dstPlanes, srcPitches, dstPitches, 0, ctx->lStepX,
                                 ctx->lStepY, ctx, choice.order);
  return QM_OK;
}
