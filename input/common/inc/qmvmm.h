/*
 * qmvmm.h - the virtual memory manager: blocks of memory in five priorities
 * held within a memory budget by writing unlocked blocks out to swap files in
 * a storage folder and reading them back when they are locked again.
 *
 * A block takes memory only while it is resident; its data is allocated at
 * its first lock. Lock a block to get its address, unlock it when done and
 * say whether it was changed.
 *
 * Results: 0 success, 2 bad argument, 4 no memory or over budget, 5 storage
 * path already set, 0x1006 a swap file read failed or differs, 0x1007 a swap
 * file write failed, 0x1008 a file cannot be created or opened; a notify
 * callback's own result passes through.
 */
#ifndef QMVMM_H
#define QMVMM_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

#define VMM_PRIORITY_COUNT 5 /* priorities 0 to 4 */

/* What VMM_GetInfo reports. */
typedef struct __tag_vmm_info {
  MDWord dwMaxMem;       /* memory budget */
  MDWord dwStorageSpace; /* bytes allowed beyond the budget */
  MDWord dwMemUsed;      /* bytes of resident block data */
  MDWord dwDiskUsed;     /* bytes of block data held in swap files */
  MDWord dwLockedMem;    /* bytes of locked, resident blocks */
} VMMInfo;

/* Asked for memory when swapping cannot make enough room: reason 0 and the
 * resident bytes still above the target. 0 asks the manager to try again;
 * any other result is returned to the caller. */
typedef MRESULT (*VMMNotifyFn)(MLong lReason, MDWord dwBytes, MVoid *pUser);

/* A manager with budget and storage space 0x7FFFFFFF and no storage path. */
QM_API MRESULT VMM_Create(MHandle hMemoryMgr, MHandle *phVMM);
/* Releases every block, deleting its swap file. */
QM_API MVoid VMM_Destroy(MHandle hVMM);

/* The folder for swap files; set once (again only after a failed attempt).
 * A trailing '/' is dropped. A probe file is written, read back and deleted:
 * 0x1008 when it cannot be created or reopened, 0x1007 for a short write,
 * 0x1006 for a short or different read. Blocks allocated before the path is
 * set are never swapped. */
QM_API MRESULT VMM_SetStoragePath(MHandle hVMM, const MChar *pszPath);
QM_API MRESULT VMM_SetStorageSpace(MHandle hVMM, MDWord dwBytes);
/* 1 when a storage path is set. */
QM_API MBool VMM_IsSetStorageSpace(MHandle hVMM);
/* Lowering the budget below the resident bytes swaps first; the budget
 * changes only when that succeeds. */
QM_API MRESULT VMM_SetMaxMem(MHandle hVMM, MDWord dwBytes);
QM_API MRESULT VMM_SetNotify(MHandle hVMM, VMMNotifyFn fnNotify, MVoid *pUser);

/* A new unlocked, non-resident block. */
QM_API MRESULT VMM_Alloc(MHandle hVMM, MDWord dwSize, MDWord dwPriority, MHandle *phBlock);
/* Makes the block resident with its contents and locks it. A block that never
 * held data reads as zeros. */
QM_API MRESULT VMM_Lock(MHandle hVMM, MHandle hBlock, MVoid **ppData);
/* The same for a caller that overwrites the whole block: nothing is read
 * back, and any swap-file copy is dropped. */
QM_API MRESULT VMM_Lock2(MHandle hVMM, MHandle hBlock, MVoid **ppData);
/* bChanged drops the swap-file copy of a resident block. */
QM_API MRESULT VMM_Unlock(MHandle hVMM, MHandle hBlock, MBool bChanged);
QM_API MRESULT VMM_Free(MHandle hVMM, MHandle hBlock);
QM_API MRESULT VMM_SetPriority(MHandle hVMM, MHandle hBlock, MDWord dwPriority);
QM_API MRESULT VMM_GetInfo(MHandle hVMM, VMMInfo *pInfo);

/* Swap-file bytes read and written since the last reset, and since creation;
 * each output may be null. */
QM_API MRESULT VMM_ReadWriteReset(MHandle hVMM);
QM_API MRESULT VMM_ReadWriteGetBytes(MHandle hVMM, MDWord *pdwRead, MDWord *pdwWritten);
QM_API MRESULT VMM_ReadWriteGetTotalBytes(MHandle hVMM, MDWord *pdwRead, MDWord *pdwWritten);

QM_EXTERN_C_END

#endif /* QMVMM_H */
