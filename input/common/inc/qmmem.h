/*
 * qmmem.h - memory on a handle (process heap or static heap), byte blocks,
 * huge memory, executable code blocks and the no-op timestamp and mutex
 * entry points.
 */
#ifndef QMMEM_H
#define QMMEM_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

/* Memory on a handle: 0 is the process heap, any other value a static heap
 * made by MMemMgrCreate inside a block the caller owns. */
QM_API MVoid *MMemAlloc(MHandle hMemMgr, MDWord size);
QM_API MVoid MMemFree(MHandle hMemMgr, MVoid *p);
QM_API MVoid *MMemRealloc(MHandle hMemMgr, MVoid *p, MDWord size);
QM_API MHandle MMemMgrCreate(MVoid *block, MLong blockSize);
QM_API MVoid MMemMgrDestroy(MHandle hMemMgr);

/* The static heap's own entry points. */
QM_API MVoid *MMemAllocStatic(MHandle hHeap, MDWord size);
QM_API MVoid MMemFreeStatic(MHandle hHeap, MVoid *p);
QM_API MVoid *MMemReallocStatic(MHandle hHeap, MVoid *p, MDWord size);

/* Byte blocks, as libc's memset, memcpy, memmove and memcmp. */
QM_API MVoid *MMemSet(MVoid *dst, MByte value, MDWord len);
QM_API MVoid *MMemCpy(MVoid *dst, const MVoid *src, MDWord len);
QM_API MVoid *MMemMove(MVoid *dst, const MVoid *src, MDWord len);
QM_API MLong MMemCmp(const MVoid *a, const MVoid *b, MDWord len);

/* Huge memory: always the process heap; the handle is ignored. */
QM_API MVoid *MHugeMemAlloc(MHandle hMemMgr, MDWord size);
QM_API MVoid MHugeMemFree(MHandle hMemMgr, MVoid *p);
QM_API MVoid *MHugeMemReAlloc(MHandle hMemMgr, MVoid *p, MDWord size);
QM_API MVoid *MHugeMemLock(MHandle hMemMgr, MVoid *p);
QM_API MVoid MHugeMemUnlock(MHandle hMemMgr, MVoid *p);

/* Executable code blocks for machine code written at run time. */
typedef struct __tag_code_block {
  MVoid *pAddress;
  MDWord dwSize;
} MCodeBlock;

QM_API MCodeBlock *MCodeAlloc(MDWord size);
QM_API MVoid *MCodeLock(MCodeBlock *block, MDWord length);
QM_API MLong MCodeUnlock(MCodeBlock *block);
QM_API MVoid MCodeFree(MCodeBlock *block);

/* The library measures no time and takes no locks: these return at once. */
QM_API MVoid MGetCurTimeStamp(MVoid);
QM_API MVoid MMutexCreate(MVoid);
QM_API MVoid MMutexLock(MVoid);
QM_API MVoid MMutexUnlock(MVoid);
QM_API MVoid MMutexDestroy(MVoid);

QM_EXTERN_C_END

#endif /* QMMEM_H */
