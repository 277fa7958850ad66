// agif_encode.cpp - the animated GIF writer: an encoder-interface handle of
// the GIF type plus the timing and looping properties that travel with the
// frames.
#include <cstddef>
#include <cstring>

#include "qmagif.h"
#include "qmcodec.h"
#include "qmmem.h"

namespace {

constexpr MDWord kFrameColor = MPAF_RGB24_B8G8R8;

struct AGifWriter {
  hQMCM hMgr;
  MHandle hEncoder;
  MDWord reserved[4];
  MLong lAnimation;  // sent with the first frame: 2 turns the animation on
  MLong lLoopCount;  // 0 no looping block, negative for ever, n > 0 n times
  MLong lDelay;      // hundredths of a second, sent before every frame
  MLong lFirstFrame;
  // The frame size given at creation: every frame must have it (the
  // component's frame buffer holds exactly that many rows).
  MLong lWidth;
  MLong lHeight;
};

AGifWriter *Writer(MHandle h) { return static_cast<AGifWriter *>(h); }

MRESULT SetInt(MHandle enc, MDWord id, MLong value) { return MIEnc_SetProp(enc, id, &value, 4); }

// Only 24-bit B,G,R frames of the creation size with whole rows.
bool FrameFits(const AGifWriter *w, const MBITMAP *f) {
  if (f->dwPixelArrayFormat != kFrameColor || f->lWidth != w->lWidth || f->lHeight != w->lHeight) return false;
  return f->pPlane[0] != MNull && static_cast<MInt64>(f->lPitch[0]) >= static_cast<MInt64>(f->lWidth) * 3;
}

}  // namespace

QM_API MRESULT MdUtilsAGIFEncode_Create(hQMCM hMgr, HMSTREAM hStream, MLong width, MLong height, MHandle *out) {
  if (out == MNull) return QM_ERR_BAD_ARG;
  *out = MNull;
  if (hMgr == MNull || hStream == MNull) return QM_ERR_BAD_ARG;
  AGifWriter *w = static_cast<AGifWriter *>(MMemAlloc(MNull, sizeof(AGifWriter)));
  if (w == MNull) return QM_ERR_NO_MEMORY;
  std::memset(w, 0, sizeof *w);
  w->hMgr = hMgr;
  w->lAnimation = 2;
  w->lLoopCount = -1;
  w->lDelay = 10;
  w->lFirstFrame = 1;
  w->lWidth = width;
  w->lHeight = height;
  MRESULT res = MIEnc_Create(hMgr, hStream, FILETYPE_GIF, width, height, kFrameColor, &w->hEncoder);
  if (res == QM_OK) {
    MDWord format = kFrameColor;
    res = MIEnc_SetProp(w->hEncoder, 3, &format, 4);
  }
  if (res != QM_OK) {
    MdUtilsAGIFEncode_Destroy(w);
    return res;
  }
  *out = w;
  return QM_OK;
}

QM_API MRESULT MdUtilsAGIFEncode_SetDurationTime(MHandle h, MLong milliseconds) {
  AGifWriter *w = Writer(h);
  if (w == MNull) return QM_ERR_BAD_ARG;
  w->lDelay = milliseconds / 10;
  return QM_OK;
}

QM_API MRESULT MdUtilsAGIFEncode_SetLoopNum(MHandle h, MLong count) {
  AGifWriter *w = Writer(h);
  if (w == MNull) return QM_ERR_BAD_ARG;
  w->lLoopCount = count;
  return QM_OK;
}

QM_API MRESULT MdUtilsAGIFEncode_AddFrame(MHandle h, MBITMAP *frame) {
  AGifWriter *w = Writer(h);
  if (w == MNull || frame == MNull || !FrameFits(w, frame)) return QM_ERR_BAD_ARG;
  MRESULT res;
  if (w->lFirstFrame != 0) {
    if ((res = SetInt(w->hEncoder, 0x1304, w->lLoopCount)) != QM_OK) return res;
    if ((res = SetInt(w->hEncoder, CODEC_PROP_GIF_FRAMES, w->lAnimation)) != QM_OK) return res;
    w->lFirstFrame = 0;
  }
  MWord delay = static_cast<MWord>(w->lDelay);
  if ((res = MIEnc_SetProp(w->hEncoder, CODEC_PROP_GIF_DELAY, &delay, 2)) != QM_OK) return res;
  // The GIF component takes rows as 24-bit pixels only at the padded row
  // pitch (any other pitch means index rows), so other pitches go through
  // one padded row at a time.
  const MLong stride = (w->lWidth * 3 + 3) & ~3;
  MByte *planes[3] = {frame->pPlane[0], MNull, MNull};
  MLong pitches[3] = {stride, 0, 0};
  if (frame->lPitch[0] == stride) {
    MLong rows = frame->lHeight;
    return MIEnc_Scanlines(w->hEncoder, planes, pitches, &rows);
  }
  MByte *row = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(stride)));
  if (row == MNull) return QM_ERR_NO_MEMORY;
  std::memset(row, 0, static_cast<size_t>(stride));
  planes[0] = row;
  res = QM_OK;
  for (MLong y = 0; y < frame->lHeight && res == QM_OK; ++y) {
    std::memcpy(row, frame->pPlane[0] + static_cast<ptrdiff_t>(y) * frame->lPitch[0], static_cast<size_t>(w->lWidth) * 3);
    MLong one = 1;
    res = MIEnc_Scanlines(w->hEncoder, planes, pitches, &one);
  }
  MMemFree(MNull, row);
  return res;
}

QM_API MRESULT MdUtilsAGIFEncode_Destroy(MHandle h) {
  AGifWriter *w = Writer(h);
  if (w == MNull) return QM_OK;
  if (w->hEncoder != MNull) MIEnc_Destroy(w->hEncoder);
  MMemFree(MNull, w);
  return QM_OK;
}
