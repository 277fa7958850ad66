// file_rotate_reencode.cpp - the JPEG file turn for pictures whose size is
// not a multiple of the MCU size: band by band, the source rectangle of a
// band of output rows is decoded (the decoder widens it to whole MCUs),
// turned into the band and encoded. The source is read in the order the
// code gives (columns for the turned codes, bottom up for the flipped
// ones); the random-access index of every MCU makes each band a short
// decode.
#include "imaging/file_rotate.h"

#include "imaging/pixel_format.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmimgfile.h"

namespace qmrotate {

namespace {

// A turned band is a column of the source: each MCU row of it costs a seek
// through the index (and a refill of the decoder's input buffer), so the
// column is four MCUs wide rather than one. The coded output is the same.
constexpr MLong kTurnedBandMcus = 4;

struct Handles {
  MHandle decoder = MNull, encoder = MNull;
  MBITMAP decoded = {}, band = {};
  ~Handles() {
    if (decoder != MNull) MCodec_Destroy(decoder);
    if (encoder != MNull) MCodec_Destroy(encoder);
    MdBitmapFree(&decoded);
    MdBitmapFree(&band);
  }
};

MRESULT Alloc(MBITMAP *bm, MDWord color, MInt64 w, MInt64 h) {
  if (w < 1 || h < 1 || w * h > 0x7FFFFFF) return QM_ERR_UNSUPPORTED;
  bm->dwPixelArrayFormat = color;
  bm->lWidth = static_cast<MLong>(w);
  bm->lHeight = static_cast<MLong>(h);
  return MdBitmapAlloc(bm);
}

// One band: decode the source rectangle, turn the part of it wanted into the
// band bitmap, encode its rows.
MRESULT Band(Handles &h, const TurnJob &job, const MRECT &out, MLong rotation, MLong flip) {
  const MRECT image = {0, 0, job.width, job.height};
  const MRECT s = SourceRect(image, out, job.code);
  MLong region[4] = {s.left, s.top, s.right, s.bottom};
  MRESULT res = MCodec_SetProp(h.decoder, CODEC_PROP_REGION, region, 16);
  MLong got[4] = {0, 0, 0, 0};
  if (res == QM_OK) res = MCodec_GetProp(h.decoder, CODEC_PROP_REGION, got, 16);
  if (res != QM_OK) return res;
  // The decoded rectangle covers the wanted one in whole MCUs and fits the buffer.
  if (got[0] > s.left || got[1] > s.top || got[2] < s.right || got[3] < s.bottom ||
      got[2] - got[0] > h.decoded.lWidth || got[3] - got[1] > h.decoded.lHeight)
    return QM_ERR_FAILED;
  MLong first = 0, rows = got[3] - got[1];
  res = MCodec_DecodeScanlines(h.decoder, h.decoded.pPlane, h.decoded.lPitch, &first, &rows);
  if (res != QM_OK) return res;
  if (rows != got[3] - got[1]) return QM_ERR_FAILED;  // a short band is never encoded
  MBITMAP view = h.decoded;
  view.lWidth = got[2] - got[0];
  view.lHeight = got[3] - got[1];
  const MRECT from = {s.left - got[0], s.top - got[1], s.right - got[0], s.bottom - got[1]};
  const MRECT to = {0, 0, out.right - out.left, out.bottom - out.top};
  res = MdBitmapCropRotFlipResample(MNull, &view, &h.band, &from, &to, rotation, flip);
  if (res != QM_OK) return res;
  MLong count = to.bottom;
  return MCodec_EncodeScanlines(h.encoder, h.band.pPlane, h.band.lPitch, &count);
}

}  // namespace

MRESULT TurnByReencoding(hQMCM mgr, HMSTREAM source, HMSTREAM target, const TurnJob &job) {
  const bool turned = Turned(job.code);
  const MLong bandRows = turned ? job.mcuWidth * kTurnedBandMcus : job.mcuHeight;
  const MInt64 srcBandW = turned ? bandRows : job.outWidth, srcBandH = turned ? job.outWidth : bandRows;
  Handles h;
  // The decoded rectangle is the source rectangle widened to whole MCUs.
  MRESULT res = Alloc(&h.decoded, job.sourceColor, srcBandW + 2 * job.mcuWidth, srcBandH + 2 * job.mcuHeight);
  if (res == QM_OK) res = Alloc(&h.band, job.targetColor, job.outWidth, bandRows);
  if (res != QM_OK) return res;
  res = MCodec_DecodeCreate(mgr, source, QMCM_COMPONENT_JPEG_DECODER, &h.decoder);
  if (res != QM_OK) return res;
  // The bands are decoded straight into planes of the source's sampling; a
  // decoder that would hand out other rows (B,G,R of an R,G,B-coded JPEG)
  // is not used.
  MDWord rows = 0;
  res = MCodec_GetProp(h.decoder, CODEC_PROP_OUTPUT_FORMAT, &rows, 4);
  if (res == QM_OK && MdUtilsOldColorID2New(rows) != job.sourceColor) res = QM_ERR_UNSUPPORTED;
  if (res != QM_OK) return res;
  MDWord format = MdUtilPixelFormatNew2Old(job.targetColor);
  MCodecEncParams params = {target, job.outWidth, job.outHeight, format, 1000, 1000};
  res = MCodec_EncodeCreate(mgr, &params, FILETYPE_JPEG, QMCM_COMPONENT_JPEG_ENCODER, &h.encoder);
  if (res == QM_OK) res = MCodec_SetProp(h.encoder, CODEC_PROP_ENC_FORMAT, &format, 4);
  if (res == QM_OK && job.exif != MNull)
    res = MCodec_SetProp(h.encoder, CODEC_PROP_JPEG_DATA_BLOCK, const_cast<MByte *>(job.exif),
                         static_cast<MDWord>(job.exifSize));
  MLong rotation = 0, flip = 0;
  TurnOf(job.code, &rotation, &flip);
  for (MLong top = 0; res == QM_OK && top < job.outHeight; top += bandRows) {
    const MLong bottom = job.outHeight - top < bandRows ? job.outHeight : top + bandRows;
    res = Band(h, job, MRECT{0, top, job.outWidth, bottom}, rotation, flip);
  }
  return res;
}

}  // namespace qmrotate
