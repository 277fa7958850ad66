// Executable code blocks: an anonymous private mapping that is written while
// read-write and then turned read-execute by MCodeUnlock.
#include <sys/mman.h>

#include "platform/code_block_flush.h"
#include "qmmem.h"

extern "C" {

QM_API MCodeBlock *MCodeAlloc(MDWord size) {
  if (size == 0) return MNull;
  MCodeBlock *block = static_cast<MCodeBlock *>(MMemAlloc(MNull, sizeof(MCodeBlock)));
  if (block == MNull) return MNull;
  void *p = mmap(MNull, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    MMemFree(MNull, block);
    return MNull;
  }
  block->pAddress = p;
  block->dwSize = size;
  return block;
}

QM_API MVoid *MCodeLock(MCodeBlock *block, MDWord length) {
  if (block == MNull || block->pAddress == MNull) return MNull;
  // Only the block's own pages are ours to lock.
  if (length > block->dwSize) return MNull;
  return mlock(block->pAddress, length) == 0 ? block->pAddress : MNull;
}

QM_API MLong MCodeUnlock(MCodeBlock *block) {
  if (block == MNull || block->pAddress == MNull) return -1;
  // Unlocking pages that were never locked is harmless; it must precede the
  // invalidating sync, which refuses locked pages.
  munlock(block->pAddress, block->dwSize);
  qm::FlushInstructionCache(block->pAddress, block->dwSize);
  // A block that did not become executable must not be reported ready.
  if (mprotect(block->pAddress, block->dwSize, PROT_READ | PROT_EXEC) != 0) return -1;
  return msync(block->pAddress, block->dwSize, MS_INVALIDATE | MS_SYNC) == 0 ? 0 : -1;
}

QM_API MVoid MCodeFree(MCodeBlock *block) {
  if (block == MNull) return;
  if (block->pAddress != MNull) munmap(block->pAddress, block->dwSize);
  MMemFree(MNull, block);
}

} // extern "C"
