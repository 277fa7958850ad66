// The JPEG crop: a rectangle of a JPEG (in the coordinates of the picture
// scaled to a reference size) streamed into a new JPEG, PNG or BMP file 16
// rows at a time, so that the picture is never held whole.
#include "imaging/bitmap_transform.h"
#include "imaging/image_load.h"
#include "imaging/pixel_format.h"
#include "platform/safe_replace.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmimgfile.h"

namespace {

constexpr MLong kBandRows = 16;
constexpr MLong kCropQuality = 90;

bool OutputType(MDWord t) { return t == FILETYPE_BMP || t == FILETYPE_JPEG || t == FILETYPE_PNG; }

bool ArgsValid(hQMCM mgr, const void *source, MLong W, MLong H, const MRECT *rect, MDWord type, const void *target) {
  return mgr != MNull && source != MNull && rect != MNull && target != MNull && W >= 1 && H >= 1 &&
         MdUtilIsRectValid(rect, W, H) != 0 && OutputType(type);
}

MRESULT SetProp4(MHandle h, MDWord id, MDWord value) { return MCodec_SetProp(h, id, &value, 4); }

// The decoder of a crop keeps a random-access entry for every MCU: when the
// rectangle starts off the MCU grid, each band starts inside the MCU row the
// band before it ended in, and without the entry the decoder would go back
// to the file's first MCU for every band (such a crop of a 12 MP photo took
// 25 times as long). The manager's interval is put back as it was once the
// decoder has read it.
struct IndexEveryMcu {
  hQMCM mgr;
  MLong old = 0;
  bool had = false, set = false;
  explicit IndexEveryMcu(hQMCM m) : mgr(m) {
    const MRESULT got = QMCM_GetGlobalData(m, QMCM_GLOBAL_JPEGDEC_OPTION, &old, sizeof old);
    if (got == QM_ERR_BUFFER_SMALL) return;  // not a value the decoder reads: left alone
    had = got == QM_OK;
    const MLong every = 1;
    set = QMCM_SetGlobalData(m, QMCM_GLOBAL_JPEGDEC_OPTION, &every, sizeof every) == QM_OK;
  }
  ~IndexEveryMcu() {
    if (!set) return;
    if (had) QMCM_SetGlobalData(mgr, QMCM_GLOBAL_JPEGDEC_OPTION, &old, sizeof old);
    else QMCM_RemoveGlobalData(mgr, QMCM_GLOBAL_JPEGDEC_OPTION);
  }
};

// Band by band: each band's rows decoded and handed to the encoder. Every
// band but the last is 16 rows; the encoder is never given a row below the
// rectangle (it codes whole MCU rows of what it gets).
MRESULT StreamBands(MHandle dec, MHandle enc, const MRECT &rect, MBITMAP *band) {
  MRESULT rc = QM_OK;
  for (MLong top = rect.top; rc == QM_OK && top < rect.bottom;) {
    const MLong bottom = top + kBandRows < rect.bottom ? top + kBandRows : rect.bottom;
    MRECT region = {rect.left, top, rect.right, bottom};
    MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, &region, 16);
    MLong first = 0, rows = kBandRows;
    rc = MCodec_DecodeScanlines(dec, band->pPlane, band->lPitch, &first, &rows);
    if (rc != QM_OK) break;
    if (rows < 1) return QM_ERR_FAILED;  // the decoder delivered nothing: the file would stay short
    if (rows > bottom - top) rows = bottom - top;
    rc = MCodec_EncodeScanlines(enc, band->pPlane, band->lPitch, &rows);
    top += rows;
  }
  return rc;
}

MRESULT JpgCrop(hQMCM mgr, HMSTREAM source, MLong W, MLong H, MRECT *rect, MDWord type, HMSTREAM target) {
  if (!ArgsValid(mgr, source, W, H, rect, type, target)) return QM_ERR_BAD_ARG;
  MDWord srcType = 0;
  if (MdSniffFromStart(mgr, source, &srcType) != QM_OK || srcType != FILETYPE_JPEG) return QM_ERR_BAD_ARG;
  const MLong entry = MStreamTell(source);
  if (MStreamSeek(source, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  MHandle dec = MNull, enc = MNull;
  MRESULT rc;
  {
    IndexEveryMcu index(mgr);
    rc = MCodec_DecodeCreate(mgr, source, 0, &dec);
  }
  // A rectangle of four odd edges ends on even ones.
  if ((rect->left & 1) && (rect->top & 1) && (rect->right & 1) && (rect->bottom & 1)) {
    --rect->right;
    --rect->bottom;
  }
  MLong size[2] = {W, H};
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, rect, 16);
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_OUTPUT_SIZE, size, 8);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_RESAMPLE_MODE, 2);
  MDWord native = 0;
  if (rc == QM_OK) rc = MCodec_GetProp(dec, CODEC_PROP_NATIVE_FORMAT, &native, 4);
  // JPEG keeps the source's own sampling; the other types get 5-6-5 rows.
  const MDWord format = type == FILETYPE_JPEG ? native : MdUtilsNewColorID2Old(MPAF_RGB16_R5G6B5);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_OUTPUT_FORMAT, format);
  const MLong rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  MCodecEncParams params = {target, rw, rh, format, 1000, 1000};
  if (rc == QM_OK) rc = MCodec_EncodeCreate(mgr, &params, type, 0, &enc);
  if (rc == QM_OK && type == FILETYPE_JPEG) rc = SetProp4(enc, CODEC_PROP_JPEG_QUALITY, kCropQuality);
  MdTempBitmap band;
  if (rc == QM_OK) rc = band.Make(MdUtilsOldColorID2New(format), rw, kBandRows);
  if (rc == QM_OK) rc = SetProp4(enc, CODEC_PROP_ENC_FORMAT, format);
  if (rc == QM_OK) rc = StreamBands(dec, enc, *rect, &band.bm);
  if (dec != MNull) MCodec_Destroy(dec);
  if (enc != MNull) MCodec_Destroy(enc);  // completes the target
  if (rc != QM_OK && entry != -1) MStreamSeek(source, STREAM_BEGIN, entry);
  return rc;
}

}  // namespace

QM_EXTERN_C_BEGIN

QM_API MRESULT MdBitmapJpgFileCrop(hQMCM hMgr, HMSTREAM hSource, MLong lWidth, MLong lHeight, MRECT *pRect,
                                   MDWord dwFileType, HMSTREAM hTarget) {
  return MdFilterLoadResult(JpgCrop(hMgr, hSource, lWidth, lHeight, pRect, dwFileType, hTarget));
}

// The target is written beside itself and renamed over it once complete:
// it may be the source, and any failure (a source that is not a JPEG among
// them) leaves an existing file byte for byte.
QM_API MRESULT MdBitmapJpgFileCrop2(hQMCM hMgr, const MChar *pszSource, MLong lWidth, MLong lHeight, MRECT *pRect,
                                    MDWord dwFileType, const MChar *pszTarget) {
  if (!ArgsValid(hMgr, pszSource, lWidth, lHeight, pRect, dwFileType, pszTarget)) return QM_ERR_BAD_ARG;
  HMSTREAM source = MStreamOpenFromFileS(pszSource, STREAM_READ);
  if (source == MNull) return QM_ERR_READ;
  MDWord type = 0;
  if (MdSniffFromStart(hMgr, source, &type) != QM_OK || type != FILETYPE_JPEG) {
    MStreamClose(source);
    return QM_ERR_BAD_ARG;
  }
  QMSafeReplace sr;
  HMSTREAM target = MNull;
  if (QMSafeReplaceBegin(&sr, pszTarget, &target) != QM_OK) {
    MStreamClose(source);
    return QM_ERR_WRITE;
  }
  MRESULT rc = MdBitmapJpgFileCrop(hMgr, source, lWidth, lHeight, pRect, dwFileType, target);
  MStreamClose(source);
  if (rc == QM_OK) rc = QMSafeReplaceCommit(&sr);
  else QMSafeReplaceAbort(&sr);
  return rc;
}

QM_EXTERN_C_END
