// strip_decoder.cpp - JPEG decoding in horizontal strips: a decoder
// front-end handle in zoom mode, whose region is each strip's rows of the
// picture at the output size, and the next row to deliver.
#include <cstring>

#include "imaging/pixel_format.h"
#include "imaging/result_filter.h"
#include "imaging/strip_fit.h"
#include "qmcodec.h"
#include "qmimgfile.h"
#include "qmmem.h"
#include "qmstripcodec.h"

namespace {

// The statuses of the loads (MdBitmapLoad), which creation shares.
const MDWord kCreateReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED,
                                QM_ERR_SEEK,    QM_ERR_READ,      QM_ERR_OPEN};

// State of one decoding. lNextRow counts rows of the output picture, not of the stored image: a
// 4000 x 3000 JPEG delivered at 400 x 300 runs from 0 to 300. The stream is borrowed and must
// outlive the handle, because destruction seeks in it.
struct StripDecoder {
  MHandle hDecoder;
  HMSTREAM hStream;
  MLong lOutWidth, lOutHeight;
  MLong lImageWidth, lImageHeight;
  MDWord dwColorID;
  MLong lNextRow;
  MLong lStreamPos;
};

// Right and bottom are exclusive: rows 48 to 95 are passed as top 48 and bottom 96.
MRESULT SetRegion(MHandle dec, MLong left, MLong top, MLong right, MLong bottom) {
  MLong r[4] = {left, top, right, bottom};
  return MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, r, 16);
}

MRESULT SetInt(MHandle dec, MDWord id, MDWord value) { return MCodec_SetProp(dec, id, &value, 4); }

MRESULT CreateDecoder(hQMCM mgr, HMSTREAM stream, MDWord fileType, const MSIZE *outSize, MDWord colorID,
                      MHandle *out) {
  if (out == MNull) return QM_ERR_BAD_ARG;
  *out = MNull;
  if (mgr == MNull || stream == MNull || colorID == 0) return QM_ERR_BAD_ARG;
  if (outSize != MNull && (outSize->cx < 1 || outSize->cy < 1)) return QM_ERR_BAD_ARG;
  // A file type of 0 asks for detection from the stream; its failure returns before anything is
  // allocated.
  if (fileType == 0) {
    const MRESULT res = MdGetImgFileFormat(mgr, stream, &fileType);
    if (res != QM_OK) return res;
  }
  if (fileType != FILETYPE_JPEG) return QM_ERR_BAD_ARG;
  StripDecoder *d = static_cast<StripDecoder *>(MMemAlloc(MNull, sizeof(StripDecoder)));
  if (d == MNull) return QM_ERR_NO_MEMORY;
  std::memset(d, 0, sizeof *d);
  d->hStream = stream;
  // Decoding starts at the beginning of the stream, so the caller's position is kept for
  // MdDecoder_Destroy to restore.
  d->lStreamPos = MStreamTell(stream);
  d->dwColorID = colorID;
  MStreamSeek(stream, STREAM_BEGIN, 0);
  MRESULT res = MCodec_DecodeCreate(mgr, stream, 0, &d->hDecoder);
  MLong wh[2] = {0, 0};
  if (res == QM_OK) res = MCodec_GetProp(d->hDecoder, CODEC_PROP_IMAGE_SIZE, wh, 8);
  if (res == QM_OK) {
    d->lImageWidth = wh[0];
    d->lImageHeight = wh[1];
    // Without a requested size the picture is delivered at its own size.
    d->lOutWidth = outSize != MNull ? outSize->cx : wh[0];
    d->lOutHeight = outSize != MNull ? outSize->cy : wh[1];
    MLong size[2] = {d->lOutWidth, d->lOutHeight};
    // The region first covers the whole output picture; each MdDecoder_Scanlines call then narrows
    // it to its own rows.
    res = SetRegion(d->hDecoder, 0, 0, d->lOutWidth, d->lOutHeight);
    if (res == QM_OK) res = MCodec_SetProp(d->hDecoder, CODEC_PROP_OUTPUT_SIZE, size, 8);
    if (res == QM_OK) res = SetInt(d->hDecoder, CODEC_PROP_RESAMPLE_MODE, 2);
    if (res == QM_OK) res = SetInt(d->hDecoder, CODEC_PROP_OUTPUT_FORMAT, MdUtilPixelFormatNew2Old(colorID));
  }
  // One cleanup serves each failed step above; the zeroed record shows whether a codec handle
  // exists.
  if (res != QM_OK) {
    if (d->hDecoder != MNull) MCodec_Destroy(d->hDecoder);
    MMemFree(MNull, d);
    return res;
  }
  *out = d;
  return QM_OK;
}

}  // namespace

QM_API MRESULT MdDecoder_Create(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MSIZE *pOutSize, MDWord dwColorID,
                                MHandle *phDecoder) {
  return FilterResult(CreateDecoder(hMgr, hStream, dwFileType, pOutSize, dwColorID, phDecoder), kCreateReturn);
}

// Strips come strictly top to bottom. For 100 output rows and strips of 48, the calls cover 0-48,
// 48-96 and 96-100, the last cut to 4 rows; a further call gets QM_ERR_BAD_ARG.
QM_API MRESULT MdDecoder_Scanlines(MHandle hDecoder, MBITMAP *pStrip) {
  StripDecoder *d = static_cast<StripDecoder *>(hDecoder);
  if (d == MNull || pStrip == MNull || d->hDecoder == MNull) return QM_ERR_BAD_ARG;
  if (!StripFits(pStrip, d->dwColorID, d->lOutWidth) || d->lNextRow >= d->lOutHeight) return QM_ERR_BAD_ARG;
  MLong n = pStrip->lHeight;
  if (n > d->lOutHeight - d->lNextRow) n = d->lOutHeight - d->lNextRow;
  MRESULT res = SetRegion(d->hDecoder, 0, d->lNextRow, d->lOutWidth, d->lNextRow + n);
  if (res != QM_OK) return res;
  // The codec receives copies of the position and count, so lNextRow moves only on success and by
  // the rows reported in n. After a failure the next call asks for the same rows again.
  MLong first = d->lNextRow;
  res = MCodec_DecodeScanlines(d->hDecoder, pStrip->pPlane, pStrip->lPitch, &first, &n);
  if (res == QM_OK) d->lNextRow += n;
  return res;
}

// A null handle is accepted as nothing to do.
QM_API MRESULT MdDecoder_Destroy(MHandle hDecoder) {
  StripDecoder *d = static_cast<StripDecoder *>(hDecoder);
  if (d == MNull) return QM_OK;
  if (d->hDecoder != MNull) MCodec_Destroy(d->hDecoder);
  // The seek follows the codec's destruction, so it has the last word on the stream's position. A
  // negative stored position means MStreamTell failed, and the stream is left where it is.
  if (d->lStreamPos >= 0) MStreamSeek(d->hStream, STREAM_BEGIN, d->lStreamPos);
  MMemFree(MNull, d);
  return QM_OK;
}
