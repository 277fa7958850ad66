// Blocks of the virtual memory manager: allocation, locking with reload,
// unlocking, priorities, release, and swapping unlocked blocks out to their
// files when the budget needs room.
#include <string.h>

#include "platform/vmm_internal.h"
#include "qmmem.h"

namespace qmvmm {

namespace {

VMMContext *AsContext(MHandle h) { return static_cast<VMMContext *>(h); }

bool IsLocked(const VMMBlock *b) { return (b->dwFlags & kLocked) != 0; }

// Deletes the swap file copy of a block and gives its bytes back.
MVoid DropFileCopy(VMMContext *vmm, VMMBlock *b) {
  if (!b->bOnDisk) return;
  RemoveFile(b->pszFile);
  b->bOnDisk = MFalse;
  vmm->qwDiskUsed -= b->dwSize;
}

// Writes a resident block into a new swap file: QM_OK when it is all there,
// QM_ERR_OPEN when the file cannot be created (the folder was removed, made
// read-only or replaced), QM_ERR_WRITE when the write or close fails.
MRESULT WriteOut(VMMContext *vmm, VMMBlock *b) {
  const int fd = CreateSwapFile(vmm, b->pszFile);
  if (fd < 0) return QM_ERR_OPEN;
  const MUInt64 written = WriteAll(fd, b->pData, b->dwSize);
  CountWrite(vmm, written);
  const bool closed = CloseFile(fd);
  if (written != b->dwSize || !closed) {
    RemoveFile(b->pszFile);
    b->pszFile[0] = '\0';
    return QM_ERR_WRITE;
  }
  b->bOnDisk = MTrue;
  vmm->qwDiskUsed += b->dwSize;
  return QM_OK;
}

// One pass over the lists: 0 to 2 least recently locked first, 3 and 4 most
// recently locked first. No block loses its data before its file holds it.
MRESULT SwapPass(VMMContext *vmm, MUInt64 target) {
  if (vmm->qwMemUsed <= target) return QM_OK;
  if (vmm->pszStoragePath == MNull) return QM_ERR_NO_MEMORY;
  MRESULT fileFailure = QM_ERR_NO_MEMORY;  // a failed write outranks a failed create
  for (int p = 0; p < VMM_PRIORITY_COUNT; ++p) {
    const bool oldestFirst = p <= 2;
    VMMBlock *b = oldestFirst ? vmm->pLists[p] : vmm->pTails[p];
    while (b != MNull) {
      VMMBlock *next = oldestFirst ? b->pNext : b->pPrev;
      if (!IsLocked(b) && b->pData != MNull && b->pszFile != MNull) {
        const MRESULT written = b->bOnDisk ? QM_OK : WriteOut(vmm, b);
        if (written != QM_OK) {
          if (fileFailure != QM_ERR_WRITE) fileFailure = written;
        } else {
          MMemFree(vmm->hMemoryMgr, b->pData);
          b->pData = MNull;
          vmm->qwMemUsed -= b->dwSize;
          if (vmm->qwMemUsed <= target) return QM_OK;
        }
      }
      b = next;
    }
  }
  if (vmm->qwMemUsed <= target) return QM_OK;
  return fileFailure;
}

MRESULT CheckBlock(VMMContext *vmm, VMMBlock *b) {
  if (vmm == MNull || b == MNull || b->dwPriority >= VMM_PRIORITY_COUNT) return QM_ERR_BAD_ARG;
  return QM_OK;
}

MRESULT LockBlock(MHandle hVMM, MHandle hBlock, MVoid **ppData, bool reload) {
  VMMContext *vmm = AsContext(hVMM);
  VMMBlock *b = static_cast<VMMBlock *>(hBlock);
  if (ppData == MNull || CheckBlock(vmm, b) != QM_OK) return QM_ERR_BAD_ARG;
  if (b->pData == MNull) {
    const MUInt64 size = b->dwSize;
    if (vmm->dwMaxMem < vmm->qwMemUsed + size) {
      if (size > vmm->dwMaxMem) {
        Unlink(vmm, b);
        AppendToTail(vmm, b);
        return QM_ERR_NO_MEMORY;
      }
      const MRESULT rc = SwapTo(vmm, vmm->dwMaxMem - size);
      if (rc != QM_OK && rc != QM_ERR_NO_MEMORY) return rc;
      if (vmm->dwMaxMem < vmm->qwMemUsed + size) {
        Unlink(vmm, b);
        AppendToTail(vmm, b);
        return QM_ERR_NO_MEMORY;
      }
    }
    MVoid *data = MMemAlloc(vmm->hMemoryMgr, b->dwSize);
    if (data == MNull) return QM_ERR_NO_MEMORY;
    if (reload && b->bOnDisk && b->pszFile != MNull) {
      const int fd = OpenSwapFile(b->pszFile);
      MUInt64 got = 0;
      if (fd >= 0) {
        got = ReadAll(fd, data, size);
        CountRead(vmm, got);
        CloseFile(fd);
      }
      if (got != size) {
        MMemFree(vmm->hMemoryMgr, data);
        return QM_ERR_READ;
      }
    } else {
      // Nothing to reload: the block never held data (or its copy was
      // dropped for an overwrite); hand out zeros, not stale heap bytes.
      memset(data, 0, b->dwSize);
    }
    // A file copy stays valid until an unlock reports a change.
    b->pData = data;
    vmm->qwMemUsed += size;
  }
  // A caller that overwrites the whole block makes any file copy stale; left
  // in place it would come back at the next reload in place of the new data.
  if (!reload) DropFileCopy(vmm, b);
  b->dwFlags |= kLocked;
  *ppData = b->pData;
  Unlink(vmm, b);
  AppendToTail(vmm, b);
  return QM_OK;
}

}  // namespace

MVoid Unlink(VMMContext *vmm, VMMBlock *b) {
  const MDWord p = b->dwPriority;
  if (b->pPrev != MNull) {
    b->pPrev->pNext = b->pNext;
  } else {
    vmm->pLists[p] = b->pNext;
  }
  if (b->pNext != MNull) {
    b->pNext->pPrev = b->pPrev;
  } else {
    vmm->pTails[p] = b->pPrev;
  }
  b->pPrev = MNull;
  b->pNext = MNull;
}

MVoid AppendToTail(VMMContext *vmm, VMMBlock *b) {
  const MDWord p = b->dwPriority;
  b->pNext = MNull;
  b->pPrev = vmm->pTails[p];
  if (b->pPrev != MNull) {
    b->pPrev->pNext = b;
  } else {
    vmm->pLists[p] = b;
  }
  vmm->pTails[p] = b;
}

MRESULT SwapTo(VMMContext *vmm, MUInt64 target) {
  const MRESULT rc = SwapPass(vmm, target);
  if (rc != QM_ERR_NO_MEMORY || vmm->fnNotify == MNull) return rc;
  const MUInt64 above = vmm->qwMemUsed > target ? vmm->qwMemUsed - target : 0;
  const MRESULT asked =
      vmm->fnNotify(0, above > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<MDWord>(above), vmm->pNotifyUser);
  if (asked != QM_OK) return asked;
  return SwapPass(vmm, target);
}

MVoid ReleaseBlock(VMMContext *vmm, VMMBlock *b) {
  if (b->pData != MNull) {
    MMemFree(vmm->hMemoryMgr, b->pData);
    vmm->qwMemUsed -= b->dwSize;
  }
  DropFileCopy(vmm, b);
  MMemFree(vmm->hMemoryMgr, b->pszFile);
  MMemFree(vmm->hMemoryMgr, b);
}

}  // namespace qmvmm

using qmvmm::VMMBlock;
using qmvmm::VMMContext;

extern "C" {

QM_API MRESULT VMM_Alloc(MHandle hVMM, MDWord dwSize, MDWord dwPriority, MHandle *phBlock) {
  VMMContext *vmm = qmvmm::AsContext(hVMM);
  if (vmm == MNull || phBlock == MNull || dwSize == 0 || dwPriority >= VMM_PRIORITY_COUNT)
    return QM_ERR_BAD_ARG;
  const MInt64 room = static_cast<MInt64>(vmm->dwMaxMem) + vmm->dwStorageSpace -
                      static_cast<MInt64>(vmm->qwMemUsed) - static_cast<MInt64>(vmm->qwDiskUsed);
  if (dwSize > vmm->dwMaxMem || static_cast<MInt64>(dwSize) > room) return QM_ERR_NO_MEMORY;
  VMMBlock *b = static_cast<VMMBlock *>(MMemAlloc(vmm->hMemoryMgr, sizeof(VMMBlock)));
  if (b == MNull) return QM_ERR_NO_MEMORY;
  memset(b, 0, sizeof(*b));
  b->dwSize = dwSize;
  b->dwPriority = dwPriority;
  if (vmm->pszStoragePath != MNull) {
    b->pszFile = static_cast<MChar *>(MMemAlloc(vmm->hMemoryMgr, static_cast<MDWord>(vmm->lNameSize) + 1));
    if (b->pszFile == MNull) {
      MMemFree(vmm->hMemoryMgr, b);
      return QM_ERR_NO_MEMORY;
    }
    b->pszFile[0] = '\0';
  }
  qmvmm::AppendToTail(vmm, b);
  *phBlock = b;
  return QM_OK;
}

QM_API MRESULT VMM_Lock(MHandle hVMM, MHandle hBlock, MVoid **ppData) {
  return qmvmm::LockBlock(hVMM, hBlock, ppData, true);
}

QM_API MRESULT VMM_Lock2(MHandle hVMM, MHandle hBlock, MVoid **ppData) {
  return qmvmm::LockBlock(hVMM, hBlock, ppData, false);
}

QM_API MRESULT VMM_Unlock(MHandle hVMM, MHandle hBlock, MBool bChanged) {
  VMMContext *vmm = qmvmm::AsContext(hVMM);
  VMMBlock *b = static_cast<VMMBlock *>(hBlock);
  if (vmm == MNull || b == MNull) return QM_ERR_BAD_ARG;
  if (bChanged && b->pData != MNull) qmvmm::DropFileCopy(vmm, b);
  b->dwFlags &= ~qmvmm::kLocked;
  return QM_OK;
}

QM_API MRESULT VMM_Free(MHandle hVMM, MHandle hBlock) {
  VMMContext *vmm = qmvmm::AsContext(hVMM);
  VMMBlock *b = static_cast<VMMBlock *>(hBlock);
  if (qmvmm::CheckBlock(vmm, b) != QM_OK) return QM_ERR_BAD_ARG;
  qmvmm::Unlink(vmm, b);
  qmvmm::ReleaseBlock(vmm, b);
  return QM_OK;
}

QM_API MRESULT VMM_SetPriority(MHandle hVMM, MHandle hBlock, MDWord dwPriority) {
  VMMContext *vmm = qmvmm::AsContext(hVMM);
  VMMBlock *b = static_cast<VMMBlock *>(hBlock);
  if (qmvmm::CheckBlock(vmm, b) != QM_OK || dwPriority >= VMM_PRIORITY_COUNT) return QM_ERR_BAD_ARG;
  if (b->dwPriority == dwPriority) return QM_OK;
  qmvmm::Unlink(vmm, b);
  b->dwPriority = dwPriority;
  qmvmm::AppendToTail(vmm, b);
  return QM_OK;
}

}  // extern "C"
