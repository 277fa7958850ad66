// Stream primitives of the in-place JPEG edits.
#include "codecs/exif/jpeg_file_io.h"

#include "qmmem.h"

// Moves, fills and copies stream data in pieces through a buffer the caller owns, so a range
// larger than memory can be handled. An edit gets its buffer from _AllocBuffer, passes it with the
// size obtained to the piecewise functions, and ends with FinishWrites. Each function stops at the
// first short read, short write or failed seek, which can leave a range partly written.
MByte *_AllocBuffer(MLong *size) {
  if (size == MNull) return MNull;
  for (MLong n = *size; n > 0; n /= 2) {
    MByte *p = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(n)));
    if (p != MNull) {
      *size = n;
      return p;
    }
  }
  *size = 0;
  return MNull;
}

MVoid _FreeBuffer(MByte *buffer) {
  if (buffer != MNull) MMemFree(MNull, buffer);
}

MLong ReadWord(HMSTREAM stream) {
  MByte w[2];
  if (MStreamRead(stream, w, 2) != 2) return QM_ERR_READ;
  return (w[0] << 8) | w[1];
}

MRESULT MoveFileData(HMSTREAM stream, MLong source, MLong length, MLong destination, MByte *buffer,
                     MLong bufferSize) {
  if (length <= 0) return QM_OK;
  if (stream == MNull || buffer == MNull || bufferSize <= 0) return QM_ERR_BAD_ARG;
  const bool forward = destination > source;
  for (MLong done = 0; done < length;) {
    // Moving 100 bytes from 10 to 30 with a 40-byte buffer takes offsets 60, 20 and 0, the last
    // piece being 20 bytes. Going upward would overwrite bytes 50 to 69 before they were read.
    MLong piece = length - done < bufferSize ? length - done : bufferSize;
    // Moving forward, the last piece goes first, so no byte is overwritten
    // before it is read; moving back, the first.
    MLong offset = forward ? length - done - piece : done;
    if (MStreamSeek(stream, STREAM_BEGIN, source + offset) != 0) return QM_ERR_SEEK;
    if (MStreamRead(stream, buffer, piece) != piece) return QM_ERR_READ;
    if (MStreamSeek(stream, STREAM_BEGIN, destination + offset) != 0) return QM_ERR_SEEK;
    if (MStreamWrite(stream, buffer, piece) != piece) return QM_ERR_WRITE;
    done += piece;
  }
  return QM_OK;
}

namespace qmexif {

MRESULT WriteAt(HMSTREAM stream, MLong position, const MVoid *data, MLong size) {
  if (MStreamSeek(stream, STREAM_BEGIN, position) != 0 || MStreamTell(stream) != position) return QM_ERR_SEEK;
  return MStreamWrite(stream, data, size) == size ? QM_OK : QM_ERR_WRITE;
}

MRESULT WriteRepeated(HMSTREAM stream, MByte value, MInt64 count, MByte *buffer, MLong bufferSize) {
  if (count <= 0) return QM_OK;
  // The buffer is filled once and written repeatedly, so bufferSize must be above 0 for the loop
  // to advance.
  MMemSet(buffer, value, static_cast<MDWord>(bufferSize));
  while (count > 0) {
    MLong piece = count < bufferSize ? static_cast<MLong>(count) : bufferSize;
    if (MStreamWrite(stream, buffer, piece) != piece) return QM_ERR_WRITE;
    count -= piece;
  }
  return QM_OK;
}

MRESULT CopyRange(HMSTREAM source, MLong from, MInt64 count, HMSTREAM destination, MByte *buffer,
                  MLong bufferSize) {
  for (MInt64 done = 0; done < count;) {
    MLong piece = count - done < bufferSize ? static_cast<MLong>(count - done) : bufferSize;
    // Only the source is positioned for each piece; the destination runs on from where it stands,
    // so the two must be streams with separate positions.
    if (MStreamSeek(source, STREAM_BEGIN, static_cast<MLong>(from + done)) != 0) return QM_ERR_SEEK;
    if (MStreamRead(source, buffer, piece) != piece) return QM_ERR_READ;
    if (MStreamWrite(destination, buffer, piece) != piece) return QM_ERR_WRITE;
    done += piece;
  }
  return QM_OK;
}

MRESULT FinishWrites(HMSTREAM stream) { return MStreamFlush(stream) == 1 ? QM_OK : QM_ERR_WRITE; }

}  // namespace qmexif
