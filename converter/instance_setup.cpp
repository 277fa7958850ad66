// Instance set-up: format records of both sides, 16.16 steps, block mode,
// fit and fill, conversion kind and colour tables, and the destination
// columns and rows whose samples fall inside the clip rectangle.
#include <string.h>

#include <initializer_list>

#include "converter/pp_types.h"
#include "platform/cpu_features.h"
#include "qmmem.h"

namespace {

// 2 for a negative value, 3 above the 16.16 range, else 0.
MRESULT CheckCoordinate(MLong v) {
  if (v < 0) return QM_ERR_BAD_ARG;
  return v > kMaxCoordinate ? QM_ERR_UNSUPPORTED : QM_OK;
}

// A negative value anywhere wins over one that is merely too large: the loop returns at once on
// the first but only remembers the second. A width above the limit together with lSrcX = -1
// therefore gives QM_ERR_BAD_ARG. Zero sizes are refused first because BuildContext divides by
// them.
MRESULT CheckRecords(const MPPImageInfo *dst, const MPPImageInfo *src, const MPPParam *p) {
  if (dst->lWidth == 0 || dst->lHeight == 0 || src->lWidth == 0 || src->lHeight == 0)
    return QM_ERR_BAD_ARG;
  const MLong values[] = {dst->lWidth, dst->lHeight, src->lWidth, src->lHeight,
                          p->lSrcX,    p->lSrcY,     p->lDstX,    p->lDstY,
                          p->rcSrcClip.left, p->rcSrcClip.top, p->rcSrcClip.right, p->rcSrcClip.bottom};
  MRESULT worst = QM_OK;
  for (MLong v : values) {
    MRESULT rc = CheckCoordinate(v);
    if (rc == QM_ERR_BAD_ARG) return rc;
    if (rc != QM_OK) worst = rc;
  }
  if (worst != QM_OK) return worst;
  const MRECT &c = p->rcSrcClip;
  // Four zeros mean that no clip was given; BuildContext uses the same test and then takes the
  // whole source.
  bool clipSet = c.left | c.top | c.right | c.bottom;
  if (clipSet && (c.right <= c.left || c.bottom <= c.top)) return QM_ERR_BAD_ARG;
  return QM_OK;
}

MLong Clamp128(MLong v) { return v < -128 ? -128 : v > 128 ? 128 : v; }

// 16.16 ratio num / den, truncated.
MLong Ratio(MLong num, MLong den) {
  // Source 1920 over destination 1280 gives 98304 (0x18000), one and a half source pixels per
  // destination pixel; 1 over 3 gives 21845.
  return (MLong)((double)num / (double)den * 65536.0);
}

bool IsPacked(const MPPConvRec &r) { return r.bPacked != 0; }

// The block mode rules: what a requested mode becomes for this context.
MLong ResolveBlockMode(const MPPContext *ctx, MLong requested, MBool *i420Bilinear) {
  // Reads the classes, bBilinear and bUnitScale, so BuildContext must set these before it calls
  // here. An unknown request counts as mode 1.
  MLong mode = (requested == 2 || requested == 3 || requested == 4) ? requested : 1;
  MDWord sc = ctx->SrcConv.dwClass, dc = ctx->DstConv.dwClass;
  MDWord orient = (MDWord)ctx->Param.dwOrientation;
  *i420Bilinear = 0;
  if (sc == kClassPlanarYVU || sc == kClassPlanarYUV || dc == kClassPlanarYVU || dc == kClassPlanarYUV ||
      (sc == kClassRGB && ctx->SrcDesc.pPalette != MNull))
    return 1;
  if (mode == 4) {
    if (ctx->bBilinear && sc == kClassI420 && dc == kClassI420 && (orient == 0 || orient == 3 || orient == 5)) {
      *i420Bilinear = 1;
      return 4;
    }
    // A mode 4 that does not qualify goes on as mode 3 and can still drop to 2 below.
    mode = 3;
  }
  // At unit scale mode 3 survives even for packed formats. When scaling, bilinear sampling or a
  // packed side lowers it to 2, except for I420 into class 513 with orientation 3.
  if (mode == 3 && (ctx->bBilinear || IsPacked(ctx->SrcConv) || IsPacked(ctx->DstConv)) && !ctx->bUnitScale) {
    mode = 2;
    if (dc == 513 && sc == kClassI420 && orient == 3) mode = 3;
  }
  return mode;
}

// Rounds a fitted size and its margin for the block mode (up: fit, down: fill).
MVoid RoundFit(MLong mode, MDWord old, MDWord *n, MDWord *m, bool marginUp) {
  // The callers use only the margin and take it off both sides. With mode 3, old 100 and n 75, n
  // becomes 72 and the margin (101 - 72) >> 1 = 14; rounded up it is 16 and leaves 68, rounded
  // down it is 12 and leaves 76.
  MDWord align = mode == 2 ? 2 : mode == 3 ? 4 : 1;
  *n = *n / align * align;
  MDWord margin = (old + 1 - *n) >> 1;
  if (align > 1) margin = marginUp ? (margin + align - 1) / align * align : margin / align * align;
  *m = margin;
}

// The source and destination rectangles as fit and fill leave them. The destination part stays in
// the destination's own axes even for a quarter turn; the swapped origins live in the context.
struct Geometry {
  MLong srcX, srcY, srcW, srcH;
  MLong dstX, dstY, dstW, dstH;
};

// Fit inside or fill by cropping, when the two steps differ.
MVoid ApplyFitFill(MPPContext *ctx, Geometry *g, MLong mode) {
  // Equal steps mean that both rectangles already have the same proportions.
  if (ctx->lStepX == ctx->lStepY) return;
  bool swap = ctx->bSwapXY;
  // Destination extents and origins along the source's x and y axes.
  MLong *extX = swap ? &g->dstH : &g->dstW, *extY = swap ? &g->dstW : &g->dstH;
  MLong *orgX = swap ? &g->dstY : &g->dstX, *orgY = swap ? &g->dstX : &g->dstY;
  // Fit keeps the larger step for both axes and shrinks the destination on the other one. Source
  // 400x300 into 200x200 in mode 1 has steps 2.0 and 1.5: n = 200 * 300 / 400 = 150, the margin is
  // 25, so the picture moves down 25 rows and is 150 high.
  if (ctx->Param.dwFitMode & 1) {
    MDWord n, m;
    if (ctx->lStepX > ctx->lStepY) {
      n = (MDWord)*extX * (MDWord)g->srcH / (MDWord)g->srcW;
      RoundFit(mode, (MDWord)*extY, &n, &m, true);
      *orgY += (MLong)m;
      *extY -= 2 * (MLong)m;
      ctx->lStepY = ctx->lStepX;
      ctx->lInvStepY = ctx->lInvStepX;
    } else {
      n = (MDWord)*extY * (MDWord)g->srcW / (MDWord)g->srcH;
      RoundFit(mode, (MDWord)*extX, &n, &m, true);
      *orgX += (MLong)m;
      *extX -= 2 * (MLong)m;
      ctx->lStepX = ctx->lStepY;
      ctx->lInvStepX = ctx->lInvStepY;
    }
  }
  // A fit has made the steps equal, so with both bits set fit wins and nothing is cropped.
  if ((ctx->Param.dwFitMode & 2) && ctx->lStepX != ctx->lStepY) {
    MDWord n, m;
    // Fill keeps the smaller step and crops the source on the other axis. For 400x300 into 200x200
    // in mode 1, n = 200 * 300 / 200 = 300 and the margin is 50, so columns 50 to 349 of the
    // source remain.
    if (ctx->lStepX >= ctx->lStepY) {
      n = (MDWord)*extX * (MDWord)g->srcH / (MDWord)*extY;
      RoundFit(mode, (MDWord)g->srcW, &n, &m, false);
      g->srcX += (MLong)m;
      g->srcW -= 2 * (MLong)m;
      ctx->lStepX = ctx->lStepY;
      ctx->lInvStepX = ctx->lInvStepY;
    } else {
      n = (MDWord)*extY * (MDWord)g->srcW / (MDWord)*extX;
      RoundFit(mode, (MDWord)g->srcH, &n, &m, false);
      g->srcY += (MLong)m;
      g->srcH -= 2 * (MLong)m;
      ctx->lStepY = ctx->lStepX;
      ctx->lInvStepY = ctx->lInvStepX;
    }
  }
}

// Saturates instead of wrapping: with a very small step the quotient in ValidRange can exceed 32
// bits.
MLong Narrow(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (MLong)v; }

// First destination column (or row) whose sample lies at or after `clipLo`,
// and one past the last before `clipHi`.
MVoid ValidRange(MLong orgDst, MLong orgSrc, MLong clipLo, MLong clipHi, MLong step, MLong *lo, MLong *hi) {
  // Half a step and half a pixel are added before the truncating division. With a unit step, zero
  // origins and a clip from 0 to 640 the result is 1 and 641. NearestColumns in
  // planar_yuv_family.cpp gives columns below the low bound the clip's first column, and columns
  // from the high bound minus one its last, so column 640 reads 639.
  int64_t s = step;
  *lo = Narrow(orgDst + ((((int64_t)clipLo - orgSrc) * 65536) + (s >> 1) + 32768) / s);
  *hi = Narrow(orgDst + 1 + ((((int64_t)clipHi - 1 - orgSrc) * 65536) + (s >> 1) + 32768) / s);
}

// The context owns pTable. A half-built context can be passed too, since it starts zeroed and
// pTable stays null until a table exists.
MVoid FreeContext(MPPContext *ctx) {
  if (ctx == MNull) return;
  if (ctx->pTable != MNull) MMemFree(MNull, ctx->pTable);
  MMemFree(MNull, ctx);
}

// Needs a zeroed context, because many flags are written only when their condition holds. The
// order of the steps matters: formats, steps, block mode, fit, tables, then the turn. On failure
// the caller frees the context, and g may be unset.
MRESULT BuildContext(const MPPImageInfo *dst, const MPPImageInfo *src, const MPPParam *param, MLong fitMode,
                     MPPContext *ctx, Geometry *g) {
  ctx->Param = *param;
  ctx->lDither = param->lDither;
  MRESULT rc = MMapPixel(&ctx->DstDesc, dst);
  if (rc != QM_OK) return rc;
  rc = MMapPixel(&ctx->SrcDesc, src);
  if (rc != QM_OK) return rc;
  // No kernel writes palette indexes; a palette-index source needs its palette.
  if (MPAF_FAMILY(dst->dwPixelArrayFormat) == MPAF_FAMILY_INDEX) return QM_ERR_UNSUPPORTED;
  if (MPAF_FAMILY(src->dwPixelArrayFormat) == MPAF_FAMILY_INDEX && src->pPalette == MNull)
    return QM_ERR_BAD_ARG;

  MDWord orient = (MDWord)param->dwOrientation;
  ctx->bSwapXY = (orient & MPP_SWAP_XY) != 0;
  ctx->bMirrorH = (orient & MPP_MIRROR_H) != 0;
  ctx->bMirrorV = (orient & MPP_MIRROR_V) != 0;
  // Destination extents along the source's axes: 640x480 turned by a quarter into 480x640 compares
  // 640 with 640 and has unit steps.
  MLong dstAlongX = ctx->bSwapXY ? dst->lHeight : dst->lWidth;
  MLong dstAlongY = ctx->bSwapXY ? dst->lWidth : dst->lHeight;
  ctx->lStepX = Ratio(src->lWidth, dstAlongX);
  ctx->lStepY = Ratio(src->lHeight, dstAlongY);
  // Divided afresh rather than inverted from the truncated step, so the rounding error is not
  // carried over.
  ctx->lInvStepX = Ratio(dstAlongX, src->lWidth);
  ctx->lInvStepY = Ratio(dstAlongY, src->lHeight);
  ctx->Param.lBrightness = Clamp128(param->lBrightness);
  ctx->Param.lContrast = Clamp128(param->lContrast);
  ctx->Param.lSaturation = Clamp128(param->lSaturation);

  // At unit scale each sample falls on a source pixel, so interpolation is dropped. This is
  // decided on the steps before fit and fill.
  ctx->bBilinear = param->lResample == 2 && !(ctx->lStepX == 0x10000 && ctx->lStepY == 0x10000);
  if (ctx->SrcDesc.dwClass == kClassRGB) ctx->bBilinearC1 = ctx->bBilinearC2 = ctx->bBilinear;
  if (param->lBandMode == 4) {
    ctx->bBand64 = 1;
    ctx->lBandStep = 5;
  } else if (param->lBandMode == 3) {
    ctx->lBandStep = 3;
  } else if (param->lBandMode == 2) {
    ctx->lBandStep = 1;
  }
  ctx->bNoDownscale = ctx->lStepX <= 0x10000 && ctx->lStepY <= 0x10000;
  ctx->bHalfScale = ctx->lStepX == 0x8000 && ctx->lStepY == 0x8000;
  ctx->bUnitScale = ctx->lStepX == 0x10000 && ctx->lStepY == 0x10000;

  // Besides refusing unknown classes, these calls fill in the class and packed flag that
  // ResolveBlockMode reads later.
  if (MFormatColorID_GetBPP(&ctx->SrcDesc, &ctx->SrcConv, MNull) == 0 ||
      MFormatColorID_GetBPP(&ctx->DstDesc, &ctx->DstConv, MNull) == 0)
    return QM_ERR_UNSUPPORTED;
  // Masks in red, green, blue order (the descriptor holds blue, green, red).
  for (int k = 0; k < 3; ++k) {
    // A palette source shares the RGB class but has no masks, so its sizes and positions stay
    // zero. Palette destinations were refused above and need no such test.
    if (ctx->SrcDesc.dwClass == kClassRGB && ctx->SrcDesc.pPalette == MNull) {
      ctx->lSrcMaskSize[k] = MGetMaskSize(ctx->SrcDesc.dwWord[2 - k]);
      ctx->lSrcMaskPos[k] = MGetMaskPos(ctx->SrcDesc.dwWord[2 - k]);
    }
    if (ctx->DstDesc.dwClass == kClassRGB) {
      ctx->lDstMaskSize[k] = MGetMaskSize(ctx->DstDesc.dwWord[2 - k]);
      ctx->lDstMaskPos[k] = MGetMaskPos(ctx->DstDesc.dwWord[2 - k]);
    }
  }
  MLong div[6];
  if (MInitConvertParam(&ctx->SrcDesc, &ctx->SrcConv, div) != QM_OK) return QM_ERR_UNSUPPORTED;
  // div holds three horizontal divisors, then three vertical ones. It must be copied out here
  // because the destination call overwrites it.
  for (int p = 0; p < 3; ++p) ctx->lSrcDivX[p] = div[p], ctx->lSrcDivY[p] = div[3 + p];
  if (MInitConvertParam(&ctx->DstDesc, &ctx->DstConv, div) != QM_OK) return QM_ERR_UNSUPPORTED;
  for (int p = 0; p < 3; ++p) ctx->lDstDivX[p] = div[p], ctx->lDstDivY[p] = div[3 + p];

  const MRECT &c = param->rcSrcClip;
  // Built from the caller's values, so a crop made by fill does not narrow the clip.
  if (c.left | c.top | c.right | c.bottom)
    ctx->rcClip = c;
  else
    ctx->rcClip = {param->lSrcX, param->lSrcY, param->lSrcX + src->lWidth, param->lSrcY + src->lHeight};
  // Keeps the steps and divisors as they are before the mirror negates the steps and the quarter
  // turn swaps the divisors below.
  for (int p = 0; p < 3; ++p) {
    ctx->lDstStep0[p] = ctx->DstConv.lStep[p];
    ctx->lDstDivX0[p] = ctx->lDstDivX[p];
    ctx->lDstDivY0[p] = ctx->lDstDivY[p];
  }

  bool srcRGB = ctx->SrcDesc.dwClass == kClassRGB, dstRGB = ctx->DstDesc.dwClass == kClassRGB;
  // 0 is YUV to YUV, 1 YUV to RGB, 2 RGB to RGB and 3 RGB to YUV; grey counts as YUV.
  ctx->dwConvKind = srcRGB ? (dstRGB ? 2 : 3) : (dstRGB ? 1 : 0);
  for (MPPPixelDesc *d : {&ctx->SrcDesc, &ctx->DstDesc}) {
    // For RGB this field holds the bits per pixel, which must not be overwritten.
    if (d->dwClass == kClassRGB) continue;
    MDWord cs = d->dwColorSpace;
    if (cs != MPP_CS_BT601_FULL && cs != MPP_CS_BT709_STUDIO && cs != MPP_CS_BT709_FULL)
      d->dwColorSpace = MPP_CS_BT601_STUDIO;
  }
  ctx->bLevelTable = ctx->dwConvKind == 0 &&
                     (ctx->Param.lBrightness || ctx->Param.lContrast || ctx->Param.lSaturation ||
                      (ctx->SrcDesc.dwColorSpace & 3u) != (ctx->DstDesc.dwColorSpace & 3u));

  ctx->lBlockMode = ResolveBlockMode(ctx, param->lBlockMode, &ctx->bI420Bilinear4x4);
  MBool unused;
  // A nonzero fitMode lets the margins follow another block mode than the kernels use. The flag
  // goes to a dummy so that the context's own value survives.
  MLong roundMode = fitMode ? ResolveBlockMode(ctx, fitMode, &unused) : ctx->lBlockMode;

  *g = {param->lSrcX, param->lSrcY, src->lWidth, src->lHeight,
        param->lDstX, param->lDstY, dst->lWidth, dst->lHeight};
  ApplyFitFill(ctx, g, roundMode);
  // Fit can shrink a side to nothing: 1000x1 into 100x100 in mode 1 gives n = 0, a margin of 50
  // and a height of 0.
  if (g->dstW <= 0 || g->dstH <= 0 || g->srcW <= 0 || g->srcH <= 0) return QM_ERR_BAD_ARG;
  ctx->Param.lSrcX = g->srcX;
  ctx->Param.lSrcY = g->srcY;
  ctx->Param.lDstX = g->dstX;
  ctx->Param.lDstY = g->dstY;
  ctx->lOrgDstX = g->dstX;
  ctx->lOrgDstY = g->dstY;
  ctx->lOrgSrcX = g->srcX;
  ctx->lOrgSrcY = g->srcY;

  ctx->bTables = 1;
  ctx->bClip8 = 1;
  // Runs after the clamping and the colour-space defaults, since the builders are handed the
  // context. RGB to RGB builds no table and leaves rc at QM_OK.
  if (ctx->dwConvKind == 1)
    rc = MBuildYUV2RGBTable(ctx);
  else if (ctx->dwConvKind == 3)
    rc = MBuildRGB2YUVTable(ctx);
  else if (ctx->dwConvKind == 0 && ctx->bLevelTable)
    rc = MBuildLevelTable(ctx);
  if (rc != QM_OK) return rc;

  // Fit or fill may have changed the steps: 200x100 fitted into 200x200 starts with a vertical
  // step of 0x8000 and ends at unit scale.
  ctx->bHalfScale = ctx->lStepX == 0x8000 && ctx->lStepY == 0x8000;
  ctx->bUnitScale = ctx->lStepX == 0x10000 && ctx->lStepY == 0x10000;
  if (ctx->bUnitScale) {
    ctx->bI420Bilinear4x4 = 0;
    // The order of these two lines matters: with a level table mode 4 goes to 3 and then on to 2.
    if (ctx->lBlockMode == 4) ctx->lBlockMode = 3;
    if (ctx->bLevelTable && ctx->lBlockMode == 3) ctx->lBlockMode = 2;
  }

  // Negative steps make writing run backwards along the row; lDstStep0 keeps the positive ones.
  if (ctx->bMirrorH)
    for (int p = 0; p < 3; ++p) ctx->DstConv.lStep[p] = -ctx->DstConv.lStep[p];
  // From here on the context's destination origins and divisors are indexed along the source's
  // axes, as the steps already are.
  if (ctx->bSwapXY) {
    for (int p = 0; p < 3; ++p) {
      MLong t = ctx->lDstDivX[p];
      ctx->lDstDivX[p] = ctx->lDstDivY[p];
      ctx->lDstDivY[p] = t;
    }
    MLong t = ctx->lOrgDstX;
    ctx->lOrgDstX = ctx->lOrgDstY;
    ctx->lOrgDstY = t;
  }
  ctx->rcAlignedFrame = ctx->bSwapXY ? MRECT{g->dstY, g->dstX, g->dstY + g->dstH, g->dstX + g->dstW}
                                     : MRECT{g->dstX, g->dstY, g->dstX + g->dstW, g->dstY + g->dstH};

  // ValidRange divides by the steps, so a ratio truncated to zero must stop here.
  if (ctx->lStepX <= 0 || ctx->lStepY <= 0) return QM_ERR_BAD_ARG;
  ValidRange(ctx->lOrgDstX, ctx->lOrgSrcX, ctx->rcClip.left, ctx->rcClip.right, ctx->lStepX,
             &ctx->rcDstValid.left, &ctx->rcDstValid.right);
  ValidRange(ctx->lOrgDstY, ctx->lOrgSrcY, ctx->rcClip.top, ctx->rcClip.bottom, ctx->lStepY,
             &ctx->rcDstValid.top, &ctx->rcDstValid.bottom);
  if (ctx->bBilinear) {
    ctx->bUpX = ctx->lStepX < 0x10000;
    ctx->bUpY = ctx->lStepY < 0x10000;
  }
  return QM_OK;
}

// Copies the results the caller may read and hands ctx over to the instance. lDstX and lDstY come
// from g, unturned, while lOrgDstX and lOrgDstY are already swapped for a quarter turn.
MVoid FillInstance(MPPInstance *inst, MPPContext *ctx, const MPPParam *param, const Geometry &g) {
  inst->bI420Bilinear4x4 = ctx->bI420Bilinear4x4;
  inst->lSrcX = g.srcX;
  inst->lSrcY = g.srcY;
  inst->lDstX = g.dstX;
  inst->lDstY = g.dstY;
  inst->lBandMode = param->lBandMode;
  inst->lSrcWidth = g.srcW;
  inst->lSrcHeight = g.srcH;
  inst->lDstWidth = g.dstW;
  inst->lDstHeight = g.dstH;
  inst->dwOrientation = param->dwOrientation;
  inst->lResample = param->lResample;
  inst->SrcConv = ctx->SrcConv;
  inst->DstConv = ctx->DstConv;
  for (int p = 0; p < 3; ++p) {
    inst->lDstStep0[p] = ctx->lDstStep0[p];
    inst->lDstDivX0[p] = ctx->lDstDivX0[p];
    inst->lDstDivY0[p] = ctx->lDstDivY0[p];
  }
  inst->pContext = ctx;
  inst->bSwapXY = ctx->bSwapXY;
  inst->bMirrorH = ctx->bMirrorH;
  inst->bMirrorV = ctx->bMirrorV;
  inst->lStepX = ctx->lStepX;
  inst->lStepY = ctx->lStepY;
  inst->lInvStepX = ctx->lInvStepX;
  inst->lInvStepY = ctx->lInvStepY;
  inst->lOrgDstX = ctx->lOrgDstX;
  inst->lOrgDstY = ctx->lOrgDstY;
  inst->lOrgSrcX = ctx->lOrgSrcX;
  inst->lOrgSrcY = ctx->lOrgSrcY;
  inst->rcClip = ctx->rcClip;
  inst->rcDstValid = ctx->rcDstValid;
  inst->lDither = ctx->lDither;
}

}  // namespace

// *out is written only on success; on every failure both blocks are freed again.
MRESULT MPPCreateInKernels(const MPPImageInfo *dst, const MPPImageInfo *src, const MPPParam *param,
                           MLong fitMode, MDWord kernels, MPPInstance **out) {
  if (dst == MNull || src == MNull || param == MNull || out == MNull) return QM_ERR_BAD_ARG;
  MRESULT rc = CheckRecords(dst, src, param);
  if (rc != QM_OK) return rc;
  MPPInstance *inst = (MPPInstance *)MMemAlloc(MNull, sizeof(MPPInstance));
  MPPContext *ctx = (MPPContext *)MMemAlloc(MNull, sizeof(MPPContext));
  // Either allocation may be the one that failed, so the other is released.
  if (inst == MNull || ctx == MNull) {
    if (inst != MNull) MMemFree(MNull, inst);
    if (ctx != MNull) MMemFree(MNull, ctx);
    return QM_ERR_NO_MEMORY;
  }
  memset(inst, 0, sizeof *inst);
  memset(ctx, 0, sizeof *ctx);
  Geometry g;
  rc = BuildContext(dst, src, param, fitMode, ctx, &g);
  if (rc != QM_OK) {
    FreeContext(ctx);
    MMemFree(MNull, inst);
    return rc;
  }
  // kernels mixes CPU feature bits with the generic-only flag, which is stripped before the kernel
  // table is filled and kept in the context instead.
  MPPFillFastKernels(&ctx->Fast, kernels & ~kMPPGenericOnly);
  ctx->bGenericOnly = (kernels & kMPPGenericOnly) != 0;
  FillInstance(inst, ctx, param, g);
  *out = inst;
  return QM_OK;
}

MRESULT MPPCreateInFit(const MPPImageInfo *dst, const MPPImageInfo *src, const MPPParam *param, MLong fitMode,
                       MPPInstance **out) {
  return MPPCreateInKernels(dst, src, param, fitMode, qm::ReadCpuFeatures(), out);
}

// With fitMode 0 the margins are rounded for the context's own block mode.
MRESULT MPPCreateIn(const MPPImageInfo *dst, const MPPImageInfo *src, const MPPParam *param,
                    MPPInstance **out) {
  return MPPCreateInFit(dst, src, param, 0, out);
}

MVoid MPPDestroyIn(MPPInstance *inst) {
  if (inst == MNull) return;
  // The context goes first, as its pointer is stored in the instance.
  FreeContext(inst->pContext);
  MMemFree(MNull, inst);
}
