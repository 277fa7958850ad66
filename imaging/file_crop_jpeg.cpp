// The JPEG crop: a rectangle of a JPEG (in the coordinates of the picture
// scaled to a reference size) streamed into a new JPEG, PNG or BMP file 16
// rows at a time, so that the picture is never held whole.
#include <string.h>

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

// The band's rows from `row` on (row a multiple of the chroma factor).
MBITMAP RowsFrom(const MBITMAP &band, MLong row, MDWord vFactor) {
  MBITMAP view = band;
  view.lHeight -= row;
  view.pPlane[0] += static_cast<MInt64>(row) * band.lPitch[0];
  for (int p = 1; p < 3; ++p)
    if (view.pPlane[p] != MNull) view.pPlane[p] += static_cast<MInt64>(row / vFactor) * band.lPitch[p];
  return view;
}

// Rows from..from+count of the band moved to its top.
MVoid MoveUp(MBITMAP *band, MLong from, MLong count, MDWord vFactor) {
  if (count < 1) return;
  memmove(band->pPlane[0], band->pPlane[0] + static_cast<MInt64>(from) * band->lPitch[0],
          static_cast<size_t>(static_cast<MInt64>(count) * band->lPitch[0]));
  for (int p = 1; p < 3; ++p)
    if (band->pPlane[p] != MNull)
      memmove(band->pPlane[p], band->pPlane[p] + static_cast<MInt64>(from / vFactor) * band->lPitch[p],
              static_cast<size_t>(static_cast<MInt64>((count + vFactor - 1) / vFactor) * band->lPitch[p]));
}

// The rows of the rectangle decoded band by band and handed to the encoder
// 16 at a time (the last time only the rows left: the encoder codes whole
// MCU rows of what it gets and must not be given rows below the
// rectangle). Aligned: the decoded bands end on multiples of 16 rows, so
// that no MCU row is decoded twice, and collect in the band bitmap (32 rows
// then) until 16 rows can go. The first failed decode or encode ends it; a
// decode that delivers no row too.
MRESULT StreamBands(MHandle dec, MHandle enc, const MRECT &rect, MBITMAP *band, bool aligned, MDWord vFactor) {
  MLong have = 0, next = rect.top;
  while (have > 0 || next < rect.bottom) {
    while (next < rect.bottom && (have == 0 || (aligned && have < kBandRows))) {
      MLong end = aligned ? (next / kBandRows + 1) * kBandRows : next + kBandRows;
      if (end > rect.bottom) end = rect.bottom;
      MRECT region = {rect.left, next, rect.right, end};
      MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, &region, 16);
      MBITMAP view = RowsFrom(*band, have, vFactor);
      MLong first = 0, rows = end - next;
      const MRESULT rc = MCodec_DecodeScanlines(dec, view.pPlane, view.lPitch, &first, &rows);
      if (rc != QM_OK) return rc;
      if (rows < 1) return QM_ERR_FAILED;  // nothing delivered: the file would stay short
      if (rows > end - next) rows = end - next;
      have += rows;
      next += rows;
    }
    MLong rows = have < kBandRows ? have : kBandRows;
    const MRESULT rc = MCodec_EncodeScanlines(enc, band->pPlane, band->lPitch, &rows);
    if (rc != QM_OK) return rc;
    MoveUp(band, rows, have - rows, vFactor);
    have -= rows;
  }
  return QM_OK;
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
  // At the picture's own size a rectangle starting inside an MCU row is
  // decoded in bands on the 16-row grid (when its chroma rows split there).
  MLong image[2] = {0, 0};
  MDWord vFactor = 1;
  if (rc == QM_OK) rc = MCodec_GetProp(dec, CODEC_PROP_IMAGE_SIZE, image, 8);
  if (rc == QM_OK) rc = MdUtilsFormatColorID(MdUtilsOldColorID2New(format), MNull, &vFactor, MNull, MNull);
  if (vFactor < 1) vFactor = 1;
  const bool aligned = image[0] == W && image[1] == H && rect->top % kBandRows != 0 &&
                       rect->top % static_cast<MLong>(vFactor) == 0;
  MdTempBitmap band;
  if (rc == QM_OK) rc = band.Make(MdUtilsOldColorID2New(format), rw, aligned ? 2 * kBandRows : kBandRows);
  if (rc == QM_OK) rc = SetProp4(enc, CODEC_PROP_ENC_FORMAT, format);
  if (rc == QM_OK) rc = StreamBands(dec, enc, *rect, &band.bm, aligned, vFactor);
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
