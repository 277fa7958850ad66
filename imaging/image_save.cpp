// Saving a bitmap into an image file through the encoder component of the
// file type: the stream forms, and the path forms that write through a
// temporary file so that an existing file is only ever replaced whole.
#include <string.h>

#include "imaging/pixel_format.h"
#include "imaging/result_filter.h"
#include "platform/safe_replace.h"
#include "qmcodec.h"
#include "qmimgfile.h"

namespace {

const MDWord g_dwSaveReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED, QM_ERR_WRITE, 0x1004u};

constexpr MLong kDefaultQuality = 90;
constexpr MDWord kBmpEncoderSwitch = 0x2203u;

// The checks made before anything is written: 2 for missing arguments or
// type 0, 3 for the types saved elsewhere (animated GIF) or not at all.
MRESULT CheckSave(hQMCM mgr, const void *target, MDWord fileType, const MBITMAP *bitmap) {
  if (mgr == MNull || target == MNull || bitmap == MNull || fileType == FILETYPE_UNKNOWN) return QM_ERR_BAD_ARG;
  if (fileType == FILETYPE_GIF || fileType == FILETYPE_WBMP) return QM_ERR_UNSUPPORTED;
  return QM_OK;
}

MRESULT SetTypeProps(MHandle enc, MDWord fileType, MLong quality) {
  if (fileType == FILETYPE_JPEG) {
    // Compared unsigned: a negative quality is refused as well.
    if (static_cast<MDWord>(quality) > 100u) return QM_ERR_BAD_ARG;
    MLong q = quality < 3 ? 3 : quality;
    return MCodec_SetProp(enc, CODEC_PROP_JPEG_QUALITY, &q, 4);
  }
  if (fileType == FILETYPE_BMP) {
    MDWord on = 1;
    return MCodec_SetProp(enc, kBmpEncoderSwitch, &on, 4);
  }
  return QM_OK;
}

MRESULT SaveToStream(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bitmap, MLong quality,
                     MDWord encoderColorID) {
  MCodecEncParams params;
  memset(&params, 0, sizeof(params));
  params.hStream = stream;
  params.lWidth = bitmap->lWidth;
  params.lHeight = bitmap->lHeight;
  params.dwFormat = MdUtilsNewColorID2Old(encoderColorID);
  params.lXPelsPerMeter = 1000;
  params.lYPelsPerMeter = 1000;
  MHandle enc = MNull;
  MRESULT rc = MCodec_EncodeCreate(mgr, &params, fileType, 0, &enc);
  if (rc == QM_OK) rc = SetTypeProps(enc, fileType, quality);
  if (rc == QM_OK) {
    MDWord source = MdUtilsNewColorID2Old(bitmap->dwPixelArrayFormat);
    rc = MCodec_SetProp(enc, CODEC_PROP_ENC_FORMAT, &source, 4);
  }
  if (rc == QM_OK) {
    MLong rows = bitmap->lHeight;
    rc = MCodec_EncodeScanlines(enc, bitmap->pPlane, bitmap->lPitch, &rows);
  }
  // Destroying the encoder completes the file (the JPEG end marker).
  if (enc != MNull) MCodec_Destroy(enc);
  return rc;
}

}  // namespace

QM_API MDWord MdUtilPixelFormatNew2Old(MDWord dwColorID) { return MdUtilsNewColorID2Old(dwColorID); }

QM_API MRESULT MdBitmapSaveEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap, MLong lQuality,
                              MDWord dwEncoderColorID) {
  MRESULT rc = CheckSave(hMgr, hStream, dwFileType, pBitmap);
  if (rc == QM_OK) rc = SaveToStream(hMgr, hStream, dwFileType, pBitmap, lQuality, dwEncoderColorID);
  return FilterResult(rc, g_dwSaveReturn);
}

QM_API MRESULT MdBitmapSave(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap) {
  const MRESULT rc = CheckSave(hMgr, hStream, dwFileType, pBitmap);
  if (rc != QM_OK) return FilterResult(rc, g_dwSaveReturn);
  return MdBitmapSaveEx(hMgr, hStream, dwFileType, pBitmap, kDefaultQuality, pBitmap->dwPixelArrayFormat);
}

QM_API MRESULT MdBitmapSaveEx2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap,
                               MLong lQuality, MDWord dwEncoderColorID) {
  MRESULT rc = CheckSave(hMgr, pszPath, dwFileType, pBitmap);
  if (rc != QM_OK) return FilterResult(rc, g_dwSaveReturn);
  QMSafeReplace sr;
  HMSTREAM out = MNull;
  rc = QMSafeReplaceBegin(&sr, pszPath, &out);
  if (rc != QM_OK) return FilterResult(rc == QM_ERR_NO_MEMORY ? rc : QM_ERR_WRITE, g_dwSaveReturn);
  rc = SaveToStream(hMgr, out, dwFileType, pBitmap, lQuality, dwEncoderColorID);
  if (rc != QM_OK) {
    QMSafeReplaceAbort(&sr);
    return FilterResult(rc, g_dwSaveReturn);
  }
  return FilterResult(QMSafeReplaceCommit(&sr), g_dwSaveReturn);
}

QM_API MRESULT MdBitmapSave2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap) {
  if (pBitmap == MNull || pszPath == MNull) return FilterResult(QM_ERR_BAD_ARG, g_dwSaveReturn);
  return MdBitmapSaveEx2(hMgr, pszPath, dwFileType, pBitmap, kDefaultQuality, pBitmap->dwPixelArrayFormat);
}
