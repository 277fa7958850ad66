// Loading an image file into a bitmap through the decoder component of its
// type: the properties each type needs, the decode straight into the bitmap
// or into a temporary that is resampled, GIF frames placed on a 0xFF
// background, and the file-format and file-information questions.
#include <string.h>

#include "imaging/image_load.h"
#include "imaging/image_merge.h"
#include "imaging/pixel_format.h"
#include "imaging/result_filter.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmgif.h"
#include "qmimgfile.h"
#include "qmmem.h"

namespace {

// QM_ERR_OPEN is listed because MdBitmapLoad2 and MdBitmapLoadEx2 pass the status of MdLoadOnPath
// through this table, and that is where a file that cannot be opened is reported.
const MDWord g_dwLoadReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED,
                                 QM_ERR_SEEK,    QM_ERR_READ,      QM_ERR_OPEN};
const MDWord g_dwFileFrmtReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_SEEK, QM_ERR_READ};
const MDWord g_dwFileInfoReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED, QM_ERR_SEEK, QM_ERR_READ};

constexpr MDWord kBilinear = 2;
constexpr MDWord kBmpDataSwitch = 0x1203u;

bool IsYuv(MDWord colorID) { return MPAF_FAMILY(colorID) == MPAF_FAMILY_YUV; }

// The rows the load asks for and where they go.
struct DecodeJob {
  // How often the decoder is asked for the whole set of rows; above 1 for a picture that arrives
  // in several passes over the same bitmap.
  MLong passes;
  // Read when choosing between one decode call and DecodeRows; DecodeRows itself does not look at
  // it.
  MBool rowByRow;
  MLong width, height;  // pixels and rows to decode
  // Zero or more: DecodeRows clips at the right and bottom edges, not at the left and top.
  MLong left, top;      // placement in the bitmap
  MBool merge;          // B,G,R,A rows blended onto the bitmap's pixels
};

// One row at a time through a row buffer; rows (by the index the decoder
// reports) and columns outside the bitmap are dropped.
MRESULT DecodeRows(MHandle dec, const DecodeJob &job, MBITMAP *bm) {
  MDWord bpp = 0;
  MRESULT rc = MdUtilsFormatColorID(bm->dwPixelArrayFormat, MNull, MNull, &bpp, MNull);
  if (rc != QM_OK) return rc;
  // A merged row is 4 bytes per pixel; another row is rounded up to whole 32-bit words. At 24 bits
  // and 5 pixels, (120 + 31) >> 5 is 4 words, so 16 bytes for 15 bytes of pixels.
  const MInt64 rowBytes = job.merge ? static_cast<MInt64>(job.width) * 4 : ((static_cast<MInt64>(bpp) * job.width + 31) >> 5) * 4;
  // Computed in 64 bits so that a huge width is caught here instead of wrapping in the cast to
  // MLong below. A width of 0 or a format with 0 bits per pixel ends here too.
  if (rowBytes < 1 || rowBytes > 0x7FFFFFFF) return QM_ERR_UNSUPPORTED;
  MByte *row = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MLong>(rowBytes)));
  if (row == MNull) return QM_ERR_NO_MEMORY;
  // The part of the frame inside the bitmap; empty when it lies outside.
  const MLong visibleRows = job.top < bm->lHeight ? (bm->lHeight - job.top < job.height ? bm->lHeight - job.top : job.height) : 0;
  // With a bitmap 100 wide, a frame 30 wide at left 80 keeps 20 columns; at left 100 it keeps
  // none.
  const MLong visibleCols = job.left < bm->lWidth ? (bm->lWidth - job.left < job.width ? bm->lWidth - job.left : job.width) : 0;
  // Pixels only, without the padding of the row buffer, so a copy does not run past the last
  // visible column. It is 0 when no column is visible, which makes the loop skip the copy.
  const MInt64 copyBytes = static_cast<MInt64>(visibleCols) * bpp / 8;
  for (MLong pass = 0; pass < job.passes && rc == QM_OK; ++pass) {
    // Counts decode calls, not positions: the row a call delivers is named by index, so rows may
    // come in any order.
    for (MLong i = 0; i < job.height && rc == QM_OK; ++i) {
      MByte *planes[3] = {row, MNull, MNull};
      MLong pitches[3] = {static_cast<MLong>(rowBytes), 0, 0};
      MLong index = 0, count = 1;
      rc = MCodec_DecodeScanlines(dec, planes, pitches, &index, &count);
      // A dropped row has still been taken from the decoder, so the rows after it keep their turn.
      // On a failed decode the continue leads to the loop conditions, which end both loops with rc
      // kept.
      if (rc != QM_OK || index < 0 || index >= visibleRows || copyBytes < 1) continue;
      // Offsets plane 0 only, as the row buffer is a single plane. With 16 bits per pixel, left 10
      // moves 20 bytes into the row.
      MByte *dst = bm->pPlane[0] + static_cast<MInt64>(job.top + index) * bm->lPitch[0] +
                   static_cast<MInt64>(job.left) * bpp / 8;
      if (job.merge)
        rc = MdMergeLine(visibleCols, dst, bm->dwPixelArrayFormat, row, MPAF_RGB32_B8G8R8A8);
      else
        memcpy(dst, row, static_cast<size_t>(copyBytes));
    }
  }
  // Reached after a failed decode or merge as well, so the buffer has this one release.
  MMemFree(MNull, row);
  return rc;
}

MRESULT SetProp4(MHandle dec, MDWord id, MDWord value) { return MCodec_SetProp(dec, id, &value, 4); }

// Steps after the type is known: the decoder, the size, the planes, the
// properties and the decode. *allocated tells whether the planes are ours.
MRESULT LoadKnownType(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MBool *allocated) {
  MHandle dec = MNull;
  MBITMAP temp = {};
  MBool tempMade = MFalse;
  // Has to come first: it may fill in the bitmap's size, which the output size, the region and
  // delivered below are taken from.
  MRESULT rc = MdLoadOpenDecoder(mgr, stream, bm, &dec, allocated);
  MLong passes = 1;
  MLong delivered[2] = {bm->lWidth, bm->lHeight};
  if (rc == QM_OK && fileType == FILETYPE_JPEG) {
    // Left, top, right, bottom in pixels of the output, here the whole bitmap.
    MLong region[4] = {0, 0, bm->lWidth, bm->lHeight};
    rc = MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, region, 16);
  }
  if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_OUTPUT_SIZE, delivered, 8);
  // A frame may cover just a part of the picture; pixels outside it keep this 0xFF, so the fill
  // must precede the decode.
  if (rc == QM_OK && fileType == FILETYPE_GIF) rc = MdFillBitmapBytes(0xFF, bm);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_RESAMPLE_MODE, kBilinear);
  if (rc == QM_OK) rc = SetProp4(dec, CODEC_PROP_OUTPUT_FORMAT, MdUtilsNewColorID2Old(bm->dwPixelArrayFormat));
  if (rc == QM_OK) rc = MdSetTypeDecodeProps(dec, fileType, &passes, delivered);
  MBITMAP *target = bm;
  // The decoder may not deliver the size asked for. If the bitmap is 100 x 80 but the decoder
  // reports 400 x 320, the rows go to a 400 x 320 temporary and are resampled into the bitmap
  // afterwards; decoded straight into the bitmap they would overrun it.
  if (rc == QM_OK && (delivered[0] != bm->lWidth || delivered[1] != bm->lHeight)) {
    temp.dwPixelArrayFormat = bm->dwPixelArrayFormat;
    temp.lWidth = delivered[0];
    temp.lHeight = delivered[1];
    rc = MdBitmapAlloc(&temp);
    if (rc == QM_OK) {
      // Set once the planes exist and before anything else can fail, so the cleanup frees the
      // temporary exactly when it was allocated.
      tempMade = MTrue;
      target = &temp;
      if (fileType == FILETYPE_GIF) rc = MdFillBitmapBytes(0xFF, &temp);
    }
  }
  // Built after target is settled: by default the decode covers all of whichever bitmap receives
  // the rows.
  DecodeJob job = {passes, MFalse, target->lWidth, target->lHeight, 0, 0, MFalse};
  if (rc == QM_OK && fileType == FILETYPE_GIF) {
    GifFrameInfo frame;
    memset(&frame, 0, sizeof(frame));
    rc = MCodec_GetProp(dec, CODEC_PROP_GIF_FRAME_INFO, &frame, sizeof(frame));
    job.left = frame.wLeft;
    job.top = frame.wTop;
    job.width = frame.wWidth;
    job.height = frame.wHeight;
    // Interlaced rows need placing by their reported index, and a frame as wide or as tall as the
    // target goes through the clipping of DecodeRows. A plain 40 x 30 frame at (0, 0) of a 100 x
    // 80 target is decoded in one call; with an offset, MdDecodeIntoBitmap turns to rows by
    // itself.
    job.rowByRow = frame.dwInterlace != 0 || job.width >= target->lWidth || job.height >= target->lHeight;
  }
  if (rc == QM_OK) rc = MdDecodeIntoBitmap(dec, job.passes, job.rowByRow, job.width, job.height, target, job.left, job.top);
  if (rc == QM_OK && tempMade) rc = MdBitmapResample(MNull, &temp, bm);
  // Also runs when an earlier step failed. The planes of bm are not freed here: *allocated tells
  // MdLoadFromStreamWith to do that.
  if (dec != MNull) MCodec_Destroy(dec);
  if (tempMade) MdBitmapFree(&temp);
  return rc;
}

}  // namespace

MRESULT MdSniffFromStart(hQMCM mgr, HMSTREAM stream, MDWord *fileType) {
  const MLong position = MStreamTell(stream);
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  const MRESULT rc = MdGetImgFileFormat(mgr, stream, fileType);
  // A position of -1 means it could not be told, so there is nothing to go back to. The result of
  // the type check does not matter: the stream is put back either way.
  if (position != -1) MStreamSeek(stream, STREAM_BEGIN, position);
  return rc;
}

namespace {

MRESULT LoadFromStream(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm) {
  return MdLoadFromStream(mgr, stream, fileType, bm, LoadKnownType);
}

}  // namespace

MRESULT MdLoadOpenDecoder(hQMCM mgr, HMSTREAM stream, MBITMAP *bm, MHandle *dec, MBool *allocated) {
  // The decoder is handed out through dec even when a later step here fails, so the caller must
  // destroy a non-null *dec whatever the status.
  MRESULT rc = MCodec_DecodeCreate(mgr, stream, 0, dec);
  MLong imageSize[2] = {0, 0};
  if (rc == QM_OK) rc = MCodec_GetProp(*dec, CODEC_PROP_IMAGE_SIZE, imageSize, 8);
  if (rc != QM_OK) return rc;
  // One missing side replaces both: a bitmap given as 200 x 0 takes the image's full size, not a
  // proportional one.
  if (bm->lWidth < 1 || bm->lHeight < 1) {
    bm->lWidth = imageSize[0];
    bm->lHeight = imageSize[1];
  }
  // Planes supplied by the caller are kept and *allocated is then left alone, so the caller must
  // start it at MFalse.
  if (bm->pPlane[0] == MNull) {
    rc = MdBitmapAlloc(bm);
    if (rc == QM_OK) *allocated = MTrue;
  }
  return rc;
}

namespace {

// Fits the six-argument form onto a five-argument load: with points to a variable holding the
// function pointer, not to the function.
MRESULT CallTyped(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MBool *allocated, const MVoid *with) {
  return (*static_cast<const MdLoadTypedFn *>(with))(mgr, stream, fileType, bm, allocated);
}

}  // namespace

MRESULT MdLoadFromStream(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MdLoadTypedFn load) {
  // The address of the parameter is enough, as it lives until the call below returns.
  return MdLoadFromStreamWith(mgr, stream, fileType, bm, CallTyped, &load);
}

MRESULT MdLoadFromStreamWith(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MdLoadTypedWithFn load,
                             const MVoid *with) {
  if (mgr == MNull || stream == MNull || bm == MNull || bm->dwPixelArrayFormat == 0) return QM_ERR_BAD_ARG;
  // Changes the local copy of fileType only. Sniffing comes before the two type checks because the
  // unknown type would not pass the first of them.
  if (fileType == FILETYPE_UNKNOWN) {
    const MRESULT rc = MdSniffFromStart(mgr, stream, &fileType);
    if (rc != QM_OK) return rc;
  }
  if (!MdUtils_bSupportedFileFormat(fileType)) return QM_ERR_BAD_ARG;
  if (IsYuv(bm->dwPixelArrayFormat) && fileType != FILETYPE_JPEG) return QM_ERR_UNSUPPORTED;
  // Still the caller's position, since MdSniffFromStart put the stream back.
  const MLong position = MStreamTell(stream);
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  MBool allocated = MFalse;
  const MRESULT rc = load(mgr, stream, fileType, bm, &allocated, with);
  if (position != -1) MStreamSeek(stream, STREAM_BEGIN, position);
  // Frees just what the load allocated; planes the caller brought stay the caller's after a
  // failure, possibly with some rows already written.
  if (rc != QM_OK && allocated) MdBitmapFree(bm);
  return rc;
}

MRESULT MdDecodeIntoBitmap(MHandle dec, MLong passes, MBool rowByRow, MLong width, MLong height, MBITMAP *bm,
                           MLong left, MLong top) {
  if (bm == MNull) return QM_ERR_BAD_ARG;
  if (passes < 1) return QM_ERR_FAILED;
  DecodeJob job = {passes, rowByRow, width, height, left, top, MFalse};
  // The single call below starts at the planes' origin and neither offsets nor clips, so a placed
  // frame has to take the row road.
  if (rowByRow || left != 0 || top != 0) return DecodeRows(dec, job, bm);
  MRESULT rc = QM_OK;
  for (MLong pass = 0; pass < passes && rc == QM_OK; ++pass) {
    // Set anew for each pass, as the decoder may change both through the pointers. The width is
    // not handed over: on this road the row length follows from the output size set on the decoder
    // earlier.
    MLong first = 0, rows = height;
    rc = MCodec_DecodeScanlines(dec, bm->pPlane, bm->lPitch, &first, &rows);
  }
  return rc;
}

MRESULT MdDecodeMergedRows(MHandle dec, MLong passes, MLong width, MLong height, MBITMAP *bm, MLong left,
                           MLong top) {
  if (bm == MNull) return QM_ERR_BAD_ARG;
  if (passes < 1) return QM_ERR_FAILED;
  // The row buffer is sized and read as 4-byte B,G,R,A, so the caller must have set the decoder to
  // that output format beforehand.
  const DecodeJob job = {passes, MTrue, width, height, left, top, MTrue};
  return DecodeRows(dec, job, bm);
}

// Types other than PNG leave *passes and delivered untouched, so the caller presets them, as
// LoadKnownType does with 1 pass and the bitmap's size.
MRESULT MdSetTypeDecodeProps(MHandle dec, MDWord fileType, MLong *passes, MLong delivered[2]) {
  MRESULT rc = QM_OK;
  if (fileType == FILETYPE_PNG) {
    rc = MCodec_GetProp(dec, CODEC_PROP_PASSES, passes, 4);
    MByte opaque = 0xFF;
    if (rc == QM_OK) rc = MCodec_SetProp(dec, CODEC_PROP_TRANS_INDEX, &opaque, 1);
    // Read back after the caller has set the output size: the answer is what the decoder will give
    // for that request.
    if (rc == QM_OK) rc = MCodec_GetProp(dec, CODEC_PROP_OUTPUT_SIZE, delivered, 8);
  } else if (fileType == FILETYPE_BMP) {
    MByte none = 0;
    rc = MCodec_SetProp(dec, CODEC_PROP_TRANS_INDEX, &none, 1);
    if (rc == QM_OK) rc = SetProp4(dec, kBmpDataSwitch, 1);
  }
  return rc;
}

MRESULT MdFilterLoadResult(MRESULT rc) { return FilterResult(rc, g_dwLoadReturn); }

MRESULT MdFillBitmapBytes(MByte value, MBITMAP *bm) {
  if (bm == MNull) return QM_ERR_BAD_ARG;
  MDWord hf = 1, vf = 1, planes = 1;
  const MRESULT rc = MdUtilsFormatColorID(bm->dwPixelArrayFormat, &hf, &vf, MNull, &planes);
  if (rc != QM_OK) return rc;
  // Pitch times height, so the padding at the end of each row is filled along with the pixels.
  if (bm->pPlane[0] != MNull) memset(bm->pPlane[0], value, static_cast<size_t>(static_cast<MInt64>(bm->lPitch[0]) * bm->lHeight));
  // For a vertical factor of 2, 480 rows have 240 chroma rows.
  const MInt64 chromaRows = vf > 0 ? bm->lHeight / static_cast<MLong>(vf) : bm->lHeight;
  // Plane 1 starts one byte after plane 2 here; filling it by the same length as well would end
  // one byte past the shared plane.
  if (bm->pPlane[1] != MNull && bm->pPlane[2] != MNull && bm->pPlane[1] == bm->pPlane[2] + 1) {
    // Interleaved V,U: one plane, filled once from its first byte.
    memset(bm->pPlane[2], value, static_cast<size_t>(static_cast<MInt64>(bm->lPitch[2]) * chromaRows));
    return QM_OK;
  }
  for (int p = 1; p < 3 && p < static_cast<int>(planes); ++p)
    if (bm->pPlane[p] != MNull)
      memset(bm->pPlane[p], value, static_cast<size_t>(static_cast<MInt64>(bm->lPitch[p]) * chromaRows));
  return QM_OK;
}

QM_API MBool MdUtils_bSupportedFileFormat(MDWord dwFileType) {
  switch (dwFileType) {
    case FILETYPE_BMP: case FILETYPE_JPEG: case FILETYPE_GIF: case FILETYPE_PNG:
    case FILETYPE_WBMP: case FILETYPE_TIFF: case FILETYPE_ICO:
      return MTrue;
    default:
      return MFalse;
  }
}

QM_API MRESULT MdGetImgFileFormat(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwFileType) {
  (void)hMgr;
  if (pdwFileType == MNull) return FilterResult(QM_ERR_BAD_ARG, g_dwFileFrmtReturn);
  // The stream is neither rewound nor put back at this level; MdSniffFromStart does both around
  // this call.
  return FilterResult(MdUtilsGetImgInfoEx(hStream, pdwFileType, MNull, MNull, MNull), g_dwFileFrmtReturn);
}

QM_API MRESULT MdGetImgFileInfo(hQMCM hMgr, HMSTREAM hStream, MDWord info[5]) {
  if (info == MNull || hStream == MNull) return FilterResult(QM_ERR_BAD_ARG, g_dwFileInfoReturn);
  const MLong position = MStreamTell(hStream);
  MStreamSeek(hStream, STREAM_BEGIN, 0);
  // A failed query leaves all five values 0; on success they are type, kind, width, height and
  // depth, in that order.
  memset(info, 0, 5 * sizeof(MDWord));
  MDWord type = 0, size[2] = {0, 0}, kind = 0, depth = 0;
  MRESULT rc = MdUtilsGetImgInfoEx(hStream, &type, size, &kind, &depth);
  if (rc == QM_OK) {
    info[0] = type;
    info[1] = kind;
    info[2] = size[0];
    info[3] = size[1];
    info[4] = depth;
  }
  if (rc == QM_OK && type == FILETYPE_GIF) {
    // A GIF gets its own kind: 2 for fewer than two frames, 3 for two or more. The 1 set here
    // stays if the decoder cannot be created or asked for its frame count, in which case the other
    // values are filled in although the status is a failure.
    info[1] = 1;
    MStreamSeek(hStream, STREAM_BEGIN, 0);
    MHandle dec = MNull;
    rc = MCodec_DecodeCreate(hMgr, hStream, 0, &dec);
    MDWord frames = 0;
    if (rc == QM_OK) rc = MCodec_GetProp(dec, CODEC_PROP_GIF_FRAMES, &frames, 4);
    if (rc == QM_OK) info[1] = frames < 2 ? 2 : 3;
    if (dec != MNull) MCodec_Destroy(dec);
  }
  if (position != -1) MStreamSeek(hStream, STREAM_BEGIN, position);
  return FilterResult(rc, g_dwFileInfoReturn);
}

QM_API MRESULT MdBitmapLoad(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap) {
  return FilterResult(LoadFromStream(hMgr, hStream, dwFileType, pBitmap), g_dwLoadReturn);
}

QM_API MRESULT MdBitmapLoad2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap) {
  const MRESULT rc = MdLoadOnPath(pszPath, pBitmap, [&](HMSTREAM s) { return MdBitmapLoad(hMgr, s, dwFileType, pBitmap); });
  return FilterResult(rc, g_dwLoadReturn);
}

// The stepwise road of MdBitmapLoadEx, given the size and planes that
// MdBitmapLoad would give (a bare bitmap is never written through null
// planes). Unfiltered.
MRESULT LoadStepwise565(hQMCM mgr, HMSTREAM stream, MBITMAP *bm) {
  MBool allocated = MFalse;
  MRESULT rc = QM_OK;
  // Start refuses a target without size or planes, so both are provided before it is called.
  if (bm->lWidth < 1 || bm->lHeight < 1) {
    MDWord info[5] = {};
    rc = MdGetImgFileInfo(mgr, stream, info);
    bm->lWidth = static_cast<MLong>(info[2]);
    bm->lHeight = static_cast<MLong>(info[3]);
  }
  if (rc == QM_OK && bm->pPlane[0] == MNull) {
    rc = MdBitmapAlloc(bm);
    allocated = rc == QM_OK;
  }
  const MLong position = MStreamTell(stream);
  MHandle h = MNull;
  MLong steps = 0;
  // Allows a reduction of up to 8 and asks for the band road; as StartEx makes no intermediate
  // bitmap, the rows land in bm step by step.
  if (rc == QM_OK) rc = MdBitmapLoadStartEx(mgr, stream, FILETYPE_JPEG, bm, 8, 2, &h, &steps, 1);
  for (MLong i = 0; rc == QM_OK && i < steps; ++i) {
    rc = MdBitmapLoadDoStep(h);
    if (rc != QM_OK) h = MNull;  // a failing step released it
  }
  // Null after a failed start or step, so this releases a load that went through to its end.
  if (h != MNull) MdBitmapLoadEnd(h);
  // The start rewinds the stream and does not restore it, so that is done here, before the planes
  // are possibly freed.
  if (position != -1) MStreamSeek(stream, STREAM_BEGIN, position);
  if (rc != QM_OK && allocated) MdBitmapFree(bm);
  return rc;
}

QM_API MRESULT MdBitmapLoadEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap, MDWord dwOption) {
  // Checked here and not left to MdBitmapLoad, because the sniffing and the format test below
  // already use these arguments.
  if (hMgr == MNull || hStream == MNull || pBitmap == MNull || pBitmap->dwPixelArrayFormat == 0)
    return FilterResult(QM_ERR_BAD_ARG, g_dwLoadReturn);
  if (dwFileType == FILETYPE_UNKNOWN) {
    const MRESULT rc = MdSniffFromStart(hMgr, hStream, &dwFileType);
    if (rc != QM_OK) return FilterResult(rc, g_dwLoadReturn);
  }
  const MDWord f = pBitmap->dwPixelArrayFormat;
  // Any other type or format ignores dwOption and takes the ordinary load, as does an option of 0.
  if (dwOption != 0 && dwFileType == FILETYPE_JPEG && (f == MPAF_RGB16_R5G6B5 || f == MPAF_RGB16_B5G6R5))
    return LoadStepwise565(hMgr, hStream, pBitmap);
  return MdBitmapLoad(hMgr, hStream, dwFileType, pBitmap);
}

QM_API MRESULT MdBitmapLoadEx2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap,
                               MDWord dwOption) {
  const MRESULT rc =
      MdLoadOnPath(pszPath, pBitmap, [&](HMSTREAM s) { return MdBitmapLoadEx(hMgr, s, dwFileType, pBitmap, dwOption); });
  return FilterResult(rc, g_dwLoadReturn);
}
