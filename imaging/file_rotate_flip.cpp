// file_rotate_flip.cpp - a turned or mirrored copy of a JPEG file with its
// EXIF block kept (pixel dimensions updated, thumbnail turned the same way).
// Pictures whose size is a multiple of the MCU size are turned on their
// quantised blocks by the JPEG transform component 0x81001802, which a
// plug-in or the host registers; without it every call fails with 2. Other
// pictures are decoded, turned and re-encoded band by band
// (file_rotate_reencode.cpp).
#include <string.h>

#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_reader.h"
#include "codecs/exif/exif_segments.h"
#include "codecs/exif/exif_writer.h"
#include "imaging/file_rotate.h"
#include "imaging/jpeg_transform_abi.h"
#include "imaging/pixel_format.h"
#include "platform/safe_replace.h"
#include "qmbitmap.h"
#include "qmimgfile.h"
#include "qmmem.h"

namespace {

// Turns a JPEG by one of two paths, chosen by whether both sides are multiples of the MCU size.
// RotateFlip reduces rotation and flip to one code, reads the geometry from the transform
// component and has MakeExif build the new EXIF block. Then either TurnBlocks moves coefficient
// blocks through the component, or the component is destroyed and the picture is re-encoded. The
// code drives every later step: the exchange of sides, the source rectangle of each band and the
// turn of the thumbnail. The public calls add argument checks, stream positions and safe
// replacement of the target file.
const MDWord kFileJpeg = 2;
const MDWord kColor422H = 0x50000810u, kColor422V = 0x50000801u;

using qmrotate::CodeOf;
using qmrotate::SourceRect;
using qmrotate::Turned;

MVoid Rewind(HMSTREAM a, HMSTREAM b) {
  MStreamSeek(a, STREAM_BEGIN, 0);
  MStreamSeek(b, STREAM_BEGIN, 0);
}

// The thumbnail decoded, turned like the picture and saved again (quality
// 90) into a growing memory stream; its bytes in *out (process heap).
MRESULT TurnThumbnail(hQMCM mgr, const MByte *thumb, MLong size, MDWord srcColor, MDWord dstColor, MByte code,
                      MByte **out, MLong *outSize) {
  HMSTREAM in = MStreamOpenFromMemoryBlock(const_cast<MByte *>(thumb), size);
  HMSTREAM grown = MStreamOpenFromMemoryBlock(MNull, 0);
  // Both start zeroed because the cleanup at the end frees them on every path, even if loading or
  // allocation was never reached.
  MBITMAP src = {}, dst = {};
  MRESULT res = in != MNull && grown != MNull ? QM_OK : QM_ERR_NO_MEMORY;
  if (res == QM_OK) {
    src.dwPixelArrayFormat = srcColor;
    res = MdBitmapLoad(mgr, in, kFileJpeg, &src);
  }
  MBITMAP *saved = &src;
  // With code 0 the decoded thumbnail is saved again without a turn, and dst stays empty.
  if (res == QM_OK && code != 0) {
    dst.dwPixelArrayFormat = dstColor;
    dst.lWidth = Turned(code) ? src.lHeight : src.lWidth;
    dst.lHeight = Turned(code) ? src.lWidth : src.lHeight;
    res = MdBitmapAlloc(&dst);
    if (res == QM_OK) {
      const MRECT whole = {0, 0, src.lWidth, src.lHeight}, to = {0, 0, dst.lWidth, dst.lHeight};
      MLong rotation = 0, flip = 0;
      qmrotate::TurnOf(code, &rotation, &flip);
      res = MdBitmapCropRotFlipResample(MNull, &src, &dst, &whole, &to, rotation, flip);
    }
    saved = &dst;
  }
  if (res == QM_OK) res = MdBitmapSave(mgr, grown, kFileJpeg, saved);
  if (res == QM_OK) {
    const MLong n = MStreamGetSize(grown);
    *out = n > 0 ? static_cast<MByte *>(MMemAlloc(MNull, n)) : MNull;
    // An empty result also ends here as a memory error. After a failed read *out still holds its
    // block, which the caller frees whatever the status.
    if (*out == MNull) res = QM_ERR_NO_MEMORY;
    else if (MStreamSeek(grown, STREAM_BEGIN, 0) != 0 || MStreamRead(grown, *out, n) != n) res = QM_ERR_READ;
    *outSize = n;
  }
  MdBitmapFree(&src);
  MdBitmapFree(&dst);
  if (in != MNull) MStreamClose(in);
  if (grown != MNull) MStreamClose(grown);
  return res;
}

// The EXIF block of the target (null when the source has none).
MRESULT MakeExif(hQMCM mgr, HMSTREAM source, MLong outW, MLong outH, MDWord srcColor, MDWord dstColor, MByte code,
                 MByte **block, MLong *blockSize) {
  *block = MNull;
  *blockSize = 0;
  MStreamSeek(source, STREAM_BEGIN, 0);
  MeExifInfo *info = MNull;
  if (MeGetExifInfo(source, &info, 1) != 0 || info == MNull) return QM_OK;  // no EXIF: none written
  // These two tags hold the pixel width and height as 16-bit values, enough for the sides of a
  // JPEG. Code 0 leaves them as they were.
  if (code != 0) {
    const MWord w = (MWord)outW, h = (MWord)outH;
    MeSetExifFieldData(info, 0xA002, &w, 2);
    MeSetExifFieldData(info, 0xA003, &h, 2);
  }
  MStreamSeek(source, STREAM_BEGIN, 0);
  MByte *thumb = MNull;
  MLong thumbSize = 0;
  MRESULT res;
  // A missing thumbnail is no error; the block is then built without one.
  if (MeGetThumbnailData(source, &thumb, &thumbSize) != 0) {
    thumb = MNull;
    res = MeMakeExifData(info, 0, block, blockSize);
  } else {
    MByte *turned = MNull;
    MLong turnedSize = 0;
    res = TurnThumbnail(mgr, thumb, thumbSize, srcColor, dstColor, code, &turned, &turnedSize);
    if (res == QM_OK) res = MeMakeExifDataEx(info, turned, turnedSize, block, blockSize);
    MMemFree(MNull, turned);
  }
  if (thumb != MNull) MeFreeThumbnailData(thumb);
  MeFreeExifInfo(info);
  MStreamSeek(source, STREAM_BEGIN, 0);
  return res;
}

// Band by band on the component's blocks.
MRESULT TurnBlocks(MVoid *comp, const QMJpegTransformOps &ops, MLong width, MLong height, MLong outW, MLong outH,
                   const MLong mcu[2], MByte code, const MByte *exif, MLong exifSize) {
  const bool turned = Turned(code);
  // A quarter turn makes source columns into output rows, so the band height comes from the MCU
  // width: with 16 x 8 MCUs it is 16 rows when turned and 8 otherwise.
  const MLong bandRows = turned ? mcu[0] : mcu[1];
  QMJpegBlocks src = {}, dst = {};
  src.lMode = QM_JPEG_BLOCKS_COEF;
  // This band is in source orientation: when turned, it is a strip one MCU wide and as high as the
  // source, whose height is outW.
  const MRECT band = {0, 0, turned ? bandRows : outW, turned ? outW : bandRows};
  MRESULT res = ops.Layout(comp, &band, &src);
  if (res != QM_OK) return res;
  dst = src;
  if (turned) {
    dst.lDim1 = src.lDim2;
    dst.lDim2 = src.lDim1;
    dst.lSize = dst.lDim2 * src.lSize / mcu[1];
  }
  // One allocation holds the target blocks first and the source blocks behind them, each in a half
  // of dst.lSize bytes. The source must therefore not be larger than the target, and the upper
  // bound keeps twice the size within a signed 32-bit value.
  if (src.lSize <= 0 || dst.lSize <= 0 || dst.lSize < src.lSize || dst.lSize > 0x3FFFFFFF) return QM_ERR_BAD_ARG;
  MByte *buffer = static_cast<MByte *>(MMemAlloc(MNull, (MDWord)(2 * dst.lSize)));
  if (buffer == MNull) return QM_ERR_NO_MEMORY;
  memset(buffer, 0xFF, (size_t)(2 * dst.lSize));
  dst.pBuffer = buffer;
  src.pBuffer = buffer + dst.lSize;
  src.lMode = dst.lMode = QM_JPEG_BLOCKS_COEF;
  MRECT region = {0, 0, width, height};
  MLong outSize[2] = {outW, outH};
  MByte c = code;
  // All properties are set before the first band is read, and the first failure also keeps the
  // loop from starting.
  if (exif != MNull) res = ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_EXIF, const_cast<MByte *>(exif), (MDWord)exifSize);
  if (res == QM_OK) res = ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_REGION, &region, 16);
  if (res == QM_OK) res = ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_CODE, &c, 1);
  if (res == QM_OK) res = ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_SIZE, outSize, 8);
  const MRECT image = {0, 0, width, height};
  for (MLong i = 0; res == QM_OK; ++i) {
    const MRECT out = {0, i * bandRows, outW, (i + 1) * bandRows};
    // Only full bands are handled. Since the caller sends only aligned pictures, the last one ends
    // exactly at outH: for 48 rows in bands of 16, three are written and the fourth, ending at 64,
    // stops the loop.
    if (out.bottom > outH || out.right > outW) break;
    // For a 64 x 48 source turned by 90 (code 3), output band {0, 16, 48, 32} comes from {16, 0,
    // 32, 48}, the second strip of 16 columns over the full height.
    const MRECT s = SourceRect(image, out, code);
    res = ops.Read(comp, &s, &src);
    QMJpegBlocks copy;
    QMJpegBlocks *target = &dst;
    if (res == QM_OK && code == 0) {
      // Without a turn the source blocks are written directly through a copy of their description,
      // and dst is not used.
      copy = src;
      target = &copy;
    } else if (res == QM_OK) {
      res = ops.Transform(comp, &src, &dst);
    }
    if (res == QM_OK) res = ops.Write(comp, target);
  }
  MMemFree(MNull, buffer);
  return res;
}

MRESULT RotateFlip(hQMCM mgr, HMSTREAM source, HMSTREAM target, MLong rotation, MLong flip) {
  const MByte code = CodeOf(rotation, flip);
  const bool turned = Turned(code);
  Rewind(source, target);
  MDWord type = 0;
  MRESULT res = MdGetImgFileFormat(mgr, source, &type);
  if (res != QM_OK) return res;
  if (type != kFileJpeg) return QM_ERR_BAD_ARG;
  Rewind(source, target);
  MVoid *comp = MNull;
  if (QMCM_CreateComponent(mgr, QM_JPEG_TRANSFORM_ID, &comp) != QM_OK || comp == MNull) return QM_ERR_BAD_ARG;
  // The component begins with a pointer to its function table, hence the double dereference.
  const QMJpegTransformOps &ops = **static_cast<const QMJpegTransformOps **>(comp);
  const MLong one = 1;
  QMCM_SetGlobalData(mgr, QMCM_GLOBAL_JPEGDEC_OPTION, &one, sizeof one);
  QMJpegTransformInit init = {1, source, target};
  MLong format = 0, size[2] = {0, 0}, mcu[2] = {0, 0};
  res = ops.base.Init(comp, &init);
  if (res == QM_OK) res = ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_FORMAT, &format, 4);
  if (res == QM_OK) res = ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_SIZE, size, 8);
  if (res == QM_OK && (size[0] < 1 || size[1] < 1)) res = QM_ERR_BAD_ARG;
  if (res == QM_OK) res = ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_MCU_SIZE, mcu, 8);
  // Sizes below 1 are refused because the alignment test further down divides by them.
  if (res == QM_OK && (mcu[0] < 1 || mcu[1] < 1)) res = QM_ERR_BAD_ARG;
  // From here on the component exists, so an early return must destroy it too.
  if (res != QM_OK) {
    Rewind(source, target);
    ops.base.Destroy(comp);
    return res;
  }
  const MDWord srcColor = MdUtilsOldColorID2New((MDWord)format);
  MDWord dstColor = srcColor;
  // 4:2:2 halved one way becomes halved the other way (the colour space bits kept).
  const MDWord space = srcColor & MPAF_COLORSPACE_MASK, bare = srcColor & ~MPAF_COLORSPACE_MASK;
  // A quarter turn exchanges the axes, so the halved direction changes with them. Other samplings
  // keep their format.
  if (turned && bare == kColor422H) dstColor = kColor422V | space;
  else if (turned && bare == kColor422V) dstColor = kColor422H | space;
  const MLong outW = turned ? size[1] : size[0], outH = turned ? size[0] : size[1];
  MByte *exif = MNull;
  MLong exifSize = 0;
  res = MakeExif(mgr, source, outW, outH, srcColor, dstColor, code, &exif, &exifSize);
  // With 16 x 8 MCUs, 640 x 480 leaves no remainder and is turned on blocks; 650 x 480 leaves 10
  // columns and is re-encoded.
  const bool aligned = size[0] % mcu[0] == 0 && size[1] % mcu[1] == 0;
  if (res == QM_OK && aligned) res = TurnBlocks(comp, ops, size[0], size[1], outW, outH, mcu, code, exif, exifSize);
  // Destroying the component ends the target; its failure is the call's.
  const MRESULT ended = ops.base.Destroy(comp);
  // An earlier failure takes precedence over the status of the ending.
  if (res == QM_OK) res = ended;
  // The re-encoder needs both streams at their starts, and it runs only after the component has
  // let go of them. An error from any earlier step, the EXIF block included, prevents it.
  if (res == QM_OK && !aligned) {
    Rewind(source, target);
    const qmrotate::TurnJob job = {size[0], size[1], outW, outH, mcu[0], mcu[1], srcColor, dstColor, code, exif,
                                   exifSize};
    res = qmrotate::TurnByReencoding(mgr, source, target, job);
  }
  // The block is released only now because both paths were given a pointer to it.
  if (exif != MNull) MeFreeExifData(exif);
  return res;
}

}  // namespace

QM_API MRESULT MdFileRotateFlip(hQMCM hMgr, HMSTREAM hSource, HMSTREAM hTarget, MLong lRotation, MLong lFlip) {
  if (hSource == MNull || hTarget == MNull) return QM_ERR_BAD_ARG;
  // The rotation divided by 90 indexes the code table, so only these four values may pass.
  if (lRotation != 0 && lRotation != 90 && lRotation != 180 && lRotation != 270) return QM_ERR_BAD_ARG;
  // A flip such as 3 with no rotation passes this test and gives code 0, a copy with no turn.
  if (lRotation == 0 && lFlip == 0) return QM_ERR_BAD_ARG;
  const MLong srcPos = MStreamTell(hSource), dstPos = MStreamTell(hTarget);
  const MRESULT res = RotateFlip(hMgr, hSource, hTarget, lRotation, lFlip);
  // Both streams return to where the caller had them, on success and failure alike; the target is
  // not left at the end of the new picture.
  MStreamSeek(hSource, STREAM_BEGIN, srcPos);
  MStreamSeek(hTarget, STREAM_BEGIN, dstPos);
  return res;
}

// The target is written beside itself and renamed over it only when
// complete, so a failure (or a source that is not a JPEG) leaves an existing
// file byte for byte, and the source may be the target.
QM_API MRESULT MdFileRotateFlip2(hQMCM hMgr, const MChar *pszSource, const MChar *pszTarget, MLong lRotation,
                                 MLong lFlip) {
  if (pszSource == MNull || (lRotation == 0 && lFlip == 0)) return QM_ERR_BAD_ARG;
  HMSTREAM source = MStreamOpenFromFileS(pszSource, 1);
  if (source == MNull) return QM_ERR_BAD_ARG;
  QMSafeReplace sr;
  HMSTREAM target = MNull;
  if (pszTarget == MNull || QMSafeReplaceBegin(&sr, pszTarget, &target) != QM_OK) {
    MStreamClose(source);
    return QM_ERR_BAD_ARG;
  }
  MRESULT res = MdFileRotateFlip(hMgr, source, target, lRotation, lFlip);
  // The source is closed before the commit, as it may be the very file that is being replaced. The
  // commit's own status then becomes the result.
  MStreamClose(source);
  if (res == QM_OK) res = QMSafeReplaceCommit(&sr);
  else QMSafeReplaceAbort(&sr);
  return res;
}
