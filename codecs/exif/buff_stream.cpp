// The buffered stream. Read records keep the stream positioned at the end
// of the buffered bytes (bufferAt + valid); write records keep it at
// bufferAt, where the pending bytes will go.
#include "codecs/exif/buff_stream.h"

#include "qmmem.h"

namespace {

constexpr MLong kMinBuffer = 512;
constexpr MLong kLargestBuffer = 0x10000000;  // larger requests get an unbuffered record

// Record and buffer share one allocation, so a single MMemFree releases both. A size of 0 yields
// the bare record used for unbuffered access.
MdBuffStream *Allocate(MHandle memory, MInt64 bufferSize) {
  if (bufferSize > kLargestBuffer) return MNull;
  return static_cast<MdBuffStream *>(
      MMemAlloc(memory, static_cast<MDWord>(sizeof(MdBuffStream) + static_cast<MDWord>(bufferSize))));
}

// Writes the pending bytes; false when the stream took fewer.
bool WritePending(MdBuffStream *bs) {
  // Unbuffered records, read records and empty buffers have nothing to write and count as success.
  if (!bs->buffered || bs->direction != MD_BS_WRITE || bs->valid == 0) return true;
  MLong wrote = MStreamWrite(bs->stream, bs->buffer, bs->valid);
  if (wrote < 0) wrote = 0;
  // After a short write the rest moves to the front for a later try. With 100 pending and 60
  // taken, bufferAt grows by 60 and 40 bytes stay.
  bs->bufferAt += wrote;
  if (wrote != bs->valid) {
    MMemMove(bs->buffer, bs->buffer + wrote, static_cast<MDWord>(bs->valid - wrote));
    bs->valid -= wrote;
    return false;
  }
  bs->valid = 0;
  return true;
}

// Empties a read buffer and notes where the stream stands.
void Restart(MdBuffStream *bs) {
  bs->valid = 0;
  bs->pos = 0;
  bs->bufferAt = MStreamTell(bs->stream);
}

}  // namespace

MRESULT MdBSInit(HMSTREAM stream, MLong direction, MHandle memory, MLong bufferSize, MdBuffStream **record) {
  if (stream == MNull || record == MNull || bufferSize <= 0 ||
      (direction != MD_BS_READ && direction != MD_BS_WRITE))
    return QM_ERR_BAD_ARG;
  // Rounding in 64 bits keeps a size near the MLong maximum from overflowing. A request for 1000
  // becomes 1024; one for 100 becomes 128 and is then raised to 512.
  MInt64 size = (static_cast<MInt64>(bufferSize) + 63) / 64 * 64;
  if (size < kMinBuffer) size = kMinBuffer;
  MdBuffStream *bs = Allocate(memory, size);
  bool buffered = bs != MNull;
  // A buffer that is too large or cannot be allocated is not an error: the record works
  // unbuffered, and only failing to get the bare record is reported.
  if (!buffered) bs = Allocate(memory, 0);
  if (bs == MNull) return QM_ERR_NO_MEMORY;
  bs->stream = stream;
  bs->memory = memory;
  bs->buffered = buffered ? 1 : 0;
  bs->direction = direction;
  bs->buffer = buffered ? reinterpret_cast<MByte *>(bs + 1) : MNull;
  bs->bufferSize = buffered ? static_cast<MLong>(size) : 0;
  bs->valid = 0;
  bs->pos = 0;
  // Buffering starts wherever the stream stands now, not at its beginning.
  bs->bufferAt = MStreamTell(stream);
  *record = bs;
  return QM_OK;
}

MLong MdBSRead(MdBuffStream *bs, MVoid *buffer, MLong count) {
  if (bs == MNull || buffer == MNull || count <= 0 || bs->direction != MD_BS_READ) return 0;
  if (!bs->buffered) return MStreamRead(bs->stream, buffer, count);
  MByte *out = static_cast<MByte *>(buffer);
  MLong available = bs->valid - bs->pos;
  if (count <= available) {
    MMemCpy(out, bs->buffer + bs->pos, static_cast<MDWord>(count));
    bs->pos += count;
    return count;
  }
  if (count > bs->bufferSize) {
    // Too large for the buffer: straight from the stream at the logical position.
    MLong at = bs->bufferAt + bs->pos;
    // The stream is ahead of the reader by the unread bytes, so it must go back before the direct
    // read. Those bytes are then read again from the stream.
    if (MStreamSeek(bs->stream, STREAM_BEGIN, at) != 0) return 0;
    MLong got = MStreamRead(bs->stream, out, count);
    Restart(bs);
    return got < 0 ? 0 : got;
  }
  // Keep the unread bytes, then fill the rest of the buffer.
  MMemMove(bs->buffer, bs->buffer + bs->pos, static_cast<MDWord>(available));
  // The logical position bufferAt + pos stays the same. With bufferAt 1000, valid 512 and pos 500,
  // a read of 20 keeps 12 bytes, sets bufferAt to 1500, refills behind them and ends with pos 20.
  bs->bufferAt += bs->pos;
  bs->valid = available;
  bs->pos = 0;
  MLong got = MStreamRead(bs->stream, bs->buffer + bs->valid, bs->bufferSize - bs->valid);
  if (got > 0) bs->valid += got;
  // At the end of the stream the refill may fall short, and the caller gets what there is.
  MLong n = count < bs->valid ? count : bs->valid;
  MMemCpy(out, bs->buffer, static_cast<MDWord>(n));
  bs->pos = n;
  return n;
}

MLong MdBSWrite(MdBuffStream *bs, const MVoid *buffer, MLong count) {
  if (bs == MNull || buffer == MNull || count <= 0 || bs->direction != MD_BS_WRITE) return 0;
  if (!bs->buffered) return MStreamWrite(bs->stream, buffer, count);
  if (count > bs->bufferSize - bs->valid) {
    // Older bytes must reach the stream before newer ones, so the buffer is emptied before a large
    // write bypasses it.
    if (!WritePending(bs)) return 0;
    if (count > bs->bufferSize) {
      MLong wrote = MStreamWrite(bs->stream, buffer, count);
      if (wrote > 0) bs->bufferAt += wrote;
      return wrote < 0 ? 0 : wrote;
    }
  }
  MMemCpy(bs->buffer + bs->valid, buffer, static_cast<MDWord>(count));
  bs->valid += count;
  if (bs->valid == bs->bufferSize && !WritePending(bs)) return 0;
  return count;
}

MLong MdBSSeek(MdBuffStream *bs, MDWord origin, MLong offset) {
  if (bs == MNull) return 1;
  if (!bs->buffered) return MStreamSeek(bs->stream, origin, offset) == 0 ? 0 : 1;
  // Pending bytes belong at the old position and must go out before the stream moves.
  if (!WritePending(bs)) return 1;
  if (bs->direction == MD_BS_READ) {
    MInt64 target = -1;
    if (origin == STREAM_BEGIN) target = offset;
    if (origin == STREAM_CUR) target = static_cast<MInt64>(bs->bufferAt) + bs->pos + offset;
    // A target inside the buffer moves only pos. The end counts as inside: with bufferAt 1000 and
    // valid 512, target 1512 gives pos 512 and the next read refills. Other origins keep target at
    // -1 and go to the stream.
    if (target >= bs->bufferAt && target <= static_cast<MInt64>(bs->bufferAt) + bs->valid) {
      bs->pos = static_cast<MLong>(target - bs->bufferAt);
      return 0;
    }
    if (origin == STREAM_CUR) {
      // The stream stands at the buffer's end, not at the logical position.
      if (target < 0 || target > 0x7FFFFFFF) return 1;
      origin = STREAM_BEGIN;
      offset = static_cast<MLong>(target);
    }
    MLong st = MStreamSeek(bs->stream, origin, offset);
    // Runs after a failed seek too, since the buffered bytes are dropped and bufferAt must match
    // the stream.
    Restart(bs);
    return st == 0 ? 0 : 1;
  }
  MLong st = MStreamSeek(bs->stream, origin, offset);
  bs->bufferAt = MStreamTell(bs->stream);
  return st == 0 ? 0 : 1;
}

MLong MdBSTell(MdBuffStream *bs) {
  if (bs == MNull || (bs->direction != MD_BS_READ && bs->direction != MD_BS_WRITE)) return -1;
  if (!bs->buffered) return MStreamTell(bs->stream);
  // The logical position differs from the stream's own: a reader is behind it by the unread bytes,
  // a writer ahead of it by the pending ones.
  return bs->direction == MD_BS_READ ? bs->bufferAt + bs->pos : bs->bufferAt + bs->valid;
}

MLong MdBSGetSize(MdBuffStream *bs) {
  if (bs == MNull) return -1;
  // Pending bytes go out first so that the stream can count them in its size.
  WritePending(bs);
  return MStreamGetSize(bs->stream);
}

MLong MdBSFlush(MdBuffStream *bs) {
  if (bs == MNull) return 0;
  if (!WritePending(bs)) return 0;
  return MStreamFlush(bs->stream);
}

MRESULT MdBSUninit(MdBuffStream *bs) {
  if (bs == MNull) return QM_OK;
  bool ok = WritePending(bs);
  // The record is freed even when the write failed, so it must not be used again after either
  // result. The stream stays open for its owner.
  MMemFree(bs->memory, bs);
  return ok ? QM_OK : QM_ERR_WRITE;
}

MBool MdNeedWriteToStream(MdBuffStream *bs) {
  return bs != MNull && bs->buffered && bs->direction == MD_BS_WRITE && bs->valid > 0 ? MTrue : MFalse;
}

MLong MdBuffToStream(MdBuffStream *bs) {
  if (bs == MNull) return 1;
  return WritePending(bs) ? 0 : 1;
}
