// The cropped load: a rectangle of a picture scaled to a reference size
// decoded into an RGB bitmap. The JPEG decoder delivers the rectangle
// itself; other types are decoded whole at the reference size and the
// rectangle is cut out and resampled.
#include <string.h>

#include "imaging/bitmap_transform.h"
#include "imaging/file_thumb.h"
#include "imaging/image_load.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmgif.h"
#include "qmimgfile.h"

namespace {

// Loads a rectangle of a picture in three stages. The public entries all end in CropLoad, which
// checks the arguments, finds the file type and rewinds. CropKnownType then sets up the decoder,
// completes the bitmap and decodes either straight into it or through a temporary picture. The
// rectangle is in-out: both the JPEG setup and the resampling path can change the caller's copy.
// CropLoad owns the stream position and frees planes allocated here when a later step fails.
MRESULT SetProp4(MHandle dec, MDWord id, MDWord value) { return MCodec_SetProp(dec, id, &value, 4); }

bool AllOdd(const MRECT &r) { return (r.left & 1) && (r.top & 1) && (r.right & 1) && (r.bottom & 1); }

// The part of the whole decoded picture (temp) that the caller's rectangle
// of the W x H reference stands for: factors in 16.16, products in 64 bits.
MRECT SourceRect(const MBITMAP &temp, MLong W, MLong H, const MRECT &r) {
  // With a 400-wide picture for W = 800, fx is 32768, one half in 16.16. A left edge of 101 gives
  // 50.5, and adding 0x8000 before the shift rounds it to 51.
  const MInt64 fx = (static_cast<MInt64>(temp.lWidth) << 16) / W;
  const MInt64 fy = (static_cast<MInt64>(temp.lHeight) << 16) / H;
  MInt64 left = (r.left * fx + 0x8000) >> 16, top = (r.top * fy + 0x8000) >> 16;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  // The extent is scaled by itself and added to the rounded left edge, so the source width does
  // not depend on where the rectangle lies: 200 columns at one half are 100, here 51 to 151. The
  // clamps below then keep the far edges inside the picture.
  MInt64 right = left + ((static_cast<MInt64>(r.right - r.left) * fx + 0x8000) >> 16);
  MInt64 bottom = top + ((static_cast<MInt64>(r.bottom - r.top) * fy + 0x8000) >> 16);
  if (right > temp.lWidth) right = temp.lWidth;
  if (bottom > temp.lHeight) bottom = temp.lHeight;
  return MRECT{static_cast<MLong>(left), static_cast<MLong>(top), static_cast<MLong>(right),
               static_cast<MLong>(bottom)};
}

// After the type is known and the stream rewound; *allocated tells whether
// the bitmap's planes are ours.
MRESULT CropKnownType(hQMCM mgr, HMSTREAM stream, MDWord type, MLong W, MLong H, MRECT *rect, MBITMAP *bm,
                      bool *allocated) {
  MHandle dec = MNull;
  MRESULT rc = MCodec_DecodeCreate(mgr, stream, 0, &dec);
  MLong delivered[2] = {W, H};
  if (rc == QM_OK && type == FILETYPE_JPEG) {
    // A rectangle of four odd edges starts and ends on even columns.
    if (AllOdd(*rect)) {
      // Both edges move by one, so the width is kept: {3, 5, 103, 55} becomes {2, 5, 102, 55},
      // still 100 wide. Top and bottom stay as they are.
      --rect->left;
      --rect->right;
    }
    rc = MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, rect, 16);
  }
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_OUTPUT_SIZE, delivered, 8);
  // A GIF frame may cover only part of the picture, so planes the caller supplied are set to 0xFF
  // before decoding; pixels outside the frame then show that value on the direct path.
  if (rc == QM_OK && type == FILETYPE_GIF && bm->pPlane[0] != MNull) rc = MdFillBitmapBytes(0xFF, bm);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_RESAMPLE_MODE, 2);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_OUTPUT_FORMAT, MdUtilPixelFormatNew2Old(bm->dwPixelArrayFormat));
  MLong passes = 1;
  // The delivered size goes in by pointer and is read back below as the size to decode, so W and H
  // must not be used in its place for the other types.
  if (rc == QM_OK) rc = MdSetTypeDecodeProps(dec, type, &passes, delivered);
  const MLong rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  // A bitmap without a usable size takes the rectangle's own, which means no scaling. This has to
  // come before the allocation, which needs the final size.
  if (rc == QM_OK && (bm->lWidth < 1 || bm->lHeight < 1)) {
    bm->lWidth = rw;
    bm->lHeight = rh;
  }
  if (rc == QM_OK && bm->pPlane[0] == MNull) {
    rc = MdBitmapAlloc(bm);
    *allocated = rc == QM_OK;
  }
  MdTempBitmap temp;
  if (rc == QM_OK && type == FILETYPE_JPEG) {
    // The size of the rectangle alone decides here: 200 x 100 into a 200 x 100 bitmap is decoded
    // in place, into 100 x 50 it needs the temporary and a resample.
    if (rw == bm->lWidth && rh == bm->lHeight) {
      rc = MdDecodeIntoBitmap(dec, 1, MFalse, W, H, bm, 0, 0);
    } else {
      rc = temp.Make(bm->dwPixelArrayFormat, rw, rh);
      if (rc == QM_OK) rc = MdDecodeIntoBitmap(dec, 1, MFalse, rw, rh, &temp.bm, 0, 0);
      if (rc == QM_OK) rc = MdBitmapResample(MNull, &temp.bm, bm);
    }
  } else if (rc == QM_OK) {
    MLong left = 0, top = 0, width = delivered[0], height = delivered[1];
    MBool rowByRow = MFalse;
    // A GIF frame has its own place and size within the picture, so these replace the full-picture
    // defaults; an interlaced frame is decoded row by row.
    if (type == FILETYPE_GIF) {
      GifFrameInfo frame;
      memset(&frame, 0, sizeof(frame));
      rc = MCodec_GetProp(dec, CODEC_PROP_GIF_FRAME_INFO, &frame, sizeof(frame));
      left = frame.wLeft;
      top = frame.wTop;
      width = frame.wWidth;
      height = frame.wHeight;
      rowByRow = frame.dwInterlace != 0;
    }
    // The temporary is skipped only if no scaling and no cutting is left: the decoder's size
    // equals the bitmap's and the rectangle is the whole reference.
    const bool straight = delivered[0] == bm->lWidth && delivered[1] == bm->lHeight && rect->left == 0 &&
                          rect->top == 0 && rect->right == W && rect->bottom == H;
    if (rc == QM_OK && straight) {
      rc = MdDecodeIntoBitmap(dec, passes, rowByRow, width, height, bm, left, top);
    } else if (rc == QM_OK) {
      rc = temp.Make(bm->dwPixelArrayFormat, delivered[0], delivered[1]);
      if (rc == QM_OK) rc = MdDecodeIntoBitmap(dec, passes, rowByRow, width, height, &temp.bm, left, top);
      // The source rectangle must be computed first, because the next statement overwrites the
      // caller's rectangle with the destination, the whole bitmap.
      const MRECT src = SourceRect(temp.bm, W, H, *rect);
      *rect = MRECT{0, 0, bm->lWidth, bm->lHeight};
      if (rc == QM_OK) rc = MdBitmapCropRotFlipResample(MNull, &temp.bm, bm, &src, rect, 0, 0);
    }
  }
  if (dec != MNull) MCodec_Destroy(dec);
  return rc;
}

MRESULT CropLoad(hQMCM mgr, HMSTREAM stream, MLong W, MLong H, MRECT *rect, MBITMAP *bm) {
  // W and H of at least 1 also keep the divisions in SourceRect from dividing by zero.
  if (mgr == MNull || stream == MNull || W < 1 || H < 1 || rect == MNull || bm == MNull ||
      MdUtilIsRectValid(rect, W, H) == 0)
    return QM_ERR_BAD_ARG;
  const MLong entry = MStreamTell(stream);
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_BAD_ARG;
  MDWord type = 0;
  if (MdGetImgFileFormat(mgr, stream, &type) != QM_OK || !MdUtils_bSupportedFileFormat(type) ||
      !MdIsPlainRgb(bm->dwPixelArrayFormat)) {
    if (entry != -1) MStreamSeek(stream, STREAM_BEGIN, entry);
    return QM_ERR_BAD_ARG;
  }
  const MLong detected = MStreamTell(stream);
  MStreamSeek(stream, STREAM_BEGIN, 0);
  bool allocated = false;
  const MRESULT rc = CropKnownType(mgr, stream, type, W, H, rect, bm, &allocated);
  // Success leaves the stream where type detection stopped, not behind the picture. A failure
  // returns it to the entry position, if that could be read.
  MStreamSeek(stream, STREAM_BEGIN, rc == QM_OK || entry == -1 ? detected : entry);
  // Planes the caller brought are never freed here.
  if (rc != QM_OK && allocated) MdBitmapFree(bm);
  return rc;
}

}  // namespace

QM_EXTERN_C_BEGIN

QM_API MRESULT MdBitmapLoadFilewithCropEx(hQMCM hMgr, HMSTREAM hStream, MLong lWidth, MLong lHeight, MRECT *pRect,
                                          MBITMAP *pBitmap) {
  return MdFilterLoadResult(CropLoad(hMgr, hStream, lWidth, lHeight, pRect, pBitmap));
}

QM_API MRESULT MdBitmapLoadFilewithCrop(hQMCM hMgr, HMSTREAM hStream, MLong lWidth, MLong lHeight, MRECT *pRect,
                                        MBITMAP *pBitmap) {
  return MdBitmapLoadFilewithCropEx(hMgr, hStream, lWidth, lHeight, pRect, pBitmap);
}

QM_API MRESULT MdBitmapLoadFilewithCrop2(hQMCM hMgr, const MChar *pszPath, MLong lWidth, MLong lHeight,
                                         MRECT *pRect, MBITMAP *pBitmap) {
  if (hMgr == MNull || pszPath == MNull || pRect == MNull || pBitmap == MNull || lWidth < 1 || lHeight < 1 ||
      MdUtilIsRectValid(pRect, lWidth, lHeight) == 0)
    return MdFilterLoadResult(QM_ERR_BAD_ARG);
  HMSTREAM s = MStreamOpenFromFileS(pszPath, STREAM_READ);
  if (s == MNull) return MdFilterLoadResult(QM_ERR_OPEN);
  const MRESULT rc = MdBitmapLoadFilewithCropEx(hMgr, s, lWidth, lHeight, pRect, pBitmap);
  MStreamClose(s);
  return rc;
}

QM_EXTERN_C_END
