// A small buffered stream over a platform stream, for readers that ask for
// a few bytes at a time (the APP0 probe reads two bytes per call).
#ifndef CODECS_EXIF_BUFF_STREAM_H
#define CODECS_EXIF_BUFF_STREAM_H

#include "qmcomdef.h"
#include "qmstream.h"

#define MD_BS_READ 1
#define MD_BS_WRITE 2

struct MdBuffStream {
  HMSTREAM stream;  // not owned
  MHandle memory;   // the handle the record was allocated on
  MLong buffered;   // 1, or 0 when every call goes straight to the stream
  MLong direction;  // MD_BS_READ or MD_BS_WRITE
  MByte *buffer;    // follows the record in the same allocation
  MLong bufferSize;
  MLong valid;      // bytes in the buffer (read: filled; write: pending)
  MLong bufferAt;   // stream position of the buffer's first byte
  MLong pos;        // next byte inside the buffer (read records)
};

// 2 for a null stream or out pointer, a size of 0 or less or another
// direction; 4 when not even an unbuffered record can be allocated. The
// buffer size is rounded up to a multiple of 64, at least 512.
MRESULT MdBSInit(HMSTREAM stream, MLong direction, MHandle memory, MLong bufferSize, MdBuffStream **record);
// Bytes moved (0 on failure and for a write on a read record).
MLong MdBSRead(MdBuffStream *bs, MVoid *buffer, MLong count);
MLong MdBSWrite(MdBuffStream *bs, const MVoid *buffer, MLong count);
// 0, or 1 when pending bytes cannot be written or the stream cannot seek.
MLong MdBSSeek(MdBuffStream *bs, MDWord origin, MLong offset);
MLong MdBSTell(MdBuffStream *bs);
MLong MdBSGetSize(MdBuffStream *bs);
MLong MdBSFlush(MdBuffStream *bs);
// Writes pending bytes and frees the record: 0, or QM_ERR_WRITE.
MRESULT MdBSUninit(MdBuffStream *bs);
// 1 for a buffered write record with pending bytes.
MBool MdNeedWriteToStream(MdBuffStream *bs);
// Writes the pending bytes: 0, or 1 when the stream did not take them all.
MLong MdBuffToStream(MdBuffStream *bs);

#endif  // CODECS_EXIF_BUFF_STREAM_H
