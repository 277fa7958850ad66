// codec_encode.cpp - the encoder front end: the best encoder of a file type
// chooses the format it takes, and the caller's rows reach it straight, as
// thresholded 1-bit rows, or converted in bands of 32 rows.
#include <climits>
#include <cstring>

#include "imaging/codec_context.h"
#include "imaging/pixel_format.h"
#include "qmmem.h"
#include "qmpp.h"

namespace {

// Takes a caller's rows to an encoder component. MCodec_EncodeCreate finds the component, lets it
// settle the format and initialises it; MCodec_EncodeScanlines then compares the source and target
// colours in the context and sends rows straight on, through EncodeOneBit or through
// EncodeConverted, which both end in MOld_EncodeScanlines. The two converting paths reuse one
// buffer of kBandRows rows, so its size follows the width and not the height of the picture.
// MCodec_EncodeData sends the whole picture without any conversion.
constexpr MLong kBandRows = 32;

MCodecContext *Ctx(MHandle h) { return static_cast<MCodecContext *>(h); }

MRESULT FirstEncoder(hQMCM mgr, MDWord sub, MDWord *id) {
  MDWord ids[10] = {};
  const MRESULT res = MdUtilsFindCodecComponents(mgr, QMCM_MAINTYPE_ENCODER | sub, ids, 10);
  if (res != QM_OK) return res;
  // The lookup writes the ids by falling priority, so the first slot is the best match, and a 0
  // there means there is none to create.
  if (ids[0] == 0) return QM_ERR_UNSUPPORTED;
  *id = ids[0];
  return QM_OK;
}

// 24-bit rows as 1-bit rows, a pixel set where its weighted sum of the three
// bytes reaches half of full scale; bands of 32 rows.
MRESULT EncodeOneBit(MCodecContext *ctx, MByte *planes[3], MLong pitches[3], MLong n) {
  if (planes == MNull || pitches == MNull || planes[0] == MNull) return QM_ERR_BAD_ARG;
  const MInt64 width = ctx->lTransferWidth;
  // The source needs 3 bytes per pixel; this also refuses a negative pitch.
  if (pitches[0] < width * 3) return QM_ERR_BAD_ARG;
  const MInt64 rowBytes = (width + 31) / 32 * 4;
  if (rowBytes <= 0 || rowBytes * kBandRows > INT32_MAX) return QM_ERR_UNSUPPORTED;
  MByte *band = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(rowBytes * kBandRows)));
  if (band == MNull) return QM_ERR_NO_MEMORY;
  MRESULT res = QM_OK;
  for (MLong y0 = 0; y0 < n && res == QM_OK; y0 += kBandRows) {
    MLong rows = n - y0 < kBandRows ? n - y0 : kBandRows;
    // Pixels are only ever ORed in, so without this the set bits of the band before would stay.
    std::memset(band, 0, static_cast<size_t>(rowBytes * kBandRows));
    for (MLong y = 0; y < rows; ++y) {
      const MByte *src = planes[0] + static_cast<ptrdiff_t>(y0 + y) * pitches[0];
      MByte *dst = band + static_cast<ptrdiff_t>(y * rowBytes);
      for (MInt64 x = 0; x < width; ++x) {
        // The weights add up to 257, so a grey of 128 gives 32896 and sets the pixel, while 127
        // gives 32639 and leaves it clear.
        const MDWord sum = 77u * src[3 * x] + 151u * src[3 * x + 1] + 29u * src[3 * x + 2];
        // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1.
        if (sum >= 32768u) dst[x / 8] |= static_cast<MByte>(0x80u >> (x % 8));
      }
    }
    MByte *bandPlanes[3] = {band, MNull, MNull};
    MLong bandPitches[3] = {static_cast<MLong>(rowBytes), 0, 0};
    res = MOld_EncodeScanlines(ctx, bandPlanes, bandPitches, &rows);
  }
  MMemFree(MNull, band);
  return res;
}

// The caller's rows converted into the codec format 32 rows at a time; each
// band's planes point at its own first row (the converter is told which
// rows of the picture the band holds).
MRESULT EncodeConverted(MCodecContext *ctx, MByte *planes[3], MLong pitches[3], MLong n) {
  const MLong width = ctx->lTransferWidth;
  MPPImageInfo dst = {ctx->dwTargetColor, width, n, MNull};
  MPPImageInfo src = {ctx->dwSourceColor, width, n, MNull};
  MPPParam param;
  std::memset(&param, 0, sizeof param);
  param.lBlockMode = (width % 2 == 0 && n % 2 == 0) ? 2 : 1;
  MdPPWrapper *wrapper = MNull;
  MPPHandle *pp = MNull;
  MRESULT res = MdPPWrapperCreateEx(MNull, &wrapper, &dst, &src, &param, &pp);
  if (res != QM_OK) return res;
  // Bits are rounded up to bytes and then to a multiple of 16: 100 pixels at 8 bits give a pitch
  // of 112.
  const MInt64 lumaPitch = ((static_cast<MInt64>(ctx->dstBpp) * width + 7) / 8 + 15) / 16 * 16;
  const bool planar = ctx->dstPlanes == 3;
  const MInt64 hf = ctx->dstHf == 0 ? 1 : ctx->dstHf, vf = ctx->dstVf == 0 ? 1 : ctx->dstVf;
  const MInt64 chromaPitch = planar ? lumaPitch / hf : 0;
  const MInt64 chromaRows = planar ? kBandRows / vf : 0;
  // With that pitch of 112 and both factors 2, luma takes 3584 bytes and each chroma plane 56 * 16
  // = 896, so the band is 5376 bytes.
  const MInt64 lumaBytes = lumaPitch * kBandRows, chromaBytes = chromaPitch * chromaRows;
  const MInt64 total = lumaBytes + 2 * chromaBytes;
  MByte *band = MNull;
  // Failures from here on only set res, so that the wrapper is still destroyed at the end.
  if (total <= 0 || total > INT32_MAX) {
    res = QM_ERR_UNSUPPORTED;
  } else if ((band = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(total)))) == MNull) {
    res = QM_ERR_NO_MEMORY;
  }
  for (MLong y0 = 0; y0 < n && band != MNull && res == QM_OK; y0 += kBandRows) {
    MLong rows = n - y0 < kBandRows ? n - y0 : kBandRows;
    MByte *bandPlanes[3] = {band, planar ? band + lumaBytes : MNull, planar ? band + lumaBytes + chromaBytes : MNull};
    MLong bandPitches[3] = {static_cast<MLong>(lumaPitch), static_cast<MLong>(chromaPitch),
                            static_cast<MLong>(chromaPitch)};
    // The caller's planes stay at row 0 and the rectangle moves: 70 rows go as 0 to 32, 32 to 64
    // and 64 to 70.
    const MRECT rect = {0, y0, width, y0 + rows};
    res = MPProcessEx(pp, bandPlanes, &rect, &rect, bandPitches, planes, pitches);
    if (res == QM_OK) res = MOld_EncodeScanlines(ctx, bandPlanes, bandPitches, &rows);
  }
  MMemFree(MNull, band);
  MdPPWrapperDestroy(wrapper);
  return res;
}

}  // namespace

MRESULT MOld_EncodeScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *count) {
  MCodecContext *ctx = Ctx(h);
  if (ctx == MNull || ctx->pComp == MNull) return QM_ERR_BAD_ARG;
  return Ops(ctx).Scanlines.Encode(ctx->pComp, planes, pitches, count);
}

MRESULT CodecEncoderSetFormat(MCodecContext *ctx, MVoid *data, MDWord size) {
  if (size < 4) return QM_ERR_BAD_ARG;
  if (ctx->pComp == MNull) return QM_ERR_STATE;
  MDWord format;
  std::memcpy(&format, data, 4);
  CodecDescribeColors(ctx, format, ctx->dwCodecFormat);
  // The component gets a copy, so whatever it writes back leaves dwCodecFormat as it was.
  MDWord codec = ctx->dwCodecFormat;
  const MRESULT res = Ops(ctx).SetProp(ctx->pComp, CODEC_PROP_ENC_FORMAT, &codec, 4);
  ctx->dwWantedFormat = ctx->dwCodecFormat;
  return res;
}

QM_API MRESULT MCodec_EncodeCreate(hQMCM hMgr, MCodecEncParams *params, MDWord fileType, MDWord componentId,
                                   MHandle *out) {
  if (hMgr == MNull || params == MNull || out == MNull) return QM_ERR_BAD_ARG;
  if (params->lWidth == 0 || params->lHeight == 0) return QM_ERR_BAD_ARG;
  MCodecContext *ctx = MNull;
  MRESULT res = CodecContextCreate(hMgr, 0, &ctx);
  if (res != QM_OK) return res;
  MDWord id = componentId;
  if (id == 0) {
    const MDWord sub = GetCodecSubType(fileType);
    if (sub == 0) {
      // No component: the handle is given out and the caller destroys it.
      *out = ctx;
      return MOld_SetProp(ctx, CODEC_PROP_ENC_FORMAT, &params->dwFormat, 4);
    }
    if ((res = FirstEncoder(hMgr, sub, &id)) != QM_OK) {
      MOld_Destroy(ctx);
      return res;
    }
  }
  MVoid *obj = MNull;
  if ((res = QMCM_CreateComponent(hMgr, id, &obj)) != QM_OK) {
    MOld_Destroy(ctx);
    return res;
  }
  ctx->pComp = static_cast<QMCMCodecComponent *>(obj);
  Ops(ctx).GetTypeID(ctx->pComp, &ctx->dwCompID);
  // Kept apart because the component may overwrite dwCodecFormat in the next call, and the
  // caller's own format is needed again for CodecDescribeColors.
  const MDWord offered = params->dwFormat;
  ctx->dwWantedFormat = ctx->dwCodecFormat = offered;
  Ops(ctx).SetProp(ctx->pComp, CODEC_PROP_ENC_FORMAT, &ctx->dwCodecFormat, 4);
  // Init reads the settled format from params, and the caller finds it there afterwards.
  params->dwFormat = ctx->dwCodecFormat;
  ctx->lTransferWidth = params->lWidth;
  ctx->lTransferHeight = params->lHeight;
  if ((res = Ops(ctx).Init(ctx->pComp, params)) != QM_OK) {
    MOld_Destroy(ctx);
    return res;
  }
  *out = ctx;
  CodecDescribeColors(ctx, offered, ctx->dwCodecFormat);
  MDWord codec = ctx->dwCodecFormat;
  // The handle has already been given out, so a failure here comes with a live handle that the
  // caller must destroy, unlike the failures above.
  res = MOld_SetProp(ctx, CODEC_PROP_ENC_FORMAT, &codec, 4);
  ctx->dwWantedFormat = ctx->dwCodecFormat;
  return res;
}

QM_API MRESULT MCodec_EncodeScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *count) {
  MCodecContext *ctx = Ctx(h);
  if (ctx == MNull || count == MNull) return QM_ERR_BAD_ARG;
  // Equal colours need no conversion, and rows for an 8-bit index target go on as they are. This
  // test comes first, so such rows never reach the converters.
  if (ctx->dwSourceColor == ctx->dwTargetColor || ctx->dwTargetColor == MdUtilsOldColorID2New(PAF_INDEX8)) {
    return MOld_EncodeScanlines(h, planes, pitches, count);
  }
  if (ctx->pComp == MNull) return QM_ERR_BAD_ARG;
  if (ctx->dstBpp == 1 && ctx->srcBpp == 24) return EncodeOneBit(ctx, planes, pitches, *count);
  if (planes == MNull || pitches == MNull) return QM_ERR_BAD_ARG;
  return EncodeConverted(ctx, planes, pitches, *count);
}

// The data must already be in the codec format, in a single plane holding the full transfer
// height.
QM_API MRESULT MCodec_EncodeData(MHandle h, MByte *data, MLong pitch) {
  MCodecContext *ctx = Ctx(h);
  if (ctx == MNull || data == MNull) return QM_ERR_BAD_ARG;
  MByte *planes[3] = {data, MNull, MNull};
  MLong pitches[3] = {pitch, 0, 0};
  MLong rows = ctx->lTransferHeight;
  return MOld_EncodeScanlines(h, planes, pitches, &rows);
}
