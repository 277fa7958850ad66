// To-YUYV kernel family: its selector and the plain C members.
//
// Packed YUYV (Y0 U Y1 V) destinations from planar YUV, grey, 24-bit RGB
// (bytes blue, green, red) and YUYV itself. The 1x1 members are the pixel
// walk. The 2x2 members write each pixel's luma with one chroma byte of its
// own: U for the pixel that lands on a pair's first position, V for the
// other; the pair's first position is the lower address along the pair's
// axis, so one body serves every orientation class. The 4x4 plain members
// store whole pairs, chroma of a planar source from the pair's second pixel
// in each row; the 4x4 R90 members store the turned pair of two source rows
// with the cell's first chroma sample.
#include <string.h>

#include "converter/byte_rows.h"
#include "converter/fast_common.h"
#include "converter/fast_kernels.h"

namespace {

using mpp::Advance;
using mpp::DstAdvance;

enum SrcKind { kPlanar, kGrey, kRGB };

// One source pixel's Y, U and V.
struct YUV {
  MByte y, u, v;
};

template <SrcKind kKind>
YUV ReadPixel(MByte *const src[3], const MLong pitch[3], const MPPContext *ctx, MLong x, MLong y) {
  if (kKind == kGrey) return {src[0][(intptr_t)y * pitch[0] + x], 128, 128};
  if (kKind == kRGB) {
    const MByte *px = src[0] + (intptr_t)y * pitch[0] + 3 * (intptr_t)x;
    const MDWord *P = ctx->pTable;
    const MDWord b = px[0], g = px[1], r = px[2];
    return {(MByte)((MLong)(P[r] + P[256 + g] + P[512 + b]) >> 16),
            (MByte)((MLong)(P[768 + r] + P[1024 + g] + P[1280 + b]) >> 16),
            (MByte)((MLong)(P[1280 + r] + P[1536 + g] + P[1792 + b]) >> 16)};
  }
  const int sx = mpp::DivShift(ctx->lSrcDivX[1]), sy = mpp::DivShift(ctx->lSrcDivY[1]);
  return {src[0][(intptr_t)y * pitch[0] + x], src[1][(intptr_t)(y >> sy) * pitch[1] + (x >> sx)],
          src[2][(intptr_t)(y >> sy) * pitch[2] + (x >> sx)]};
}

// Source columns of a cell's two columns and rows of its two rows.
MVoid CellColumns(const MPPContext *ctx, bool unit, MLong a, MLong out[2]) {
  for (int k = 0; k < 2; ++k) out[k] = a + k - mpp::UnitOffsetX(ctx);
  if (unit) return;
  for (int k = 0; k < 2; ++k) {
    if (a < ctx->rcDstValid.left)
      out[k] = ctx->rcClip.left;
    else if (a >= ctx->rcDstValid.right - 1)
      out[k] = ctx->rcClip.right - 1;
    else
      out[k] = (MLong)((((int64_t)ctx->lOrgSrcX * 65536) + (int64_t)(a + k - ctx->lOrgDstX) * ctx->lStepX) >> 16);
  }
}
MLong CellRow(const MPPContext *ctx, bool unit, MLong r) {
  return unit ? r - mpp::UnitOffsetY(ctx) : mpp::NearestRow(ctx, r);
}

// 2x2 cells in any orientation class, unit scale or nearest.
template <SrcKind kKind, bool kUnit>
MVoid Cells2x2(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
               const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  // Index (0 or 1) along the pair's axis of the pixel on the pair's first position.
  const int first = ctx->DstConv.lStep[0] > 0 ? 0 : 1;
  for (MLong r = rect->top; r < rect->bottom; r += 2) {
    const MLong ys[2] = {CellRow(ctx, kUnit, r), CellRow(ctx, kUnit, r + 1)};
    for (MLong c = rect->left; c < rect->right; c += 2) {
      MLong xs[2];
      CellColumns(ctx, kUnit, c, xs);
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          const YUV px = ReadPixel<kKind>(src, srcPitch, ctx, xs[i], ys[j]);
          MByte *out = dst[0] + (c + i - rect->left) * a.col + (r + j - rect->top) * a.row;
          out[0] = px.y;
          out[1] = ((ctx->bSwapXY ? j : i) == first) ? px.u : px.v;
        }
    }
  }
}

// 4x4 plain at unit scale: one 32-bit store per destination pair.
template <SrcKind kKind>
MVoid Plain4x4(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
               const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    MByte *out = dst[0] + (intptr_t)(r - rect->top) * dstPitch[0];
    const MLong y = r - oy;
    for (MLong c = rect->left; c < rect->right; c += 2, out += 4) {
      const MLong x = c - ox;
      const YUV p0 = ReadPixel<kKind>(src, srcPitch, ctx, x, y);
      const YUV p1 = ReadPixel<kKind>(src, srcPitch, ctx, x + 1, y);
      // A planar pair takes its second pixel's chroma; an RGB pair its first's.
      const YUV &cp = kKind == kPlanar ? p1 : p0;
      StoreRow32(out, (MDWord)p0.y | (MDWord)cp.u << 8 | (MDWord)p1.y << 16 | (MDWord)cp.v << 24);
    }
  }
}

// 4x4 R90 at unit scale: the pair of column a holds rows B and A, with the
// chroma of the cell's first pixel.
template <SrcKind kKind>
MVoid Turned4x4(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  for (MLong r = rect->top; r < rect->bottom; r += 2)
    for (MLong c = rect->left; c < rect->right; c += 2) {
      const YUV cell = ReadPixel<kKind>(src, srcPitch, ctx, c - ox, r - oy);
      for (int i = 0; i < 2; ++i) {
        const MLong x = c + i - ox;
        const MByte yA = ReadPixel<kKind>(src, srcPitch, ctx, x, r - oy).y;
        const MByte yB = ReadPixel<kKind>(src, srcPitch, ctx, x, r + 1 - oy).y;
        MByte *out = dst[0] + (c + i - rect->left) * a.col + (r - rect->top) * a.row - 2;
        StoreRow32(out, (MDWord)yB | (MDWord)cell.u << 8 | (MDWord)yA << 16 | (MDWord)cell.v << 24);
      }
    }
}

// YUYV to YUYV at unit scale, cells of two source rows by one source group.
enum YuyvTurn { kCopy, kTurn90, kTurn180, kTurn270 };

template <YuyvTurn kTurn>
MVoid YuyvGroups(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                 const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  for (MLong r = rect->top; r < rect->bottom; r += 2)
    for (MLong c = rect->left; c < rect->right; c += 2) {
      const MByte *gA = src[0] + (intptr_t)(r - oy) * srcPitch[0] + 2 * (intptr_t)(c - ox);
      const MByte *gB = gA + srcPitch[0];
      MByte *pA = dst[0] + (c - rect->left) * a.col + (r - rect->top) * a.row;
      switch (kTurn) {
        case kCopy:
          memcpy(pA, gA, 4);
          memcpy(pA + a.row, gB, 4);
          break;
        case kTurn180:
          StoreRow32(pA - 2, (MDWord)gA[2] | (MDWord)gA[1] << 8 | (MDWord)gA[0] << 16 | (MDWord)gA[3] << 24);
          StoreRow32(pA + a.row - 2, (MDWord)gB[2] | (MDWord)gB[1] << 8 | (MDWord)gB[0] << 16 | (MDWord)gB[3] << 24);
          break;
        case kTurn90:
          StoreRow32(pA - 2, (MDWord)gB[0] | (MDWord)gB[1] << 8 | (MDWord)gA[0] << 16 | (MDWord)gA[3] << 24);
          StoreRow32(pA + a.col - 2, (MDWord)gB[2] | (MDWord)gA[1] << 8 | (MDWord)gA[2] << 16 | (MDWord)gB[3] << 24);
          break;
        case kTurn270:
          StoreRow32(pA, (MDWord)gA[0] | (MDWord)gA[1] << 8 | (MDWord)gB[0] << 16 | (MDWord)gB[3] << 24);
          StoreRow32(pA + a.col, (MDWord)gA[2] | (MDWord)gB[1] << 8 | (MDWord)gB[2] << 16 | (MDWord)gA[3] << 24);
          break;
      }
    }
}

#define YV_MEMBER(name, body)                                  \
  MVoid name(MPP_TOYUYV_ARGS) {                                \
    (void)rowPos, (void)stepX, (void)stepY;                    \
    body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx); \
  }

// The members of one source kind, in slot order.
#define YV_SOURCE(P1x1u, P1x1n, P2u, P2n, P4u, P4u90, P4n, kind)                                          \
  YV_MEMBER(P1x1u, mpp::WalkPixels)                                                                       \
  YV_MEMBER(P1x1n, mpp::WalkPixels)                                                                       \
  YV_MEMBER(P2u, (Cells2x2<kind, true>))                                                                  \
  YV_MEMBER(P2u##_MLR, (Cells2x2<kind, true>))                                                            \
  YV_MEMBER(P2u##_R180, (Cells2x2<kind, true>))                                                           \
  YV_MEMBER(P2u##_SXY, (Cells2x2<kind, true>))                                                            \
  YV_MEMBER(P2u##_R270, (Cells2x2<kind, true>))                                                           \
  YV_MEMBER(P2u##_R90, (Cells2x2<kind, true>))                                                            \
  YV_MEMBER(P2n, (Cells2x2<kind, false>))                                                                 \
  YV_MEMBER(P2n##_MLR, (Cells2x2<kind, false>))                                                           \
  YV_MEMBER(P2n##_R180, (Cells2x2<kind, false>))                                                          \
  YV_MEMBER(P2n##_SXY, (Cells2x2<kind, false>))                                                           \
  YV_MEMBER(P2n##_R270, (Cells2x2<kind, false>))                                                          \
  YV_MEMBER(P2n##_R90, (Cells2x2<kind, false>))                                                           \
  YV_MEMBER(P4u, Plain4x4<kind>)                                                                          \
  YV_MEMBER(P4u90, Turned4x4<kind>)                                                                       \
  /* never selected: the body of the 2x2 nearest sibling */                                               \
  YV_MEMBER(P4n, (Cells2x2<kind, false>))

}  // namespace

YV_SOURCE(I420_To_YUYV_NOREAMPLE_ROTATE_Fast, I420_To_YUYV_Fast, I420_To_YUYV_Fast_NORESAMPLE_2x2,
          I420_To_YUYV_Fast_2x2, I420toYUYVFast_NORESAMPLE, I420toYUYVFast_NORESAMPLE_90, I420toYUYVFast_RESAMPLE,
          kPlanar)
YV_SOURCE(RGB24_To_YUYV_NOREAMPLE_ROTATE_Fast, RGB24_To_YUYV_Fast, RGB24_To_YUYV_Fast_NORESAMPLE_2x2,
          RGB24_To_YUYV_Fast_2x2, RGB24toYUYVFast_NORESAMPLE, RGB24toYUYVFast_NORESAMPLE_90,
          RGB24toYUYVFast_RESAMPLE, kRGB)
YV_SOURCE(Gray_To_YUYV_NOREAMPLE_ROTATE_Fast, Gray_To_YUYV_Fast, Gray_To_YUYV_Fast_NORESAMPLE_2x2,
          Gray_To_YUYV_Fast_2x2, GraytoYUYVFast_NORESAMPLE, GraytoYUYVFast_NORESAMPLE_90, GraytoYUYVFast_RESAMPLE,
          kGrey)
// No selector names it: the body of the 2x2 nearest R90 sibling.
YV_MEMBER(I420toYUYVFast_RESAMPLE_90, (Cells2x2<kPlanar, false>))
YV_MEMBER(YUYVtoYUYVFast_NORESAMPLE, YuyvGroups<kCopy>)
YV_MEMBER(YUYVtoYUYVFast_NORESAMPLE_90, YuyvGroups<kTurn90>)
YV_MEMBER(YUYVtoYUYVFast_NORESAMPLE_180, YuyvGroups<kTurn180>)
YV_MEMBER(YUYVtoYUYVFast_NORESAMPLE_270, YuyvGroups<kTurn270>)
// The empty entry no selector calls.
MVoid I420toYUYVFast(MPP_TOYUYV_ARGS) {}

#define YV_SLOTS(P1x1u, P1x1n, P2u, P2n, P4u, P4u90, P4n)                                                   \
  P1x1u, P1x1n, P2u, P2u##_MLR, P2u##_R180, P2u##_SXY, P2u##_R270, P2u##_R90, P2n, P2n##_MLR, P2n##_R180, \
      P2n##_SXY, P2n##_R270, P2n##_R90, P4u, P4u90, P4n

MVoid ToYuyvFillC(MPPFastKernels *t) {
  const MPPToYuyvFn members[kYvSlotCount] = {
      YV_SLOTS(I420_To_YUYV_NOREAMPLE_ROTATE_Fast, I420_To_YUYV_Fast, I420_To_YUYV_Fast_NORESAMPLE_2x2,
               I420_To_YUYV_Fast_2x2, I420toYUYVFast_NORESAMPLE, I420toYUYVFast_NORESAMPLE_90,
               I420toYUYVFast_RESAMPLE),
      I420toYUYVFast_RESAMPLE_90,
      YV_SLOTS(RGB24_To_YUYV_NOREAMPLE_ROTATE_Fast, RGB24_To_YUYV_Fast, RGB24_To_YUYV_Fast_NORESAMPLE_2x2,
               RGB24_To_YUYV_Fast_2x2, RGB24toYUYVFast_NORESAMPLE, RGB24toYUYVFast_NORESAMPLE_90,
               RGB24toYUYVFast_RESAMPLE),
      YV_SLOTS(Gray_To_YUYV_NOREAMPLE_ROTATE_Fast, Gray_To_YUYV_Fast, Gray_To_YUYV_Fast_NORESAMPLE_2x2,
               Gray_To_YUYV_Fast_2x2, GraytoYUYVFast_NORESAMPLE, GraytoYUYVFast_NORESAMPLE_90,
               GraytoYUYVFast_RESAMPLE),
      YUYVtoYUYVFast_NORESAMPLE,
      YUYVtoYUYVFast_NORESAMPLE_90,
      YUYVtoYUYVFast_NORESAMPLE_180,
      YUYVtoYUYVFast_NORESAMPLE_270,
  };
  for (int i = 0; i < kYvSlotCount; ++i) t->toYuyv[i] = members[i];
}

namespace {

// Shapes of one source kind, offsets from its first slot.
enum Shape {
  kWalkUnit = 0,
  kWalkNearest = 1,
  kCellUnit = 2,      // + orientation class
  kCellNearest = 8,   // + orientation class
  kPlainUnit4 = 14,
  kTurnedUnit4 = 15,
  kPlainNearest4 = 16,
};
// Orientation classes in the order of the 2x2 members.
enum OrientClass { kPlain, kMLR, kR180, kSXY, kR270, kR90 };

OrientClass ClassOf(const MPPContext *ctx) {
  if (!ctx->bSwapXY) return !ctx->bMirrorH ? kPlain : ctx->bMirrorV ? kR180 : kMLR;
  if (ctx->bMirrorH) return kR90;
  return ctx->bMirrorV ? kR270 : kSXY;
}

int ChooseSlot(const MPPContext *ctx) {
  if (ctx->DstConv.dwClass != 513) return -1;
  const MDWord s = ctx->SrcConv.dwClass;
  const bool unit = ctx->lStepX == 0x10000 && ctx->lStepY == 0x10000;
  const MLong mode = ctx->lBlockMode;
  const OrientClass oc = ClassOf(ctx);
  if (ctx->dwConvKind == 0 && s == 513) {
    if (!unit || mode != 3) return -1;
    if (oc == kPlain) return ctx->bMirrorV ? -1 : (int)kYv_YUYVtoYUYVFast_NORESAMPLE;
    if (oc == kR90) return kYv_YUYVtoYUYVFast_NORESAMPLE_90;
    if (oc == kR180) return kYv_YUYVtoYUYVFast_NORESAMPLE_180;
    if (oc == kR270) return kYv_YUYVtoYUYVFast_NORESAMPLE_270;
    return -1;
  }
  int base;
  if (ctx->dwConvKind == 0 && s >= 1025 && s <= 1028 && ctx->SrcConv.bPlanar) {
    base = kYv_I420_To_YUYV_NOREAMPLE_ROTATE_Fast;
  } else if (ctx->dwConvKind == 0 && s == kClassGrey) {
    base = kYv_Gray_To_YUYV_NOREAMPLE_ROTATE_Fast;
  } else if (ctx->dwConvKind == 3 && s == kClassRGB && ctx->SrcConv.lBitsPerPixel == 24) {
    if (ctx->lSrcMaskPos[0] == 0 && ctx->lSrcMaskPos[1] == 8 && ctx->lSrcMaskPos[2] == 16) return -1;
    // Channels narrower than a byte are the generic kernel's (the members read bytes).
    if (ctx->lSrcMaskSize[0] != 8 || ctx->lSrcMaskSize[1] != 8 || ctx->lSrcMaskSize[2] != 8) return -1;
    base = kYv_RGB24_To_YUYV_NOREAMPLE_ROTATE_Fast;
  } else {
    return -1;
  }
  if (!unit && ctx->bBilinear) return -1;
  if (mode != 2 && mode != 3) return base + (unit ? kWalkUnit : kWalkNearest);
  if (unit) {
    if (oc == kPlain) return base + (mode == 3 ? kPlainUnit4 : kCellUnit + kPlain);
    if (oc == kR90) return base + (mode == 3 && s == 1025 ? kTurnedUnit4 : kCellUnit + kR90);
    return base + kCellUnit + oc;
  }
  if (oc == kPlain && !ctx->bMirrorV && mode == 3) return base + kPlainNearest4;
  return base + kCellNearest + oc;
}

// The cell each member steps by (1 for the walks).
MLong CellOf(int slot) {
  if (slot >= kYv_YUYVtoYUYVFast_NORESAMPLE) return 2;
  const int base = slot >= kYv_Gray_To_YUYV_NOREAMPLE_ROTATE_Fast    ? kYv_Gray_To_YUYV_NOREAMPLE_ROTATE_Fast
                   : slot >= kYv_RGB24_To_YUYV_NOREAMPLE_ROTATE_Fast ? kYv_RGB24_To_YUYV_NOREAMPLE_ROTATE_Fast
                                                                     : kYv_I420_To_YUYV_NOREAMPLE_ROTATE_Fast;
  const int shape = slot - base;
  if (shape <= kWalkNearest) return 1;
  return shape >= kPlainUnit4 ? 4 : 2;
}

}  // namespace

MPPSlotChoice YUV_YUV_C_FASTSlot(const MRECT *rect, const MPPContext *ctx) {
  MPPSlotChoice choice = {-1, 0};
  const int slot = ChooseSlot(ctx);
  if (slot >= 0 && mpp::WholeCells(rect, CellOf(slot))) choice.slot = slot;
  return choice;
}

MRESULT YUV_YUV_C_FAST(MPP_KERNEL_ARGS) {
  const MPPSlotChoice choice = YUV_YUV_C_FASTSlot(rect, ctx);
  if (choice.slot < 0) return QM_ERR_UNSUPPORTED;
  ctx->Fast.toYuyv[choice.slot](rect, srcPlanes, dstPlanes, srcPitches, dstPitches, mpp::RowPosition(ctx, rect),
                                ctx->lStepX, ctx->lStepY, ctx);
  return QM_OK;
}
