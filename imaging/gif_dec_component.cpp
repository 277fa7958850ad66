// The GIF decoder component: 8-bit index rows of one frame at a time and
// the animation properties, behind the codec component contract.
#include "imaging/codec_component.h"
#include "qmcodeccomp.h"
#include "qmgif.h"

namespace {

using qmcomp::Answer;
using qmcomp::Answer1;

// The stream is borrowed: Destroy shuts down the decoder but does not close it. It has to outlive
// the component, since the frame count is read from it on demand.
struct GifDecComponent {
  qmcomp::ComponentBase base;
  MHandle decoder;
  HMSTREAM stream;
  MLong outW, outH;
  MLong frameIndex;
  MDWord bits;
  GifLoopInfo loop;
  MDWord frameCount;  // 0: not counted yet
  GifFrameInfo lastFrame;
};

GifDecComponent *Self(MHandle h) { return static_cast<GifDecComponent *>(h); }

// Probes the stream for size and loop data before opening the decoder on it. On any failure past
// the argument check decoder is null, which SetProp and DecScanlines report as a state error.
MRESULT Init(MHandle h, MVoid *arg) {
  GifDecComponent *s = Self(h);
  HMSTREAM stream = static_cast<HMSTREAM>(arg);
  if (s == MNull) return QM_ERR_BAD_ARG;
  s->stream = stream;
  // A second Init replaces the image: the first decoder is not left behind.
  if (s->decoder != MNull) GIF_DecodeUninit(s->decoder);
  s->decoder = MNull;
  // The cached count and the loop record belong to the previous image, so both are cleared before
  // the new stream is read.
  s->frameCount = 0;
  memset(&s->loop, 0, sizeof(s->loop));
  MDWord w = 0, hgt = 0, bits = 0;
  MRESULT res = GIF_GetInfoFromFile(stream, &w, &hgt, &bits);
  if (res != QM_OK) return res;
  s->outW = static_cast<MLong>(w);
  s->outH = static_cast<MLong>(hgt);
  // Rows leave the decoder as 8-bit indices, so this is fixed at 8 and the depth found in the file
  // is dropped.
  s->bits = 8;
  // Each probe moves the stream, so it is rewound before the next reader, which expects the start
  // of the file.
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  // The result is not checked: loop data is optional, and the record cleared above then stands for
  // a file without it.
  GIF_GetGifInfo(stream, &s->loop);
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  res = GIF_DecodeInit(stream, &s->decoder);
  if (res != QM_OK) {
    s->decoder = MNull;
    return res;
  }
  s->frameIndex = 0;
  return QM_OK;
}

// The component is released even when the decoder reports an error on closing; that error is still
// returned, but the handle is gone either way.
MRESULT Destroy(MHandle h) {
  GifDecComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  const MRESULT res = s->decoder != MNull ? GIF_DecodeUninit(s->decoder) : QM_OK;
  qmcomp::Release(s);
  return res;
}

// Counts on the first request and keeps the number, so later requests do not scan the file again.
// A result of 0 looks the same as not counted and is worked out anew each time.
MRESULT FrameCount(GifDecComponent *s, MDWord *count) {
  if (s->frameCount == 0) {
    const MLong pos = MStreamTell(s->stream);
    if (MStreamSeek(s->stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
    MDWord n = 0;
    const MRESULT res = GIF_GetFrameCount(s->stream, &n);
    // The decoder was opened on the same stream, so the position is put back before the result is
    // tested; otherwise a failed count would leave later row reads at the wrong place.
    MStreamSeek(s->stream, STREAM_BEGIN, pos);
    if (res != QM_OK) return res;
    s->frameCount = n;
  }
  *count = s->frameCount;
  return QM_OK;
}

MRESULT GetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  GifDecComponent *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  switch (id) {
    case CODEC_PROP_TRANSFER_MODE: return Answer1(buf, size, 2);
    case CODEC_PROP_IMAGE_SIZE: {
      if (size != 8) return QM_ERR_BAD_ARG;
      GifGlobalInfo g = {};
      const MRESULT res = GIF_DecodeGetGlobInfo(s->decoder, &g);
      if (res != QM_OK) return res;
      const MLong wh[2] = {g.wWidth, g.wHeight};
      return Answer(buf, size, wh, 2);
    }
    case CODEC_PROP_PALETTE_SIZE: {
      if (size != 4) return QM_ERR_BAD_ARG;
      MDWord bytes = 0;
      // With a null buffer the call is used to ask for the table's size in bytes.
      const MRESULT res = GIF_DecodeGetColorTab(s->decoder, MNull, &bytes);
      if (res != QM_OK) return res;
      return Answer1(buf, size, static_cast<MLong>(bytes));
    }
    case CODEC_PROP_PALETTE: {
      MDWord bytes = 0;
      MRESULT res = GIF_DecodeGetColorTab(s->decoder, MNull, &bytes);
      if (res != QM_OK) return res;
      // The size is asked for first so that a short buffer is refused before the decoder writes
      // into it.
      if (size < bytes) return QM_ERR_BUFFER_SMALL;
      return GIF_DecodeGetColorTab(s->decoder, static_cast<MByte *>(buf), &bytes);
    }
    case CODEC_PROP_DEC_PROGRESS:
    case CODEC_PROP_REGION: return QM_ERR_UNSUPPORTED;
    case CODEC_PROP_BITS_PER_PIXEL: return Answer1(buf, size, static_cast<MLong>(s->bits));
    case CODEC_PROP_OUTPUT_SIZE: {
      const MLong wh[2] = {s->outW, s->outH};
      return Answer(buf, size, wh, 2);
    }
    case CODEC_PROP_NATIVE_FORMAT: return Answer1(buf, size, PAF_INDEX8);
    case 0x1009: return Answer1(buf, size, 1);
    case CODEC_PROP_TRANSPARENCY: {
      if (size != 4) return QM_ERR_BAD_ARG;
      GifFrameInfo f = {};
      const MRESULT res = GIF_DecodeGetFrameInfo(s->decoder, &f, s->frameIndex);
      if (res != QM_OK) return res;
      return Answer1(buf, size, static_cast<MLong>(f.dwTransparency));
    }
    case CODEC_PROP_GIF_FRAME_INDEX: return Answer1(buf, size, s->frameIndex);
    case CODEC_PROP_GIF_GLOBAL_INFO:
      if (size != sizeof(GifGlobalInfo)) return QM_ERR_BAD_ARG;
      return GIF_DecodeGetGlobInfo(s->decoder, static_cast<GifGlobalInfo *>(buf));
    case 0x1303: return Answer1(buf, size, static_cast<MLong>(s->loop.dwReserved));
    // Gives 0 for no loop record, the stored count if there is one, and 0xFFFFFFFF for a record
    // whose count is 0. A stored 3 is answered as 3; the endless case reads as -1 in a signed
    // long, which the encoder's 0x1304 turns back into a count of 0.
    case 0x1304: {
      MDWord n = 0;
      if (s->loop.dwLoopFound != 0) n = s->loop.dwLoopCount != 0 ? s->loop.dwLoopCount : 0xFFFFFFFFu;
      return Answer1(buf, size, static_cast<MLong>(n));
    }
    case CODEC_PROP_GIF_FRAME_INFO: {
      if (size != sizeof(GifFrameInfo)) return QM_ERR_BAD_ARG;
      // The record is read into the component and then copied out, so lastFrame keeps the one most
      // recently asked for.
      const MRESULT res = GIF_DecodeGetFrameInfo(s->decoder, &s->lastFrame, s->frameIndex);
      if (res != QM_OK) return res;
      memcpy(buf, &s->lastFrame, sizeof(GifFrameInfo));
      return QM_OK;
    }
    case CODEC_PROP_GIF_FRAMES: {
      if (size != 4) return QM_ERR_BAD_ARG;
      // Counting needs the stream itself, not the decoder, so it is the stream that is tested
      // here.
      if (s->stream == MNull) return QM_ERR_STATE;
      MDWord n = 0;
      const MRESULT res = FrameCount(s, &n);
      if (res != QM_OK) return res;
      return Answer1(buf, size, static_cast<MLong>(n));
    }
    default: return QM_ERR_BAD_ARG;
  }
}

MRESULT SetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  GifDecComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  if (s->decoder == MNull) return QM_ERR_STATE;
  // The common minimum of 4 bytes is what makes the plain copy of the frame index below stay
  // inside the caller's buffer.
  if (buf == MNull || size < 4) return QM_ERR_BAD_ARG;
  switch (id) {
    case CODEC_PROP_OUTPUT_SIZE: return qmcomp::SetOutputSize(GIF_DecodeSetDimension, s->decoder, buf, size, &s->outW, &s->outH);
    // Stores the index without calling the decoder. It selects which record the transparency and
    // frame-info properties ask for later.
    case CODEC_PROP_GIF_FRAME_INDEX: memcpy(&s->frameIndex, buf, 4); return QM_OK;
    // Ids that can be read but not set answer unsupported, while an unknown id is a bad argument,
    // so a caller can tell the two apart.
    case CODEC_PROP_TRANSFER_MODE:
    case CODEC_PROP_IMAGE_SIZE:
    case CODEC_PROP_PALETTE_SIZE:
    case CODEC_PROP_PALETTE:
    case CODEC_PROP_DEC_PROGRESS:
    case CODEC_PROP_BITS_PER_PIXEL:
    case CODEC_PROP_REGION:
    case CODEC_PROP_NATIVE_FORMAT:
    case CODEC_PROP_GIF_GLOBAL_INFO:
    case 0x1303:
    case CODEC_PROP_GIF_FRAME_INFO: return QM_ERR_UNSUPPORTED;
    default: return QM_ERR_BAD_ARG;
  }
}

// lineCount goes in as the rows wanted and comes back as the rows delivered. The index rows go to
// planes[0]; the other planes are not used.
MRESULT DecScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *firstLine, MLong *lineCount) {
  GifDecComponent *s = Self(h);
  if (s == MNull || s->decoder == MNull) return QM_ERR_STATE;
  if (planes == MNull || pitches == MNull || lineCount == MNull) return QM_ERR_BAD_ARG;
  // Taken from the current output width, so a change of output size also changes the pitch a
  // multi-row call must pass. A single row is accepted with any pitch.
  const MInt64 stride = qmcomp::RowStride(s->outW, 8);
  // Several rows are written back to back at the decoder's own stride.
  if (*lineCount > 1 && pitches[0] != stride) return QM_ERR_BAD_ARG;
  MDWord index = 0, rows = 0;
  const MRESULT res = GIF_DecodeScanLines(s->decoder, planes[0], *lineCount, &index, &rows);
  // Both outputs are written before the result is returned, so on an error the caller still learns
  // what the decoder reported.
  if (firstLine != MNull) *firstLine = static_cast<MLong>(index);
  *lineCount = static_cast<MLong>(rows);
  return res;
}

}  // namespace

extern "C" QM_API MRESULT MDecoder_GIFCreate(hQMCM hMgr, MVoid **ppObject) {
  // The last slot, which holds the scanline function in the encoder's table, is null because this
  // component does not encode.
  static constexpr qmcomp::ComponentOps kOps = {Init, Destroy, qmcomp::TypeID<QMCM_COMPONENT_GIF_DECODER>, GetProp, SetProp,
                                           DecScanlines, MNull};
  return qmcomp::Create<GifDecComponent>(hMgr, ppObject, kOps, false);
}
