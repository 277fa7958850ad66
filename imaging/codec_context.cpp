// codec_context.cpp - the codec handle record: its creation on the manager's
// heap, the colour descriptions and its destruction.
#include "imaging/codec_context.h"

#include <cstring>

#include "imaging/pixel_format.h"
#include "qmmem.h"

// Builds and tears down the record behind a codec handle. CodecContextCreate sets defaults over a
// zeroed record and attaches a memory context, while the component is bound later by the caller.
// MOld_Destroy copes with a record that has no component yet, so an opening that fails halfway can
// be undone through it.
MHandle CodecMemoryHandle(hQMCM mgr) {
  MVoid *p = MNull;
  MHandle h = MNull;
  if (mgr != MNull && QMCM_GetGlobalDataPtr(mgr, QMCM_GLOBAL_MEMORY_HANDLE, &p, sizeof(MHandle)) == QM_OK) {
    std::memcpy(&h, p, sizeof h);
  }
  return h;
}

MRESULT CodecContextCreate(hQMCM mgr, MDWord decoder, MCodecContext **out) {
  const MHandle mem = CodecMemoryHandle(mgr);
  MDWord flag = 0;
  MVoid *p = MNull;
  if (QMCM_GetGlobalDataPtr(mgr, QMCM_GLOBAL_CODEC_FLAG, &p, sizeof flag) == QM_OK) std::memcpy(&flag, p, sizeof flag);
  MCodecContext *ctx = static_cast<MCodecContext *>(MMemAlloc(mem, sizeof(MCodecContext)));
  if (ctx == MNull) return QM_ERR_NO_MEMORY;
  // Zeroing matters for teardown: MOld_Destroy tells by a null pComp or pZoomHooks that there is
  // nothing to release.
  std::memset(ctx, 0, sizeof *ctx);
  ctx->hMgr = mgr;
  ctx->hMemory = mem;
  ctx->bDecoder = decoder;
  ctx->dwTransIndex = 255;
  ctx->bTransparencySupport = 1;
  ctx->dwColorSpaceBits = 0x1000;
  ctx->dwResampleMode = 2;
  if (MMgrInit(mem, &ctx->pMem) != QM_OK) {
    // Without a memory context MOld_Destroy cannot be used yet, so the record is freed directly.
    MMemFree(mem, ctx);
    return QM_ERR_NO_MEMORY;
  }
  if (flag != 0) MMgrSetIramMgr(ctx->pMem, MNull);
  *out = ctx;
  return QM_OK;
}

MVoid CodecDescribeColors(MCodecContext *ctx, MDWord sourceFormat, MDWord targetFormat) {
  ctx->dwSourceColor = MdUtilsFormatOldColorID(sourceFormat, &ctx->srcHf, &ctx->srcVf, &ctx->srcBpp, &ctx->srcPlanes);
  ctx->dwTargetColor = MdUtilsFormatOldColorID(targetFormat, &ctx->dstHf, &ctx->dstVf, &ctx->dstBpp, &ctx->dstPlanes);
  // A reference, so the override below edits the record itself: the source colour when decoding,
  // the target colour when encoding.
  MDWord &codecSide = ctx->bDecoder != 0 ? ctx->dwSourceColor : ctx->dwTargetColor;
  if (ctx->bColorSpaceSet != 0 && MPAF_FAMILY(codecSide) == MPAF_FAMILY_YUV) {
    codecSide = (codecSide & ~MPAF_COLORSPACE_MASK) | ctx->dwColorSpaceBits;
  }
}

MRESULT MOld_Destroy(MHandle h) {
  MCodecContext *ctx = static_cast<MCodecContext *>(h);
  if (ctx == MNull) return QM_ERR_BAD_ARG;
  if (ctx->pComp != MNull) Ops(ctx).Destroy(ctx->pComp);
  // The hook receives the whole record, so it runs while the memory context and buffers still
  // exist.
  if (ctx->pZoomHooks != MNull && ctx->pZoomHooks->Release != MNull) ctx->pZoomHooks->Release(ctx);
  MCC_Release(ctx->hConverter);
  MMgrFree(ctx->pMem, ctx->stagePlanes[0]);
  MMgrFree(ctx->pMem, ctx->pMaskRow);
  MMgrFree(ctx->pMem, ctx->pGlobalPalette);
  MMgrFree(ctx->pMem, ctx->pFramePalette);
  MMemFree(MNull, ctx->pChromaTable[0]);
  MMemFree(MNull, ctx->pChromaTable[1]);
  // The context goes after the blocks freed through it, and the record last because it holds both
  // handles.
  MMgrUninit(ctx->pMem);
  MMemFree(ctx->hMemory, ctx);
  return QM_OK;
}

QM_API MRESULT MCodec_Destroy(MHandle h) { return MOld_Destroy(h); }
