// codec_ienc.cpp - the encoder interface in ColorID codes: a small record
// over an encoder front-end handle.
#include <cstring>

#include "imaging/codec_context.h"
#include "imaging/pixel_format.h"
#include "qmmem.h"

namespace {

// Wraps an encoder front-end handle for callers that use ColorID codes. MIEnc_Create fills the
// record, translates the colour to the old code and opens the codec. MIEnc_SetProp and
// MIEnc_GetProp serve some properties from the record and hand others to the codec, and
// MIEnc_Scanlines passes rows through. The record owns the codec handle and remembers the memory
// handle it was allocated from, so MIEnc_Destroy closes the codec first and then frees the record
// through that same handle.
struct MIEncRecord {
  hQMCM hMgr;
  MHandle hMemory;
  HMSTREAM hStream;
  MDWord dwFileType;
  MLong lWidth;
  MLong lHeight;
  MDWord dwFormat;       // ColorID
  MDWord dwSourceColor;  // ColorID of the caller's rows
  MDWord dwQuality;
  MVoid *pDataBlock;
  MDWord dwDataBlockSize;
  MDWord dwColorSpaceBits;
  MHandle hCodec;
};

MIEncRecord *Rec(MHandle h) { return static_cast<MIEncRecord *>(h); }

MVoid FreeRecord(MIEncRecord *r) { MMemFree(r->hMemory, r); }

// The size must match exactly; a larger buffer is refused as well.
bool Sized(const MVoid *data, MLong size, MLong want) { return data != MNull && size == want; }

// Copying the bytes lets the caller's data have any alignment.
MDWord ReadU32(const MVoid *data) {
  MDWord v;
  std::memcpy(&v, data, 4);
  return v;
}

}  // namespace

QM_API MRESULT MIEnc_Create(hQMCM hMgr, HMSTREAM hStream, MDWord fileType, MLong width, MLong height,
                            MDWord colorID, MHandle *out) {
  if (hMgr == MNull || out == MNull) return QM_ERR_BAD_ARG;
  const MHandle mem = CodecMemoryHandle(hMgr);
  MIEncRecord *r = static_cast<MIEncRecord *>(MMemAlloc(mem, sizeof(MIEncRecord)));
  if (r == MNull) return QM_ERR_NO_MEMORY;
  // Zeroing leaves hCodec null, which lets the failure path below tell whether a handle was given
  // out.
  std::memset(r, 0, sizeof *r);
  r->hMgr = hMgr;
  r->hMemory = mem;
  r->hStream = hStream;
  r->dwFileType = fileType;
  r->lWidth = width;
  r->lHeight = height;
  r->dwFormat = r->dwSourceColor = colorID;
  r->dwQuality = 80;
  MCodecEncParams params = {hStream, width, height, MdUtilsNewColorID2Old(colorID), 100, 100};
  const MRESULT res = MCodec_EncodeCreate(hMgr, &params, fileType, 0, &r->hCodec);
  if (res != QM_OK) {
    if (r->hCodec != MNull) MCodec_Destroy(r->hCodec);  // a handle without component
    FreeRecord(r);
    return res;
  }
  *out = r;
  return QM_OK;
}

QM_API MRESULT MIEnc_CreateEx(hQMCM, HMSTREAM, MDWord, MLong, MLong, MDWord, MHandle *) { return QM_ERR_UNSUPPORTED; }

QM_API MRESULT MIEnc_SetProp(MHandle h, MDWord id, MVoid *data, MLong size) {
  MIEncRecord *r = Rec(h);
  if (r == MNull || r->hCodec == MNull) return QM_ERR_BAD_ARG;
  switch (id) {
    case 2: {
      if (!Sized(data, size, 8)) return QM_ERR_BAD_ARG;
      MLong wh[2];
      std::memcpy(wh, data, 8);
      // The size is held in the record, and MIEnc_GetProp answers property 2 from there.
      r->lWidth = wh[0];
      r->lHeight = wh[1];
      return QM_OK;
    }
    case 3: {
      if (!Sized(data, size, 4)) return QM_ERR_BAD_ARG;
      r->dwSourceColor = ReadU32(data);
      MDWord old = MdUtilsNewColorID2Old(r->dwSourceColor);
      const MRESULT res = MCodec_SetProp(r->hCodec, CODEC_PROP_ENC_FORMAT, &old, 4);
      if (res == QM_OK) {
        // The colour goes to the old code and back, so the caller receives the regular ColorID for
        // what it asked. It is computed afresh because the call above had old by address.
        const MDWord regular = MdUtilsOldColorID2New(MdUtilsNewColorID2Old(r->dwSourceColor));
        std::memcpy(data, &regular, 4);
      }
      return res;
    }
    case CODEC_PROP_COLOR_SPACE: {
      if (!Sized(data, size, 4)) return QM_ERR_BAD_ARG;
      const MDWord bits = ReadU32(data);
      // Bits outside the mask are refused, so the OR below can change nothing but the colour
      // space.
      if ((bits & ~MPAF_COLORSPACE_MASK) != 0) return QM_ERR_BAD_ARG;
      r->dwColorSpaceBits = bits;
      if (MPAF_FAMILY(r->dwFormat) == MPAF_FAMILY_YUV) {
        r->dwFormat = (r->dwFormat & ~MPAF_COLORSPACE_MASK) | bits;
        MCodecContext *ctx = static_cast<MCodecContext *>(r->hCodec);
        // The codec's target colour follows the record. MCodec_EncodeScanlines compares it with
        // the source colour, so a change here can turn a straight pass into a conversion, or the
        // reverse.
        ctx->dwTargetColor = (ctx->dwTargetColor & ~MPAF_COLORSPACE_MASK) | bits;
      }
      return QM_OK;
    }
    case CODEC_PROP_NATIVE_FORMAT:
      if (!Sized(data, size, 4)) return QM_ERR_BAD_ARG;
      r->dwFormat = ReadU32(data);
      return QM_OK;
    case CODEC_PROP_JPEG_QUALITY:
      if (!Sized(data, size, 4)) return QM_ERR_BAD_ARG;
      r->dwQuality = ReadU32(data);
      return MCodec_SetProp(r->hCodec, id, data, 4);
    case CODEC_PROP_JPEG_DATA_BLOCK:
      if (data == MNull || size < 1 || size > 65535) return QM_ERR_BAD_ARG;
      // The record keeps the pointer and not a copy of the bytes.
      r->pDataBlock = data;
      r->dwDataBlockSize = static_cast<MDWord>(size);
      return MCodec_SetProp(r->hCodec, id, data, static_cast<MDWord>(size));
    default:
      return MOld_SetProp(r->hCodec, id, data, size);
  }
}

QM_API MRESULT MIEnc_GetProp(MHandle h, MDWord id, MVoid *data, MLong size) {
  MIEncRecord *r = Rec(h);
  if (r == MNull) return QM_ERR_BAD_ARG;
  MDWord value;
  switch (id) {
    case 2: {
      if (!Sized(data, size, 8)) return QM_ERR_BAD_ARG;
      const MLong wh[2] = {r->lWidth, r->lHeight};
      std::memcpy(data, wh, 8);
      return QM_OK;
    }
    case 3: value = r->dwSourceColor; break;
    case CODEC_PROP_NATIVE_FORMAT: value = r->dwFormat; break;
    case CODEC_PROP_JPEG_QUALITY: value = r->dwQuality; break;
    default:
      // A negative size must stop here, because the cast below would turn -1 into 4294967295.
      if (data == MNull || size < 0) return QM_ERR_BAD_ARG;
      return MOld_GetProp(r->hCodec, id, data, static_cast<MDWord>(size));
  }
  // The cases that set value meet here, so one check covers their 4-byte size.
  if (!Sized(data, size, 4)) return QM_ERR_BAD_ARG;
  std::memcpy(data, &value, 4);
  return QM_OK;
}

QM_API MRESULT MIEnc_Scanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *count) {
  MIEncRecord *r = Rec(h);
  if (r == MNull) return QM_ERR_BAD_ARG;
  return MCodec_EncodeScanlines(r->hCodec, planes, pitches, count);
}

QM_API MRESULT MIEnc_Destroy(MHandle h) {
  MIEncRecord *r = Rec(h);
  if (r == MNull) return QM_ERR_BAD_ARG;
  MCodec_Destroy(r->hCodec);
  FreeRecord(r);
  return QM_OK;
}
