// The GIF encoder component: index rows, or whole 24-bit B,G,R frames
// quantised to a 128-colour local table, into a GIF89a file behind the
// codec component contract.
#include "imaging/codec_component.h"
#include "imaging/palette_quantize.h"
#include "qmcodeccomp.h"
#include "qmgif.h"
#include "qmmem.h"

namespace {

// Rows take one of two paths: 24-bit rows gather in frameRows, are quantised into indexRows and
// written as a whole frame, while index rows go straight to the encoder and leave both buffers
// unused.
struct GifEncComponent {
  qmcomp::ComponentBase base;
  MHandle encoder;
  HMSTREAM stream;
  MLong rowsCollected;  // of the current 24-bit frame
  MLong width, height;
  MByte palette[256 * 4];
  MByte *frameRows;  // height rows at the 24-bit stride
  MByte *indexRows;  // height rows at the 8-bit stride
  GifFrameInfo frame;
};

GifEncComponent *Self(MHandle h) { return static_cast<GifEncComponent *>(h); }

// Clears both pointers after freeing, so that a later Destroy does not free them twice and
// EncScanlines can see that there is no buffer.
MVoid FreeBuffers(GifEncComponent *s) {
  MMemFree(MNull, s->frameRows);
  MMemFree(MNull, s->indexRows);
  s->frameRows = s->indexRows = MNull;
}

// Sets up the encoder, the global record, a default frame record and the two buffers, in that
// order. The global record is sent here; the frame record is kept and sent with each completed
// 24-bit frame.
MRESULT Init(MHandle h, MVoid *arg) {
  GifEncComponent *s = Self(h);
  const MCodecEncParams *p = static_cast<const MCodecEncParams *>(arg);
  if (s == MNull || p == MNull) return QM_ERR_BAD_ARG;
  s->stream = p->hStream;
  s->encoder = MNull;
  const BmpInfoHeader hdr = qmcomp::EncoderInfoHeader(*p);
  // A refused bit count leaves the handle null; the next call says so.
  GIF_EncodeInit(p->hStream, &hdr, &s->encoder);
  s->rowsCollected = 0;
  s->width = p->lWidth;
  s->height = p->lHeight;
  GifGlobalInfo g = {};
  g.wWidth = static_cast<MWord>(p->lWidth);
  g.wHeight = static_cast<MWord>(p->lHeight);
  g.dwColorTableBits = 8;
  g.byBackground = 255;
  const MRESULT res = GIF_EncodeSetGlobalInfo(s->encoder, &g);
  if (res != QM_OK) return res;
  // Defaults for a caller that sets no frame record: the whole picture, an 8-bit local table and a
  // delay of 100. Id 0x2302 replaces the record and the delay property changes one field of it.
  memset(&s->frame, 0, sizeof(s->frame));
  s->frame.wWidth = static_cast<MWord>(p->lWidth);
  s->frame.wHeight = static_cast<MWord>(p->lHeight);
  s->frame.wLocalTableBits = 8;
  s->frame.wDelay = 100;
  s->frame.dwLocalFlag = 1;
  // The frame buffers, sized in 64 bits from the caller's picture.
  const MInt64 frameBytes = qmcomp::RowStride(p->lWidth, 24) * p->lHeight;
  // An index row needs no more bytes than a 24-bit row of the same width, so the limit on
  // frameBytes below also keeps this product within the 32-bit allocation size.
  const MInt64 indexBytes = qmcomp::RowStride(p->lWidth, 8) * p->lHeight;
  if (p->lWidth < 1 || p->lHeight < 1 || frameBytes > INT32_MAX) return QM_ERR_UNSUPPORTED;
  FreeBuffers(s);
  s->frameRows = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(frameBytes)));
  s->indexRows = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(indexBytes)));
  // If either allocation fails both are dropped, so a non-null frameRows implies that indexRows
  // exists too. EncScanlines relies on this and tests frameRows alone.
  if (s->frameRows == MNull || s->indexRows == MNull) {
    FreeBuffers(s);
    return QM_ERR_NO_MEMORY;
  }
  return QM_OK;
}

MRESULT Destroy(MHandle h) {
  GifEncComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  // The encoder is closed first and its result kept, so a failure while finishing the file reaches
  // the caller although the buffers and the component are released regardless.
  const MRESULT res = s->encoder != MNull ? GIF_EncodeUninit(s->encoder) : QM_OK;
  FreeBuffers(s);
  qmcomp::Release(s);
  return res;
}

MRESULT GetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  GifEncComponent *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  if (id == CODEC_PROP_TRANSFER_MODE) return qmcomp::Answer1(buf, size, 2);
  if (id == CODEC_PROP_IMAGE_SIZE) {
    const MLong wh[2] = {s->width, s->height};
    return qmcomp::Answer(buf, size, wh, 2);
  }
  return QM_ERR_BAD_ARG;
}

MRESULT SetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  GifEncComponent *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  switch (id) {
    // The caller's table goes directly to the encoder. For 24-bit input CollectRgb sends its own
    // table with each frame after this one.
    case 0x2001: return GIF_EncodeSetColorTab(s->encoder, static_cast<const MByte *>(buf), size);
    case CODEC_PROP_ENC_FORMAT:
      if (size != 4) return QM_ERR_BAD_ARG;
      return GIF_EncodeSetPixelFormat(s->encoder, static_cast<MDWord *>(buf));
    // Both ids replace the global record that Init sent, so the caller must fill in every field
    // and not just the one it wants changed.
    case CODEC_PROP_ENC_PROGRESS:
    case 0x2301: {
      if (size < sizeof(GifGlobalInfo)) return QM_ERR_BAD_ARG;
      GifGlobalInfo g;
      memcpy(&g, buf, sizeof(g));
      return GIF_EncodeSetGlobalInfo(s->encoder, &g);
    }
    case 0x2302:
      if (size < sizeof(GifFrameInfo)) return QM_ERR_BAD_ARG;
      // Overwrites the whole record, including the delay, so a delay set separately has to come
      // after this call to last.
      memcpy(&s->frame, buf, sizeof(GifFrameInfo));
      return QM_OK;
    case 0x1304:
    case 0x2303: {
      if (size != 4) return QM_OK;
      MLong n = 0;
      memcpy(&n, buf, 4);
      // 0 turns looping off, a positive number is the count, and a negative one becomes a loop
      // with count 0. This mirrors the decoder's 0x1304: its 0xFFFFFFFF for an endless loop
      // arrives here as -1 and is written as 0.
      if (n == 0) return GIF_EncodeSetLoop(s->encoder, 0, 0);
      return GIF_EncodeSetLoop(s->encoder, 1, n < 0 ? 0 : static_cast<MDWord>(n));
    }
    case CODEC_PROP_GIF_FRAMES: {
      if (size != 4) return QM_ERR_BAD_ARG;
      MLong v = 0;
      memcpy(&v, buf, 4);
      // One frame is a still picture; from 2 upwards the file is marked as an animation.
      return GIF_EncodeSetAnimation(s->encoder, v >= 2 ? 1 : 0);
    }
    case CODEC_PROP_GIF_DELAY:
      if (size != 2) return QM_ERR_BAD_ARG;
      // Changes the kept record, so it takes effect with the next 24-bit frame to be completed,
      // even one whose rows are already partly collected.
      memcpy(&s->frame.wDelay, buf, 2);
      return QM_OK;
    default: return QM_ERR_BAD_ARG;
  }
}

// 24-bit rows into the frame being collected; a complete frame is
// quantised and written with its record and local table.
MRESULT CollectRgb(GifEncComponent *s, const MByte *rows, MLong pitch, MLong *lineCount) {
  // In a picture of 100 rows with 96 collected, a call may bring at most 4. Callers must therefore
  // split their rows at the frame boundary, since none are carried over to the next frame.
  const MLong n = *lineCount;
  // Only the rows the frame has left fit; a frame left waiting by a refused
  // table has none.
  if (n < 0 || n > s->height - s->rowsCollected) return QM_ERR_BAD_ARG;
  const MInt64 stride = qmcomp::RowStride(s->width, 24);
  // One copy for all the rows is possible because EncScanlines comes here when the pitch equals
  // this stride. Incoming rows follow those already held without a gap.
  memcpy(s->frameRows + stride * s->rowsCollected, rows, static_cast<size_t>(stride * n));
  (void)pitch;
  s->rowsCollected += n;
  if (s->rowsCollected < s->height) return QM_OK;
  // On a failure here or in the two calls after it, rowsCollected stays at the full height. A
  // further call with 0 rows passes the check above and tries the same frame again.
  MRESULT res = convert_RGB24_to_palette(s->frameRows, s->indexRows, static_cast<MDWord>(s->width),
                                         static_cast<MDWord>(s->height), 128, s->palette);
  if (res != QM_OK) return res;
  // The frame record goes out before its table and the table before the rows, because the rows are
  // indices into that table.
  res = GIF_EncodeSetFrameInfo(s->encoder, &s->frame);
  if (res != QM_OK) return res;
  res = GIF_EncodeSetColorTab(s->encoder, s->palette, 256);
  if (res != QM_OK) return res;
  MDWord done = 0;
  res = GIF_EncodeScanLines(s->encoder, 0, s->height, s->indexRows, &done);
  // Reset whatever the write returned, so the next rows begin a new frame; a failed write is not
  // repeated.
  s->rowsCollected = 0;
  return res;
}

// The pitch alone chooses the path: one equal to the 24-bit stride means B,G,R rows to collect,
// any other means index rows for the encoder. Index rows must therefore not be passed with that
// pitch.
MRESULT EncScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *lineCount) {
  GifEncComponent *s = Self(h);
  if (s == MNull || planes == MNull || pitches == MNull || lineCount == MNull) return QM_ERR_BAD_ARG;
  if (s->encoder == MNull) return QM_ERR_STATE;
  if (pitches[0] == qmcomp::RowStride(s->width, 24)) {
    // The buffers are missing when Init stopped before or during their allocation, although the
    // encoder handle itself may exist.
    if (s->frameRows == MNull) return QM_ERR_STATE;
    return CollectRgb(s, planes[0], pitches[0], lineCount);
  }
  MDWord done = 0;
  // Index rows are written at once, without a frame record or table from this component. lineCount
  // then returns the number the encoder reports.
  const MRESULT res = GIF_EncodeScanLines(s->encoder, 0, *lineCount, planes[0], &done);
  *lineCount = static_cast<MLong>(done);
  return res;
}

}  // namespace

extern "C" QM_API MRESULT MEncoder_GIFCreate(hQMCM hMgr, MVoid **ppObject) {
  static constexpr qmcomp::ComponentOps kOps = {Init, Destroy, qmcomp::TypeID<QMCM_COMPONENT_GIF_ENCODER>, GetProp, SetProp,
                                           MNull, EncScanlines};
  return qmcomp::Create<GifEncComponent>(hMgr, ppObject, kOps, false);
}
