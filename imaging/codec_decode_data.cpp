// MCodec_DecodeData: a region of the image at a zoom into one caller
// buffer. JPEG goes through the zoom mode; other decoders decode the whole
// scaled picture and copy the region, clipped so that no row copy leaves
// the picture or starts outside it.
#include <string.h>

#include "imaging/codec_zoom.h"
#include "imaging/fit_sizes.h"
#include "imaging/pixel_format.h"
#include "qmimgutils.h"

namespace {

// Decodes a region of the picture, at a zoom above 0 and up to 1, into one caller buffer.
// MCodec_DecodeData checks the arguments, clips the region and turns it into zoomed coordinates; a
// JPEG component then goes through CodecZoomDecodeInto, while DecodeScaledPicture decodes the
// whole scaled picture into a temporary buffer and copies the region's rows out. Scaled rounds
// half up, so 101 at zoom 0.5 gives 51, and both routes raise a size of 0 to 1.
MLong Scaled(MLong v, double zoom) { return static_cast<MLong>(static_cast<double>(v) * zoom + 0.5); }

MRESULT DecodeScaledPicture(MCodecContext *ctx, double zoom, const MRECT &zr, MByte *out, MLong outPitch) {
  MDWord on = 1;
  MOld_SetProp(ctx, CODEC_PROP_DATA_DECODE, &on, 4);
  MLong size[2] = {Scaled(ctx->lImageWidth, zoom), Scaled(ctx->lImageHeight, zoom)};
  if (size[0] < 1) size[0] = 1;
  if (size[1] < 1) size[1] = 1;
  MRESULT rc = MOld_SetProp(ctx, CODEC_PROP_OUTPUT_SIZE, size, 8);
  if (rc != QM_OK) return rc;
  MLong passes = 1;
  if (MOld_GetProp(ctx, CODEC_PROP_PASSES, &passes, 4) == QM_OK) {
    MByte index = 255;
    MOld_SetProp(ctx, CODEC_PROP_TRANS_INDEX, &index, 1);
  }
  if (passes < 1) return QM_ERR_NO_MEMORY;
  MDWord bpp = 0;
  MdUtilsFormatOldColorID(ctx->dwWantedFormat, MNull, MNull, &bpp, MNull);
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes. The 64-bit
  // arithmetic lets the limit below be tested before the size is narrowed to MLong.
  const MInt64 pitch = ((static_cast<MInt64>(size[0]) * bpp + 31) / 32) * 4;
  const MInt64 bytes = pitch * size[1];
  if (bpp == 0 || bytes > 0x7FFFFFFF) return QM_ERR_UNSUPPORTED;
  MByte *pic = static_cast<MByte *>(MMgrAlloc(ctx->pMem, static_cast<MLong>(bytes)));
  if (pic == MNull) return QM_ERR_NO_MEMORY;
  memset(pic, 0, static_cast<size_t>(bytes));
  // A picture with several passes is decoded over the same buffer, so a later pass builds on the
  // rows already there; first and rows are set afresh because the call gets them by address.
  for (MLong p = 0; p < passes && rc == QM_OK; ++p) {
    MByte *planes[3] = {pic, MNull, MNull};
    MLong pitches[3] = {static_cast<MLong>(pitch), 0, 0};
    MLong first = 0, rows = size[1];
    rc = MOld_DecodeScanlines(ctx, planes, pitches, &first, &rows);
  }
  if (rc == QM_OK) {
    // The zoomed region inside the picture: 2 when it starts outside.
    if (zr.left >= size[0] || zr.top >= size[1]) rc = QM_ERR_BAD_ARG;
  }
  if (rc == QM_OK) {
    const MLong right = zr.right < size[0] ? zr.right : size[0];
    const MLong bottom = zr.bottom < size[1] ? zr.bottom : size[1];
    MInt64 rowBytes = (static_cast<MInt64>(right - zr.left) * bpp + 7) / 8;
    // A caller pitch shorter than the row cuts the copy, so one row can't run into the next.
    if (rowBytes > outPitch) rowBytes = outPitch;
    for (MLong y = zr.top; y < bottom; ++y)
      memcpy(out + static_cast<MInt64>(y - zr.top) * outPitch, pic + y * pitch + static_cast<MInt64>(zr.left) * bpp / 8,
             static_cast<size_t>(rowBytes));
  }
  MMgrFree(ctx->pMem, pic);
  return rc;
}

}  // namespace

QM_API MRESULT MCodec_DecodeData(MHandle hCodec, double zoom, MRECT *pRegion, MByte *pOut, MLong lOutPitch) {
  MCodecContext *ctx = static_cast<MCodecContext *>(hCodec);
  if (ctx == MNull || ctx->pComp == MNull || ctx->bDecoder == 0 || zoom > 1.0) return QM_ERR_STATE;
  // The negated test also turns away a NaN zoom, which compares false with everything.
  if (!(zoom > 0.0) || pOut == MNull || lOutPitch < 1) return QM_ERR_BAD_ARG;
  MRECT region = {0, 0, ctx->lImageWidth, ctx->lImageHeight};
  if (pRegion != MNull) region = *pRegion;
  if (region.left < 0 || region.top < 0 || region.left >= ctx->lImageWidth || region.top >= ctx->lImageHeight ||
      region.right <= region.left || region.bottom <= region.top)
    return QM_ERR_BAD_ARG;
  if (region.right > ctx->lImageWidth) region.right = ctx->lImageWidth;
  if (region.bottom > ctx->lImageHeight) region.bottom = ctx->lImageHeight;
  MRECT zr = region;
  MdUtilsCalcZoomRegion(&zr, zoom);
  // A tiny region can shrink to nothing when zoomed, so it keeps at least one pixel each way.
  if (zr.right <= zr.left) zr.right = zr.left + 1;
  if (zr.bottom <= zr.top) zr.bottom = zr.top + 1;
  if (ctx->dwCompID == QMCM_COMPONENT_JPEG_DECODER) {
    MLong outW = Scaled(ctx->lImageWidth, zoom), outH = Scaled(ctx->lImageHeight, zoom);
    if (outW < 1) outW = 1;
    if (outH < 1) outH = 1;
    if (zr.right > outW) zr.right = outW;
    if (zr.bottom > outH) zr.bottom = outH;
    if (zr.left >= zr.right || zr.top >= zr.bottom) return QM_ERR_BAD_ARG;
    return CodecZoomDecodeInto(ctx, outW, outH, &zr, pOut, lOutPitch);
  }
  return DecodeScaledPicture(ctx, zoom, zr, pOut, lOutPitch);
}
