// Loads that use the EXIF thumbnail of a JPEG photo: the thumbnail decoded
// into a bitmap, the fast load (the thumbnail when it is large enough, else
// the photo), the thumbnail's size and the thumbnail decoded fitted into or
// filling a box.
#include "imaging/file_thumb.h"

#include "codecs/exif/exif_segments.h"
#include "imaging/image_load.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmimgfile.h"
#include "qmimgutils.h"

// Finds the thumbnail embedded in a photo and serves it through a memory stream, so the ordinary
// image loaders and the JPEG decoder can read it like a file. Get must succeed before Open, and
// Open before Size or a decode. The loaders hold an MdRewindScope on the photo and an MdThumbnail
// as locals, so early returns also restore the photo's position and free the bytes. The exported
// functions wrap these loaders, most of them passing the result through MdFilterLoadResult.
MRESULT MdThumbnail::Get(HMSTREAM photo) {
  Release();
  if (MStreamSeek(photo, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  MRESULT rc = MeGetThumbnailData(photo, &pData, &lSize);
  if (rc != QM_OK) {
    pData = MNull;
    lSize = 0;
    return rc;
  }
  // With an empty result pData is not cleared here; the next Release, at the latest in the
  // destructor, hands it back.
  return lSize < 1 ? ME_ERR_EMPTY_THUMBNAIL : QM_OK;
}

MRESULT MdThumbnail::Open() {
  // An already open stream is kept, so a repeated call neither leaks it nor rewinds it.
  if (hStream == MNull) hStream = MStreamOpenFromMemoryBlock(pData, lSize);
  return hStream != MNull ? QM_OK : QM_ERR_NO_MEMORY;
}

MRESULT MdThumbnail::Size(hQMCM mgr, MLong *width, MLong *height) {
  MDWord info[5] = {};
  // Both outputs are written even when the call fails, so callers must check the result before
  // using them.
  const MRESULT rc = MdGetImgFileInfo(mgr, hStream, info);
  *width = static_cast<MLong>(info[2]);
  *height = static_cast<MLong>(info[3]);
  return rc;
}

// The stream goes first because it reads from pData. Clearing the fields makes a second call
// harmless, which matters because LoadFast releases early and the destructor then runs again.
MVoid MdThumbnail::Release() {
  if (hStream != MNull) MStreamClose(hStream);
  if (pData != MNull) MeFreeThumbnailData(pData);
  hStream = MNull;
  pData = MNull;
  lSize = 0;
}

namespace {

// The format is detected from the thumbnail's own bytes rather than assumed to be JPEG. Null
// arguments are turned away before the rewind scope touches the stream.
MRESULT LoadThumb(hQMCM mgr, HMSTREAM stream, MBITMAP *bm, MDWord option) {
  if (stream == MNull || bm == MNull) return QM_ERR_BAD_ARG;
  MdRewindScope keep(stream);
  MdThumbnail thumb;
  MRESULT rc = thumb.Get(stream);
  if (rc == QM_OK) rc = thumb.Open();
  MDWord type = 0;
  if (rc == QM_OK) rc = MdGetImgFileFormat(mgr, thumb.hStream, &type);
  if (rc == QM_OK) rc = MdBitmapLoadEx(mgr, thumb.hStream, type, bm, option);
  return rc;
}

// No thumbnail failure is returned to the caller; each one falls through to loading the photo.
MRESULT LoadFast(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MDWord option) {
  if (stream == MNull || bm == MNull) return QM_ERR_BAD_ARG;
  MdRewindScope keep(stream);
  MdThumbnail thumb;
  MLong w = 0, h = 0;
  bool usable = thumb.Get(stream) == QM_OK && thumb.Open() == QM_OK && thumb.Size(mgr, &w, &h) == QM_OK;
  // A side below 1 means the caller asks for no particular size, so a thumbnail of any size will
  // do. Otherwise both sides must reach the request: 160x120 serves 100x100, but not 200x100.
  const bool anySize = bm->lWidth < 1 || bm->lHeight < 1;
  usable = usable && (anySize || (w >= bm->lWidth && h >= bm->lHeight));
  if (usable) {
    // A failed load into a bitmap without planes clears the record; the
    // photo is then loaded into the bitmap as the caller gave it.
    const MBITMAP given = *bm;
    MDWord type = 0;
    MRESULT rc = MdGetImgFileFormat(mgr, thumb.hStream, &type);
    if (rc == QM_OK) rc = MdBitmapLoadEx(mgr, thumb.hStream, type, bm, option);
    if (rc == QM_OK) return QM_OK;
    *bm = given;
  }
  // The thumbnail's memory is given back before the larger decode starts. The seek is needed
  // because reading the thumbnail has moved the photo's position.
  thumb.Release();
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  return MdBitmapLoadEx(mgr, stream, fileType, bm, option);
}

// Fit or fill for a fit mode and a picture's shape; false for another mode.
bool FillFor(MLong mode, MLong w, MLong h, MDWord *fill) {
  switch (mode) {
    case -15: *fill = 0; return true;
    case -14: *fill = 1; return true;
    // The two shape-dependent modes are opposites except for squares, which fill in both: 400x300
    // gives 1 here and 0 for -12, while 300x400 gives 0 here and 1 for -12.
    case -13: *fill = w >= h ? 1 : 0; return true;
    case -12: *fill = w > h ? 0 : 1; return true;
    default: return false;
  }
}

MRESULT SetProp4(MHandle dec, MDWord id, MDWord value) { return MCodec_SetProp(dec, id, &value, 4); }

// The thumbnail, decoded by the JPEG decoder at the fitted size, becomes the
// bitmap (its planes allocated at the kept rectangle's size).
MRESULT ThumbFitted(hQMCM mgr, MdThumbnail *thumb, MBITMAP *bm, MLong mode, MDWord fitFlag) {
  MHandle dec = MNull;
  MRESULT rc = MCodec_DecodeCreate(mgr, thumb->hStream, QMCM_COMPONENT_JPEG_DECODER, &dec);
  // A second attempt from the start of the stream, in case its position was what made the first
  // one fail.
  if (rc != QM_OK) {
    MStreamSeek(thumb->hStream, STREAM_BEGIN, 0);
    rc = MCodec_DecodeCreate(mgr, thumb->hStream, QMCM_COMPONENT_JPEG_DECODER, &dec);
  }
  MLong size[2] = {0, 0};
  if (rc == QM_OK) rc = MCodec_GetProp(dec, CODEC_PROP_IMAGE_SIZE, size, 8);
  MLong whole[4] = {0, 0, size[0], size[1]};
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_REGION, whole, 16);
  MDWord fill = 0;
  if (rc == QM_OK && !FillFor(mode, size[0], size[1], &fill)) rc = QM_ERR_BAD_ARG;
  // On entry the bitmap's size is the box. It is copied here because the same fields are later
  // overwritten with the size of the kept rectangle.
  MSIZE picture = {size[0], size[1]}, box = {bm->lWidth, bm->lHeight};
  MRECT rect = {};
  // picture goes in as the full size and comes back as the scaled size, which becomes the
  // decoder's output size; rect is the part of that scaled picture to keep.
  if (rc == QM_OK) rc = MdUtilsCalcFitin_OutSize(&picture, &rect, &box, fill, fitFlag);
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, &rect, 16);
  MLong out[2] = {picture.cx, picture.cy};
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_OUTPUT_SIZE, out, 8);
  // The result is ignored on purpose of flow: a decoder that refuses this mode still decodes.
  if (rc == QM_OK) SetProp4(dec, CODEC_PROP_RESAMPLE_MODE, 2);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_OUTPUT_FORMAT, MdUtilPixelFormatNew2Old(bm->dwPixelArrayFormat));
  if (rc == QM_OK) {
    bm->lWidth = rect.right - rect.left;
    bm->lHeight = rect.bottom - rect.top;
    rc = MdBitmapAlloc(bm);
  }
  if (rc == QM_OK) {
    MLong first = 0, rows = bm->lHeight;
    rc = MCodec_DecodeScanlines(dec, bm->pPlane, bm->lPitch, &first, &rows);
  }
  // Reached on failure too, since the steps above are skipped through rc instead of returning.
  if (dec != MNull) MCodec_Destroy(dec);
  return rc;
}

}  // namespace

QM_EXTERN_C_BEGIN

QM_API MRESULT MdBitmapLoadJPEGThumbEx(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap, MDWord dwOption) {
  return MdFilterLoadResult(LoadThumb(hMgr, hStream, pBitmap, dwOption));
}

QM_API MRESULT MdBitmapLoadJPEGThumb(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap) {
  return MdBitmapLoadJPEGThumbEx(hMgr, hStream, pBitmap, 0);
}

QM_API MRESULT MdBitmapLoadJPEGThumbEx2(hQMCM hMgr, const MChar *pszPath, MBITMAP *pBitmap, MDWord dwOption) {
  return MdFilterLoadResult(
      MdLoadOnPath(pszPath, pBitmap, [&](HMSTREAM s) { return LoadThumb(hMgr, s, pBitmap, dwOption); }));
}

QM_API MRESULT MdBitmapLoadJPEGThumb2(hQMCM hMgr, const MChar *pszPath, MBITMAP *pBitmap) {
  return MdBitmapLoadJPEGThumbEx2(hMgr, pszPath, pBitmap, 0);
}

QM_API MRESULT MdBitmapLoadFastEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap,
                                  MDWord dwOption) {
  return MdFilterLoadResult(LoadFast(hMgr, hStream, dwFileType, pBitmap, dwOption));
}

QM_API MRESULT MdBitmapLoadFast(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap) {
  return MdBitmapLoadFastEx(hMgr, hStream, dwFileType, pBitmap, 0);
}

QM_API MRESULT MdBitmapLoadFastEx2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap,
                                   MDWord dwOption) {
  return MdFilterLoadResult(
      MdLoadOnPath(pszPath, pBitmap, [&](HMSTREAM s) { return LoadFast(hMgr, s, dwFileType, pBitmap, dwOption); }));
}

QM_API MRESULT MdBitmapLoadFast2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap) {
  return MdBitmapLoadFastEx2(hMgr, pszPath, dwFileType, pBitmap, 0);
}

QM_API MRESULT MdImgGetJPEGThumbSize(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwWidth, MDWord *pdwHeight) {
  // Zeroed before any check, so a failed call reports 0 by 0. Either pointer may be null when the
  // caller wants one side only.
  if (pdwWidth != MNull) *pdwWidth = 0;
  if (pdwHeight != MNull) *pdwHeight = 0;
  if (hMgr == MNull || hStream == MNull) return MdFilterLoadResult(QM_ERR_BAD_ARG);
  MdRewindScope keep(hStream);
  MdThumbnail thumb;
  MRESULT rc = thumb.Get(hStream);
  if (rc == QM_OK) rc = thumb.Open();
  MLong w = 0, h = 0;
  if (rc == QM_OK) rc = thumb.Size(hMgr, &w, &h);
  if (rc == QM_OK && pdwWidth != MNull) *pdwWidth = static_cast<MDWord>(w);
  if (rc == QM_OK && pdwHeight != MNull) *pdwHeight = static_cast<MDWord>(h);
  return MdFilterLoadResult(rc);
}

QM_API MRESULT MdImgGetJPEGThumb(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap, MLong lFitMode, MDWord dwFitFlag) {
  if (hStream == MNull || pBitmap == MNull) return QM_ERR_BAD_ARG;
  MDWord unusedFill = 0;
  // The box's sides divide the fitting ratios.
  MRESULT rc = FillFor(lFitMode, 1, 1, &unusedFill) && pBitmap->lWidth >= 1 && pBitmap->lHeight >= 1
                   ? QM_OK
                   : QM_ERR_BAD_ARG;
  MdRewindScope keep(hStream);
  MdThumbnail thumb;
  if (rc == QM_OK) rc = thumb.Get(hStream);
  if (rc == QM_OK && thumb.Open() != QM_OK) return QM_ERR_NO_MEMORY;  // the bitmap as it was
  if (rc == QM_OK) rc = ThumbFitted(hMgr, &thumb, pBitmap, lFitMode, dwFitFlag);
  // Every failure that gets here frees the caller's bitmap, a bad mode or box included; only the
  // null check and the failed Open return before it.
  if (rc != QM_OK) MdBitmapFree(pBitmap);
  return rc;
}

QM_EXTERN_C_END
