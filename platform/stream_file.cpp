// File streams over libc's buffered files.
//
// A path is opened with open(2) first: without blocking (a FIFO planted at the
// path must not wait for a writer), and kept only when the descriptor is a
// regular file. The descriptor then becomes a buffered file.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/stream_file.h"
#include "platform/stream_record.h"
#include "platform/utf8_path.h"
#include "qmmem.h"

namespace {

// Must grant the same access as OpenFlags for each mode. fdopen does not truncate or create, so
// for "wb" that work is already done by the open flags.
const char *ModeText(MDWord mode) {
  switch (mode) {
    case STREAM_WRITE: return "wb";
    case STREAM_APPEND: return "ab";
    case STREAM_R_PLUS: return "rb+";
    case STREAM_W_PLUS: return "wb+";
    case STREAM_A_PLUS: return "ab+";
    default: return "rb";
  }
}

// STREAM_R_PLUS and the read-only default lack O_CREAT, so a missing file fails to open in those
// modes.
int OpenFlags(MDWord mode) {
  switch (mode) {
    case STREAM_WRITE: return O_WRONLY | O_CREAT | O_TRUNC;
    case STREAM_APPEND: return O_WRONLY | O_CREAT | O_APPEND;
    case STREAM_R_PLUS: return O_RDWR;
    case STREAM_W_PLUS: return O_RDWR | O_CREAT | O_TRUNC;
    case STREAM_A_PLUS: return O_RDWR | O_CREAT | O_APPEND;
    default: return O_RDONLY;
  }
}

// A position past 2147483647 becomes -1 instead of wrapping to a wrong value; a failed ftell,
// already -1, passes through the same way.
MLong NarrowPosition(long pos) { return (pos < 0 || pos > 0x7FFFFFFFL) ? -1 : static_cast<MLong>(pos); }

}  // namespace

namespace qm {

// The item size of 1 makes the result a byte count. A short count can mean end of file or an
// error; ferror on the FILE tells them apart.
MLong FileRead(MStreamRecord *r, MVoid *buffer, MLong count) {
  return static_cast<MLong>(fread(buffer, 1, static_cast<size_t>(count), static_cast<FILE *>(r->pData)));
}

MLong FileWrite(MStreamRecord *r, const MVoid *buffer, MLong count) {
  return static_cast<MLong>(fwrite(buffer, 1, static_cast<size_t>(count), static_cast<FILE *>(r->pData)));
}

MLong FileSeek(MStreamRecord *r, MDWord origin, MLong offset) {
  int whence = origin == STREAM_END ? SEEK_END : (origin == STREAM_CUR ? SEEK_CUR : SEEK_SET);
  return fseek(static_cast<FILE *>(r->pData), offset, whence) == 0 ? 0 : -1;
}

MLong FileTell(MStreamRecord *r) { return NarrowPosition(ftell(static_cast<FILE *>(r->pData))); }

// Measures by seeking to the end and back, so buffered writes are counted and the caller's
// position is kept. Failing to return to the old position also gives -1.
MLong FileGetSize(MStreamRecord *r) {
  FILE *f = static_cast<FILE *>(r->pData);
  long old = ftell(f);
  if (old < 0 || fseek(f, 0, SEEK_END) != 0) return -1;
  long end = ftell(f);
  if (fseek(f, old, SEEK_SET) != 0) return -1;
  return NarrowPosition(end);
}

MLong FileFlush(MStreamRecord *r) { return fflush(static_cast<FILE *>(r->pData)) == 0 ? 1 : 0; }

// The record is freed even when fclose fails, so the handle is dead either way. A result of 0 can
// mean that the last buffered bytes were not written.
MLong FileClose(MStreamRecord *r) {
  int rc = fclose(static_cast<FILE *>(r->pData));
  MMemFree(MNull, r);
  return rc == 0 ? 1 : 0;
}

}  // namespace qm

namespace qm {

int OpenRegularFile(const MChar *path, int flags, int createMode) {
  if (!path) return -1;
  int fd;
  // A signal can interrupt open before it finishes; only that error is retried.
  do {
    fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, createMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // Checking the descriptor, not the path, ensures the file tested is the one opened. F_SETFL
  // replaces the status flags as a whole, so O_APPEND must be passed again or append mode would be
  // lost while O_NONBLOCK is cleared.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Takes over fd in every case: a failure closes it here, and after success fclose does. The caller
// must not close it itself.
HMSTREAM StreamFromDescriptor(int fd, MDWord mode) {
  MStreamRecord *r = static_cast<MStreamRecord *>(MMemAlloc(MNull, sizeof(MStreamRecord)));
  FILE *f = r ? fdopen(fd, ModeText(mode)) : nullptr;
  if (!f) {
    if (r) MMemFree(MNull, r);
    close(fd);
    return MNull;
  }
  r->pData = f;
  r->dwKind = kStreamFile;
  r->lChunkLen = 0;
  r->lChunkPos = 0;
  r->pChunkList = nullptr;
  r->lDataSize = 0;
  return r;
}

}  // namespace qm

HMSTREAM MStreamOpenFromFileS(const MChar *path, MDWord mode) {
  // The process umask narrows 0666 for a newly created file; an existing file keeps its
  // permissions.
  const int fd = qm::OpenRegularFile(path, OpenFlags(mode), 0666);
  return fd < 0 ? MNull : qm::StreamFromDescriptor(fd, mode);
}

HMSTREAM MStreamOpenFromFileW(const MWord *path, MDWord mode) {
  char name[PATH_MAX];
  if (!qm::Utf16PathToUtf8(path, name, sizeof(name))) return MNull;
  return MStreamOpenFromFileS(name, mode);
}
