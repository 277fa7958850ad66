// codec_decode_rows.cpp - delivering decoded rows in the caller's format:
// straight from the component, or staged and converted (row by row or one
// block), with the GIF palettes handed to the converter once per frame and
// the luma-indexed chroma adjustment of planar YUV.
#include <climits>
#include <cstring>

#include "imaging/codec_context.h"
#include "imaging/color_depth.h"

namespace {

// Delivers decoded rows in the caller's format. Without a converter, MOld_DecodeScanlines lets the
// component write straight into the caller's planes; with one, it hands over the palette, readies
// the staging buffer and converts through DecodeRows or DecodeBlock. The context carries the state
// between calls: bStageReady skips the staging setup, bPaletteApplied skips the palette, and
// bBlock picks the path. MCodec_DecodeScanlines tries the zoom hooks first. A block's staging
// buffer larger than kKeepStagingBytes is given back once it has been converted.
constexpr MLong kKeepStagingBytes = 32768;

MCodecContext *Ctx(MHandle h) { return static_cast<MCodecContext *>(h); }

// The region comes as left, top, right, bottom, so the sizes are differences, taken in 64 bits to
// avoid overflow. A caller that needs no height passes null.
MRESULT RegionWidth(MCodecContext *ctx, MLong *width, MLong *height) {
  MLong r[4] = {0, 0, 0, 0};
  const MRESULT res = Ops(ctx).GetProp(ctx->pComp, CODEC_PROP_REGION, r, sizeof r);
  if (res != QM_OK) return res;
  *width = static_cast<MLong>(static_cast<MInt64>(r[2]) - r[0]);
  if (height != MNull) *height = static_cast<MLong>(static_cast<MInt64>(r[3]) - r[1]);
  return QM_OK;
}

bool NeedAdjust(const MCodecContext *ctx) {
  const MDWord f = ctx->dwCodecFormat;
  if (f != PAF_YUV420PL && f != PAF_YUV422VPL && f != PAF_YUV422HPL && f != PAF_YUV444PL) return false;
  if (ctx->pChromaTable[0] == MNull && ctx->pChromaTable[1] == MNull) return false;
  // Bit 0x1000 is dropped before the comparison, so 0x50001800 passes just as 0x50000800 does.
  const MDWord c = ctx->dwSourceColor & ~0x1000u;
  return c == 0x50000800u || c == 0x50000801u || c == 0x50000810u || c == 0x50000811u;
}

MByte Clamp(MInt32 v) { return static_cast<MByte>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Chroma rows of n luma rows shifted by the tables, indexed by the luma
// sample each chroma sample sits on.
MRESULT AdjustChroma(MCodecContext *ctx, MByte *planes[3], const MLong pitches[3], MLong n) {
  if (planes == MNull || pitches == MNull) return QM_ERR_BAD_ARG;
  MLong w = 0;
  const MRESULT res = RegionWidth(ctx, &w, MNull);
  if (res != QM_OK) return res;
  // A factor of 0 counts as 1; otherwise the divisions below would fail and the row loop would
  // never advance.
  const MLong hf = static_cast<MLong>(ctx->srcHf == 0 ? 1 : ctx->srcHf);
  const MLong vf = static_cast<MLong>(ctx->srcVf == 0 ? 1 : ctx->srcVf);
  // One step covers the luma rows that share a chroma row: with vf 2, luma row 6 goes with chroma
  // row 3.
  for (MLong y = 0; y < n; y += vf) {
    const MByte *luma = planes[0] + static_cast<ptrdiff_t>(y) * pitches[0];
    for (int k = 0; k < 2; ++k) {
      const MLong *table = ctx->pChromaTable[k];
      if (table == MNull || planes[k + 1] == MNull) continue;
      MByte *c = planes[k + 1] + static_cast<ptrdiff_t>(y / vf) * pitches[k + 1];
      // With hf 2, chroma sample 5 looks up luma sample 10; if that is 200 and table[200] is -4, a
      // chroma value of 130 becomes 126. A luma byte can be 0 to 255, so a table needs 256
      // entries.
      for (MLong i = 0; i < w / hf; ++i) c[i] = Clamp(c[i] + table[luma[i * hf]]);
    }
  }
  return QM_OK;
}

// The staging buffer between component and converter, for r rows.
MRESULT PrepareStaging(MCodecContext *ctx, MLong r) {
  const QMCMCodecOps &ops = Ops(ctx);
  ctx->lCodecPlanes = static_cast<MLong>(MUtilsGetColorSpacePanes(ctx->dwCodecFormat));
  ctx->lWantedPlanes = static_cast<MLong>(MUtilsGetColorSpacePanes(ctx->dwWantedFormat));
  std::memset(ctx->stagePitches, 0, sizeof ctx->stagePitches);
  MDWord mode = 0;
  // A component that doesn't answer the query is treated as delivering rows.
  ctx->bBlock = ops.GetProp(ctx->pComp, CODEC_PROP_TRANSFER_MODE, &mode, 4) == QM_OK && mode == CODEC_TRANSFER_BLOCK;
  MInt64 sizes[3] = {0, 0, 0};
  MRESULT res;
  if (ctx->bBlock != 0) {
    if ((res = RegionWidth(ctx, &ctx->lTransferWidth, &ctx->lTransferHeight)) != QM_OK) return res;
    MLong s[3] = {0, 0, 0}, p[3] = {0, 0, 0};
    if ((res = ops.GetProp(ctx->pComp, CODEC_PROP_PLANE_SIZES, s, sizeof s)) != QM_OK) return res;
    if ((res = ops.GetProp(ctx->pComp, CODEC_PROP_PLANE_PITCHES, p, sizeof p)) != QM_OK) return res;
    for (int k = 0; k < 3; ++k) {
      if (s[k] < 0) return QM_ERR_UNSUPPORTED;
      sizes[k] = s[k];
      ctx->stagePitches[k] = p[k];
    }
  } else {
    // A transfer size that is already set is kept; the component is asked just when both values
    // are 0.
    if (ctx->lTransferWidth == 0 && ctx->lTransferHeight == 0) {
      MLong size[2] = {0, 0};
      if ((res = ops.GetProp(ctx->pComp, CODEC_PROP_OUTPUT_SIZE, size, sizeof size)) != QM_OK) return res;
      ctx->lTransferWidth = size[0];
      ctx->lTransferHeight = size[1];
    }
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits and take 32 bytes.
    const MInt64 pitch = (static_cast<MInt64>(ctx->lTransferWidth) * MdUtilsGetColorDepth(ctx->dwCodecFormat) + 31) / 32 * 4;
    if (pitch <= 0 || pitch > INT32_MAX) return QM_ERR_UNSUPPORTED;
    ctx->stagePitches[0] = static_cast<MLong>(pitch);
    sizes[0] = pitch * r;
  }
  const MInt64 capacity = sizes[0] + sizes[1] + sizes[2];
  if (capacity <= 0 || capacity > INT32_MAX) return QM_ERR_UNSUPPORTED;
  // The buffer is replaced only when it is too small. Pointer and capacity are cleared before the
  // new allocation, so a failure leaves no stale pointer and the next call tries again.
  if (capacity > ctx->lStageCapacity) {
    MMgrFree(ctx->pMem, ctx->stagePlanes[0]);
    ctx->stagePlanes[0] = MNull;
    ctx->lStageCapacity = 0;
    MByte *buf = static_cast<MByte *>(MMgrAlloc(ctx->pMem, static_cast<MLong>(capacity)));
    if (buf == MNull) return QM_ERR_NO_MEMORY;
    std::memset(buf, 0, static_cast<size_t>(capacity));
    ctx->stagePlanes[0] = buf;
    ctx->lStageCapacity = static_cast<MLong>(capacity);
  }
  if (ctx->dwFileType == FILETYPE_ICO) {
    // The mask has one bit per pixel, padded to 4 bytes: a width of 33 takes 8 bytes.
    const MInt64 mask = (static_cast<MInt64>(ctx->lTransferWidth) + 31) / 32 * 4;
    if (mask <= 0 || mask > INT32_MAX) return QM_ERR_UNSUPPORTED;
    if (ctx->pMaskRow == MNull || ctx->lMaskRowSize < mask) {
      MMgrFree(ctx->pMem, ctx->pMaskRow);
      ctx->pMaskRow = static_cast<MByte *>(MMgrAlloc(ctx->pMem, static_cast<MLong>(mask)));
      ctx->lMaskRowSize = 0;
      if (ctx->pMaskRow == MNull) return QM_ERR_NO_MEMORY;
      ctx->lMaskRowSize = static_cast<MLong>(mask);
    }
    std::memset(ctx->pMaskRow, 0, static_cast<size_t>(ctx->lMaskRowSize));
  }
  // The three planes share one allocation, so plane 0 is the pointer to free. In row mode the last
  // two sizes are 0 and both pointers sit just past the staged rows.
  ctx->stagePlanes[1] = ctx->stagePlanes[0] + sizes[0];
  ctx->stagePlanes[2] = ctx->stagePlanes[1] + sizes[1];
  ctx->bStageReady = 1;
  return QM_OK;
}

MVoid ApplyPalette(MCodecContext *ctx) {
  // The frame's own palette wins over the global one. If there is neither, the flag stays clear
  // and the next call looks again; a later palette gets through only after the flag is cleared.
  if (ctx->bPaletteApplied != 0) return;
  const MByte *p = ctx->pFramePalette != MNull ? ctx->pFramePalette : ctx->pGlobalPalette;
  if (p == MNull) return;
  MCC_SetbTransColorGif(ctx->hConverter, ctx->bGifTrans);
  if (ctx->bGifTrans != 0) MCC_SetdwTransColorGif(ctx->hConverter, ctx->dwGifTransIndex);
  MCC_SetPalette(ctx->hConverter, p, MNull);
  ctx->bPaletteApplied = 1;
}

// Takes one row at a time through the staging buffer. On return *count holds the rows converted,
// also after a failure, so the caller can tell how much of its buffer was filled.
MRESULT DecodeRows(MCodecContext *ctx, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  const MLong wanted = *count;
  MByte *out[3] = {planes[0], planes[1], planes[2]};
  const bool icoMask = ctx->dwFileType == FILETYPE_ICO && ctx->dwWantedFormat == PAF_B8G8R8A8;
  MLong done = 0;
  MRESULT res = QM_OK;
  for (; done < wanted; ++done) {
    // Clearing the row keeps pixels of the row before from showing through where the component
    // writes nothing.
    std::memset(ctx->stagePlanes[0], 0, static_cast<size_t>(ctx->stagePitches[0]));
    MLong rows = 1;
    res = Ops(ctx).Scanlines.Decode(ctx->pComp, ctx->stagePlanes, ctx->stagePitches, first, &rows);
    if (res != QM_OK) break;
    // Counting from 0, the first restart at row 0 just raises the counter to 1; the second
    // switches the converter's fill mode on and makes it 2.
    if (ctx->bRestarting != 0 && *first == 0) {
      if (ctx->dwPassCounter == 1) MCC_SetFillMode(ctx->hConverter, 1);
      ctx->dwPassCounter++;
    }
    const MRECT rect = {0, 0, ctx->lTransferWidth, rows};
    if (icoMask) {
      // The mask row is fetched after Decode, so that it belongs to the row just staged.
      res = Ops(ctx).GetProp(ctx->pComp, CODEC_PROP_ICO_MASK_ROW, ctx->pMaskRow, static_cast<MDWord>(ctx->lMaskRowSize));
      if (res != QM_OK) break;
      MByte *mask[3] = {ctx->pMaskRow, MNull, MNull};
      const MLong maskPitch[3] = {ctx->lMaskRowSize, 0, 0};
      res = MCC_Process_ICO(ctx->hConverter, out, &rect, pitches, MNull, ctx->stagePlanes, ctx->stagePitches, mask,
                            maskPitch);
    } else {
      res = MCC_Process(ctx->hConverter, out, &rect, pitches, MNull, ctx->stagePlanes, ctx->stagePitches);
    }
    if (res != QM_OK) break;
    out[0] += pitches[0];
  }
  *count = done;
  return res;
}

MRESULT DecodeBlock(MCodecContext *ctx, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  MRESULT res = Ops(ctx).Scanlines.Decode(ctx->pComp, ctx->stagePlanes, ctx->stagePitches, first, count);
  // The shift has to come before the conversion, because it needs the luma and chroma planes of
  // the codec format.
  if (res == QM_OK && NeedAdjust(ctx)) res = AdjustChroma(ctx, ctx->stagePlanes, ctx->stagePitches, *count);
  if (res == QM_OK) {
    const MRECT rect = {0, 0, ctx->lTransferWidth, ctx->lTransferHeight};
    res = MCC_Process(ctx->hConverter, planes, &rect, pitches, MNull, ctx->stagePlanes, ctx->stagePitches);
  }
  // With the capacity back at 0, the next PrepareStaging allocates again instead of using the
  // freed pointer.
  if (res == QM_OK && ctx->lStageCapacity > kKeepStagingBytes) {
    MMgrFree(ctx->pMem, ctx->stagePlanes[0]);
    std::memset(ctx->stagePlanes, 0, sizeof ctx->stagePlanes);
    ctx->lStageCapacity = 0;
  }
  // Cleared on failure too, so the next call asks the component for its transfer mode, region and
  // plane layout again.
  ctx->bStageReady = 0;
  return res;
}

}  // namespace

MRESULT MOld_DecodeScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  MCodecContext *ctx = Ctx(h);
  if (ctx == MNull || ctx->pComp == MNull) return QM_ERR_STATE;
  if (ctx->hConverter == MNull) {
    MRESULT res = Ops(ctx).Scanlines.Decode(ctx->pComp, planes, pitches, first, count);
    // A null count adjusts no rows; otherwise it is read after Decode has had the chance to change
    // it.
    if (res == QM_OK && NeedAdjust(ctx)) res = AdjustChroma(ctx, planes, pitches, count != MNull ? *count : 0);
    return res;
  }
  if (planes == MNull || pitches == MNull || first == MNull || count == MNull) return QM_ERR_BAD_ARG;
  ApplyPalette(ctx);
  if (ctx->bStageReady == 0) {
    const MRESULT res = PrepareStaging(ctx, 1);
    if (res != QM_OK) return res;
  }
  return ctx->bBlock != 0 ? DecodeBlock(ctx, planes, pitches, first, count) : DecodeRows(ctx, planes, pitches, first, count);
}

QM_API MRESULT MCodec_DecodeScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  MCodecContext *ctx = Ctx(h);
  if (ctx != MNull && ctx->bZoomMode != 0 && ctx->pZoomHooks != MNull) {
    return ctx->pZoomHooks->DecodeScanlines(ctx, planes, pitches, first, count);
  }
  return MOld_DecodeScanlines(h, planes, pitches, first, count);
}
