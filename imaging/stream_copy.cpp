// MdUtilCopyStream: the whole of one stream appended to another through one
// buffer of the source's size.
#include "qmimgfile.h"
#include "qmmem.h"

namespace {

// Reads or writes count bytes, continuing a short transfer where it stopped;
// false when a call moves nothing (end of stream or failure).
template <class Op>
bool Whole(Op op, MByte *buffer, MLong count) {
  for (MLong done = 0; done < count;) {
    const MLong n = op(buffer + done, count - done);
    if (n <= 0 || n > count - done) return false;
    done += n;
  }
  return true;
}

}  // namespace

QM_API MRESULT MdUtilCopyStream(HMSTREAM hSource, HMSTREAM hTarget) {
  if (hSource == MNull) return QM_ERR_BAD_ARG;
  if (hTarget == MNull) return QM_OK;
  if (MStreamSeek(hSource, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  const MLong size = MStreamGetSize(hSource);
  if (size <= 0) return QM_OK;
  MByte *buffer = static_cast<MByte *>(MMemAlloc(MNull, size));
  if (buffer == MNull) return QM_ERR_NO_MEMORY;
  MRESULT res = QM_OK;
  if (!Whole([&](MByte *p, MLong n) { return MStreamRead(hSource, p, n); }, buffer, size)) res = QM_ERR_READ;
  else if (!Whole([&](MByte *p, MLong n) { return MStreamWrite(hTarget, p, n); }, buffer, size)) res = QM_ERR_WRITE;
  // A file stream takes small writes into its buffer and fails only when
  // that is written out.
  else if (MStreamFlush(hTarget) != 1) res = QM_ERR_WRITE;
  MMemFree(MNull, buffer);
  return res;
}
