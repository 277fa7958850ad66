// The transcoder and the quality trials of the JPEG resize to a byte
// budget. Both decode through the JPEG decoder's zoom mode (the whole
// picture's output size and a region of it), in planar 4:2:0 or grey, and
// encode those planes through the best JPEG encoder.
#include "imaging/file_resize.h"

#include "qmcodec.h"
#include "qmimgfile.h"
#include "qmmem.h"

namespace qmresize {

namespace {

constexpr MLong kBandRows = 16;

struct Codecs {
  MHandle decoder = MNull, encoder = MNull;
  MByte *buffer = MNull;
  HMSTREAM source = MNull;
  ~Codecs() {
    if (source != MNull) MStreamSeek(source, STREAM_BEGIN, 0);
    if (decoder != MNull) MCodec_Destroy(decoder);
    if (encoder != MNull) MCodec_Destroy(encoder);  // completes the encoder's JPEG
    MMemFree(MNull, buffer);
  }
};

MRESULT SetRect(MHandle dec, MDWord id, MLong l, MLong t, MLong r, MLong b) {
  MLong v[4] = {l, t, r, b};
  return MCodec_SetProp(dec, id, v, 16);
}

// Opens the decoder on the source (from its start) and gives the format it
// is asked for: grey stays grey, anything else becomes planar 4:2:0.
MRESULT OpenDecoder(hQMCM mgr, Codecs *c, HMSTREAM source, MDWord *format) {
  c->source = source;
  MStreamSeek(source, STREAM_BEGIN, 0);
  MRESULT res = MCodec_DecodeCreate(mgr, source, 0, &c->decoder);
  if (res == QM_OK && c->decoder == MNull) res = QM_ERR_FAILED;
  MDWord native = 0;
  if (res == QM_OK) res = MCodec_GetProp(c->decoder, CODEC_PROP_OUTPUT_FORMAT, &native, 4);
  *format = native == PAF_GRAY8 ? PAF_GRAY8 : PAF_YUV420PL;
  return res;
}

// Zoom mode for a whole output picture of width x height in the format.
MRESULT SetZoom(MHandle dec, MDWord format, MLong width, MLong height) {
  MRESULT res = SetRect(dec, CODEC_PROP_ZOOM_REGION, 0, 0, width, height);
  if (res == QM_OK) res = MCodec_SetProp(dec, CODEC_PROP_OUTPUT_FORMAT, &format, 4);
  MLong size[2] = {width, height};
  if (res == QM_OK) res = MCodec_SetProp(dec, CODEC_PROP_OUTPUT_SIZE, size, 8);
  return res;
}

MRESULT OpenEncoder(hQMCM mgr, Codecs *c, HMSTREAM target, MDWord format, MLong width, MLong height,
                    MLong quality) {
  MCodecEncParams params = {target, width, height, format, 1000, 1000};
  MRESULT res = MCodec_EncodeCreate(mgr, &params, FILETYPE_JPEG, 0, &c->encoder);
  if (res == QM_OK && c->encoder == MNull) res = QM_ERR_FAILED;
  if (res == QM_OK) res = MCodec_SetProp(c->encoder, CODEC_PROP_JPEG_QUALITY, &quality, 4);
  return res;
}

// Rows first..first+rows of the zoomed picture into the planes; anything
// but every row is a failure.
MRESULT DecodeRows(MHandle dec, MByte *planes[3], MLong pitches[3], MLong width, MLong first, MLong rows) {
  MRESULT res = SetRect(dec, CODEC_PROP_ZOOM_REGION, 0, first, width, first + rows);
  MLong at = 0, count = rows;
  if (res == QM_OK) res = MCodec_DecodeScanlines(dec, planes, pitches, &at, &count);
  if (res == QM_OK && count != rows) res = QM_ERR_FAILED;
  return res;
}

}  // namespace

HMSTREAM OpenTrialStream() {
  HMSTREAM s = MStreamOpenFromMemoryBlock(MNull, 4096);
  if (s != MNull) MStreamSetSize(s, 0);
  return s;
}

HeldPicture::~HeldPicture() { MMemFree(MNull, buffer); }

namespace {

// Room for the whole picture in the format (luma pitch the width rounded up
// to 16, rows to 16; 4:2:0 chroma at half of both), when within the bound.
MVoid HoldPicture(HeldPicture *held, MDWord format, MLong width, MLong height) {
  const MInt64 pitch = (static_cast<MInt64>(width) + 15) & ~static_cast<MInt64>(15);
  const MInt64 rows = (static_cast<MInt64>(height) + 15) & ~static_cast<MInt64>(15);
  const bool grey = format == PAF_GRAY8;
  const MInt64 cpitch = grey ? 0 : ((pitch / 2) + 15) & ~static_cast<MInt64>(15), luma = pitch * rows;
  const MInt64 bytes = luma + cpitch * rows;  // two chroma planes of half the rows
  if (bytes > kHeldPictureBytes) return;
  held->buffer = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MLong>(bytes)));
  if (held->buffer == MNull) return;
  held->format = format;
  held->planes[0] = held->buffer;
  held->pitches[0] = static_cast<MLong>(pitch);
  if (!grey) {
    held->planes[1] = held->buffer + luma;
    held->planes[2] = held->planes[1] + cpitch * (rows / 2);
    held->pitches[1] = held->pitches[2] = static_cast<MLong>(cpitch);
  }
}

// The held picture's planes from row `top` (a multiple of 16).
MVoid HeldRows(const HeldPicture &held, MLong top, MByte *planes[3]) {
  for (int i = 0; i < 3; ++i) {
    const intptr_t row = i == 0 ? top : top / 2;
    planes[i] = held.planes[i] == MNull ? MNull : held.planes[i] + row * held.pitches[i];
  }
}

// The encoder's part of a trial from the complete held picture.
MRESULT EncodeHeld(hQMCM mgr, HMSTREAM target, MLong width, MLong height, MLong quality, const HeldPicture &held) {
  Codecs c;
  MStreamSeek(target, STREAM_BEGIN, 0);
  MRESULT res = OpenEncoder(mgr, &c, target, held.format, width, height, quality);
  MLong pitches[3] = {held.pitches[0], held.pitches[1], held.pitches[2]};
  for (MLong top = 0; res == QM_OK && top < height; top += kBandRows) {
    MLong rows = height - top < kBandRows ? height - top : kBandRows;
    MByte *planes[3];
    HeldRows(held, top, planes);
    res = MCodec_EncodeScanlines(c.encoder, planes, pitches, &rows);
  }
  return res;
}

}  // namespace

MRESULT s_CodecFileByLine(hQMCM mgr, HMSTREAM source, HMSTREAM target, MLong width, MLong height, MLong quality) {
  return TranscodeTrial(mgr, source, target, width, height, quality, MNull);
}

MRESULT TranscodeTrial(hQMCM mgr, HMSTREAM source, HMSTREAM target, MLong width, MLong height, MLong quality,
                       HeldPicture *held) {
  if (mgr == MNull || source == MNull || target == MNull) return QM_ERR_BAD_ARG;
  if (held != MNull && held->complete) return EncodeHeld(mgr, target, width, height, quality, *held);
  MStreamSeek(source, STREAM_BEGIN, 0);
  MStreamSeek(target, STREAM_BEGIN, 0);
  Codecs c;
  MDWord format = 0;
  MRESULT res = OpenDecoder(mgr, &c, source, &format);
  if (res == QM_OK) res = OpenEncoder(mgr, &c, target, format, width, height, quality);
  if (res != QM_OK) return res;
  if (held != MNull && held->buffer == MNull) HoldPicture(held, format, width, height);
  const bool holding = held != MNull && held->buffer != MNull;
  // Band buffer (when the picture is not held): 16 rows of the width in
  // 16-pixel blocks, three planes (chroma uses half of its plane) or one for
  // grey.
  const MInt64 n = (static_cast<MInt64>(width) * 8 + 127) >> 7, plane = 256 * n;
  if (plane * 3 > 0x7FFFFFFF) return QM_ERR_UNSUPPORTED;
  MByte *planes[3] = {MNull, MNull, MNull};
  MLong pitches[3] = {0, 0, 0};
  if (holding) {
    for (int i = 0; i < 3; ++i) pitches[i] = held->pitches[i];
  } else {
    c.buffer = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MLong>(format == PAF_GRAY8 ? plane : 3 * plane)));
    if (c.buffer == MNull) return QM_ERR_NO_MEMORY;
    const MLong pitch = static_cast<MLong>(16 * n), chroma = format == PAF_GRAY8 ? 0 : pitch;
    planes[0] = c.buffer;
    planes[1] = chroma ? c.buffer + plane : MNull;
    planes[2] = chroma ? c.buffer + 2 * plane : MNull;
    pitches[0] = pitch;
    pitches[1] = pitches[2] = chroma;
  }
  res = SetZoom(c.decoder, format, width, height);
  // The last band takes the rows left: the encoder codes whole MCU rows of
  // what it is given, and 16 rows could run one MCU row past the picture.
  for (MLong top = 0; res == QM_OK && top < height; top += kBandRows) {
    MLong rows = height - top < kBandRows ? height - top : kBandRows;
    if (holding) HeldRows(*held, top, planes);
    res = DecodeRows(c.decoder, planes, pitches, width, top, rows);
    if (res == QM_OK) res = MCodec_EncodeScanlines(c.encoder, planes, pitches, &rows);
  }
  if (holding && res == QM_OK) held->complete = true;
  return res;
}

MRESULT s_GetFitQuality(hQMCM mgr, HMSTREAM source, HMSTREAM target, MLong width, MLong height, MLong budget,
                        MLong dx, MLong dy, MLong start, MLong *found) {
  // A halved side of one pixel stays one pixel.
  const MLong w = width / dx > 0 ? width / dx : 1, h = height / dy > 0 ? height / dy : 1;
  HMSTREAM trial = MNull;
  MLong quality = start;
  MRESULT res;
  {
    Codecs c;
    MDWord format = 0;
    res = OpenDecoder(mgr, &c, source, &format);
    const MInt64 pitch = (static_cast<MInt64>(w) + 15) & ~static_cast<MInt64>(15);
    const MInt64 plane = pitch * ((static_cast<MInt64>(h) + 15) & ~static_cast<MInt64>(15));
    const MInt64 bytes = format == PAF_GRAY8 ? plane : 3 * plane;
    if (res == QM_OK && bytes > 0x7FFFFFFF) res = QM_ERR_UNSUPPORTED;
    if (res == QM_OK) {
      c.buffer = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MLong>(bytes)));
      if (c.buffer == MNull) res = QM_ERR_NO_MEMORY;
    }
    // No chroma planes without a buffer (a decoder that could not open).
    const bool chroma = format != PAF_GRAY8 && c.buffer != MNull;
    MByte *planes[3] = {c.buffer, chroma ? c.buffer + plane : MNull, chroma ? c.buffer + 2 * plane : MNull};
    MLong pitches[3] = {static_cast<MLong>(pitch), chroma ? static_cast<MLong>(pitch) : 0,
                        chroma ? static_cast<MLong>(pitch) : 0};
    if (res == QM_OK) res = SetZoom(c.decoder, format, w, h);
    if (res == QM_OK) res = DecodeRows(c.decoder, planes, pitches, w, 0, h);
    if (res == QM_OK && start == 0) res = QM_ERR_BAD_ARG;
    bool fits = false;
    while (res == QM_OK && quality >= kLowestQuality) {
      trial = OpenTrialStream();
      if (trial == MNull) res = QM_ERR_NO_MEMORY;
      if (res == QM_OK) res = OpenEncoder(mgr, &c, trial, format, w, h, quality);
      MLong rows = h;
      if (res == QM_OK) res = MCodec_EncodeScanlines(c.encoder, planes, pitches, &rows);
      if (c.encoder != MNull) MCodec_Destroy(c.encoder);
      c.encoder = MNull;
      const MInt64 n = trial != MNull ? MStreamGetSize(trial) : 0;
      fits = res == QM_OK && n > 0 && n * dx * dy <= budget;
      if (fits) break;
      if (trial != MNull) MStreamClose(trial);
      trial = MNull;
      quality -= 10;  // below 40 when nothing fits
    }
    if (res == QM_OK && !fits) res = QM_ERR_BAD_ARG;
  }
  if (found != MNull) *found = quality;
  // Only a fitting trial reaches the target.
  if (trial != MNull) {
    if (res == QM_OK && target != MNull) res = MdUtilCopyStream(trial, target);
    MStreamClose(trial);
  }
  return res;
}

}  // namespace qmresize
