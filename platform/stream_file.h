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

}  // namespace qm

#endif  // PLATFORM_STREAM_FILE_H
