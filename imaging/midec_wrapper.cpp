// midec_wrapper.cpp - the decoder interface over a wrapped older-interface
// decoder: ColorID codes translated to and from PixelArrayFormat ids, the
// GIF frame record kept, its delay and disposal answered, and decoded rows
// of palette indices painted into the caller's output window.
#include <cstddef>
#include <cstring>

#include "imaging/codec_context.h"
#include "imaging/midec.h"
#include "imaging/pixel_format.h"
#include "qmcodeccomp.h"
#include "qmgif.h"
#include "qmmem.h"

namespace {

struct MIDecRecord {
  hQMCM hMgr;
  MHandle hMemory;
  MDWord bReady;
  MDWord bWrapper;
  MDWord dwFileType;
  MHandle hWrapped;  // MCodecContext of the older interface
  MDWord bWindow;
  MBITMAP window;
  GifFrameInfo frame;  // the last frame record read
};

MIDecRecord *Rec(MHandle h) { return static_cast<MIDecRecord *>(h); }

// SVG and SWF decoders speak ColorID codes themselves.
bool TakesColorIDs(const MIDecRecord *r) { return r->dwFileType == FILETYPE_SVG || r->dwFileType == FILETYPE_SWF; }

MRESULT Answer4(MVoid *data, MLong size, MDWord value) {
  if (size != 4) return QM_ERR_BAD_ARG;
  std::memcpy(data, &value, 4);
  return QM_OK;
}

MRESULT WrapperSetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size) {
  if (id == 3 && !TakesColorIDs(r)) {
    if (size != 4) return QM_ERR_BAD_ARG;
    MDWord code;
    std::memcpy(&code, data, 4);
    MDWord old = MdUtilsNewColorID2Old(code);
    return MOld_SetProp(r->hWrapped, 3, &old, 4);
  }
  if (id == CODEC_PROP_GIF_FRAMES) {
    if (size != static_cast<MLong>(sizeof(MBITMAP))) return QM_ERR_BAD_ARG;
    std::memcpy(&r->window, data, sizeof(MBITMAP));
    r->bWindow = 1;
    return QM_OK;
  }
  return MOld_SetProp(r->hWrapped, id, data, size);
}

MRESULT WrapperGetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size) {
  if (size < 0) return QM_ERR_BAD_ARG;
  const MDWord usize = static_cast<MDWord>(size);
  switch (id) {
    case 3:
    case CODEC_PROP_NATIVE_FORMAT: {
      const MRESULT res = MOld_GetProp(r->hWrapped, id, data, usize);
      if (res != QM_OK || TakesColorIDs(r) || size != 4) return res;
      MDWord old;
      std::memcpy(&old, data, 4);
      return Answer4(data, size, MdUtilsOldColorID2New(old));
    }
    case CODEC_PROP_ZOOM_REGION: {
      if (TakesColorIDs(r)) return MOld_GetProp(r->hWrapped, id, data, usize);
      if (size != 16) return QM_ERR_BAD_ARG;
      MLong wh[2] = {0, 0};
      MOld_GetProp(r->hWrapped, CODEC_PROP_OUTPUT_SIZE, wh, 8);
      const MRECT whole = {0, 0, wh[0], wh[1]};
      std::memcpy(data, &whole, 16);
      return QM_OK;
    }
    case CODEC_PROP_TRANSPARENCY:
      MOld_GetProp(r->hWrapped, id, data, usize);
      return QM_OK;
    case CODEC_PROP_GIF_FRAME_INFO: {
      const MRESULT res = MOld_GetProp(r->hWrapped, id, data, usize);
      if (res == QM_OK && usize >= sizeof(GifFrameInfo)) std::memcpy(&r->frame, data, sizeof(GifFrameInfo));
      return res;
    }
    case CODEC_PROP_GIF_DELAY:
    case CODEC_PROP_GIF_DISPOSAL: {
      MCodecContext *ctx = static_cast<MCodecContext *>(r->hWrapped);
      if (ctx->dwCompID == QMCM_COMPONENT_EXT_DECODER) return MOld_GetProp(r->hWrapped, id, data, usize);
      if (size != 4) return QM_ERR_BAD_ARG;
      GifFrameInfo f;
      const MRESULT res = WrapperGetProp(r, CODEC_PROP_GIF_FRAME_INFO, &f, sizeof f);
      if (res != QM_OK) return res;
      return Answer4(data, size, id == CODEC_PROP_GIF_DELAY ? f.wDelay : f.dwDisposal);
    }
    default:
      return MOld_GetProp(r->hWrapped, id, data, usize);
  }
}

// One decoded row of palette indices into the window row of its index:
// 32-bit pixels take the whole B,G,R,0 entry, 24-bit ones B,G,R, 16-bit ones
// 5-6-5; other sizes are not painted. Without a colour table the indices
// paint the grey ramp. Transparent indices keep the window's pixel.
MVoid PaintRow(MIDecRecord *r, const MByte *indices, MLong row) {
  const MBITMAP &w = r->window;
  if (indices == MNull || w.pPlane[0] == MNull || row < 0 || row >= w.lHeight) return;
  MDWord bpp = 0;
  if (MdUtilsFormatColorID(w.dwPixelArrayFormat, MNull, MNull, &bpp, MNull) != QM_OK) return;
  if (bpp != 32 && bpp != 24 && bpp != 16) return;
  const MCodecContext *ctx = static_cast<const MCodecContext *>(r->hWrapped);
  const MByte *palette = ctx->pFramePalette != MNull ? ctx->pFramePalette : ctx->pGlobalPalette;
  const bool transparent = ctx->bTransparencySupport != 0 && ctx->bGifTrans != 0;
  const MLong width = r->frame.wWidth < w.lWidth ? r->frame.wWidth : w.lWidth;
  const MDWord bytes = bpp / 8;
  MByte *out = w.pPlane[0] + static_cast<ptrdiff_t>(row) * w.lPitch[0];
  for (MLong x = 0; x < width; ++x, out += bytes) {
    const MByte index = indices[x];
    if (transparent && index == ctx->dwGifTransIndex) continue;
    MByte entry[4] = {index, index, index, index};
    if (palette != MNull) std::memcpy(entry, palette + 4 * index, 4);
    if (bytes == 2) {
      const MWord v = static_cast<MWord>(((entry[1] >> 2) << 5) | ((entry[2] >> 3) << 11) | (entry[0] >> 3));
      std::memcpy(out, &v, 2);
    } else {
      std::memcpy(out, entry, bytes);
    }
  }
}

}  // namespace

MRESULT MIDec_CreateEx(hQMCM hMgr, HMSTREAM hStream, MDWord fileType, MDWord option, const MDWord *excluded,
                       MLong excludedCount, MHandle *out) {
  if (hMgr == MNull || out == MNull || hStream == MNull) return QM_ERR_BAD_ARG;
  *out = MNull;
  QMCM_RegisterEx(hMgr, QMCM_COMPONENT_RAW_DECODER, QMCM_MAINTYPE_DECODER, QMCM_SUBTYPE_ANY, 3,
                  MDecoder_MBitmapCreate);
  if (fileType == 0) {
    MDWord size[2] = {0, 0}, depth = 0;
    const MRESULT res = MdUtilsGetImgInfo(hStream, &fileType, size, &depth);
    if (res != QM_OK) return res;
  }
  if (fileType == FILETYPE_JPEG || fileType == FILETYPE_MBITMAP) return QM_ERR_UNSUPPORTED;
  const MHandle mem = CodecMemoryHandle(hMgr);
  MIDecRecord *r = static_cast<MIDecRecord *>(MMemAlloc(mem, sizeof(MIDecRecord)));
  if (r == MNull) return QM_ERR_NO_MEMORY;
  std::memset(r, 0, sizeof *r);
  r->hMgr = hMgr;
  r->hMemory = mem;
  r->bReady = 1;
  r->bWrapper = 1;
  r->dwFileType = fileType;
  const MRESULT res = MCodec_CreateDecoderEx(hMgr, hStream, fileType, option, excluded, excludedCount, &r->hWrapped);
  if (res != QM_OK) {
    MIDec_Destroy(r);
    return res;
  }
  *out = r;
  return QM_OK;
}

MRESULT MIDec_Create(hQMCM hMgr, HMSTREAM hStream, MDWord fileType, MHandle *out) {
  return MIDec_CreateEx(hMgr, hStream, fileType, 0, MNull, 0, out);
}

MRESULT MIDec_SetProp(MHandle h, MDWord id, MVoid *data, MLong size) {
  MIDecRecord *r = Rec(h);
  if (r == MNull) return QM_ERR_STATE;
  if (data == MNull) return QM_ERR_BAD_ARG;
  return WrapperSetProp(r, id, data, size);
}

MRESULT MIDec_GetProp(MHandle h, MDWord id, MVoid *data, MLong size) {
  MIDecRecord *r = Rec(h);
  if (r == MNull) return QM_ERR_STATE;
  if (data == MNull) return QM_ERR_BAD_ARG;
  return WrapperGetProp(r, id, data, size);
}

MRESULT MIDec_Scanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  MIDecRecord *r = Rec(h);
  if (r == MNull) return QM_ERR_BAD_ARG;
  const MRESULT res = MOld_DecodeScanlines(r->hWrapped, planes, pitches, first, count);
  if (res == QM_OK && r->bWindow != 0 && planes != MNull && first != MNull) PaintRow(r, planes[0], *first);
  return res;
}

MRESULT MIDec_Destroy(MHandle h) {
  MIDecRecord *r = Rec(h);
  if (r == MNull) return QM_OK;
  if (r->hWrapped != MNull) MCodec_Destroy(r->hWrapped);
  MMemFree(r->hMemory, r);
  return QM_OK;
}
