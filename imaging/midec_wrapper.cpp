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

namespace {

// SVG and SWF decoders speak ColorID codes themselves.
bool TakesColorIDs(const MIDecRecord *r) { return r->dwFileType == FILETYPE_SVG || r->dwFileType == FILETYPE_SWF; }

MRESULT Answer4(MVoid *data, MLong size, MDWord value) {
  if (size != 4) return QM_ERR_BAD_ARG;
  std::memcpy(data, &value, 4);
  return QM_OK;
}

// Translates or keeps the few properties that need it and forwards the rest unchanged. Relies on
// its caller having ruled out null data.
MRESULT SetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size) {
  if (id == 3 && !TakesColorIDs(r)) {
    if (size != 4) return QM_ERR_BAD_ARG;
    MDWord code;
    std::memcpy(&code, data, 4);
    // The translated id goes into a local, so the caller's buffer keeps its own code.
    MDWord old = MdUtilsNewColorID2Old(code);
    return MOld_SetProp(r->hWrapped, 3, &old, 4);
  }
  if (id == CODEC_PROP_GIF_FRAMES) {
    if (size != static_cast<MLong>(sizeof(MBITMAP))) return QM_ERR_BAD_ARG;
    // Only the MBITMAP itself is copied, not the pixels its planes point to, so that memory has to
    // stay valid while rows are being decoded into it.
    std::memcpy(&r->window, data, sizeof(MBITMAP));
    r->bWindow = 1;
    return QM_OK;
  }
  return MOld_SetProp(r->hWrapped, id, data, size);
}

MRESULT GetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size) {
  // Must come before the cast below, which would make a negative size a very large one.
  if (size < 0) return QM_ERR_BAD_ARG;
  const MDWord usize = static_cast<MDWord>(size);
  switch (id) {
    case 3:
    case CODEC_PROP_NATIVE_FORMAT: {
      const MRESULT res = MOld_GetProp(r->hWrapped, id, data, usize);
      // The decoder has already written its answer into data; only a successful 4-byte old-style
      // id is then replaced in place by its ColorID code.
      if (res != QM_OK || TakesColorIDs(r) || size != 4) return res;
      MDWord old;
      std::memcpy(&old, data, 4);
      return Answer4(data, size, MdUtilsOldColorID2New(old));
    }
    case CODEC_PROP_ZOOM_REGION: {
      if (TakesColorIDs(r)) return MOld_GetProp(r->hWrapped, id, data, usize);
      if (size != 16) return QM_ERR_BAD_ARG;
      // The region reported is always the whole output, built from the decoder's output size. The
      // zeros make it an empty region if that query writes nothing.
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
      // The copy is kept because PaintRow takes its row width from r->frame. A shorter buffer is
      // still forwarded but does not update the record.
      if (res == QM_OK && usize >= sizeof(GifFrameInfo)) std::memcpy(&r->frame, data, sizeof(GifFrameInfo));
      return res;
    }
    case CODEC_PROP_GIF_DELAY:
    case CODEC_PROP_GIF_DISPOSAL: {
      MCodecContext *ctx = static_cast<MCodecContext *>(r->hWrapped);
      if (ctx->dwCompID == QMCM_COMPONENT_EXT_DECODER) return MOld_GetProp(r->hWrapped, id, data, usize);
      if (size != 4) return QM_ERR_BAD_ARG;
      GifFrameInfo f;
      // Going through GetProp rather than straight to the decoder also refreshes r->frame, so
      // asking for the delay or disposal has the same side effect as asking for the frame info.
      const MRESULT res = GetProp(r, CODEC_PROP_GIF_FRAME_INFO, &f, sizeof f);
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
  // Rows outside the window are skipped, which keeps the writes below within its height.
  if (indices == MNull || w.pPlane[0] == MNull || row < 0 || row >= w.lHeight) return;
  MDWord bpp = 0;
  if (MdUtilsFormatColorID(w.dwPixelArrayFormat, MNull, MNull, &bpp, MNull) != QM_OK) return;
  if (bpp != 32 && bpp != 24 && bpp != 16) return;
  const MCodecContext *ctx = static_cast<const MCodecContext *>(r->hWrapped);
  // A frame's own palette takes precedence over the global one.
  const MByte *palette = ctx->pFramePalette != MNull ? ctx->pFramePalette : ctx->pGlobalPalette;
  const bool transparent = ctx->bTransparencySupport != 0 && ctx->bGifTrans != 0;
  // The narrower of frame and window wins, so a 100-pixel frame in an 80-pixel window paints 80
  // pixels.
  const MLong width = r->frame.wWidth < w.lWidth ? r->frame.wWidth : w.lWidth;
  const MDWord bytes = bpp / 8;
  // The row is widened before multiplying, so a large row times the pitch does not overflow a
  // 32-bit product.
  MByte *out = w.pPlane[0] + static_cast<ptrdiff_t>(row) * w.lPitch[0];
  for (MLong x = 0; x < width; ++x, out += bytes) {
    const MByte index = indices[x];
    // The loop header still advances out, so later pixels stay in their own columns.
    if (transparent && index == ctx->dwGifTransIndex) continue;
    MByte entry[4] = {index, index, index, index};
    if (palette != MNull) std::memcpy(entry, palette + 4 * index, 4);
    if (bytes == 2) {
      // Entries are in B,G,R order, so entry[2] fills the top five bits. For {0x10, 0x80, 0xFF}
      // the parts are 0xF800, 0x0400 and 0x0002, giving 0xFC02.
      const MWord v = static_cast<MWord>(((entry[1] >> 2) << 5) | ((entry[2] >> 3) << 11) | (entry[0] >> 3));
      std::memcpy(out, &v, 2);
    } else {
      // Copying 3 bytes drops the fourth entry byte, and copying 4 keeps it.
      std::memcpy(out, entry, bytes);
    }
  }
}

}  // namespace

MRESULT MIDecWrapperSetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size) {
  if (data == MNull) return QM_ERR_BAD_ARG;
  return SetProp(r, id, data, size);
}

MRESULT MIDecWrapperGetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size) {
  if (data == MNull) return QM_ERR_BAD_ARG;
  return GetProp(r, id, data, size);
}

MRESULT MIDecWrapperScanlines(MIDecRecord *r, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  const MRESULT res = MOld_DecodeScanlines(r->hWrapped, planes, pitches, first, count);
  // *first is read after the decode, so it names the row as the decoder left it. One row is
  // painted per call, from the first plane, and a failed decode paints nothing.
  if (res == QM_OK && r->bWindow != 0 && planes != MNull && first != MNull) PaintRow(r, planes[0], *first);
  return res;
}
