// Planar YUV kernel family: its selector and the plain C members.
//
// Between the planar classes I420, I422H, I422V and I444: turned copies and
// I420 into 4:2:2 turned by a quarter (the pixel walk), and resampling
// without orientation in 2x2 cells, nearest or with bilinear luma. A cell's
// chroma samples each take the chroma of the last pixel of their group in
// the cell (row A's and row B's for I422H, column a's and b's for I422V),
// chroma never interpolated.
#include "converter/bilinear_taps.h"
#include "converter/fast_common.h"
#include "converter/fast_kernels.h"

namespace {

using mpp::BilinearRow;
using mpp::BilinearTap;
using mpp::Tap;

// Nearest columns of a cell: the clamp decided on the cell's first column.
MVoid NearestColumns(const MPPContext *ctx, MLong a, Tap out[2]) {
  for (int k = 0; k < 2; ++k) {
    MLong x;
    if (a < ctx->rcDstValid.left)
      x = ctx->rcClip.left;
    else if (a >= ctx->rcDstValid.right - 1)
      x = ctx->rcClip.right - 1;
    else
      x = (MLong)((((int64_t)ctx->lOrgSrcX * 65536) + (int64_t)(a + k - ctx->lOrgDstX) * ctx->lStepX) >> 16);
    out[k] = {x, x, 0};
  }
}

MLong Interpolate(const MByte *r0, const MByte *r1, const Tap &x, const Tap &y) {
  return mpp::Lerp(mpp::Lerp(r0[x.x0], r0[x.x1], x.fx), mpp::Lerp(r1[x.x0], r1[x.x1], x.fx), y.fx);
}

template <bool kBilinear>
MVoid ResampleCells(const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3],
                    const MLong srcPitches[3], const MLong dstPitches[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const int sxs = mpp::DivShift(ctx->lSrcDivX[1]), sys = mpp::DivShift(ctx->lSrcDivY[1]);
  const MLong gx = ctx->lDstDivX[1], gy = ctx->lDstDivY[1];  // destination chroma group
  const MRECT &clip = ctx->rcClip;
  for (MLong r = rect->top; r < rect->bottom; r += 2) {
    Tap rows[2];
    for (int k = 0; k < 2; ++k) {
      if (kBilinear) {
        rows[k] = BilinearRow(ctx, r + k);
      } else {
        const MLong y = mpp::NearestRow(ctx, r + k);
        rows[k] = {y, y, 0};
      }
    }
    for (MLong c = rect->left; c < rect->right; c += 2) {
      Tap cols[2];
      if (kBilinear) {
        for (int k = 0; k < 2; ++k)
          cols[k] = BilinearTap(c + k, ctx->lOrgDstX, ctx->lOrgSrcX, ctx->lStepX, ctx->rcDstValid.left,
                                ctx->rcDstValid.right, clip.left, clip.right);
      } else {
        NearestColumns(ctx, c, cols);
      }
      for (int k = 0; k < 2; ++k) {
        const MByte *r0 = srcPlanes[0] + (intptr_t)rows[k].x0 * srcPitches[0];
        const MByte *r1 = srcPlanes[0] + (intptr_t)rows[k].x1 * srcPitches[0];
        MByte *out = dstPlanes[0] + (intptr_t)(r + k - rect->top) * dstPitches[0] + (c - rect->left);
        for (int m = 0; m < 2; ++m) out[m] = (MByte)(kBilinear ? Interpolate(r0, r1, cols[m], rows[k]) : r0[cols[m].x0]);
      }
      // Each destination chroma sample of the cell: its group's last pixel.
      for (MLong j = gy - 1; j < 2; j += gy)
        for (MLong i = gx - 1; i < 2; i += gx) {
          const MLong sx = cols[i].x0 >> sxs, sy = rows[j].x0 >> sys;
          const intptr_t dr = (r + j - rect->top) / gy, dc = (c + i) / gx - rect->left / gx;
          for (int p = 1; p < 3; ++p)
            dstPlanes[p][dr * dstPitches[p] + dc] = srcPlanes[p][(intptr_t)sy * srcPitches[p] + sx];
        }
    }
  }
}

#define PL_MEMBER(name, body)                                                                  \
  MVoid name(MPP_PLANAR_ARGS) {                                                                \
    (void)srcDivX, (void)srcDivY, (void)dstDivX, (void)dstDivY, (void)rowPos, (void)stepX, (void)stepY; \
    body(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);                             \
  }

const auto kNearestCells = ResampleCells<false>;
const auto kBilinearCells = ResampleCells<true>;

}  // namespace

PL_MEMBER(YUV_To_YUV_NOREAMPLE_ROTATE_Fast, mpp::WalkPixels)
PL_MEMBER(I420_To_I422_Fast_NORESAMPLE_90, mpp::WalkPixels)
PL_MEMBER(I420_To_I422_Fast_90, mpp::WalkPixels)
PL_MEMBER(I420_To_I420_REAMPLE_NOROTATE_Fast, kNearestCells)
PL_MEMBER(I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast, kBilinearCells)
PL_MEMBER(I422H_To_I422H_REAMPLE_NOROTATE_Fast, kNearestCells)
PL_MEMBER(I422H_To_I422H_REAMPLE_NOROTATE_BILINEAR_Fast, kBilinearCells)
PL_MEMBER(I422V_To_I422V_REAMPLE_NOROTATE_Fast, kNearestCells)
PL_MEMBER(I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast, kBilinearCells)
PL_MEMBER(I444_To_I444_REAMPLE_NOROTATE_Fast, kNearestCells)
PL_MEMBER(I444_To_I444_REAMPLE_BILINEAR_NOROTATE_Fast, kBilinearCells)
// Entries no selector calls: the bodies of their nearest selected siblings.
PL_MEMBER(YUV_To_YUV_NOREAMPLE_ROTATE_Fast_4x4, mpp::WalkPixels)
PL_MEMBER(I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast_1x1, kBilinearCells)
PL_MEMBER(I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast_4x4, kBilinearCells)

// No selector calls these two: an I420 source to packed YUYV turned by a
// quarter at unit scale, the rectangle in source coordinates from (0, 0),
// the destination plane at the pixel that the rectangle's first column's
// bottom row lands on (pairs hold two source rows); and an empty entry.
MVoid I420_To_YUYV_Fast_NORESAMPLE_90(const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3],
                                      const MLong srcPitches[3], const MLong dstPitches[3]) {
  if (mpp::Empty(rect)) return;
  for (MLong r = rect->top; r + 1 < rect->bottom; r += 2)
    for (MLong c = rect->left; c < rect->right; ++c) {
      MByte *out = dstPlanes[0] + (intptr_t)(c - rect->left) * dstPitches[0] - 2 * (r - rect->top);
      const MByte *ya = srcPlanes[0] + (intptr_t)r * srcPitches[0] + c;
      const intptr_t ci = (intptr_t)(r >> 1) * srcPitches[1] + (c >> 1);
      out[0] = ya[srcPitches[0]];
      out[1] = srcPlanes[1][ci];
      out[2] = ya[0];
      out[3] = srcPlanes[2][(intptr_t)(r >> 1) * srcPitches[2] + (c >> 1)];
    }
}
MVoid I420_To_YUYV_Fast_90(MPP_PLANAR_ARGS) {}

MVoid PlanarYuvFillC(MPPFastKernels *t) {
  const MPPPlanarFn members[kPlSlotCount] = {
      YUV_To_YUV_NOREAMPLE_ROTATE_Fast,
      I420_To_I422_Fast_NORESAMPLE_90,
      I420_To_I422_Fast_90,
      I420_To_I420_REAMPLE_NOROTATE_Fast,
      I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast,
      I422H_To_I422H_REAMPLE_NOROTATE_Fast,
      I422H_To_I422H_REAMPLE_NOROTATE_BILINEAR_Fast,
      I422V_To_I422V_REAMPLE_NOROTATE_Fast,
      I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast,
      I444_To_I444_REAMPLE_NOROTATE_Fast,
      I444_To_I444_REAMPLE_BILINEAR_NOROTATE_Fast,
  };
  for (int i = 0; i < kPlSlotCount; ++i) t->planar[i] = members[i];
}

namespace {

struct CellPair {
  MDWord cls;
  int nearest, bilinear;
};
const CellPair kCellMembers[] = {
    {1025, kPl_I420_To_I420_REAMPLE_NOROTATE_Fast, kPl_I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast},
    {1027, kPl_I422H_To_I422H_REAMPLE_NOROTATE_Fast, kPl_I422H_To_I422H_REAMPLE_NOROTATE_BILINEAR_Fast},
    {1026, kPl_I422V_To_I422V_REAMPLE_NOROTATE_Fast, kPl_I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast},
    {1028, kPl_I444_To_I444_REAMPLE_NOROTATE_Fast, kPl_I444_To_I444_REAMPLE_BILINEAR_NOROTATE_Fast},
};

int ChooseSlot(const MPPContext *ctx) {
  if (ctx->dwConvKind != 0) return -1;
  const MDWord s = ctx->SrcConv.dwClass, d = ctx->DstConv.dwClass;
  const bool unit = ctx->lStepX == 0x10000 && ctx->lStepY == 0x10000;
  const bool noFlag = !ctx->bSwapXY && !ctx->bMirrorH && !ctx->bMirrorV;
  const bool r90 = ctx->bSwapXY && ctx->bMirrorH;
  if (s == 1025 && (d == 1026 || d == 1027)) {
    if (unit) return r90 ? kPl_I420_To_I422_Fast_NORESAMPLE_90 : -1;
    if (ctx->bBilinear) return -1;
    return noFlag || r90 ? kPl_I420_To_I422_Fast_90 : -1;
  }
  if (s != d) return -1;
  for (const CellPair &m : kCellMembers) {
    if (m.cls != s) continue;
    if (unit) return kPl_YUV_To_YUV_NOREAMPLE_ROTATE_Fast;
    if (!noFlag) return -1;
    if (ctx->lBlockMode == 3 && !ctx->bBilinear) return m.nearest;
    if (ctx->lBlockMode == 2 && ctx->bBilinear) return m.bilinear;
    return -1;
  }
  return -1;
}

}  // namespace

MPPSlotChoice I420_To_I422_FastSlot(const MRECT *rect, const MPPContext *ctx) {
  MPPSlotChoice choice = {-1, 0};
  const int slot = ChooseSlot(ctx);
  // The cell resamplers take only bands of whole 2x2 cells.
  const bool cells = slot >= kPl_I420_To_I420_REAMPLE_NOROTATE_Fast;
  if (slot >= 0 && (!cells || mpp::WholeCells(rect, 2))) choice.slot = slot;
  return choice;
}

MRESULT I420_To_I422_Fast(MPP_KERNEL_ARGS) {
  const MPPSlotChoice choice = I420_To_I422_FastSlot(rect, ctx);
  if (choice.slot < 0) return QM_ERR_UNSUPPORTED;
  const MLong srcDivX[2] = {ctx->lSrcDivX[0], ctx->lSrcDivX[1]}, srcDivY[2] = {ctx->lSrcDivY[0], ctx->lSrcDivY[1]};
  const MLong dstDivX[2] = {ctx->lDstDivX[0], ctx->lDstDivX[1]}, dstDivY[2] = {ctx->lDstDivY[0], ctx->lDstDivY[1]};
  const MLong rowPos = mpp::RowPosition(ctx, rect);
  ctx->Fast.planar[choice.slot](rect, srcPlanes, dstPlanes, srcPitches, dstPitches, srcDivX, srcDivY, dstDivX,
                                dstDivY, rowPos, ctx->lStepX, ctx->lStepY, ctx);
  return QM_OK;
}
