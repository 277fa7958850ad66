// The stream functions: each passes to the file or memory form by the
// record's kind. A null stream, or a record of any other kind, moves nothing,
// releases nothing and reports failure.
#include "platform/stream_file.h"
#include "platform/stream_record.h"
#include "qmmem.h"

using qm::MStreamRecord;

namespace {

// A null handle gives 0, which is neither kind (1 and 2), so the switches below reach their
// default without reading a record.
MDWord KindOf(HMSTREAM s) { return s ? qm::StreamOf(s)->dwKind : 0; }

}  // namespace

MLong MStreamRead(HMSTREAM stream, MVoid *buffer, MLong count) {
  // Stopping a negative count here matters for files: the file form casts it to size_t, where -1
  // would become a huge length.
  if (!buffer || count <= 0) return 0;
  switch (KindOf(stream)) {
    case qm::kStreamFile: return qm::FileRead(qm::StreamOf(stream), buffer, count);
    case qm::kStreamMemory: return QMStreamMemRead(stream, buffer, count);
    default: return 0;
  }
}

MLong MStreamWrite(HMSTREAM stream, const MVoid *buffer, MLong count) {
  if (!buffer || count <= 0) return 0;
  switch (KindOf(stream)) {
    case qm::kStreamFile: return qm::FileWrite(qm::StreamOf(stream), buffer, count);
    case qm::kStreamMemory: return QMStreamMemWrite(stream, buffer, count);
    default: return 0;
  }
}

// Gives 0 on success, not the new position. An unknown origin depends on the kind: a file seeks
// from its beginning, a memory stream returns 1 and stays put.
MLong MStreamSeek(HMSTREAM stream, MDWord origin, MLong offset) {
  switch (KindOf(stream)) {
    case qm::kStreamFile: return qm::FileSeek(qm::StreamOf(stream), origin, offset);
    case qm::kStreamMemory: return QMStreamMemSeek(stream, origin, offset);
    default: return -1;
  }
}

MLong MStreamTell(HMSTREAM stream) {
  switch (KindOf(stream)) {
    case qm::kStreamFile: return qm::FileTell(qm::StreamOf(stream));
    case qm::kStreamMemory: return QMStreamMemTell(stream);
    default: return 0;
  }
}

MLong MStreamGetSize(HMSTREAM stream) {
  switch (KindOf(stream)) {
    case qm::kStreamFile: return qm::FileGetSize(qm::StreamOf(stream));
    case qm::kStreamMemory: return QMStreamMemGetSize(stream);
    default: return 0;
  }
}

// Only shortens, and only memory streams. With 100 bytes of data, a size of 40 gives 40, 200
// leaves 100 and -5 gives 0. The position is not moved and no chunk is freed.
MLong MStreamSetSize(HMSTREAM stream, MLong size) {
  if (KindOf(stream) != qm::kStreamMemory) return -1;
  MStreamRecord *r = qm::StreamOf(stream);
  if (size < r->lDataSize) r->lDataSize = size;
  if (r->lDataSize < 1) r->lDataSize = 0;
  return r->lDataSize;
}

MLong MStreamFlush(HMSTREAM stream) {
  switch (KindOf(stream)) {
    case qm::kStreamFile: return qm::FileFlush(qm::StreamOf(stream));
    // Memory writes go straight into the block or chunk, so nothing is waiting to be flushed.
    case qm::kStreamMemory: return 1;
    default: return 0;
  }
}

MLong MStreamClose(HMSTREAM stream) {
  switch (KindOf(stream)) {
    case qm::kStreamFile: return qm::FileClose(qm::StreamOf(stream));
    case qm::kStreamMemory: return QMStreamMemClose(stream);
    default: return 0;
  }
}

MLong MStreamCopy(HMSTREAM source, HMSTREAM destination, MLong count) {
  const MLong kBufferBytes = 131072;
  if (!source || !destination || count <= 0) return 0;
  MVoid *buffer = MMemAlloc(MNull, kBufferBytes);
  if (!buffer) return 0;
  MLong written = 0;
  MLong left = count;
  MLong previous = kBufferBytes;
  for (;;) {
    // A request never exceeds what is left: 300000 bytes go as 131072, 131072 and 37856. After a
    // short read, later requests keep that smaller length until less than a full buffer remains.
    const MLong want = left < kBufferBytes ? left : previous;
    const MLong got = MStreamRead(source, buffer, want);
    if (got <= 0) break;
    const MLong put = MStreamWrite(destination, buffer, got);
    written += put;
    // After a short write the source has already moved past bytes that never reached the
    // destination; the result counts only those written.
    if (put < got || got == left) break;
    left -= got;
    previous = got;
  }
  MMemFree(MNull, buffer);
  return written;
}
