// The transparent-image load: GIF frames with a transparent index (and ICO
// pictures) decoded as B,G,R,A and blended onto the bitmap's pixels, a
// target with alpha filled as decoded (0x37005777 as R,G,B,A); whether a
// file has transparency; the logo check.
#include <string.h>

#include "imaging/bitmap_transform.h"
#include "imaging/fit_mode.h"
#include "imaging/image_load.h"
#include "imaging/image_merge.h"
#include "imaging/pixel_format.h"
#include "imaging/result_filter.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmgif.h"
#include "qmimgfile.h"

namespace {

// Decodes a picture into a bitmap and, when the picture has transparency and the bitmap's format
// has no alpha, blends it over the pixels already there. The load entry points all end in
// LoadScaled, which sets up the decoder, picks one of four ways to deliver the pixels and destroys
// the decoder again. MdLoadTransPart sends its scaled size and rectangle down as a Scaled; the
// other loads send none and get the whole picture at the bitmap's size. Load results leave through
// FilterResult with this table. A separate query reads the decoder's transparency properties
// without decoding pixels.
const MDWord g_dwLoadReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED,
                                 QM_ERR_SEEK,    QM_ERR_READ,      QM_ERR_OPEN};

MRESULT SetProp4(MHandle dec, MDWord id, MDWord value) { return MCodec_SetProp(dec, id, &value, 4); }

// The format is set on the decoder before the decode, and bm must already be laid out in that same
// format. If the setting fails, no pixel is decoded.
MRESULT Decode(MHandle dec, MLong passes, MBool rowByRow, MLong w, MLong h, MBITMAP *bm, MLong left, MLong top,
               MDWord format) {
  MRESULT rc = SetProp4(dec, CODEC_PROP_OUTPUT_FORMAT, MdUtilsNewColorID2Old(format));
  if (rc == QM_OK) rc = MdDecodeIntoBitmap(dec, passes, rowByRow, w, h, bm, left, top);
  return rc;
}

// What a load makes: the picture scaled to width x height, of which the
// rectangle `part` lands in the bitmap (a bitmap of the part's size).
struct Scaled {
  MLong width, height;
  MRECT part;
};

// Each step is guarded by rc, so the first failure skips the remaining work yet still reaches the
// destroy at the end. A null want stands for the whole picture at the bitmap's size.
MRESULT LoadScaled(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MBool *allocated, const Scaled *want) {
  MHandle dec = MNull;
  MRESULT rc = MdLoadOpenDecoder(mgr, stream, bm, &dec, allocated);
  // Read only after MdLoadOpenDecoder, because that call receives bm together with allocated and
  // must be done with the bitmap before its size is used.
  const Scaled s = want != MNull ? *want : Scaled{bm->lWidth, bm->lHeight, {0, 0, bm->lWidth, bm->lHeight}};
  // A shallow copy: its plane pointers are those of bm, so writing through work fills the caller's
  // pixels, while the format can be changed here without touching the caller's struct.
  MBITMAP work = *bm;
  const bool rgba = bm->dwPixelArrayFormat == MPAF_RGB32_R8G8B8A8;
  if (rgba) work.dwPixelArrayFormat = MPAF_RGB32_B8G8R8A8;
  MLong delivered[2] = {s.width, s.height};
  // A JPEG decoder delivers the part itself.
  const bool zoomed = fileType == FILETYPE_JPEG;
  // The region is given in pixels of the scaled picture, and the output size set next is the full
  // scaled size, not the size of the part.
  if (rc == QM_OK && zoomed) {
    MLong region[4] = {s.part.left, s.part.top, s.part.right, s.part.bottom};
    rc = MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, region, 16);
  }
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_OUTPUT_SIZE, delivered, 8);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_RESAMPLE_MODE, 2);
  MLong passes = 1, left = 0, top = 0;
  MBool rowByRow = MFalse;
  MDWord transparent = 0;
  if (rc == QM_OK) rc = MdSetTypeDecodeProps(dec, fileType, &passes, delivered);
  // With the region set, a JPEG arrives at the bitmap's size. This has to follow the property
  // calls above, which need the full scaled size in delivered.
  if (zoomed) delivered[0] = bm->lWidth, delivered[1] = bm->lHeight;
  MLong frameW = delivered[0], frameH = delivered[1];
  if (rc == QM_OK && fileType == FILETYPE_PNG) {
    // A PNG decoder that cannot answer counts as opaque, whereas a failing GIF query below ends
    // the load.
    if (MCodec_GetProp(dec, CODEC_PROP_PNG_TRANS, &transparent, 4) != QM_OK) transparent = 0;
  } else if (rc == QM_OK && fileType == FILETYPE_GIF) {
    GifFrameInfo frame;
    memset(&frame, 0, sizeof(frame));
    rc = MCodec_GetProp(dec, CODEC_PROP_GIF_FRAME_INFO, &frame, sizeof(frame));
    left = frame.wLeft;
    top = frame.wTop;
    frameW = frame.wWidth;
    frameH = frame.wHeight;
    transparent = frame.dwTransparency != 0 ? 1 : 0;
    // Besides interlaced frames, a frame larger than the delivered size in either direction goes
    // row by row, such as a 120 x 80 frame when 100 x 100 is delivered.
    rowByRow = frame.dwInterlace != 0 || delivered[0] < frameW || delivered[1] < frameH;
  } else if (fileType == FILETYPE_ICO) {
    transparent = 1;
  }
  // No blending is needed when the picture is opaque or the target can hold the alpha itself. An
  // R,G,B,A bitmap counts here too, since work already calls it B,G,R,A.
  const bool plain = transparent == 0 || work.dwPixelArrayFormat == MPAF_RGB32_B8G8R8A8 ||
                     work.dwPixelArrayFormat == MPAF_RGB32_A8R8G8B8;
  // Checked before decoding starts: blending exists only for the formats MdIsMergeTarget accepts.
  if (rc == QM_OK && !plain && !MdIsMergeTarget(work.dwPixelArrayFormat)) rc = QM_ERR_BAD_ARG;
  // Delivered at the size of the target: the bitmap, or for a part that the
  // decoder delivers at the scaled size, a canvas of that size holding the
  // bitmap's pixels at the part (cut out at the end).
  const bool sameSize = zoomed || (delivered[0] == s.width && delivered[1] == s.height);
  // Example: a picture scaled to 200 x 100 with part {50, 0, 100, 100} has a 50 x 100 bitmap. If
  // the decoder delivers 200 x 100, a canvas of that size is used and cropped; if it delivers 400
  // x 200, the resample makes only the 50 x 100 part.
  const bool canvas = want != MNull && sameSize && !zoomed;
  const bool part = want != MNull && !sameSize;  // resampled: only the part is made
  MdTempBitmap scaled, decoded, resized;
  MBITMAP *target = &work;
  if (rc == QM_OK && canvas) {
    // The bitmap's pixels are copied in first because a transparent picture is blended onto the
    // canvas and needs them as its background.
    rc = scaled.Make(work.dwPixelArrayFormat, s.width, s.height);
    if (rc == QM_OK)
      rc = s_BITMAPPixelCopy(&scaled.bm, &work, s.part.left, s.part.top, s.part.right, s.part.bottom, 1);
    target = &scaled.bm;
  }
  auto resample = [&](MBITMAP *from, MBITMAP *to) {
    return part ? MdBitmapResamplePart(from, s.width, s.height, &s.part, to) : MdBitmapResample(MNull, from, to);
  };
  if (rc == QM_OK && plain && sameSize) {
    rc = Decode(dec, passes, rowByRow, frameW, frameH, target, left, top, work.dwPixelArrayFormat);
  } else if (rc == QM_OK && plain) {
    // The decoder's size differs from the wanted one, so it fills a temporary of the delivered
    // size and only the resample writes to the target.
    rc = decoded.Make(work.dwPixelArrayFormat, delivered[0], delivered[1]);
    if (rc == QM_OK) rc = Decode(dec, passes, rowByRow, frameW, frameH, &decoded.bm, left, top, work.dwPixelArrayFormat);
    if (rc == QM_OK) rc = resample(&decoded.bm, target);
  } else if (rc == QM_OK && sameSize && fileType == FILETYPE_GIF) {
    // Row by row whatever the frame's size: a whole-screen frame merges too.
    rc = SetProp4(dec, CODEC_PROP_OUTPUT_FORMAT, MdUtilsNewColorID2Old(MPAF_RGB32_B8G8R8A8));
    if (rc == QM_OK) rc = MdDecodeMergedRows(dec, passes, frameW, frameH, target, left, top);
  } else if (rc == QM_OK) {
    // The decoded pixels need a buffer of their own, since the target has no room for alpha and
    // still holds the background.
    rc = decoded.Make(MPAF_RGB32_B8G8R8A8, delivered[0], delivered[1]);
    if (rc == QM_OK) rc = Decode(dec, passes, rowByRow, frameW, frameH, &decoded.bm, left, top, MPAF_RGB32_B8G8R8A8);
    MBITMAP *merged = &decoded.bm;
    if (rc == QM_OK && !sameSize) {
      // Scaling comes before merging, so alpha is resampled along with the colours and the merge
      // can pair source and target pixels one to one.
      rc = resized.Make(MPAF_RGB32_B8G8R8A8, target->lWidth, target->lHeight);
      if (rc == QM_OK) rc = resample(&decoded.bm, &resized.bm);
      merged = &resized.bm;
    }
    if (rc == QM_OK)
      rc = MdMergeBuffer(target->lWidth, target->lHeight, target->pPlane[0], target->dwPixelArrayFormat,
                         target->lPitch[0], merged->pPlane[0], MPAF_RGB32_B8G8R8A8, merged->lPitch[0]);
  }
  // work shares its planes with bm, so the crop lands in the caller's bitmap.
  if (rc == QM_OK && canvas) rc = MdBitmapCrop(MNull, &scaled.bm, &work, &s.part);
  // The pixels were written as B,G,R,A; swapping bytes 0 and 2 in place gives the order the
  // caller's format asks for.
  if (rc == QM_OK && rgba) {
    for (MLong y = 0; y < bm->lHeight; ++y) {
      MByte *p = bm->pPlane[0] + static_cast<MInt64>(y) * bm->lPitch[0];
      for (MLong x = 0; x < bm->lWidth; ++x, p += 4) {
        const MByte b = p[0];
        p[0] = p[2];
        p[2] = b;
      }
    }
  }
  if (dec != MNull) MCodec_Destroy(dec);
  return rc;
}

MRESULT LoadTrans(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MBool *allocated) {
  return LoadScaled(mgr, stream, fileType, bm, allocated, MNull);
}

MRESULT LoadTransFromStream(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm) {
  return MdLoadFromStream(mgr, stream, fileType, bm, LoadTrans);
}

MRESULT LoadPart(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MBool *allocated, const MVoid *with) {
  return LoadScaled(mgr, stream, fileType, bm, allocated, static_cast<const Scaled *>(with));
}

}  // namespace

MRESULT MdLoadTransPart(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MLong width, MLong height,
                        const MRECT *part) {
  // The bitmap must already have pixels and match the part exactly: part {50, 0, 100, 100} needs
  // one of 50 x 100.
  if (bm == MNull || part == MNull || bm->pPlane[0] == MNull || !MdUtilIsRectValid(part, width, height) ||
      bm->lWidth != part->right - part->left || bm->lHeight != part->bottom - part->top)
    return FilterResult(QM_ERR_BAD_ARG, g_dwLoadReturn);
  const Scaled want = {width, height, *part};
  return FilterResult(MdLoadFromStreamWith(mgr, stream, fileType, bm, LoadPart, &want), g_dwLoadReturn);
}

QM_API MRESULT MdBitmapLoadWithTransColor(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap) {
  return FilterResult(LoadTransFromStream(hMgr, hStream, dwFileType, pBitmap), g_dwLoadReturn);
}

QM_API MRESULT MdBitmapLoadWithTransColor2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap) {
  if (pszPath == MNull || pBitmap == MNull) return FilterResult(QM_ERR_BAD_ARG, g_dwLoadReturn);
  HMSTREAM stream = MStreamOpenFromFileS(pszPath, STREAM_READ);
  if (stream == MNull) return FilterResult(QM_ERR_OPEN, g_dwLoadReturn);
  // The result is held so that the stream opened here is closed whether or not the load succeeded.
  const MRESULT rc = LoadTransFromStream(hMgr, stream, dwFileType, pBitmap);
  MStreamClose(stream);
  return FilterResult(rc, g_dwLoadReturn);
}

QM_API MRESULT MdUtilsImgIsTransparent(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwTransparent) {
  if (hMgr == MNull || hStream == MNull || pdwTransparent == MNull) return QM_ERR_BAD_ARG;
  *pdwTransparent = 0;
  MDWord type = 0, size[2] = {0, 0}, kind = 0, depth = 0;
  MRESULT rc = MImgGetFileInfo(hMgr, hStream, &type, size, &kind, &depth);
  if (rc != QM_OK) return rc;
  // A depth of 32 settles the answer without creating a decoder.
  if (depth == 32) {
    *pdwTransparent = 1;
    return QM_OK;
  }
  if (type == FILETYPE_ICO) *pdwTransparent = 1;
  if (type != FILETYPE_PNG && type != FILETYPE_GIF) return QM_OK;
  // Reading the properties needs a decoder started at the beginning of the stream, so the position
  // is kept and put back afterwards, unless it was reported as -1.
  const MLong position = MStreamTell(hStream);
  MStreamSeek(hStream, STREAM_BEGIN, 0);
  MHandle dec = MNull;
  rc = MCodec_DecodeCreate(hMgr, hStream, 0, &dec);
  if (rc == QM_OK && type == FILETYPE_PNG) {
    MDWord t = 0;
    rc = MCodec_GetProp(dec, CODEC_PROP_PNG_TRANS, &t, 4);
    // Written only on success, so a failed query returns its error with the answer still 0.
    if (rc == QM_OK) *pdwTransparent = t;
  } else if (rc == QM_OK) {
    GifFrameInfo frame;
    memset(&frame, 0, sizeof(frame));
    rc = MCodec_GetProp(dec, CODEC_PROP_GIF_FRAME_INFO, &frame, sizeof(frame));
    if (rc == QM_OK) *pdwTransparent = frame.dwTransparency != 0 ? 1 : 0;
  }
  if (dec != MNull) MCodec_Destroy(dec);
  if (position != -1) MStreamSeek(hStream, STREAM_BEGIN, position);
  return rc;
}

QM_API MRESULT MdUtilsImgGetFileInfo(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwType, MDWord *pdwSize, MDWord *pdwKind,
                                     MDWord *pdwDepth) {
  return MImgGetFileInfo(hMgr, hStream, pdwType, pdwSize, pdwKind, pdwDepth);
}

// Draws nothing: the result only tells whether the format is one of the four that can be merged
// onto.
QM_API MRESULT MdUtilAddLogoEx(MBITMAP *pBitmap) {
  if (pBitmap == MNull) return QM_ERR_BAD_ARG;
  return MdIsMergeTarget(pBitmap->dwPixelArrayFormat) ? QM_OK : QM_ERR_UNSUPPORTED;
}
