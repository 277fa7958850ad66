// Loads into a box: the bitmap's size is the box, and the picture is either
// fitted inside it (centred, the rest of the bitmap kept) or scaled to cover
// it with its centre kept. JPEG pictures are scaled and cut by the decoder,
// optionally from the EXIF thumbnail; other types go through the
// transparent-image load so that transparent parts show the bitmap's pixels.
#include "imaging/fit_mode.h"

#include "imaging/file_thumb.h"
#include "imaging/image_load.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmimgfile.h"
#include "qmimgutils.h"

namespace {

// The rule's choice for a fit mode and a picture's shape: fit (true) or
// fill. false in *known for a mode outside -15..-11.
bool FitFor(MLong mode, MLong w, MLong h, bool *known) {
  *known = mode >= -15 && mode <= -11;
  if (mode == -14) return false;
  if (mode == -13) return h > w;
  if (mode == -12) return w > h;
  return true;  // -15, -11
}

bool BoxUsable(const MBITMAP *bm) { return bm->lWidth >= 1 && bm->lHeight >= 1 && bm->pPlane[0] != MNull; }

bool SameSize(const MRECT &r, const MBITMAP *bm) {
  return r.right - r.left == bm->lWidth && r.bottom - r.top == bm->lHeight;
}

// A picture smaller than the box goes to its centre (integer halves).
MRESULT PasteCentred(MBITMAP *box, MBITMAP *picture) {
  const MLong left = (box->lWidth - picture->lWidth) / 2, top = (box->lHeight - picture->lHeight) / 2;
  return s_BITMAPPixelCopy(box, picture, left, top, left + picture->lWidth, top + picture->lHeight, 1);
}

MRESULT SetProp4(MHandle dec, MDWord id, MDWord value) { return MCodec_SetProp(dec, id, &value, 4); }

enum class Rule { kPlain, kEnlarging };

// The JPEG on the stream decoded at the fitted size, its kept rectangle
// straight into the box or pasted at its centre.
MRESULT JpegFitted(hQMCM mgr, HMSTREAM stream, MBITMAP *bm, MLong mode, MDWord fitFlag, Rule rule) {
  bool known = false;
  FitFor(mode, 1, 1, &known);
  if (bm == MNull || stream == MNull || !known || !BoxUsable(bm)) return QM_ERR_BAD_ARG;
  MdRewindScope keep(stream);
  MHandle dec = MNull;
  MRESULT rc = MCodec_DecodeCreate(mgr, stream, 0, &dec);
  MLong size[2] = {0, 0};
  if (rc == QM_OK) rc = MCodec_GetProp(dec, CODEC_PROP_IMAGE_SIZE, size, 8);
  MLong whole[4] = {0, 0, size[0], size[1]};
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_REGION, whole, 16);
  MSIZE picture = {size[0], size[1]}, box = {bm->lWidth, bm->lHeight};
  MRECT rect = {};
  const MDWord fill = FitFor(mode, size[0], size[1], &known) ? 0 : 1;
  if (rc == QM_OK && rule == Rule::kEnlarging && mode != -11)
    rc = MdUtilsCalcFitin_OutSizeUpResample(&picture, &rect, &box, fill, 0);
  else if (rc == QM_OK && rule == Rule::kEnlarging)
    rc = MdUtilsCalcFitin_OutSize(&picture, &rect, &box, 0, 0);
  else if (rc == QM_OK)
    rc = MdUtilsCalcFitin_OutSize(&picture, &rect, &box, fill, fitFlag);
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, &rect, 16);
  MLong out[2] = {picture.cx, picture.cy};
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_OUTPUT_SIZE, out, 8);
  if (rc == QM_OK) SetProp4(dec, CODEC_PROP_RESAMPLE_MODE, 2);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_OUTPUT_FORMAT, MdUtilPixelFormatNew2Old(bm->dwPixelArrayFormat));
  MdTempBitmap temp;
  MBITMAP *target = bm;
  if (rc == QM_OK && !SameSize(rect, bm)) {
    rc = temp.Make(bm->dwPixelArrayFormat, rect.right - rect.left, rect.bottom - rect.top);
    target = &temp.bm;
  }
  if (rc == QM_OK) {
    MLong first = 0, rows = target->lHeight;
    rc = MCodec_DecodeScanlines(dec, target->pPlane, target->lPitch, &first, &rows);
  }
  if (rc == QM_OK && target != bm) rc = PasteCentred(bm, target);
  if (dec != MNull) MCodec_Destroy(dec);
  return rc;
}

// Any loadable type through the transparent-image load: fitted pictures are
// loaded over the box's own pixels under their place, filled ones over the
// box laid at the kept rectangle.
MRESULT AnyFitted(hQMCM mgr, HMSTREAM stream, MBITMAP *bm, MLong mode, MDWord fitFlag) {
  bool known = false;
  FitFor(mode, 1, 1, &known);
  if (bm == MNull || stream == MNull || !known || !BoxUsable(bm)) return QM_ERR_BAD_ARG;
  MdRewindScope keep(stream);
  MDWord type = 0, size[2] = {0, 0}, depth = 0;
  MRESULT rc = MdUtilsGetImgInfo(stream, &type, size, &depth);
  if (rc != QM_OK) return rc;
  MSIZE picture = {static_cast<MLong>(size[0]), static_cast<MLong>(size[1])}, box = {bm->lWidth, bm->lHeight};
  const MDWord fill = FitFor(mode, picture.cx, picture.cy, &known) ? 0 : 1;
  MRECT rect = {};
  rc = MdUtilsCalcFitin_OutSize(&picture, &rect, &box, fill, fitFlag);
  if (rc != QM_OK) return rc;
  if (picture.cx == box.cx && picture.cy == box.cy) return MdBitmapLoadWithTransColor(mgr, stream, type, bm);
  if (rect.left == 0 && rect.top == 0 && rect.right == picture.cx && rect.bottom == picture.cy) {
    // Fitted: the picture is no larger than the box.
    MdTempBitmap temp;
    rc = temp.Make(bm->dwPixelArrayFormat, picture.cx, picture.cy);
    if (rc != QM_OK) return rc;
    const MLong left = (box.cx - picture.cx) / 2, top = (box.cy - picture.cy) / 2;
    const MLong right = left + picture.cx, bottom = top + picture.cy;
    rc = s_BITMAPPixelCopy(&temp.bm, bm, left, top, right, bottom, 0);
    if (rc == QM_OK) rc = MdBitmapLoadWithTransColor(mgr, stream, type, &temp.bm);
    if (rc == QM_OK) rc = s_BITMAPPixelCopy(bm, &temp.bm, left, top, right, bottom, 1);
    return rc;
  }
  // Filled: only the kept rectangle of the scaled picture is made, into the
  // box's top-left corner (a bitmap of the rectangle's size over its rows),
  // so a thin picture filling the box never needs its whole scaled size.
  if (rect.right - rect.left > bm->lWidth || rect.bottom - rect.top > bm->lHeight) return QM_ERR_BAD_ARG;
  MBITMAP corner = *bm;
  corner.lWidth = rect.right - rect.left;
  corner.lHeight = rect.bottom - rect.top;
  return MdLoadTransPart(mgr, stream, type, &corner, picture.cx, picture.cy, &rect);
}

// The JPEG roads of the source selection: 0 the thumbnail when it covers
// the box, 2 the thumbnail enlarged (or plain when the photo itself is
// smaller than the box); the photo when there is no usable thumbnail or its
// decode fails.
MRESULT JpegFromSource(hQMCM mgr, HMSTREAM stream, MBITMAP *bm, MLong mode, MDWord source) {
  if (source != 1) {
    MdThumbnail thumb;
    MLong w = 0, h = 0;
    const bool usable = thumb.Get(stream) == QM_OK && thumb.Open() == QM_OK && thumb.Size(mgr, &w, &h) == QM_OK;
    MRESULT rc = QM_ERR_FAILED;
    if (usable && source == 0 && w >= bm->lWidth && h >= bm->lHeight) {
      rc = JpegFitted(mgr, thumb.hStream, bm, mode, 0, Rule::kPlain);
    } else if (usable && source == 2) {
      MDWord info[5] = {};
      rc = MdGetImgFileInfo(mgr, stream, info);
      const bool photoSmaller = static_cast<MInt64>(info[2]) < bm->lWidth && static_cast<MInt64>(info[3]) < bm->lHeight;
      if (rc == QM_OK)
        rc = JpegFitted(mgr, thumb.hStream, bm, mode, 0, photoSmaller ? Rule::kPlain : Rule::kEnlarging);
    }
    if (rc == QM_OK) return QM_OK;
  }
  return JpegFitted(mgr, stream, bm, mode, 0, Rule::kPlain);
}

MRESULT LoadWithFitMode(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MLong mode, MDWord source) {
  if (stream == MNull || bm == MNull) return QM_ERR_BAD_ARG;
  MdRewindScope keep(stream);
  if (fileType == FILETYPE_UNKNOWN) {
    const MRESULT rc = MdGetImgFileFormat(mgr, stream, &fileType);
    if (rc != QM_OK) return rc;
  }
  if (!MdUtils_bSupportedFileFormat(fileType) || source > 2 || !MdIsPlainRgb(bm->dwPixelArrayFormat))
    return QM_ERR_BAD_ARG;
  // The box's sides divide the fitting ratios.
  if (bm->lWidth < 1 || bm->lHeight < 1) return QM_ERR_BAD_ARG;
  bool allocated = false;
  if (bm->pPlane[0] == MNull) {
    const MRESULT rc = MdBitmapAlloc(bm);
    if (rc != QM_OK) return rc;
    allocated = true;
  }
  const MRESULT rc = fileType == FILETYPE_JPEG ? JpegFromSource(mgr, stream, bm, mode, source)
                                               : AnyFitted(mgr, stream, bm, mode, 0);
  if (rc != QM_OK && allocated) MdBitmapFree(bm);
  return rc;
}

}  // namespace

QM_EXTERN_C_BEGIN

QM_API MRESULT MdImgGetJPGBitmapWithFitMode(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap, MLong lFitMode,
                                            MDWord dwFitFlag) {
  return JpegFitted(hMgr, hStream, pBitmap, lFitMode, dwFitFlag, Rule::kPlain);
}

QM_API MRESULT MdImgGetBitmapWithFitMode(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap, MLong lFitMode,
                                         MDWord dwFitFlag) {
  return AnyFitted(hMgr, hStream, pBitmap, lFitMode, dwFitFlag);
}

QM_API MRESULT MdBitmapLoadWithFitMode(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap,
                                       MLong lFitMode, MDWord dwSource) {
  return MdFilterLoadResult(LoadWithFitMode(hMgr, hStream, dwFileType, pBitmap, lFitMode, dwSource));
}

QM_API MRESULT MdBitmapLoadWithFitMode2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap,
                                        MLong lFitMode, MDWord dwSource) {
  if (pszPath == MNull || pBitmap == MNull) return MdFilterLoadResult(QM_ERR_BAD_ARG);
  HMSTREAM s = MStreamOpenFromFileS(pszPath, STREAM_READ);
  if (s == MNull) return MdFilterLoadResult(QM_ERR_OPEN);
  const MRESULT rc = LoadWithFitMode(hMgr, s, dwFileType, pBitmap, lFitMode, dwSource);
  MStreamClose(s);
  return MdFilterLoadResult(rc);
}

QM_EXTERN_C_END
