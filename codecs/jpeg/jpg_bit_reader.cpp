// The buffered reader that every entropy decoder and marker search of the
// JPEG decoder goes through. The buffer holds S bytes plus a 128-byte
// look-ahead zone; whenever the stream ends, the bytes FF D9 (an EOI marker)
// are put right after its last byte, so every search meets a marker.
#include <string.h>

#include "codecs/jpeg/jpg_dec.h"

namespace {

// Reads behind the `tail` bytes already at the buffer's start until S + 128
// bytes are there; a short read ends the stream. Readers share one stream:
// each seeks back to its own position when another one moved it.
MVoid Load(JpgBitReader *r, MLong tail) {
  MLong want = r->size + kJpgLookAhead - tail;
  if (r->sharedPos != MNull && *r->sharedPos != r->afterPos) {
    if (JpgStreamSeek(r->stream, QJL_JPG_SEEK_BEGIN, r->afterPos, r->fnStream) != 0) want = 0;
  }
  MLong got = want > 0 ? JpgStreamRead(r->stream, r->buf + tail, want, r->fnStream) : 0;
  if (got < 0) got = 0;
  if (got > want) got = want;
  r->afterPos += got;
  if (r->sharedPos != MNull) *r->sharedPos = r->afterPos;
  r->loaded = tail + got;
  if (got < want) {
    r->ended = MTrue;
    r->buf[r->loaded] = 0xFF;
    r->buf[r->loaded + 1] = kJpgEOI;
    r->loadEnd = r->buf + r->loaded + 2;
    r->accEnd = r->loadEnd;
  } else {
    r->loadEnd = r->buf + r->loaded;
    r->accEnd = r->buf + r->size;
  }
}

}  // namespace

MRESULT JpgDecHufInit(JpgBitReader *r, MVoid *stream) {
  r->stream = stream;
  r->basePos = JpgStreamTell(stream, r->fnStream);
  r->afterPos = r->basePos;
  if (r->sharedPos != MNull) *r->sharedPos = r->basePos;
  memset(r->buf, 0, static_cast<size_t>(r->size) + kJpgLookAhead + 2);
  r->bufOffset = 0;
  r->ended = MFalse;
  r->overrun = MFalse;
  r->pastData = MFalse;
  r->pending = 0;
  Load(r, 0);
  r->ptr = r->buf;
  r->bits = 8;
  return QJL_JPG_OK;
}

MRESULT JpgHufRead(JpgBitReader *r) {
  if (r->ptr < r->accEnd || r->ended) return QJL_JPG_ERR_STREAM;
  if (r->ptr - r->accEnd > kJpgLookAhead) {
    r->ended = MTrue;
    return QJL_JPG_ERR_STREAM;
  }
  MLong tail = r->loaded - r->size;  // the look-ahead zone moves to the start
  memmove(r->buf, r->buf + r->size, static_cast<size_t>(tail));
  r->ptr -= r->size;
  r->bufOffset += r->size;
  Load(r, tail);
  return QJL_JPG_OK;
}

MRESULT JpgScanHufRead(JpgBitReader *r) { return JpgHufRead(r); }

int64_t JpgBitPosition(const JpgBitReader *r) {
  return 8 * (r->bufOffset + (r->ptr - r->buf)) + 8 - r->bits;
}

MRESULT JpgHufReset(JpgBitReader *r, int64_t bitPos) {
  int64_t byte = bitPos / 8;
  r->bits = 8 - static_cast<MLong>(bitPos % 8);
  r->pending = 0;
  r->overrun = MFalse;
  r->pastData = MFalse;
  if (byte >= r->bufOffset && byte < r->bufOffset + r->loaded - 1) {
    r->ptr = r->buf + (byte - r->bufOffset);
    return QJL_JPG_OK;
  }
  if (byte < 0 || byte > 0x7FFFFFFF - r->basePos) {
    r->ended = MTrue;
    return QJL_JPG_ERR_STREAM;
  }
  MLong target = r->basePos + static_cast<MLong>(byte);
  if (JpgStreamSeek(r->stream, QJL_JPG_SEEK_BEGIN, target, r->fnStream) != 0) {
    r->ended = MTrue;
    return QJL_JPG_ERR_STREAM;
  }
  r->afterPos = target;
  if (r->sharedPos != MNull) *r->sharedPos = target;
  r->bufOffset = byte;
  r->ended = MFalse;
  Load(r, 0);
  r->ptr = r->buf;
  return QJL_JPG_OK;
}

MRESULT JpgScanHufReset(JpgBitReader *r, int64_t bitPos) {
  MRESULT res = JpgHufReset(r, bitPos);
  r->pending = 0;
  r->eobrun = 0;
  r->expectedRst = 0;
  r->restartsLeft = r->restartInterval;
  return res;
}

MLong JpgReadByte(JpgBitReader *r) {
  if (r->ptr >= r->loadEnd) {
    if (r->ended || JpgHufRead(r) != QJL_JPG_OK || r->ptr >= r->loadEnd) {
      r->overrun = MTrue;
      return 0;
    }
  }
  MLong b = *r->ptr++;
  r->bits = 8;
  if (r->ended && r->ptr > r->buf + r->loaded) r->pastData = MTrue;
  if (r->ptr >= r->accEnd && !r->ended) JpgHufRead(r);
  return b;
}

MLong JpgRead16(JpgBitReader *r) {
  MLong hi = JpgReadByte(r);
  return hi << 8 | JpgReadByte(r);
}

MVoid JpgDropPartialByte(JpgBitReader *r) {
  if (r->bits == 8) return;
  r->bits = 8;
  if (JpgReadByte(r) != 0xFF) return;
  // A data 0xFF was always stuffed: drop its 0x00 too.
  if (r->ptr < r->loadEnd && *r->ptr == 0x00) JpgReadByte(r);
}

MRESULT JpgRefillAfterBlock(JpgBitReader *r) {
  if (r->ptr < r->accEnd) return QJL_JPG_OK;
  if (r->ended) return r->ptr > r->accEnd ? QJL_JPG_ERR_ENTROPY : QJL_JPG_OK;
  JpgHufRead(r);
  return QJL_JPG_OK;
}
