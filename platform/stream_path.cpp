// File operations by path.
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/stream_record.h"
#include "platform/utf8_path.h"
#include "qmmem.h"

namespace {

// A file exists when it opens for reading; the stream is closed again.
MBool OpenedThenClosed(HMSTREAM s) {
  if (!s) return 0;
  MStreamClose(s);
  return 1;
}

}  // namespace

MBool MStreamFileDeleteS(const MChar *path) { return (path && remove(path) == 0) ? 1 : 0; }

MBool MStreamFileMoveS(const MChar *newPath, const MChar *oldPath) {
  return (newPath && oldPath && rename(oldPath, newPath) == 0) ? 1 : 0;
}

MBool MStreamFileRenameS(const MChar *oldPath, const MChar *newPath) {
  return MStreamFileMoveS(newPath, oldPath);
}

MDWord MStreamFileGetSizeS(const MChar *path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0xFFFFFFFFu;
  return static_cast<MDWord>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

HMSTREAM MStreamFileCreateS(const MChar *path) { return MStreamOpenFromFileS(path, STREAM_WRITE); }

MBool MStreamFileExistsS(const MChar *path) {
  return OpenedThenClosed(MStreamOpenFromFileS(path, STREAM_READ));
}

// A short write, a read error or a failed close is a failed copy: the
// destination may be incomplete and must not be taken as a copy.
MBool MStreamFileCopyS(const MChar *destination, const MChar *source, MDWord reserved) {
  (void)reserved;
  HMSTREAM in = MStreamOpenFromFileS(source, STREAM_READ);
  if (!in) return 0;
  HMSTREAM out = MStreamOpenFromFileS(destination, STREAM_WRITE);
  if (!out) {
    MStreamClose(in);
    return 0;
  }
  MByte buffer[1024];
  bool ok = true;
  for (;;) {
    MLong got = MStreamRead(in, buffer, sizeof(buffer));
    if (got <= 0) break;
    if (MStreamWrite(out, buffer, got) < got) {
      ok = false;
      break;
    }
  }
  if (ferror(qm::StreamFile(in))) ok = false;
  MStreamClose(in);
  if (!MStreamClose(out)) ok = false;
  return ok ? 1 : 0;
}

HMSTREAM MStreamFileCreateW(const MWord *path) { return MStreamOpenFromFileW(path, STREAM_WRITE); }

MBool MStreamFileExistsW(const MWord *path) {
  return OpenedThenClosed(MStreamOpenFromFileW(path, STREAM_READ));
}
