// Memory on a handle: handle 0 is the process heap, any other handle a static
// heap made by MMemMgrCreate.
#include <stdlib.h>

#include "qmmem.h"

extern "C" {

QM_API MVoid *MMemAlloc(MHandle hMemMgr, MDWord size) {
  if (hMemMgr != MNull) return MMemAllocStatic(hMemMgr, size);
  return malloc(size);
}

QM_API MVoid MMemFree(MHandle hMemMgr, MVoid *p) {
  if (p == MNull) return;
  if (hMemMgr != MNull) {
    MMemFreeStatic(hMemMgr, p);
    return;
  }
  free(p);
}

QM_API MVoid *MMemRealloc(MHandle hMemMgr, MVoid *p, MDWord size) {
  if (hMemMgr != MNull) {
    // The static heap's own resize refuses a null block; through the handle
    // a null block is a fresh allocation, as on the process heap.
    if (p == MNull) return MMemAllocStatic(hMemMgr, size);
    return MMemReallocStatic(hMemMgr, p, size);
  }
  // A null result means "failed, the old block is still valid", so size 0
  // must not reach realloc(), which may free the block.
  if (size == 0) return MNull;
  return realloc(p, size);
}

} // extern "C"
