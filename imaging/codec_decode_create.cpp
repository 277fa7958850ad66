// codec_decode_create.cpp - opening a stream with the best decoder component
// for its content: candidates best first, each Init from the stream's
// creation position, then the size, native format and palette of the image.
#include <cstring>

#include "imaging/codec_context.h"
#include "imaging/codec_zoom.h"

namespace {

struct Candidates {
  MDWord ids[10] = {};
};

bool Excluded(MDWord id, const MDWord *excluded, MLong count) {
  for (MLong k = 0; excluded != MNull && k < count; ++k) {
    if (excluded[k] == id) return true;
  }
  return false;
}

// Creates and binds one candidate; *created tells whether the manager made it.
MRESULT InitCandidate(MCodecContext *ctx, MDWord id, HMSTREAM stream, MDWord fileType, MDWord option,
                      bool extended, bool *created) {
  MVoid *obj = MNull;
  MRESULT res = QMCM_CreateComponent(ctx->hMgr, id, &obj);
  *created = res == QM_OK;
  if (res != QM_OK) return res;
  QMCMCodecComponent *comp = static_cast<QMCMCodecComponent *>(obj);
  if (extended && id == QMCM_COMPONENT_EXT_DECODER) {
    comp->pOps->SetProp(comp, CODEC_PROP_TRANSFER_MODE, &option, sizeof option);
    res = reinterpret_cast<const QMCMCodecOpsEx *>(comp->pOps)->InitEx(comp, stream, fileType);
  } else {
    res = comp->pOps->Init(comp, stream);
  }
  if (res != QM_OK) {
    comp->pOps->Destroy(comp);
    return res;
  }
  ctx->pComp = comp;
  return QM_OK;
}

// The image description after Init; readPasses for the PNG restart marks.
MRESULT ReadImage(MCodecContext *ctx, bool readPasses) {
  const QMCMCodecOps &ops = Ops(ctx);
  ops.GetTypeID(ctx->pComp, &ctx->dwCompID);
  CodecAttachZoom(ctx);
  if (readPasses) {
    MDWord passes = 0;
    if (ops.GetProp(ctx->pComp, CODEC_PROP_PASSES, &passes, 4) == QM_OK) ctx->bRestarting = 1;
    ops.GetProp(ctx->pComp, CODEC_PROP_PNG_TRANS, &ctx->bPngTrans, 4);
  }
  MRESULT res = ops.GetProp(ctx->pComp, CODEC_PROP_NATIVE_FORMAT, &ctx->dwCodecFormat, 4);
  if (res != QM_OK) return res;
  ctx->dwWantedFormat = ctx->dwCodecFormat;
  CodecDescribeColors(ctx, ctx->dwCodecFormat, ctx->dwWantedFormat);
  MLong size[2] = {0, 0};
  if ((res = ops.GetProp(ctx->pComp, CODEC_PROP_IMAGE_SIZE, size, sizeof size)) != QM_OK) return res;
  ctx->lImageWidth = size[0];
  ctx->lImageHeight = size[1];
  MDWord paletteBytes = 0;
  if (ops.GetProp(ctx->pComp, CODEC_PROP_PALETTE_SIZE, &paletteBytes, 4) == QM_OK && paletteBytes > 0) {
    ctx->pGlobalPalette = static_cast<MByte *>(MMgrAlloc(ctx->pMem, CODEC_PALETTE_MAX_BYTES));
    if (ctx->pGlobalPalette == MNull) return QM_ERR_NO_MEMORY;
    std::memset(ctx->pGlobalPalette, 0, CODEC_PALETTE_MAX_BYTES);
    const MDWord bytes = paletteBytes < CODEC_PALETTE_MAX_BYTES ? paletteBytes : CODEC_PALETTE_MAX_BYTES;
    // A GIF without a global table states a size but gives no entries: no
    // palette then, so that its indices paint the grey ramp, not black.
    if (ops.GetProp(ctx->pComp, CODEC_PROP_PALETTE, ctx->pGlobalPalette, bytes) != QM_OK) {
      MMgrFree(ctx->pMem, ctx->pGlobalPalette);
      ctx->pGlobalPalette = MNull;
    }
  }
  return QM_OK;
}

struct Request {
  HMSTREAM stream;
  MDWord fileType;     // as sniffed or given
  MDWord wanted;       // main type | sub type of the lookup
  MDWord componentId;  // 0: look up
  const MDWord *excluded;
  MLong excludedCount;
  MDWord option;
  bool extended;       // the CreateDecoderEx road
  MDWord givenType;    // its file type argument (passes are asked only for 8)
};

MRESULT Bind(MCodecContext *ctx, const Request &rq) {
  Candidates list;
  if (rq.componentId != 0) {
    list.ids[0] = rq.componentId;
  } else {
    const MRESULT res = MdUtilsFindCodecComponents(ctx->hMgr, rq.wanted, list.ids, 10);
    if (res != QM_OK) return res;
    if (list.ids[0] == 0) return QM_ERR_UNSUPPORTED;
  }
  // Each candidate starts where the stream was handed over, so that a
  // fallback does not read from where a refused one stopped.
  const MLong start = MStreamTell(rq.stream);
  MRESULT last = QM_ERR_NO_CODEC;
  bool tried = false;
  for (MDWord id : list.ids) {
    if (id == 0) break;
    if (Excluded(id, rq.excluded, rq.excludedCount)) continue;
    // The raw-bitmap decoder reads an MBITMAP, never a stream.
    if (id == QMCM_COMPONENT_RAW_DECODER && rq.fileType != FILETYPE_MBITMAP) continue;
    if (start >= 0) MStreamSeek(rq.stream, STREAM_BEGIN, start);
    tried = true;
    bool created = false;
    last = InitCandidate(ctx, id, rq.stream, rq.fileType, rq.option, rq.extended, &created);
    if (last == QM_OK || !created) return last;  // a refused Init goes on to the next
  }
  if (!tried) return rq.extended ? QM_ERR_BAD_ARG : QM_ERR_NO_CODEC;
  return last;
}

MRESULT Open(hQMCM mgr, const Request &rq, MHandle *out) {
  MCodecContext *ctx = MNull;
  MRESULT res = CodecContextCreate(mgr, 1, &ctx);
  if (res != QM_OK) return res;
  ctx->dwFileType = rq.fileType;
  res = Bind(ctx, rq);
  if (res == QM_OK) res = ReadImage(ctx, !rq.extended || rq.givenType == FILETYPE_PNG);
  if (res != QM_OK) {
    MOld_Destroy(ctx);
    return res;
  }
  *out = ctx;
  return QM_OK;
}

}  // namespace

QM_API MRESULT MCodec_DecodeCreate(hQMCM hMgr, HMSTREAM hStream, MDWord dwComponentID, MHandle *phCodec) {
  if (hMgr == MNull || hStream == MNull || phCodec == MNull) return QM_ERR_BAD_ARG;
  MDWord type = 0;
  MdUtilsGetImgInfo(hStream, &type, MNull, MNull);
  const MDWord sub = GetCodecSubType(type);
  if (sub == 0) return QM_ERR_UNSUPPORTED;
  const Request rq{hStream, type, QMCM_MAINTYPE_DECODER | sub, dwComponentID, MNull, 0, 0, false, 0};
  return Open(hMgr, rq, phCodec);
}

QM_API MRESULT MCodec_CreateDecoderEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MDWord dwOption,
                                      const MDWord *pExcluded, MLong lExcludedCount, MHandle *phCodec) {
  if (hMgr == MNull || hStream == MNull || phCodec == MNull) return QM_ERR_BAD_ARG;
  MDWord type = dwFileType;
  if (type == 0) MdUtilsGetImgInfo(hStream, &type, MNull, MNull);
  MDWord sub = 0;
  if (type != 0 && type != FILETYPE_ANY_DECODER) {
    sub = GetCodecSubType(type);
    if (sub == 0) return QM_ERR_UNSUPPORTED;
  }
  const Request rq{hStream, type, QMCM_MAINTYPE_DECODER | sub, 0, pExcluded, lExcludedCount, dwOption, true, dwFileType};
  return Open(hMgr, rq, phCodec);
}
