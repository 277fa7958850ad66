// yuv_vector_body.h - the vector variants of the camera members, written
// once over an instruction set's row operations (`Ops`) and instantiated by
// each instruction set's file. Each variant takes the vector path only where
// it writes its reference's bytes for certain (even origins and cells, the
// rectangle's samples inside the clip rectangle) and calls the reference
// otherwise.
//
// Ops provides blocks of a fixed size; the tails run here one sample at a time:
//   kPairs; SplitPairs(src, a, b): kPairs byte pairs into two rows
//   MergePairs(a, b, dst): the reverse
//   kYuyv; YuyvLuma(src, y), YuyvSplit(src, y, u, v), PackYuyv(y, u, v, dst):
//     kYuyv pixels of packed YUYV
//   Turn8x8(src, pitch, dst, dstPitch): dst[i x dstPitch + j] = src[j x pitch + i]
//     for an 8x8 block (pitches signed); only for FillTurns
//   kHalf; Evens(src, dst): kHalf even bytes of 2 kHalf; HalfRow(src, dst):
//     kHalf floor means of byte pairs; HalfRows(a, b, dst): the floor mean of
//     two rows' HalfRow results
#ifndef QM_CONVERTER_YUV_VECTOR_BODY_H
#define QM_CONVERTER_YUV_VECTOR_BODY_H

#include <string.h>

#include "converter/fast_common.h"
#include "converter/fast_kernels.h"

namespace mpp {

template <class Ops>
struct VectorBody {
  // Rows of n outputs in blocks of B; the last block is moved back to end
  // at the row's end (overlapping its neighbour, the same bytes), so that
  // only rows shorter than a block run one sample at a time.
  template <int B, class Block, class One>
  static void Blocks(MLong n, Block block, One one) {
    if (n < B) {
      for (MLong i = 0; i < n; ++i) one(i);
      return;
    }
    for (MLong i = 0; i + B <= n; i += B) block(i);
    if (n % B) block(n - B);
  }
  static void SplitPairs(const MByte *s, MByte *a, MByte *b, MLong n) {
    Blocks<Ops::kPairs>(n, [&](MLong i) { Ops::SplitPairs(s + 2 * i, a + i, b + i); },
                        [&](MLong i) { a[i] = s[2 * i], b[i] = s[2 * i + 1]; });
  }
  static void MergePairs(const MByte *a, const MByte *b, MByte *d, MLong n) {
    Blocks<Ops::kPairs>(n, [&](MLong i) { Ops::MergePairs(a + i, b + i, d + 2 * i); },
                        [&](MLong i) { d[2 * i] = a[i], d[2 * i + 1] = b[i]; });
  }
  // Packed YUYV rows of n pixels (n even); the splits and packs count pairs.
  static void YuyvLuma(const MByte *s, MByte *y, MLong n) {
    Blocks<Ops::kYuyv>(n, [&](MLong i) { Ops::YuyvLuma(s + 2 * i, y + i); },
                       [&](MLong i) { y[i] = s[2 * i]; });
  }
  static void YuyvSplit(const MByte *s, MByte *y, MByte *u, MByte *v, MLong n) {
    Blocks<Ops::kYuyv / 2>(n / 2, [&](MLong k) { Ops::YuyvSplit(s + 4 * k, y + 2 * k, u + k, v + k); },
                       [&](MLong k) { y[2 * k] = s[4 * k], u[k] = s[4 * k + 1], y[2 * k + 1] = s[4 * k + 2], v[k] = s[4 * k + 3]; });
  }
  static void PackYuyv(const MByte *y, const MByte *u, const MByte *v, MByte *d, MLong n) {
    Blocks<Ops::kYuyv / 2>(n / 2, [&](MLong k) { Ops::PackYuyv(y + 2 * k, u + k, v + k, d + 4 * k); },
                       [&](MLong k) { d[4 * k] = y[2 * k], d[4 * k + 1] = u[k], d[4 * k + 2] = y[2 * k + 1], d[4 * k + 3] = v[k]; });
  }

  // n outputs from byte pairs of s (and t): even bytes, pair means, or the
  // mean of two rows' pair means (floors). The even bytes' blocks read the
  // odd byte after their last output, so they stop one output short of the
  // row's end.
  static void Evens(const MByte *s, MByte *d, MLong n) {
    if (n > 0) d[n - 1] = s[2 * (n - 1)];
    Blocks<Ops::kHalf>(n - 1, [&](MLong i) { Ops::Evens(s + 2 * i, d + i); }, [&](MLong i) { d[i] = s[2 * i]; });
  }
  static void HalfRow(const MByte *s, MByte *d, MLong n) {
    Blocks<Ops::kHalf>(n, [&](MLong i) { Ops::HalfRow(s + 2 * i, d + i); },
                       [&](MLong i) { d[i] = (MByte)((s[2 * i] + s[2 * i + 1]) >> 1); });
  }
  static void HalfRows(const MByte *s, const MByte *t, MByte *d, MLong n) {
    Blocks<Ops::kHalf>(n, [&](MLong i) { Ops::HalfRows(s + 2 * i, t + 2 * i, d + i); },
                       [&](MLong i) {
                         d[i] = (MByte)((((s[2 * i] + s[2 * i + 1]) >> 1) + ((t[2 * i] + t[2 * i + 1]) >> 1)) >> 1);
                       });
  }

  // I420 halved in both directions without orientation, in 2x2 cells,
  // nearest or with bilinear luma: the cells whose columns need no clamp
  // here, the others by the plain member (bilinear: its row variant; whole
  // cells either side).
  template <bool kBilinear>
  static MVoid I420Half(MPP_PLANAR_ARGS) {
    const MPPPlanarFn reference =
        kBilinear ? PlanarBilinearRows : I420_To_I420_REAMPLE_NOROTATE_Fast;
    const MLong left = rect->left, right = rect->right;
    // Columns c with the vector path: inside the valid columns (and, bilinear,
    // with the second sample inside the clip rectangle).
    MLong lo = ctx->rcDstValid.left > left ? ctx->rcDstValid.left : left;
    lo += (lo - left) & 1;
    MLong hi = ctx->rcDstValid.right - 1;  // cells start below it
    if (kBilinear) {
      const MLong lastX0 = ctx->rcClip.right - 2;  // x0 + 1 stays inside
      const MLong cMax = (lastX0 - ctx->lOrgSrcX) / 2 + ctx->lOrgDstX + 1;
      if (cMax < hi) hi = cMax;
    }
    MLong end = hi < right ? hi : right;  // cells [lo, end) of whole pairs
    end = lo + (end - lo) / 2 * 2;
    const bool fit = ctx->lStepX == 0x20000 && ctx->lStepY == 0x20000 && ctx->SrcConv.dwClass == kClassI420 &&
                     ctx->DstConv.dwClass == kClassI420 && !ctx->bSwapXY && !ctx->bMirrorH && !ctx->bMirrorV &&
                     !Empty(rect) && end > lo && (left & 1) == 0;
    if (!fit)
      return reference(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, srcDivX, srcDivY, dstDivX, dstDivY, rowPos,
                       stepX, stepY, ctx);
    // The clamped columns either side.
    const MRECT sides[2] = {{left, rect->top, lo, rect->bottom}, {end, rect->top, right, rect->bottom}};
    for (const MRECT &sr : sides) {
      if (sr.right <= sr.left) continue;
      MByte *planes[3] = {dstPlanes[0] + (sr.left - left), dstPlanes[1] + (sr.left / 2 - left / 2),
                          dstPlanes[2] + (sr.left / 2 - left / 2)};
      reference(&sr, srcPlanes, planes, srcPitches, dstPitches, srcDivX, srcDivY, dstDivX, dstDivY, rowPos, stepX,
                stepY, ctx);
    }
    const MLong x0 = ctx->lOrgSrcX + 2 * (lo - ctx->lOrgDstX), n = end - lo;
    MByte *const out0 = dstPlanes[0] + (lo - left);
    const intptr_t outC = lo / 2 - left / 2;
    for (MLong r = rect->top; r < rect->bottom; r += 2) {
      MLong chromaRow = 0;
      for (int k = 0; k < 2; ++k) {
        MByte *out = out0 + (r + k - rect->top) * (intptr_t)dstPitches[0];
        MLong y0, y1;
        if (kBilinear) {
          const int64_t pos = ((int64_t)ctx->lOrgSrcY * 65536) + (int64_t)(r + k - ctx->lOrgDstY + 1) * 0x20000 -
                              0x10000 - 32768;
          const MLong last = ctx->rcClip.bottom - 1;
          if (pos < (int64_t)ctx->rcClip.top * 65536)
            y0 = y1 = ctx->rcClip.top;
          else
            y0 = (MLong)(pos >> 16), y1 = y0 >= last ? (y0 = last) : y0 + 1;
        } else {
          y0 = y1 = NearestRow(ctx, r + k);
        }
        const MByte *row0 = srcPlanes[0] + (intptr_t)y0 * srcPitches[0] + x0;
        if (!kBilinear)
          Evens(row0, out, n);
        else if (y1 == y0)
          HalfRow(row0, out, n);
        else
          HalfRows(row0, srcPlanes[0] + (intptr_t)y1 * srcPitches[0] + x0, out, n);
        chromaRow = y0 >> 1;
      }
      // Each cell's chroma: at the source position of its pixel (B, b).
      const intptr_t dr = (r - rect->top) / 2;
      for (int p = 1; p < 3; ++p)
        Evens(srcPlanes[p] + (intptr_t)chromaRow * srcPitches[p] + ((x0 + 2) >> 1),
              dstPlanes[p] + dr * dstPitches[p] + outC, n / 2);
    }
  }

  // A w x h block of a byte plane turned: sample (c, r) goes to
  // dst + c x colAdv + r x rowAdv, rowAdv being +1 or -1 (a reversed
  // destination row reads the source rows upwards and stores from its
  // lowest address).
  static void TurnPlane(const MByte *src, intptr_t pitch, MByte *dst, intptr_t colAdv, intptr_t rowAdv, MLong w,
                        MLong h) {
    MLong r = 0;
    for (; r + 8 <= h; r += 8) {
      const MByte *first = src + (intptr_t)(rowAdv > 0 ? r : r + 7) * pitch;
      const intptr_t step = rowAdv > 0 ? pitch : -pitch;
      MByte *out = dst + (rowAdv > 0 ? r : -(intptr_t)(r + 7));
      // Narrow bands walk the source down its rows: ask early for the rows
      // of the block after next (each is likely a page of its own).
      for (int j = 0; j < 8 && r + 16 + j < h; ++j) __builtin_prefetch(src + (r + 16 + j) * pitch);
      MLong c = 0;
      for (; c + 8 <= w; c += 8) Ops::Turn8x8(first + c, step, out + c * colAdv, colAdv);
      for (; c < w; ++c)
        for (int j = 0; j < 8; ++j) dst[c * colAdv + (r + j) * rowAdv] = src[(r + j) * pitch + c];
    }
    for (; r < h; ++r)
      for (MLong c = 0; c < w; ++c) dst[c * colAdv + r * rowAdv] = src[r * pitch + c];
  }

  // Whether the vector paths write the reference's bytes: unit scale, even
  // offsets, an even rectangle inside an even frame, and the source samples
  // inside the clip rectangle.
  static bool EvenUnitBand(const MRECT *rect, const MPPContext *ctx) {
    const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx);
    const MRECT &f = ctx->rcAlignedFrame, &k = ctx->rcClip;
    if (ctx->lStepX != 0x10000 || ctx->lStepY != 0x10000 || ((ox | oy) & 1)) return false;
    if ((rect->left | rect->top | rect->right | rect->bottom | f.left | f.top | f.right | f.bottom) & 1) return false;
    return rect->left - ox >= k.left && rect->right - ox <= k.right && rect->top - oy >= k.top &&
           rect->bottom - oy <= k.bottom;
  }

  // Semi-planar 4:2:0 to I420, no orientation.
  static MVoid NV21toI420_R0(MPP_YUV2YUV_ARGS) {
    if (!EvenUnitBand(rect, ctx))
      return NV21toI420Fast_NORESAMPLE_R0_4x4(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX,
                                              stepY, ctx, order);
    const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx), w = rect->right - rect->left;
    CopyLuma(rect, srcPlanes[0] + (rect->left - ox), srcPitches[0], oy, dstPlanes[0], dstPitches[0]);
    const bool uFirst = srcPlanes[1] < srcPlanes[2];
    const MByte *pairs = uFirst ? srcPlanes[1] : srcPlanes[2];
    for (MLong r = rect->top, j = 0; r < rect->bottom; r += 2, ++j) {
      const MByte *row = pairs + ((r - oy) >> 1) * (intptr_t)srcPitches[1] + (rect->left - ox);
      MByte *u = dstPlanes[1] + j * (intptr_t)dstPitches[1], *v = dstPlanes[2] + j * (intptr_t)dstPitches[2];
      uFirst ? SplitPairs(row, u, v, w / 2) : SplitPairs(row, v, u, w / 2);
    }
  }

  // I420 or grey to semi-planar 4:2:0, no orientation.
  static MVoid I420toNV21_R0(MPP_YUV2YUV_ARGS) {
    const MDWord s = ctx->SrcConv.dwClass;
    if (!EvenUnitBand(rect, ctx) || (s != kClassI420 && s != kClassGrey))
      return YUVtoNV21Fast_NORESAMPLE_R0_4x4(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX,
                                             stepY, ctx, order);
    const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx), w = rect->right - rect->left;
    CopyLuma(rect, srcPlanes[0] + (rect->left - ox), srcPitches[0], oy, dstPlanes[0], dstPitches[0]);
    const bool uFirst = dstPlanes[1] < dstPlanes[2];
    MByte *pairs = uFirst ? dstPlanes[1] : dstPlanes[2];
    for (MLong r = rect->top, j = 0; r < rect->bottom; r += 2, ++j) {
      MByte *out = pairs + j * (intptr_t)dstPitches[1];
      if (s == kClassGrey) {
        memset(out, 128, (size_t)w);
        continue;
      }
      const intptr_t m = (intptr_t)((r - oy) >> 1), x = (rect->left - ox) >> 1;
      const MByte *u = srcPlanes[1] + m * srcPitches[1] + x, *v = srcPlanes[2] + m * srcPitches[2] + x;
      uFirst ? MergePairs(u, v, out, w / 2) : MergePairs(v, u, out, w / 2);
    }
  }

  // YUYV to I420, no orientation: chroma from the lower row of each pair.
  static MVoid YUYVtoI420_R0(MPP_YUV2YUV_ARGS) {
    if (!EvenUnitBand(rect, ctx))
      return YUYVtoI420Fast_NORESAMPLE_R0_4x4(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX,
                                              stepY, ctx, order);
    const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx), w = rect->right - rect->left;
    for (MLong r = rect->top, j = 0; r < rect->bottom; r += 2, ++j) {
      const MByte *a = srcPlanes[0] + (r - oy) * (intptr_t)srcPitches[0] + 2 * (rect->left - ox);
      MByte *y = dstPlanes[0] + (r - rect->top) * (intptr_t)dstPitches[0];
      YuyvLuma(a, y, w);
      YuyvSplit(a + srcPitches[0], y + dstPitches[0], dstPlanes[1] + j * (intptr_t)dstPitches[1],
                dstPlanes[2] + j * (intptr_t)dstPitches[2], w);
    }
  }

  // I420 to YUYV, plain orientation class, 4x4 mode.
  static MVoid I420toYUYV_Plain(MPP_TOYUYV_ARGS) {
    if (!EvenUnitBand(rect, ctx) || ctx->SrcConv.dwClass != kClassI420)
      return I420toYUYVFast_NORESAMPLE(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, rowPos, stepX, stepY, ctx);
    const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx), w = rect->right - rect->left;
    for (MLong r = rect->top; r < rect->bottom; ++r) {
      const intptr_t m = (intptr_t)((r - oy) >> 1), x = (rect->left - ox) >> 1;
      PackYuyv(srcPlanes[0] + (r - oy) * (intptr_t)srcPitches[0] + (rect->left - ox),
               srcPlanes[1] + m * srcPitches[1] + x, srcPlanes[2] + m * srcPitches[2] + x,
               dstPlanes[0] + (r - rect->top) * (intptr_t)dstPitches[0], w);
    }
  }

  // I420 to I420 with swapped axes (the quarter turns), by 8x8 transposes.
  static MVoid I420Turn(MPP_PLANAR_ARGS) {
    if (!EvenUnitBand(rect, ctx) || !ctx->bSwapXY || ctx->SrcConv.dwClass != kClassI420 ||
        ctx->DstConv.dwClass != kClassI420)
      return YUV_To_YUV_NOREAMPLE_ROTATE_Fast(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, srcDivX, srcDivY,
                                              dstDivX, dstDivY, rowPos, stepX, stepY, ctx);
    const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx);
    const MLong w = rect->right - rect->left, h = rect->bottom - rect->top;
    TurnLuma(rect, srcPlanes[0], srcPitches[0], dstPlanes[0], dstPitches, ctx);
    for (int p = 1; p < 3; ++p) {
      const Advance a = DstAdvance(ctx, dstPitches, p);
      TurnPlane(srcPlanes[p] + ((rect->top - oy) >> 1) * (intptr_t)srcPitches[p] + ((rect->left - ox) >> 1),
                srcPitches[p], dstPlanes[p], a.col, a.row, w / 2, h / 2);
    }
  }

  // NV21 to I420 turned by 270 degrees: luma transposed, chroma pairs split
  // into small planes and transposed.
  static MVoid NV21toI420_Turn(MPP_YUV2YUV_ARGS, MPPYuv2YuvFn reference) {
    if (!EvenUnitBand(rect, ctx))
      return reference(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX, stepY, ctx, order);
    const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx);
    const MLong cw = (rect->right - rect->left) / 2, ch = (rect->bottom - rect->top) / 2;
    TurnLuma(rect, srcPlanes[0], srcPitches[0], dstPlanes[0], dstPitches, ctx);
    const bool uFirst = srcPlanes[1] < srcPlanes[2];
    const MByte *pairs = (uFirst ? srcPlanes[1] : srcPlanes[2]) + ((rect->top - oy) >> 1) * (intptr_t)srcPitches[1] +
                         (rect->left - ox);
    const Advance au = DstAdvance(ctx, dstPitches, 1), av = DstAdvance(ctx, dstPitches, 2);
    enum { kRows = 32, kCols = 32 };
    MByte first[kRows * kCols], second[kRows * kCols];
    for (MLong j0 = 0; j0 < ch; j0 += kRows)
      for (MLong i0 = 0; i0 < cw; i0 += kCols) {
        const MLong rows = ch - j0 < kRows ? ch - j0 : kRows, cols = cw - i0 < kCols ? cw - i0 : kCols;
        for (MLong j = 0; j < rows; ++j)
          SplitPairs(pairs + (j0 + j) * (intptr_t)srcPitches[1] + 2 * i0, first + j * kCols, second + j * kCols, cols);
        const MByte *u = uFirst ? first : second, *v = uFirst ? second : first;
        TurnPlane(u, kCols, dstPlanes[1] + i0 * au.col + j0 * au.row, au.col, au.row, cols, rows);
        TurnPlane(v, kCols, dstPlanes[2] + i0 * av.col + j0 * av.row, av.col, av.row, cols, rows);
      }
  }
  static MVoid NV21toI420_R270_4x4(MPP_YUV2YUV_ARGS) {
    NV21toI420_Turn(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX, stepY, ctx, order,
                    NV21VtoI420Fast_NORESAMPLE_R270_4x4);
  }
  static MVoid NV21toI420_R270_2x2(MPP_YUV2YUV_ARGS) {
    NV21toI420_Turn(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX, stepY, ctx, order,
                    NV21VtoI420Fast_NORESAMPLE_R270_2x2);
  }

  // Semi-planar 4:2:0 turned into itself: luma transposed; chroma split
  // into small planes, transposed, and merged back into pairs.
  static MVoid NV21Turn(MPP_YUV2YUV_ARGS, MPPYuv2YuvFn reference) {
    if (!EvenUnitBand(rect, ctx) || !ctx->bSwapXY)
      return reference(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX, stepY, ctx, order);
    const MLong ox = UnitOffsetX(ctx), oy = UnitOffsetY(ctx);
    const MLong cw = (rect->right - rect->left) / 2, ch = (rect->bottom - rect->top) / 2;
    TurnLuma(rect, srcPlanes[0], srcPitches[0], dstPlanes[0], dstPitches, ctx);
    const bool srcUFirst = srcPlanes[1] < srcPlanes[2], dstUFirst = dstPlanes[1] < dstPlanes[2];
    const MByte *pairs = (srcUFirst ? srcPlanes[1] : srcPlanes[2]) +
                         ((rect->top - oy) >> 1) * (intptr_t)srcPitches[1] + (rect->left - ox);
    MByte *outPairs = dstUFirst ? dstPlanes[1] : dstPlanes[2];
    const Advance a = DstAdvance(ctx, dstPitches, 1);  // column: a pitch; row: one pair
    enum { kRows = 32, kCols = 32 };
    MByte first[kRows * kCols], second[kRows * kCols], turnedU[kCols * kRows], turnedV[kCols * kRows];
    for (MLong j0 = 0; j0 < ch; j0 += kRows)
      for (MLong i0 = 0; i0 < cw; i0 += kCols) {
        const MLong rows = ch - j0 < kRows ? ch - j0 : kRows, cols = cw - i0 < kCols ? cw - i0 : kCols;
        for (MLong j = 0; j < rows; ++j)
          SplitPairs(pairs + (j0 + j) * (intptr_t)srcPitches[1] + 2 * i0, first + j * kCols, second + j * kCols, cols);
        // Column i of the chunk as one row of `rows` samples, in the
        // destination's memory order.
        const intptr_t step = a.row > 0 ? 1 : -1, base = a.row > 0 ? 0 : rows - 1;
        TurnPlane(srcUFirst ? first : second, kCols, turnedU + base, kRows, step, cols, rows);
        TurnPlane(srcUFirst ? second : first, kCols, turnedV + base, kRows, step, cols, rows);
        const MLong jLow = a.row > 0 ? j0 : j0 + rows - 1;
        for (MLong i = 0; i < cols; ++i) {
          MByte *out = outPairs + (i0 + i) * a.col + jLow * a.row;
          const MByte *u = turnedU + i * kRows, *v = turnedV + i * kRows;
          dstUFirst ? MergePairs(u, v, out, rows) : MergePairs(v, u, out, rows);
        }
      }
  }
  static MVoid NV21toNV21_R90(MPP_YUV2YUV_ARGS) {
    NV21Turn(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX, stepY, ctx, order,
             NV21toNV21Fast_NORESAMPLE_R90_4x4);
  }
  static MVoid NV21toNV21_R270(MPP_YUV2YUV_ARGS) {
    NV21Turn(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, reserved, stepX, stepY, ctx, order,
             NV21toNV21Fast_NORESAMPLE_R270_4x4);
  }

  static void CopyLuma(const MRECT *rect, const MByte *src, MLong srcPitch, MLong oy, MByte *dst, MLong dstPitch) {
    const size_t w = (size_t)(rect->right - rect->left);
    for (MLong r = rect->top; r < rect->bottom; ++r)
      memcpy(dst + (r - rect->top) * (intptr_t)dstPitch, src + (r - oy) * (intptr_t)srcPitch, w);
  }
  static void TurnLuma(const MRECT *rect, const MByte *src, MLong srcPitch, MByte *dst, const MLong dstPitches[3],
                       const MPPContext *ctx) {
    const Advance a = DstAdvance(ctx, dstPitches, 0);
    TurnPlane(src + (rect->top - UnitOffsetY(ctx)) * (intptr_t)srcPitch + (rect->left - UnitOffsetX(ctx)), srcPitch,
              dst, a.col, a.row, rect->right - rect->left, rect->bottom - rect->top);
  }

  // The variants into a handle's table: those of the row operations, and
  // the turns (8x8 transposes).
  static void FillRows(MPPFastKernels *t) {
    t->yuv2yuv[kY2Y_NV21toI420Fast_NORESAMPLE_R0_4x4] = NV21toI420_R0;
    t->yuv2yuv[kY2Y_YUVtoNV21Fast_NORESAMPLE_R0_4x4] = I420toNV21_R0;
    t->yuv2yuv[kY2Y_YUYVtoI420Fast_NORESAMPLE_R0_4x4] = YUYVtoI420_R0;
    t->toYuyv[kYv_I420toYUYVFast_NORESAMPLE] = I420toYUYV_Plain;
    t->planar[kPl_I420_To_I420_REAMPLE_NOROTATE_Fast] = I420Half<false>;
    t->planar[kPl_I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast] = I420Half<true>;
  }
  static void FillTurns(MPPFastKernels *t) {
    t->yuv2yuv[kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_4x4] = NV21toI420_R270_4x4;
    t->yuv2yuv[kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_2x2] = NV21toI420_R270_2x2;
    t->planar[kPl_YUV_To_YUV_NOREAMPLE_ROTATE_Fast] = I420Turn;
    t->yuv2yuv[kY2Y_NV21toNV21Fast_NORESAMPLE_R90_4x4] = NV21toNV21_R90;
    t->yuv2yuv[kY2Y_NV21toNV21Fast_NORESAMPLE_R270_4x4] = NV21toNV21_R270;
  }
};

}  // namespace mpp

#endif
