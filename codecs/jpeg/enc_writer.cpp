/*
 * enc_writer.cpp - output buffer, byte and marker writers, restarts,
 * trailer and size rewrite.
 */
#include "codecs/jpeg/enc_writer.h"

#include "qmmem.h"

// Collects entropy-coded bits and marker bytes in one buffer and passes it to the stream as it
// fills. Bytes go in at ptr while freeBytes counts down; bits is how much of *ptr is already used.
// Padding must precede a marker, since marker bytes overwrite a partly filled *ptr.
MVoid JpgEncHufInit(JpgHufWriter *w, MVoid *stream) {
  w->stream = stream;
  if (w->buf) MMemSet(w->buf, 0, w->size + kJpgOutReserve);
  w->ptr = w->buf;
  w->bits = 0;
  w->freeBytes = (MLong)w->size;
  w->flushed = 0;
}

MLong JpgHufFlush(JpgHufWriter *w) {
  const MLong count = (MLong)w->size - w->freeBytes;
  const MLong written = JpgStreamWrite(w->stream, w->buf, count, w->fnStream);
  // The partial byte lies just past the counted bytes, so it is carried over before ptr rewinds.
  if (w->bits) w->buf[0] = *w->ptr;
  w->ptr = w->buf;
  w->freeBytes = (MLong)w->size;
  w->flushed += (MDWord)count;
  return written < count ? QJL_JPG_ERR_SHORT_WRITE : QJL_JPG_OK;
}

namespace {

inline MLong PutByte(JpgHufWriter *w, MByte b) {
  *w->ptr++ = b;
  return --w->freeBytes < 1 ? JpgHufFlush(w) : QJL_JPG_OK;
}

} // namespace

MLong JpgHufDump(JpgHufWriter *w, const MByte *bytes, MLong count) {
  MLong result = QJL_JPG_OK;
  for (MLong i = 0; i < count; ++i) {
    const MLong r = PutByte(w, bytes[i]);
    // A failed flush still empties the buffer, so storing continues and the first error is kept.
    if (result == QJL_JPG_OK) result = r;
  }
  return result;
}

MLong PutMarker(JpgHufWriter *w, MByte code) {
  const MByte bytes[2] = {0xFF, code};
  return JpgHufDump(w, bytes, 2);
}

MVoid JpgEncPadBits(JpgHufWriter *w) {
  if (w->bits == 0) return;
  // With 3 bits used, 0xFF >> 3 = 0x1F sets the five unused low bits.
  const MByte b = (MByte)(*w->ptr | (0xFFu >> w->bits));
  *w->ptr++ = b;
  // No flush happens here: freeBytes may drop below 1, and the next stored byte flushes.
  --w->freeBytes;
  if (b == 0xFF) {
    *w->ptr++ = 0;
    --w->freeBytes;
  }
  w->bits = 0;
  *w->ptr = 0;
}

MLong JpgEncRestart(JpgEncoder *enc) {
  JpgHufWriter *w = &enc->writer;
  JpgEncPadBits(w);
  const MLong result = PutMarker(w, (MByte)(0xD0 + w->rstNum));
  // Restart numbers cycle 0 to 7, giving markers D0 to D7.
  w->rstNum = (w->rstNum + 1) & 7;
  for (MLong i = 0; i < enc->compCount; ++i) enc->comp[i]->dcPred = 0;
  w->rstCount = w->rstInterval;
  return result;
}

MLong JpgEncWriteFileTrailer(JpgEncoder *enc) {
  JpgHufWriter *w = &enc->writer;
  JpgEncPadBits(w);
  MLong result = PutMarker(w, 0xD9);
  const MLong flushResult = JpgHufFlush(w);
  if (result == QJL_JPG_OK) result = flushResult;
  if (result != QJL_JPG_OK) return result;
  JpgStreamFlush(w->stream, w->fnStream);
  return QJL_JPG_OK;
}

MLong JpgEncReWriteImageSize(JpgEncoder *enc) {
  JpgHufWriter *w = &enc->writer;
  if (JpgStreamSeek(w->stream, 0, (MLong)enc->heightFieldPos, w->fnStream) != 0) return QJL_JPG_ERR_STREAM;
  // Big-endian, height first: 600 is stored as 02 58.
  const MByte bytes[4] = {(MByte)(enc->height >> 8), (MByte)enc->height, (MByte)(enc->width >> 8),
                          (MByte)enc->width};
  for (MByte b : bytes)
    if (JpgStreamWrite(w->stream, &b, 1, w->fnStream) != 1) return QJL_JPG_ERR_STREAM;
  return QJL_JPG_OK;
}
