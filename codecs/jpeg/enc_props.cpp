/*
 * enc_props.cpp - the encoder's properties.
 */
#include "codecs/jpeg/enc_header.h"
#include "codecs/jpeg/enc_setup.h"
#include "codecs/jpeg/enc_thumb.h"
#include "codecs/jpeg/enc_writer.h"
#include "qjljpeg.h"
#include "qmmem.h"

namespace {

// Maps numbered property requests onto the encoder record. The setter either stores a value or
// hands it to a helper that rebuilds the tables or geometry derived from it; a new quality can
// even rewind the stream and write the header again. The getter reports the quality and the
// thumbnail's dimensions. Ids neither of them knows succeed without effect.
MLong ReadI32(const MVoid *data, MDWord size) {
  MLong v = 0;
  // Missing high bytes stay zero on a little-endian CPU, so the single byte 85 reads as 85, while
  // a two-byte -1 reads as 65535.
  MMemCpy(&v, data, size < 4 ? size : 4);
  return v;
}

MLong SetQuality(JpgEncoder *enc, MLong q) {
  if (q == enc->quality) return QJL_JPG_OK;
  /* Once the header is out, the tables it carries are fixed. */
  if (enc->headerWritten && !enc->writeHeaderAtCreate) return QJL_JPG_ERR_ARG;
  JpgSetQuality(enc, q);
  if (!enc->writeHeaderAtCreate) return QJL_JPG_OK;
  JpgHufWriter *w = &enc->writer;
  // The header sent at create holds the old tables, so writer and stream return to the start and
  // the new header overwrites it.
  JpgEncHufInit(w, w->stream);
  JpgStreamSeek(w->stream, 0, 0, w->fnStream);
  enc->headerWritten = 0;
  // built also marks a DHT segment as due, so clearing it lets the tables be derived and written
  // again.
  for (MLong t = 0; t < 4; ++t) enc->dcTable[t]->built = enc->acTable[t]->built = 0;
  MLong r = JpgEncCreateHuffTable(enc);
  if (r == QJL_JPG_OK) r = JpgEncWriteHeader(enc);
  if (r == QJL_JPG_OK) r = JpgHufFlush(w);
  return r;
}

MLong SetThumbScale(JpgEncoder *enc, MLong scale) {
  MLong s;
  switch (scale) {
  case 0: s = -1; break;
  case 1: s = 0; break;
  case 2: s = 1; break;
  case 4: s = 2; break;
  case 8: s = 3; break;
  default: return QJL_JPG_ERR_ARG;
  }
  // The exponent is stored, not the divisor: 4 becomes 2. With -1 the call below builds no tables.
  enc->thumbScale = s;
  JpgEncCreateDeQuantScale(enc);
  return QJL_JPG_OK;
}

MLong SetColorMode(JpgEncoder *enc, MByte mode) {
  if (mode > 4) return QJL_JPG_ERR_ARG;
  /* Grey has one component record, colour three. */
  if ((mode == 4) != (enc->colorMode == 4)) return QJL_JPG_ERR_ARG;
  enc->colorMode = mode;
  // This also moves the MCU position back to the first one.
  return JpgEncSetCompInfoWithoutQH(enc, enc->width, enc->height);
}

} // namespace

QM_EXTERN_C_BEGIN

QM_API MRESULT qjlJpgEncoderSetProp(QJLJPGENC hEncoder, MDWord id, MVoid *data, MDWord size) {
  JpgEncoder *enc = (JpgEncoder *)hEncoder;
  if (!enc || !data) return QJL_JPG_ERR_ARG;
  switch (id) {
  case 0x2001: return size ? SetQuality(enc, ReadI32(data, size)) : QJL_JPG_ERR_ARG;
  case 0x2002:
    // Only the pointer is kept, so the caller's memory has to outlive its use.
    enc->dataBlock = (const MByte *)data;
    enc->dataBlockSize = size;
    enc->app0 = size == 0;
    return QJL_JPG_OK;
  case 0x2003: {
    if (size != sizeof(JpgProgressParams)) return QJL_JPG_ERR_ARG;
    MMemCpy(&enc->progress, data, sizeof(JpgProgressParams));
    return QJL_JPG_OK;
  }
  case 0x2004: return size ? SetThumbScale(enc, ReadI32(data, size)) : QJL_JPG_ERR_ARG;
  case 0x2005: return QJL_JPG_OK;
  case 0x2006: {
    if (size != sizeof(JpgMCUTarget)) return QJL_JPG_ERR_ARG;
    // With the thumbnail off the buffer is ignored although the call succeeds, so the scale has to
    // be set first.
    if (enc->thumbScale < 0) return QJL_JPG_OK;
    const JpgMCUTarget *t = (const JpgMCUTarget *)data;
    if (!t->ppPlanes || !t->plPitches) return QJL_JPG_ERR_ARG;
    return JpgEncSetThumbBuffer(enc, t->ppPlanes, t->plPitches);
  }
  case 0x2007: {
    if (size != 8) return QJL_JPG_ERR_ARG;
    MLong wh[2];
    MMemCpy(wh, data, 8);
    // The height has no lower bound: zero or less gives an image of no MCU rows.
    if (wh[0] < 1 || wh[0] > 65535 || wh[1] > 65535) return QJL_JPG_ERR_ARG;
    JpgEncSetImageProp(enc, wh[0], wh[1]);
    return QJL_JPG_OK;
  }
  case 0x2008:
    if (size != 4) return QJL_JPG_ERR_ARG;
    enc->writer.rstInterval = ReadI32(data, 4);
    // Starting full puts the first marker after a whole interval: with 4, four MCUs count down to
    // 0 and JpgEncRestartStep restarts before the fifth.
    enc->writer.rstCount = enc->writer.rstInterval;
    return QJL_JPG_OK;
  case 0x2009: return size == 1 ? SetColorMode(enc, *(const MByte *)data) : QJL_JPG_ERR_ARG;
  case 0x200A: {
    if (size != 4) return QJL_JPG_ERR_ARG;
    return JpgEncResizeHuffBuffer(enc, ReadI32(data, 4));
  }
  case 0x200B: return size == 4 ? JpgEncRotateDQT(enc, ReadI32(data, 4)) : QJL_JPG_ERR_ARG;
  default: return QJL_JPG_OK;
  }
}

QM_API MRESULT qjlJpgEncoderGetProp(QJLJPGENC hEncoder, MDWord id, MVoid *data, MDWord size) {
  JpgEncoder *enc = (JpgEncoder *)hEncoder;
  if (!enc || !data) return QJL_JPG_ERR_ARG;
  if (id == 0x2001) {
    if (size == 0) return QJL_JPG_ERR_ARG;
    MMemCpy(data, &enc->quality, size < 4 ? size : 4);
    return QJL_JPG_OK;
  }
  if (id == 0x2005) {
    if (size != 8) return QJL_JPG_ERR_ARG;
    if (enc->thumbScale < 0) return QJL_JPG_OK;
    const MLong mw = 8 * enc->maxH, mh = 8 * enc->maxV;
    // Sizes are rounded up to whole MCUs before scaling: width 100 with 16-pixel MCUs gives 112,
    // and exponent 3 makes it 14.
    const MLong wh[2] = {((enc->width + mw - 1) / mw * mw) >> enc->thumbScale,
                         ((enc->height + mh - 1) / mh * mh) >> enc->thumbScale};
    MMemCpy(data, wh, 8);
  }
  return QJL_JPG_OK;
}

QM_EXTERN_C_END
