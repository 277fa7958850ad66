// Operations of a file stream, called by the stream dispatch.
#ifndef PLATFORM_STREAM_FILE_H
#define PLATFORM_STREAM_FILE_H

#include "platform/stream_record.h"

namespace qm {

MLong FileRead(MStreamRecord *r, MVoid *buffer, MLong count);
MLong FileWrite(MStreamRecord *r, const MVoid *buffer, MLong count);
MLong FileSeek(MStreamRecord *r, MDWord origin, MLong offset);
MLong FileTell(MStreamRecord *r);
MLong FileGetSize(MStreamRecord *r);
MLong FileFlush(MStreamRecord *r);
MLong FileClose(MStreamRecord *r);  // also releases the record

// Opens a path with open(2) flags (O_NONBLOCK and O_CLOEXEC are added, and
// O_NONBLOCK cleared again once open); the descriptor, or -1 when it does
// not open or is not a regular file (a FIFO, a device, a folder).
int OpenRegularFile(const MChar *path, int flags, int createMode);
// A file stream over an open descriptor, with the buffering of the stream
// mode (STREAM_READ ... STREAM_A_PLUS). Null when no memory is left; the
// descriptor is closed then.
HMSTREAM StreamFromDescriptor(int fd, MDWord mode);

}  // namespace qm

#endif  // PLATFORM_STREAM_FILE_H
