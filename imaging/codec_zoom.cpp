// Zoom mode of the JPEG decoder's handle. The region's source rectangle is
// decoded at the chosen reduction into a block of the decoder's native
// format and the image converter resamples and converts it into the
// caller's planes. Factors and products are 64-bit (16.16 factors of sides
// above 32767 pixels overflow 32 bits).
#include "imaging/codec_zoom.h"

#include <string.h>

#include "imaging/pixel_format.h"
#include "qmbitmap.h"
#include "qmmem.h"

namespace {

struct ZoomState {
  MRECT zoom;           // wanted region, output pixels
  MLong outW, outH;     // the whole picture at output size (0: not set)
  MDWord target;        // colour ID of the caller's format (0: not set)
};

ZoomState *State(MCodecContext *ctx) {
  if (ctx->pZoomState == MNull) {
    ctx->pZoomState = MMemAlloc(MNull, sizeof(ZoomState));
    if (ctx->pZoomState != MNull) memset(ctx->pZoomState, 0, sizeof(ZoomState));
  }
  return static_cast<ZoomState *>(ctx->pZoomState);
}

MRESULT SetRect(MCodecContext *ctx, MDWord id, MLong l, MLong t, MLong r, MLong b) {
  MLong v[4] = {l, t, r, b};
  return MOld_SetProp(ctx, id, v, 16);
}

MRESULT SetSize(MCodecContext *ctx, MLong w, MLong h) {
  MLong v[2] = {w, h};
  return MOld_SetProp(ctx, CODEC_PROP_OUTPUT_SIZE, v, 8);
}

// Back to scale 1, so that the next region is read in image pixels.
MVoid ResetZoomScale(MCodecContext *ctx) {
  SetRect(ctx, CODEC_PROP_REGION, 0, 0, 16, 16);
  SetSize(ctx, 16, 16);
}

MLong CeilDiv(MLong v, MLong s) { return static_cast<MLong>((static_cast<MInt64>(v) + s - 1) / s); }

MRESULT ZoomSetProp(MCodecContext *ctx, MDWord id, MVoid *data, MDWord size, MBool *handled) {
  *handled = MFalse;
  if (id == CODEC_PROP_REGION) {
    ctx->bZoomMode = 0;
    return QM_OK;
  }
  *handled = MTrue;
  ZoomState *st = State(ctx);
  if (st == MNull) return QM_ERR_NO_MEMORY;
  switch (id) {
    case CODEC_PROP_ZOOM_REGION:
      if (size != 16) return QM_ERR_BAD_ARG;
      memcpy(&st->zoom, data, 16);
      ctx->bZoomMode = 1;
      return QM_OK;
    case CODEC_PROP_OUTPUT_SIZE: {
      if (size != 8) return QM_ERR_BAD_ARG;
      MLong wh[2];
      memcpy(wh, data, 8);
      // Both sides divide later.
      if (wh[0] < 1 || wh[1] < 1) return QM_ERR_BAD_ARG;
      st->outW = wh[0];
      st->outH = wh[1];
      return QM_OK;
    }
    case CODEC_PROP_OUTPUT_FORMAT: {
      if (size < 4) return QM_ERR_BAD_ARG;
      MDWord wanted;
      memcpy(&wanted, data, 4);
      st->target = MdUtilsOldColorID2New(wanted);
      // The component keeps its native rows; the converter does the rest.
      MDWord native = ctx->dwCodecFormat;
      return MOld_SetProp(ctx, CODEC_PROP_OUTPUT_FORMAT, &native, 4);
    }
    default:
      *handled = MFalse;
      return QM_OK;
  }
}

// Decodes the source rectangle at the reduction and converts the zoom
// region's part of it into the caller's planes.
MRESULT DecodeRegion(MCodecContext *ctx, ZoomState *st, MByte *planes[3], MLong pitches[3]) {
  const MRECT &z = st->zoom;
  const MInt64 imgW = ctx->lImageWidth, imgH = ctx->lImageHeight;
  if (imgW < 1 || imgH < 1) return QM_ERR_STATE;
  const MInt64 fx = (imgW << 16) / st->outW, fy = (imgH << 16) / st->outH;
  MInt64 left = (z.left * fx) >> 16, top = (z.top * fy) >> 16;
  MInt64 right = (z.right * fx + 0x8000) >> 16, bottom = (z.bottom * fy + 0x8000) >> 16;
  if (right > imgW) right = imgW;
  if (bottom > imgH) bottom = imgH;
  if (right <= left || bottom <= top) return QM_ERR_BAD_ARG;
  MSIZE decoded;
  MLong shift = 0;
  GetDecodeScaleSize(MSIZE{ctx->lImageWidth, ctx->lImageHeight},
                     MSIZE{static_cast<MLong>(right - left), static_cast<MLong>(bottom - top)},
                     MSIZE{z.right - z.left, z.bottom - z.top}, &decoded, &shift);
  const MLong s = 1 << shift;
  ResetZoomScale(ctx);
  MRESULT rc = SetRect(ctx, CODEC_PROP_REGION, static_cast<MLong>(left), static_cast<MLong>(top),
                       static_cast<MLong>(right), static_cast<MLong>(bottom));
  MLong got[4] = {0, 0, 0, 0};
  if (rc == QM_OK) rc = MOld_GetProp(ctx, CODEC_PROP_REGION, got, 16);  // the region is accepted
  if (rc == QM_OK) {
    // The decoder takes the scale whose reduction of the requested region gives this size.
    const MLong l = static_cast<MLong>(left), t = static_cast<MLong>(top);
    MLong w = CeilDiv(static_cast<MLong>(right), s) - l / s, h = CeilDiv(static_cast<MLong>(bottom), s) - t / s;
    rc = SetSize(ctx, w < 1 ? 1 : w, h < 1 ? 1 : h);
  }
  MLong dec[4] = {0, 0, 0, 0};
  if (rc == QM_OK) rc = MOld_GetProp(ctx, CODEC_PROP_REGION, dec, 16);  // decoded pixels
  MBITMAP block = {};
  if (rc == QM_OK) {
    block.dwPixelArrayFormat = MdUtilsOldColorID2New(ctx->dwCodecFormat);
    block.lWidth = dec[2] - dec[0];
    block.lHeight = dec[3] - dec[1];
    rc = block.lWidth < 1 || block.lHeight < 1 ? QM_ERR_FAILED : MdBitmapAlloc(&block);
  }
  if (rc == QM_OK) {
    MLong first = 0, rows = block.lHeight;
    rc = MOld_DecodeScanlines(ctx, block.pPlane, block.lPitch, &first, &rows);
  }
  if (rc == QM_OK) {
    // The zoom region in the decoded picture's pixels, relative to the block.
    const MInt64 dw = CeilDiv(ctx->lImageWidth, s), dh = CeilDiv(ctx->lImageHeight, s);
    MRECT src;
    src.left = static_cast<MLong>(z.left * dw / st->outW - dec[0]);
    src.top = static_cast<MLong>(z.top * dh / st->outH - dec[1]);
    src.right = static_cast<MLong>((z.right * dw + st->outW - 1) / st->outW - dec[0]);
    src.bottom = static_cast<MLong>((z.bottom * dh + st->outH - 1) / st->outH - dec[1]);
    if (src.left < 0) src.left = 0;
    if (src.top < 0) src.top = 0;
    if (src.right > block.lWidth) src.right = block.lWidth;
    if (src.bottom > block.lHeight) src.bottom = block.lHeight;
    MBITMAP out = {};
    out.dwPixelArrayFormat = st->target;
    out.lWidth = z.right - z.left;
    out.lHeight = z.bottom - z.top;
    for (int p = 0; p < 3; ++p) {
      out.pPlane[p] = planes[p];
      out.lPitch[p] = pitches[p];
    }
    const MRECT dst = {0, 0, out.lWidth, out.lHeight};
    rc = src.right > src.left && src.bottom > src.top ? MdBitmapCropResample(MNull, &block, &out, &src, &dst)
                                                     : QM_ERR_FAILED;
  }
  MdBitmapFree(&block);
  ResetZoomScale(ctx);
  return rc;
}

MRESULT ZoomDecodeScanlines(MCodecContext *ctx, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  ZoomState *st = static_cast<ZoomState *>(ctx->pZoomState);
  if (st == MNull || planes == MNull || pitches == MNull || count == MNull) return QM_ERR_BAD_ARG;
  if (st->outW < 1 || st->outH < 1 || st->target == 0) return QM_ERR_BAD_ARG;
  const MRECT &z = st->zoom;
  if (z.left < 0 || z.top < 0 || z.right > st->outW || z.bottom > st->outH || z.right <= z.left || z.bottom <= z.top)
    return QM_ERR_BAD_ARG;
  const MRESULT rc = DecodeRegion(ctx, st, planes, pitches);
  if (first != MNull) *first = 0;
  *count = rc == QM_OK ? z.bottom - z.top : 0;
  return rc;
}

MVoid ZoomRelease(MCodecContext *ctx) {
  MMemFree(MNull, ctx->pZoomState);
  ctx->pZoomState = MNull;
}

const MCodecZoomHooks kJpegZoomHooks = {ZoomSetProp, ZoomDecodeScanlines, ZoomRelease};

}  // namespace

MVoid GetDecodeScaleSize(MSIZE image, MSIZE source, MSIZE output, MSIZE *decoded, MLong *shift) {
  *decoded = source;
  *shift = 0;
  if (image.cx < 16 || image.cy < 16 || source.cx < 1 || source.cy < 1) return;
  const double rx = static_cast<double>(output.cx) / source.cx, ry = static_cast<double>(output.cy) / source.cy;
  const double r = rx > ry ? rx : ry;
  struct Step { double ratio; MLong shift; } steps[] = {{0.125, 3}, {0.25, 2}, {0.5, 1}};
  for (const Step &st : steps)
    if (r == st.ratio) {
      *shift = st.shift;
      *decoded = output;
      return;
    }
  for (const Step &st : steps)
    if (r < st.ratio) {
      const MLong s = 1 << st.shift;
      *shift = st.shift;
      decoded->cx = CeilDiv(source.cx, s);
      decoded->cy = CeilDiv(source.cy, s);
      return;
    }
}

MRESULT CodecZoomDecodeInto(MCodecContext *ctx, MLong outW, MLong outH, const MRECT *region, MByte *out,
                            MLong outPitch) {
  if (ctx->pZoomHooks != &kJpegZoomHooks) return QM_ERR_UNSUPPORTED;
  ZoomState *st = State(ctx);
  if (st == MNull) return QM_ERR_NO_MEMORY;
  const ZoomState saved = *st;
  const MDWord savedMode = ctx->bZoomMode;
  if (st->target == 0 || ctx->bZoomMode == 0) st->target = MdUtilsOldColorID2New(ctx->dwWantedFormat);
  st->outW = outW;
  st->outH = outH;
  st->zoom = *region;
  if (ctx->dwWantedFormat != ctx->dwCodecFormat) {
    MDWord native = ctx->dwCodecFormat;
    MOld_SetProp(ctx, CODEC_PROP_OUTPUT_FORMAT, &native, 4);
  }
  MByte *planes[3] = {out, MNull, MNull};
  MLong pitches[3] = {outPitch, 0, 0};
  MLong first = 0, count = 0;
  const MRESULT rc = ZoomDecodeScanlines(ctx, planes, pitches, &first, &count);
  // The handle's zoom settings and wanted format as they were.
  const MDWord wanted = savedMode != 0 ? 0 : st->target;
  *st = saved;
  ctx->bZoomMode = savedMode;
  if (wanted != 0) {
    MDWord old = MdUtilsNewColorID2Old(wanted);
    MOld_SetProp(ctx, CODEC_PROP_OUTPUT_FORMAT, &old, 4);
  }
  return rc;
}

MVoid CodecAttachZoom(MCodecContext *ctx) {
  if (ctx != MNull && ctx->dwCompID == QMCM_COMPONENT_JPEG_DECODER) ctx->pZoomHooks = &kJpegZoomHooks;
}
