/*
 * qmmem.h - memory on a handle (process heap or static heap), byte blocks,
 * huge memory, executable code blocks and the no-op timestamp and mutex
 * entry points.
 */
#ifndef QMMEM_H
#define QMMEM_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

/* The library measures no time and takes no locks: these return at once. */
QM_API MVoid MGetCurTimeStamp(MVoid);
QM_API MVoid MMutexCreate(MVoid);
QM_API MVoid MMutexLock(MVoid);
QM_API MVoid MMutexUnlock(MVoid);
QM_API MVoid MMutexDestroy(MVoid);

QM_EXTERN_C_END

#endif /* QMMEM_H */
