// The safe replace of a file through "<target>_tmp" (see safe_replace.h).
#include "platform/safe_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/stream_file.h"
#include "platform/stream_record.h"
#include "qmmem.h"

namespace {

const char kTempSuffix[] = "_tmp";

int CreateExclusive(const MChar *path, mode_t mode) {
  int fd;
  do {
    fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The temporary, created exclusively; a regular file already there (left by
// an interrupted replace) is removed once. Anything else there stays.
int CreateTemporary(const MChar *path, mode_t mode) {
  int fd = CreateExclusive(path, mode);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || unlink(path) != 0) return -1;
  return CreateExclusive(path, mode);
}

// Removes the temporary only while the name still leads to the file created.
MVoid RemoveOwnTemporary(const QMSafeReplace *sr) {
  struct stat st;
  if (lstat(sr->pszTemp, &st) == 0 && static_cast<MUInt64>(st.st_dev) == sr->qwTempDevice &&
      static_cast<MUInt64>(st.st_ino) == sr->qwTempInode)
    unlink(sr->pszTemp);
}

MVoid Release(QMSafeReplace *sr) {
  if (sr->pszTarget) MMemFree(MNull, sr->pszTarget);
  memset(sr, 0, sizeof(*sr));
}

}  // namespace

MRESULT QMSafeReplaceBegin(QMSafeReplace *sr, const MChar *targetPath, HMSTREAM *writeStream) {
  if (writeStream) *writeStream = MNull;
  if (sr) memset(sr, 0, sizeof(*sr));
  if (!sr || !targetPath || !writeStream || targetPath[0] == '\0') return QM_ERR_BAD_ARG;
  // A target that is a link is replaced where it leads, so that the link
  // stays (a dangling one is replaced itself).
  MChar resolved[PATH_MAX];
  struct stat link;
  if (lstat(targetPath, &link) == 0 && S_ISLNK(link.st_mode) && realpath(targetPath, resolved))
    targetPath = resolved;
  const size_t n = strlen(targetPath);
  if (n > 0x7FFFFFF) return QM_ERR_BAD_ARG;
  MChar *names = static_cast<MChar *>(MMemAlloc(MNull, static_cast<MDWord>(2 * n + sizeof(kTempSuffix) + 1)));
  if (!names) return QM_ERR_NO_MEMORY;
  sr->pszTarget = names;
  sr->pszTemp = names + n + 1;
  memcpy(sr->pszTarget, targetPath, n + 1);
  memcpy(sr->pszTemp, targetPath, n);
  memcpy(sr->pszTemp + n, kTempSuffix, sizeof(kTempSuffix));

  // An existing target lends its permission bits; a new file gets the
  // default mode (0666 less the umask), as any created file would.
  struct stat target;
  const bool exists = stat(targetPath, &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) {
    Release(sr);
    return QM_ERR_OPEN;
  }
  const int fd = CreateTemporary(sr->pszTemp, exists ? 0600 : 0666);
  struct stat created;
  if (fd < 0 || fstat(fd, &created) != 0) {
    if (fd >= 0) close(fd);  // cannot happen in practice; the name is not known to be ours
    Release(sr);
    return QM_ERR_OPEN;
  }
  sr->qwTempDevice = static_cast<MUInt64>(created.st_dev);
  sr->qwTempInode = static_cast<MUInt64>(created.st_ino);
  // Widening may be refused (a file system without modes); the temporary
  // then keeps 0600, which is never wider than asked.
  if (exists) (void)fchmod(fd, target.st_mode & 0777);
  sr->hStream = qm::StreamFromDescriptor(fd, STREAM_W_PLUS);
  if (!sr->hStream) {
    RemoveOwnTemporary(sr);
    Release(sr);
    return QM_ERR_NO_MEMORY;
  }
  *writeStream = sr->hStream;
  return QM_OK;
}

MRESULT QMSafeReplaceCommit(QMSafeReplace *sr) {
  if (!sr) return QM_ERR_BAD_ARG;
  if (!sr->hStream) {
    Release(sr);
    return QM_ERR_BAD_ARG;
  }
  // A write error seen earlier, a flush or a close that fails (a full disk
  // shows here) all stop the rename.
  bool ok = !ferror(qm::StreamFile(sr->hStream)) && MStreamFlush(sr->hStream) == 1;
  if (MStreamClose(sr->hStream) != 1) ok = false;
  sr->hStream = MNull;
  if (ok && rename(sr->pszTemp, sr->pszTarget) == 0) {
    Release(sr);
    return QM_OK;
  }
  RemoveOwnTemporary(sr);
  Release(sr);
  return QM_ERR_WRITE;
}

MVoid QMSafeReplaceAbort(QMSafeReplace *sr) {
  if (!sr) return;
  if (sr->hStream) {
    MStreamClose(sr->hStream);
    sr->hStream = MNull;
    RemoveOwnTemporary(sr);
  }
  Release(sr);
}
