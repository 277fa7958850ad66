// Swap files of the virtual memory manager. Each is created exclusively with a
// name that carries the process and the manager, so that two managers on one
// folder (or a stale file from an earlier run) never share a file.
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/vmm_internal.h"

namespace qmvmm {

namespace {

// Names tried before giving up when every one is taken.
const int kCreateAttempts = 64;
// Largest piece handed to one read or write call.
const MUInt64 kIoPiece = 1u << 30;

// Moves size bytes with read or write, a piece at a time, again after an
// interruption; stops at an error or end of file. The bytes moved.
template <class Byte, class Call>
MUInt64 TransferAll(int fd, Byte *p, MUInt64 size, Call call) {
  MUInt64 done = 0;
  while (done < size) {
    const MUInt64 piece = size - done < kIoPiece ? size - done : kIoPiece;
    const ssize_t n = call(fd, p + done, static_cast<size_t>(piece));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<MUInt64>(n);
  }
  return done;
}

}  // namespace

int CreateSwapFile(VMMContext *vmm, MChar *name) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const MDWord index = vmm->dwFileIndex++;
    const int n = snprintf(name, static_cast<size_t>(vmm->lNameSize) + 1, "%s/vmm_%u_%" PRIxPTR "_%u.tmp",
                           vmm->pszStoragePath, static_cast<unsigned>(getpid()),
                           reinterpret_cast<uintptr_t>(vmm), static_cast<unsigned>(index));
    if (n < 0 || n > vmm->lNameSize) break;
    int fd;
    do {
      fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  name[0] = '\0';
  return -1;
}

MUInt64 WriteAll(int fd, const MVoid *data, MUInt64 size) {
  return TransferAll(fd, static_cast<const MByte *>(data), size, write);
}

int OpenSwapFile(const MChar *name) {
  int fd;
  do {
    fd = open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

MUInt64 ReadAll(int fd, MVoid *data, MUInt64 size) {
  return TransferAll(fd, static_cast<MByte *>(data), size, read);
}

bool CloseFile(int fd) { return close(fd) == 0; }

MVoid RemoveFile(const MChar *name) {
  if (name != MNull && name[0] != '\0') unlink(name);
}

MVoid CountRead(VMMContext *vmm, MUInt64 bytes) {
  const MDWord b = static_cast<MDWord>(bytes);
  vmm->dwReadBytes += b;
  vmm->dwTotalReadBytes += b;
}

MVoid CountWrite(VMMContext *vmm, MUInt64 bytes) {
  const MDWord b = static_cast<MDWord>(bytes);
  vmm->dwWriteBytes += b;
  vmm->dwTotalWriteBytes += b;
}

}  // namespace qmvmm
