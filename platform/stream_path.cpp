// File operations by path.
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/safe_replace.h"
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

// The copy goes through the destination's safe replace: a short write, a
// read error or a failed flush or close fails the copy and leaves an existing
// destination with its old bytes. A destination that is the source itself
// (the same path, another spelling of it, a hard link) is refused before
// anything is written.
MBool MStreamFileCopyS(const MChar *destination, const MChar *source, MDWord reserved) {
  (void)reserved;
  if (!destination) return 0;
  HMSTREAM in = MStreamOpenFromFileS(source, STREAM_READ);
  if (!in) return 0;
  struct stat from, to;
  if (fstat(fileno(qm::StreamFile(in)), &from) != 0 ||
      (stat(destination, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)) {
    MStreamClose(in);
    return 0;
  }
  QMSafeReplace replace;
  HMSTREAM out;
  if (QMSafeReplaceBegin(&replace, destination, &out) != QM_OK) {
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
  if (!ok) {
    QMSafeReplaceAbort(&replace);
    return 0;
  }
  return QMSafeReplaceCommit(&replace) == QM_OK ? 1 : 0;
}

HMSTREAM MStreamFileCreateW(const MWord *path) { return MStreamOpenFromFileW(path, STREAM_WRITE); }

MBool MStreamFileExistsW(const MWord *path) {
  return OpenedThenClosed(MStreamOpenFromFileW(path, STREAM_READ));
}
