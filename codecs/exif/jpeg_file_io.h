// Stream primitives of the in-place JPEG edits: the work buffer, moving a
// range of the file, fills and copies. Failures are the stream codes
// QM_ERR_SEEK, QM_ERR_READ and QM_ERR_WRITE.
#ifndef CODECS_EXIF_JPEG_FILE_IO_H
#define CODECS_EXIF_JPEG_FILE_IO_H

#include "qmcomdef.h"
#include "qmstream.h"

// Size of the work buffer the edits ask for.
#define ME_WORK_BUFFER 32768

// Allocates up to *size bytes on the process heap, halving the size after
// each failure; *size gets the size obtained (0 with a null result).
MByte *_AllocBuffer(MLong *size);
MVoid _FreeBuffer(MByte *buffer);

// Two bytes as a big-endian number, or QM_ERR_READ when fewer come.
MLong ReadWord(HMSTREAM stream);

// Moves length bytes from source to destination inside the stream through
// the buffer, in pieces, so that overlapping ranges come out whole (from the
// end when moving forward). 0; 2 for a missing buffer; the stream codes.
MRESULT MoveFileData(HMSTREAM stream, MLong source, MLong length, MLong destination, MByte *buffer,
                     MLong bufferSize);

namespace qmexif {

// Seeks to the position and writes the bytes: 0 or the stream code.
MRESULT WriteAt(HMSTREAM stream, MLong position, const MVoid *data, MLong size);

// Writes count copies of the byte at the stream's position through the
// buffer (which it overwrites).
MRESULT WriteRepeated(HMSTREAM stream, MByte value, MInt64 count, MByte *buffer, MLong bufferSize);

// Copies count bytes of source from position from to the destination's
// position through the buffer.
MRESULT CopyRange(HMSTREAM source, MLong from, MInt64 count, HMSTREAM destination, MByte *buffer,
                  MLong bufferSize);

// Flushes the stream after the last write: 0, or QM_ERR_WRITE when the
// bytes cannot be written out.
MRESULT FinishWrites(HMSTREAM stream);

}  // namespace qmexif

#endif  // CODECS_EXIF_JPEG_FILE_IO_H
