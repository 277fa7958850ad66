// Row variants of the planar cell resamplers with bilinear luma, byte for
// byte their plain members' pixels: the taps of a run of destination columns
// are found once per call instead of once per pixel, each source row is
// interpolated across once and kept while the next destination row reads it
// again, and the rows are then blended down. Chroma is taken as the cell
// members take it (each destination chroma sample from its group's last
// pixel, never interpolated).
// The blends down are plain loops the compiler turns into vector code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif
#include <stdint.h>

#include "converter/bilinear_rows.h"
#include "converter/fast_common.h"
#include "converter/fast_kernels.h"

namespace {

using mpp::Lerp;
using mpp::Tap;

constexpr MLong kSpan = kMPPAcrossSpan;

MVoid AcrossPlain(const MByte *row, const MPPAcrossPlan *plan, int16_t *out) {
  mpp::AcrossColumns(row, plan, 0, plan->n, out);
}

// Source rows interpolated across the pass's columns: two slots, each with
// the source row it holds (-1 for none).
struct AcrossRows {
  int16_t values[2][kSpan];
  MLong row[2];
};

const int16_t *Across(AcrossRows *a, const MPPContext *ctx, const MPPAcrossPlan &plan, const MByte *plane,
                      MLong pitch, MLong y, MLong keep) {
  for (int k = 0; k < 2; ++k)
    if (a->row[k] == y) return a->values[k];
  const int k = a->row[0] == keep ? 1 : 0;
  const MPPAcrossFn fn = ctx->Fast.across != MNull ? ctx->Fast.across : AcrossPlain;
  fn(plane + (intptr_t)y * pitch, &plan, a->values[k]);
  a->row[k] = y;
  return a->values[k];
}

// The taps of columns [c0, c0 + n) and their groups of 8: a group goes to
// vector code when its 16 source bytes from the first sample lie before
// `end` (past the last column the rectangle reads, inside the clip) and
// hold both samples of every column.
MVoid PlanColumns(const MPPContext *ctx, MLong c0, MLong n, MLong end, MPPAcrossPlan *plan) {
  plan->n = n;
  for (MLong i = 0; i < n; ++i) {
    const Tap t = mpp::BilinearColumn(ctx, c0 + i);
    plan->x0[i] = t.x0;
    plan->x1[i] = t.x1;
    plan->fx[i] = t.fx;
  }
  for (MLong g = 0; g < n / 8; ++g) {
    const MLong *x0 = plan->x0 + 8 * g, *x1 = plan->x1 + 8 * g, *fx = plan->fx + 8 * g;
    const MLong base = x0[0];
    bool fits = base >= 0 && base + 16 <= end;
    for (int k = 0; k < 8 && fits; ++k)
      fits = x0[k] >= base && x1[k] >= base && x0[k] - base < 16 && x1[k] - base < 16;
    plan->vector[g] = fits;
    plan->base[g] = base;
    if (!fits) continue;
    for (int k = 0; k < 8; ++k) {
      plan->offsets[g][k] = (uint8_t)(x0[k] - base);
      plan->offsets[g][8 + k] = (uint8_t)(x1[k] - base);
      plan->fractions[g][k] = (int16_t)(uint16_t)fx[k];
    }
  }
}

}  // namespace

MVoid PlanarBilinearRows(MPP_PLANAR_ARGS) {
  (void)srcDivX, (void)srcDivY, (void)dstDivX, (void)dstDivY, (void)rowPos, (void)stepX, (void)stepY;
  if (mpp::Empty(rect)) return;
  const int sxs = mpp::DivShift(ctx->lSrcDivX[1]), sys = mpp::DivShift(ctx->lSrcDivY[1]);
  const MLong gx = ctx->lDstDivX[1], gy = ctx->lDstDivY[1];  // destination chroma group, 1 or 2
  const int gxs = mpp::DivShift(gx), gys = mpp::DivShift(gy);
  MPPAcrossPlan plan;
  MLong cx[kSpan];  // source chroma column of each destination chroma sample
  AcrossRows across;
  // The columns the rectangle reads end after its last column's second
  // sample (the samples never decrease along a row).
  const MLong end = mpp::BilinearColumn(ctx, rect->right - 1).x1 + 1;
  for (MLong c0 = rect->left; c0 < rect->right; c0 += kSpan) {
    const MLong n = rect->right - c0 < kSpan ? rect->right - c0 : kSpan;
    PlanColumns(ctx, c0, n, end, &plan);
    // The pass's destination chroma samples are consecutive: sample k takes
    // the source chroma column of its group's last pixel.
    MLong chroma = 0;
    for (MLong m = 0; m < n; m += 2)
      for (MLong i = gx - 1; i < 2; i += gx) cx[chroma++] = plan.x0[m + i] >> sxs;
    const intptr_t chromaAt = ((c0 + gx - 1) >> gxs) - (rect->left >> gxs);
    across.row[0] = across.row[1] = -1;
    for (MLong r = rect->top; r < rect->bottom; r += 2) {
      Tap rows[2];
      for (int k = 0; k < 2; ++k) {
        rows[k] = mpp::BilinearRow(ctx, r + k);
        const Tap &y = rows[k];
        const int16_t *h0 = Across(&across, ctx, plan, srcPlanes[0], srcPitches[0], y.x0, y.x1);
        MByte *out = dstPlanes[0] + (intptr_t)(r + k - rect->top) * dstPitches[0] + (c0 - rect->left);
        if (y.fx == 0) {
          for (MLong i = 0; i < n; ++i) out[i] = (MByte)h0[i];
          continue;
        }
        const int16_t *h1 = Across(&across, ctx, plan, srcPlanes[0], srcPitches[0], y.x1, y.x0);
        const MLong f = y.fx;
        for (MLong i = 0; i < n; ++i) out[i] = (MByte)Lerp(h0[i], h1[i], f);
      }
      // Each destination chroma sample of a cell: its group's last pixel.
      for (MLong j = gy - 1; j < 2; j += gy) {
        const MLong sy = rows[j].x0 >> sys;
        const intptr_t dr = (r + j - rect->top) >> gys;
        for (int p = 1; p < 3; ++p) {
          const MByte *src = srcPlanes[p] + (intptr_t)sy * srcPitches[p];
          MByte *dst = dstPlanes[p] + dr * dstPitches[p] + chromaAt;
          for (MLong k = 0; k < chroma; ++k) dst[k] = src[cx[k]];
        }
      }
    }
  }
}

MVoid PlanarBilinearRowsFill(MPPFastKernels *t) {
  t->across = AcrossPlain;
  t->planar[kPl_I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast] = PlanarBilinearRows;
  t->planar[kPl_I422H_To_I422H_REAMPLE_NOROTATE_BILINEAR_Fast] = PlanarBilinearRows;
  t->planar[kPl_I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast] = PlanarBilinearRows;
  t->planar[kPl_I444_To_I444_REAMPLE_BILINEAR_NOROTATE_Fast] = PlanarBilinearRows;
}
