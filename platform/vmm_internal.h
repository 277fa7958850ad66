// vmm_internal.h - records of the virtual memory manager and its swap files.
#ifndef QM_PLATFORM_VMM_INTERNAL_H
#define QM_PLATFORM_VMM_INTERNAL_H

#include "qmvmm.h"

namespace qmvmm {

const MDWord kLocked = 1;  // VMMBlock::dwFlags

struct VMMBlock {
  MDWord dwSize;
  MVoid *pData;        // resident data, or null
  MChar *pszFile;      // swap file name buffer, or null: the block is never swapped
  MBool bOnDisk;       // the swap file exists and holds the current contents
  MDWord dwFlags;      // kLocked
  MDWord dwPriority;   // 0 to 4: the list the block is in
  VMMBlock *pPrev;
  VMMBlock *pNext;
};

struct VMMContext {
  MHandle hMemoryMgr;
  // One list per priority, least recently locked first.
  VMMBlock *pLists[VMM_PRIORITY_COUNT];
  VMMBlock *pTails[VMM_PRIORITY_COUNT];
  MDWord dwMaxMem;
  MChar *pszStoragePath;   // without a trailing '/', or null
  MDWord dwStorageSpace;
  MLong lPathLen;
  MLong lNameSize;         // room for a swap file name, terminator excluded
  MDWord dwFileIndex;      // running index of the next swap file name
  // Resident and on-disk bytes in 64 bits: the budget checks never wrap.
  MUInt64 qwMemUsed;
  MUInt64 qwDiskUsed;
  VMMNotifyFn fnNotify;
  MVoid *pNotifyUser;
  MDWord dwReadBytes, dwWriteBytes;
  MDWord dwTotalReadBytes, dwTotalWriteBytes;
};

// List upkeep.
MVoid Unlink(VMMContext *vmm, VMMBlock *b);
MVoid AppendToTail(VMMContext *vmm, VMMBlock *b);

// Brings the resident bytes down to `target` by writing unlocked blocks out,
// asking the notify callback once when that is not enough.
MRESULT SwapTo(VMMContext *vmm, MUInt64 target);

// Releases a block's data, swap file and record; the block must be unlinked.
MVoid ReleaseBlock(VMMContext *vmm, VMMBlock *b);

// Swap files. Names are "<path>/vmm_<pid>_<manager>_<index>.tmp", created
// exclusively (mode 0600); on a clash the next index is taken.

// Creates a new swap file into `name` (lNameSize + 1 bytes) and returns its
// descriptor, or -1.
int CreateSwapFile(VMMContext *vmm, MChar *name);
// Writes all bytes; the bytes written.
MUInt64 WriteAll(int fd, const MVoid *data, MUInt64 size);
// Opens a swap file for reading; -1 when it does not open.
int OpenSwapFile(const MChar *name);
// Reads up to size bytes; the bytes read.
MUInt64 ReadAll(int fd, MVoid *data, MUInt64 size);
// Closes a descriptor; false when the close reports an error.
bool CloseFile(int fd);
MVoid RemoveFile(const MChar *name);

// Counters.
MVoid CountRead(VMMContext *vmm, MUInt64 bytes);
MVoid CountWrite(VMMContext *vmm, MUInt64 bytes);

}  // namespace qmvmm

#endif  // QM_PLATFORM_VMM_INTERNAL_H
