/*
 * qmmgr.h - the codec memory context: the memory handle that codecs allocate
 * from, and an internal-RAM manager slot that this library never fills (fast
 * requests go to the same memory handle).
 */
#ifndef QMMGR_H
#define QMMGR_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

typedef struct __tag_mmgr {
  MHandle hMemoryMgr; /* heap of every allocation through the context */
  MHandle hIramMgr;   /* internal-RAM manager; always null */
} MMgr;

/* Allocates and clears the context on hMemoryMgr; 0, or 4 (out untouched). */
QM_API MRESULT MMgrInit(MHandle hMemoryMgr, MMgr **ppMgr);
/* Releases the context on its own handle; a null context is accepted. */
QM_API MRESULT MMgrUninit(MMgr *pMgr);
/* Null for a null context or a size of 0 or less. */
QM_API MVoid *MMgrAlloc(MMgr *pMgr, MLong size);
QM_API MVoid *MMgrAllocFast(MMgr *pMgr, MLong size);
QM_API MVoid MMgrFree(MMgr *pMgr, MVoid *p);
/* Records nothing: the library has no internal-RAM manager. 2 for null. */
QM_API MRESULT MMgrSetIramMgr(MMgr *pMgr, MHandle hIramMgr);
QM_API MRESULT MMgrGetIramMgr(MMgr *pMgr, MHandle *phIramMgr);
QM_API MRESULT MMgrGetMemContext(MMgr *pMgr, MHandle *phMemoryMgr);

QM_EXTERN_C_END

#endif /* QMMGR_H */
