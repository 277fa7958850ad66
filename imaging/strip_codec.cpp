// strip_codec.cpp - JPEG encoding in horizontal strips: an encoder
// front-end handle and the rows written so far.
#include <cstring>

#include "imaging/pixel_format.h"
#include "imaging/result_filter.h"
#include "imaging/strip_fit.h"
#include "qmcodec.h"
#include "qmimgfile.h"
#include "qmmem.h"
#include "qmstripcodec.h"

namespace {

// The statuses of the saves (MdBitmapSaveEx), which creation shares.
const MDWord kCreateReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED, QM_ERR_WRITE, 0x1004u};

// State of one encoding: the size and colour ID fixed at creation, against which strips are
// checked, and the count of rows the codec has accepted.
struct StripEncoder {
  MHandle hEncoder;
  MLong lWidth, lHeight;
  MDWord dwColorID;
  MLong lRowsWritten;
};

MRESULT SetInt(MHandle codec, MDWord id, MLong value) { return MCodec_SetProp(codec, id, &value, 4); }

MRESULT CreateEncoder(hQMCM mgr, HMSTREAM stream, MDWord fileType, const MSIZE *size, MDWord colorID,
                      MHandle *out) {
  if (out == MNull) return QM_ERR_BAD_ARG;
  *out = MNull;
  if (mgr == MNull || stream == MNull || size == MNull || fileType == 0) return QM_ERR_BAD_ARG;
  if (fileType != FILETYPE_JPEG) return QM_ERR_UNSUPPORTED;
  StripEncoder *e = static_cast<StripEncoder *>(MMemAlloc(MNull, sizeof(StripEncoder)));
  if (e == MNull) return QM_ERR_NO_MEMORY;
  // Zeroing leaves hEncoder null, which the cleanup below tests, and starts the row count at 0.
  std::memset(e, 0, sizeof *e);
  e->lWidth = size->cx;
  e->lHeight = size->cy;
  e->dwColorID = colorID;
  // The codec takes the old format id, while the record keeps the colour ID because StripFits
  // compares strips with that.
  const MDWord old = MdUtilPixelFormatNew2Old(colorID);
  MCodecEncParams params = {stream, size->cx, size->cy, old, 1000, 1000};
  MRESULT res = MCodec_EncodeCreate(mgr, &params, FILETYPE_JPEG, 0, &e->hEncoder);
  if (res == QM_OK) res = SetInt(e->hEncoder, CODEC_PROP_JPEG_QUALITY, 85);
  if (res == QM_OK) res = SetInt(e->hEncoder, CODEC_PROP_ENC_FORMAT, static_cast<MLong>(old));
  if (res != QM_OK) {
    if (e->hEncoder != MNull) MCodec_Destroy(e->hEncoder);
    MMemFree(MNull, e);
    return res;
  }
  *out = e;
  return QM_OK;
}

}  // namespace

QM_API MRESULT MdEncoder_Create(hQMCM hMgr, HMSTREAM hStream, MDWord fileType, MSIZE *size, MDWord colorID,
                                MHandle *out) {
  // A status outside the list reaches the caller as QM_ERR_BAD_ARG, its first entry.
  return FilterResult(CreateEncoder(hMgr, hStream, fileType, size, colorID, out), kCreateReturn);
}

QM_API MRESULT MdEncoder_Scanlines(MHandle h, MBITMAP *strip) {
  StripEncoder *e = static_cast<StripEncoder *>(h);
  if (e == MNull || strip == MNull) return QM_ERR_BAD_ARG;
  MLong n = strip->lHeight;
  // Only the strip that reaches the bottom may have a height that is not a multiple of 16. For a
  // picture of 100 rows, strips of 48, 48 and 4 pass, but a first strip of 20 is refused. Heights
  // below 1 fall through to StripFits, which rejects them.
  if (n >= 1 && n % 16 != 0 && e->lRowsWritten + n < e->lHeight) return QM_ERR_UNSUPPORTED;
  if (e->hEncoder == MNull || e->lRowsWritten >= e->lHeight || !StripFits(strip, e->dwColorID, e->lWidth)) {
    return QM_ERR_BAD_ARG;
  }
  // Surplus rows are ignored: with 96 of 100 rows written, a strip of 16 contributes 4.
  if (n > e->lHeight - e->lRowsWritten) n = e->lHeight - e->lRowsWritten;
  const MRESULT res = MCodec_EncodeScanlines(e->hEncoder, strip->pPlane, strip->lPitch, &n);
  // n now holds the rows the codec took, and only those count as progress.
  if (res == QM_OK) e->lRowsWritten += n;
  return res;
}

// The codec handle is destroyed before the record that holds it is freed.
QM_API MRESULT MdEncoder_Destroy(MHandle h) {
  StripEncoder *e = static_cast<StripEncoder *>(h);
  if (e == MNull) return QM_ERR_BAD_ARG;
  if (e->hEncoder != MNull) MCodec_Destroy(e->hEncoder);
  MMemFree(MNull, e);
  return QM_OK;
}
