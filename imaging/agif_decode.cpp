// agif_decode.cpp - the animated GIF reader: frames of the wrapped GIF
// decoder painted through its output window into the caller's picture, with
// the previous frame's disposal applied first.
#include <cstddef>
#include <cstring>

#include "imaging/midec.h"
#include "imaging/pixel_format.h"
#include "qmagif.h"
#include "qmbitmap.h"
#include "qmgif.h"
#include "qmmem.h"

namespace {

struct AGifReader {
  hQMCM hMgr;
  MHandle hDecoder;
  MLong lImageWidth, lImageHeight;
  MLong lOutWidth, lOutHeight;
  MDWord dwFrameCount;
  MDWord dwPrevDisposal;
  MLong lFrameIndex;
  MBITMAP saved;  // the picture before a frame of disposal 3, at the caller's pitch
  MDWord dwBitsPerPixel;
  MByte *pRow;
  MLong lRowPitch;
};

AGifReader *Reader(MHandle h) { return static_cast<AGifReader *>(h); }

MVoid Release(AGifReader *g) {
  MIDec_Destroy(g->hDecoder);
  if (g->saved.pPlane[0] != MNull) MdBitmapFree(&g->saved);
  MMemFree(MNull, g->pRow);
  MMemFree(MNull, g);
}

MInt64 PictureBytes(const MBITMAP *b) { return static_cast<MInt64>(b->lPitch[0]) * b->lHeight; }

// The saved picture: the caller's format, size and pitch, so that plane 0
// copies both ways byte for byte.
MRESULT SavePicture(AGifReader *g, const MBITMAP *frame) {
  if (g->saved.pPlane[0] == MNull || g->saved.lPitch[0] != frame->lPitch[0] ||
      g->saved.lHeight != frame->lHeight) {
    if (g->saved.pPlane[0] != MNull) MdBitmapFree(&g->saved);
    MBITMAP b = {};
    b.dwPixelArrayFormat = frame->dwPixelArrayFormat;
    b.lWidth = frame->lWidth;
    b.lHeight = frame->lHeight;
    b.lPitch[0] = frame->lPitch[0];
    const MRESULT res = MdBitmapAlloc(&b);
    if (res != QM_OK) return res;
    g->saved = b;
  }
  std::memcpy(g->saved.pPlane[0], frame->pPlane[0], static_cast<size_t>(PictureBytes(frame)));
  return QM_OK;
}

// The part of the picture a frame at (left, top) covers, as the decoder's
// output window; a frame at or beyond the right or bottom edge gets an empty
// window at the picture's first pixel.
MBITMAP FrameWindow(const AGifReader *g, const MBITMAP *frame, const GifFrameInfo &f) {
  MBITMAP w = {};
  w.dwPixelArrayFormat = frame->dwPixelArrayFormat;
  w.lPitch[0] = frame->lPitch[0];
  w.pPlane[0] = frame->pPlane[0];
  if (f.wLeft >= frame->lWidth || f.wTop >= frame->lHeight) return w;
  w.lWidth = frame->lWidth - f.wLeft;
  w.lHeight = frame->lHeight - f.wTop;
  w.pPlane[0] += static_cast<ptrdiff_t>(f.wTop) * frame->lPitch[0] + static_cast<ptrdiff_t>(f.wLeft) * (g->dwBitsPerPixel / 8);
  return w;
}

}  // namespace

QM_API MRESULT MdUtilsAGIFDecode_Create(hQMCM hMgr, HMSTREAM hStream, MDWord colorID, MSIZE *outSize,
                                        MDWord *frameCount, MHandle *out) {
  if (out == MNull) return QM_ERR_BAD_ARG;
  *out = MNull;
  if (hMgr == MNull || hStream == MNull) return QM_ERR_BAD_ARG;
  AGifReader *g = static_cast<AGifReader *>(MMemAlloc(MNull, sizeof(AGifReader)));
  if (g == MNull) return QM_ERR_NO_MEMORY;
  std::memset(g, 0, sizeof *g);
  g->hMgr = hMgr;
  MRESULT res = MIDec_Create(hMgr, hStream, FILETYPE_GIF, &g->hDecoder);
  MDWord native = 0;
  if (res == QM_OK) res = MIDec_GetProp(g->hDecoder, CODEC_PROP_NATIVE_FORMAT, &native, 4);
  MLong wh[2] = {0, 0};
  if (res == QM_OK) res = MIDec_GetProp(g->hDecoder, CODEC_PROP_IMAGE_SIZE, wh, 8);
  if (res == QM_OK) {
    g->lOutWidth = g->lImageWidth = wh[0];
    g->lOutHeight = g->lImageHeight = wh[1];
    if (outSize != MNull) {
      MLong size[2] = {outSize->cx, outSize->cy};
      res = MIDec_SetProp(g->hDecoder, CODEC_PROP_OUTPUT_SIZE, size, 8);
      g->lOutWidth = outSize->cx;
      g->lOutHeight = outSize->cy;
    }
  }
  if (res == QM_OK) res = MIDec_GetProp(g->hDecoder, CODEC_PROP_GIF_FRAMES, &g->dwFrameCount, 4);
  if (res == QM_OK && frameCount != MNull) *frameCount = g->dwFrameCount;
  if (res == QM_OK) res = MdUtilsFormatColorID(colorID, MNull, MNull, &g->dwBitsPerPixel, MNull);
  if (res != QM_OK) {
    Release(g);
    return res;
  }
  *out = g;
  return QM_OK;
}

QM_API MRESULT MdUtilsAGIFDecode_DecodeFrame(MHandle h, MBITMAP *frame) {
  AGifReader *g = Reader(h);
  if (g == MNull || frame == MNull || frame->pPlane[0] == MNull) return QM_ERR_BAD_ARG;
  MLong index = g->lFrameIndex;
  MRESULT res = MIDec_SetProp(g->hDecoder, CODEC_PROP_GIF_FRAME_INDEX, &index, 4);
  if (res != QM_OK) return res;
  GifFrameInfo f;
  if ((res = MIDec_GetProp(g->hDecoder, CODEC_PROP_GIF_FRAME_INFO, &f, sizeof f)) != QM_OK) return res;
  MMemFree(MNull, g->pRow);
  g->lRowPitch = ((static_cast<MLong>(f.wWidth) * 8 + 31) >> 5) * 4;
  g->pRow = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(g->lRowPitch > 0 ? g->lRowPitch : 4)));
  if (g->pRow == MNull) return QM_ERR_NO_MEMORY;
  // The previous frame's disposal comes first, so that a frame of disposal 3
  // saves the picture it is drawn on (after its predecessor's disposal) and
  // two such frames in a row each restore their own.
  if (g->dwPrevDisposal == 2) std::memset(frame->pPlane[0], 0, static_cast<size_t>(PictureBytes(frame)));
  if (g->dwPrevDisposal == 3 && g->saved.pPlane[0] != MNull && g->saved.lPitch[0] == frame->lPitch[0] &&
      g->saved.lHeight == frame->lHeight) {
    std::memcpy(frame->pPlane[0], g->saved.pPlane[0], static_cast<size_t>(PictureBytes(frame)));
  }
  if (f.dwDisposal == 3 && (res = SavePicture(g, frame)) != QM_OK) return res;
  MBITMAP window = FrameWindow(g, frame, f);
  if ((res = MIDec_SetProp(g->hDecoder, CODEC_PROP_GIF_FRAMES, &window, sizeof window)) != QM_OK) return res;
  for (MLong y = 0; y < f.wHeight; ++y) {
    MByte *planes[3] = {g->pRow, MNull, MNull};
    MLong pitches[3] = {g->lRowPitch, 0, 0};
    MLong first = 0, count = 1;
    if ((res = MIDec_Scanlines(g->hDecoder, planes, pitches, &first, &count)) != QM_OK) return res;
  }
  ++g->lFrameIndex;
  g->dwPrevDisposal = f.dwDisposal;
  return res;
}

QM_API MRESULT MdUtilsAGIFDecode_Destroy(MHandle h) {
  AGifReader *g = Reader(h);
  if (g != MNull) Release(g);
  return QM_OK;
}
