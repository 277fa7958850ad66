// The virtual memory manager's record: creation and destruction, the storage
// folder with its probe, the budget, the notify callback, the report and the
// I/O counters.
#include <string.h>

#include "platform/vmm_internal.h"
#include "qmmem.h"

namespace {

using qmvmm::VMMBlock;
using qmvmm::VMMContext;

VMMContext *AsContext(MHandle h) { return static_cast<VMMContext *>(h); }

// The totals are kept in 64 bits but reported in 32; 0x100000000 is reported as 0xFFFFFFFF, where
// a plain cast would give 0.
MDWord Saturate(MUInt64 v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<MDWord>(v); }

// Extra room in a swap file name beyond the path: "/vmm_", the process id,
// the manager, the index and ".tmp".
const MLong kNameRoom = 64;

// Writes "test" into a new file in the folder, reads it back and deletes it.
MRESULT ProbeFolder(VMMContext *vmm) {
  // CreateSwapFile formats up to lNameSize characters plus a terminator here, so the caller must
  // have set the path and lNameSize already.
  MChar *name = static_cast<MChar *>(MMemAlloc(vmm->hMemoryMgr, static_cast<MDWord>(vmm->lNameSize) + 1));
  if (name == MNull) return QM_ERR_NO_MEMORY;
  static const MByte kProbe[4] = {'t', 'e', 's', 't'};
  MRESULT rc = QM_OK;
  // Uses the same call as real swapping, so naming, permissions and exclusive creation are tested
  // too. It also advances dwFileIndex.
  const int out = qmvmm::CreateSwapFile(vmm, name);
  if (out < 0) {
    rc = QM_ERR_OPEN;
  } else {
    const bool written = qmvmm::WriteAll(out, kProbe, sizeof(kProbe)) == sizeof(kProbe);
    const bool closed = qmvmm::CloseFile(out);
    // The close counts as part of the write, since some file systems report a failed write only
    // then.
    if (!written || !closed) {
      rc = QM_ERR_WRITE;
    } else {
      const int in = qmvmm::OpenSwapFile(name);
      if (in < 0) {
        rc = QM_ERR_OPEN;
      } else {
        MByte back[4] = {0};
        if (qmvmm::ReadAll(in, back, sizeof(back)) != sizeof(back) || memcmp(back, kProbe, 4) != 0)
          rc = QM_ERR_READ;
        qmvmm::CloseFile(in);
      }
    }
    // Reached on success and on each failure after creation, so the probe file does not stay
    // behind.
    qmvmm::RemoveFile(name);
  }
  MMemFree(vmm->hMemoryMgr, name);
  return rc;
}

// Returns the record to its state before a folder was set, which lets VMM_SetStoragePath be called
// again.
MVoid DropStoragePath(VMMContext *vmm) {
  MMemFree(vmm->hMemoryMgr, vmm->pszStoragePath);
  vmm->pszStoragePath = MNull;
  vmm->lPathLen = 0;
  vmm->lNameSize = 0;
}

}  // namespace

extern "C" {

QM_API MRESULT VMM_Create(MHandle hMemoryMgr, MHandle *phVMM) {
  if (phVMM == MNull) return QM_ERR_BAD_ARG;
  VMMContext *vmm = static_cast<VMMContext *>(MMemAlloc(hMemoryMgr, sizeof(VMMContext)));
  if (vmm == MNull) return QM_ERR_NO_MEMORY;
  // Zeros mean empty lists, no folder, no callback and cleared counters; only the fields set below
  // need other values.
  memset(vmm, 0, sizeof(*vmm));
  vmm->hMemoryMgr = hMemoryMgr;
  vmm->dwMaxMem = 0x7FFFFFFF;
  vmm->dwStorageSpace = 0x7FFFFFFF;
  *phVMM = vmm;
  return QM_OK;
}

QM_API MVoid VMM_Destroy(MHandle hVMM) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull) return;
  for (int p = 0; p < VMM_PRIORITY_COUNT; ++p) {
    while (vmm->pLists[p] != MNull) {
      VMMBlock *b = vmm->pLists[p];
      // Unlink comes first because it reads the links in the record that ReleaseBlock frees. It
      // also moves the list head on, which ends the loop. Locked blocks go too, so pointers
      // obtained from VMM_Lock die here.
      qmvmm::Unlink(vmm, b);
      qmvmm::ReleaseBlock(vmm, b);
    }
  }
  DropStoragePath(vmm);
  // Last, because the frees above take hMemoryMgr from this record.
  MMemFree(vmm->hMemoryMgr, vmm);
}

QM_API MRESULT VMM_SetStoragePath(MHandle hVMM, const MChar *pszPath) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull) return QM_ERR_BAD_ARG;
  // The folder is fixed once accepted: VMM_Alloc sizes each block's name buffer from lNameSize,
  // and a longer path set later would not fit the buffers already handed out.
  if (vmm->pszStoragePath != MNull) return QM_ERR_STATE;
  if (pszPath == MNull || pszPath[0] == '\0') return QM_ERR_BAD_ARG;
  size_t len = strlen(pszPath);
  // The bound keeps the length, with kNameRoom added, well inside the 32-bit fields below.
  if (len > 0x10000) return QM_ERR_BAD_ARG;
  // '/' is the separator here; names add their own, so trailing ones go ("/"
  // itself becomes the empty prefix of "/vmm_...").
  while (len > 0 && pszPath[len - 1] == '/') --len;
  MChar *copy = static_cast<MChar *>(MMemAlloc(vmm->hMemoryMgr, static_cast<MDWord>(len + 1)));
  if (copy == MNull) return QM_ERR_NO_MEMORY;
  memcpy(copy, pszPath, len);
  copy[len] = '\0';
  vmm->pszStoragePath = copy;
  vmm->lPathLen = static_cast<MLong>(len);
  // For "/tmp/vm//" len is 7 after trimming, so lNameSize is 71.
  vmm->lNameSize = static_cast<MLong>(len) + kNameRoom;
  const MRESULT rc = ProbeFolder(vmm);
  if (rc != QM_OK) DropStoragePath(vmm);
  return rc;
}

QM_API MRESULT VMM_SetStorageSpace(MHandle hVMM, MDWord dwBytes) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull) return QM_ERR_BAD_ARG;
  // Existing swap files stay as they are. The value enters the room sum in VMM_Alloc; if usage
  // already exceeds both limits together, the sum is negative and new blocks are refused.
  vmm->dwStorageSpace = dwBytes;
  return QM_OK;
}

QM_API MBool VMM_IsSetStorageSpace(MHandle hVMM) {
  VMMContext *vmm = AsContext(hVMM);
  // Tests for an accepted folder, not for a value given to VMM_SetStorageSpace.
  return vmm != MNull && vmm->pszStoragePath != MNull ? MTrue : MFalse;
}

QM_API MRESULT VMM_SetMaxMem(MHandle hVMM, MDWord dwBytes) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull) return QM_ERR_BAD_ARG;
  // A budget that still covers the resident bytes needs no swapping, and a current budget of 0 is
  // replaced without any.
  if (vmm->dwMaxMem == 0 || dwBytes >= vmm->qwMemUsed) {
    vmm->dwMaxMem = dwBytes;
    return QM_OK;
  }
  const MRESULT rc = qmvmm::SwapTo(vmm, dwBytes);
  // The old budget stays in force when swapping falls short, though some blocks may already have
  // been moved out to their files.
  if (rc == QM_OK) vmm->dwMaxMem = dwBytes;
  return rc;
}

QM_API MRESULT VMM_SetNotify(MHandle hVMM, VMMNotifyFn fnNotify, MVoid *pUser) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull) return QM_ERR_BAD_ARG;
  // A null callback turns the request off: SwapTo then returns the result of its first pass.
  vmm->fnNotify = fnNotify;
  vmm->pNotifyUser = pUser;
  return QM_OK;
}

QM_API MRESULT VMM_GetInfo(MHandle hVMM, VMMInfo *pInfo) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull || pInfo == MNull) return QM_ERR_BAD_ARG;
  MUInt64 locked = 0;
  for (int p = 0; p < VMM_PRIORITY_COUNT; ++p) {
    for (const VMMBlock *b = vmm->pLists[p]; b != MNull; b = b->pNext) {
      // No running total of locked bytes is kept, so each report walks all the lists.
      if ((b->dwFlags & qmvmm::kLocked) != 0 && b->pData != MNull) locked += b->dwSize;
    }
  }
  pInfo->dwMaxMem = vmm->dwMaxMem;
  pInfo->dwStorageSpace = vmm->dwStorageSpace;
  pInfo->dwMemUsed = Saturate(vmm->qwMemUsed);
  pInfo->dwDiskUsed = Saturate(vmm->qwDiskUsed);
  pInfo->dwLockedMem = Saturate(locked);
  return QM_OK;
}

QM_API MRESULT VMM_ReadWriteReset(MHandle hVMM) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull) return QM_ERR_BAD_ARG;
  // Only this pair restarts; the total counters keep running.
  vmm->dwReadBytes = 0;
  vmm->dwWriteBytes = 0;
  return QM_OK;
}

QM_API MRESULT VMM_ReadWriteGetBytes(MHandle hVMM, MDWord *pdwRead, MDWord *pdwWritten) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull) return QM_ERR_BAD_ARG;
  if (pdwRead != MNull) *pdwRead = vmm->dwReadBytes;
  if (pdwWritten != MNull) *pdwWritten = vmm->dwWriteBytes;
  return QM_OK;
}

QM_API MRESULT VMM_ReadWriteGetTotalBytes(MHandle hVMM, MDWord *pdwRead, MDWord *pdwWritten) {
  VMMContext *vmm = AsContext(hVMM);
  if (vmm == MNull) return QM_ERR_BAD_ARG;
  // CountRead and CountWrite add to these alongside the resettable pair. Either pointer may be
  // null when the caller wants one number.
  if (pdwRead != MNull) *pdwRead = vmm->dwTotalReadBytes;
  if (pdwWritten != MNull) *pdwWritten = vmm->dwTotalWriteBytes;
  return QM_OK;
}

}  // extern "C"
