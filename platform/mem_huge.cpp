// Huge memory: always the process heap, whatever handle the caller passes.
#include "qmmem.h"

extern "C" {

QM_API MVoid *MHugeMemAlloc(MHandle hMemMgr, MDWord size) { return MMemAlloc(MNull, size); }

QM_API MVoid MHugeMemFree(MHandle hMemMgr, MVoid *p) { MMemFree(MNull, p); }

QM_API MVoid *MHugeMemReAlloc(MHandle hMemMgr, MVoid *p, MDWord size) { return MMemRealloc(MNull, p, size); }

QM_API MVoid *MHugeMemLock(MHandle hMemMgr, MVoid *p) { return p; }

QM_API MVoid MHugeMemUnlock(MHandle hMemMgr, MVoid *p) {}

} // extern "C"
