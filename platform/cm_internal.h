// cm_internal.h - records of the component manager shared by its source files
// and by the plug-in manager.
#ifndef QM_PLATFORM_CM_INTERNAL_H
#define QM_PLATFORM_CM_INTERNAL_H

#include "qdkarray.h"
#include "qmcm.h"

struct MPlugInMgr;

namespace qmcm {

// One registered component.
struct ComponentRecord {
  MDWord dwID;
  MDWord dwMainType;
  MDWord dwSubType;
  MDWord dwPriority;
  QMCMCreateFn fnCreate;
};

// One global data block: the manager's copy of lSize bytes, in an allocation
// of lCapacity bytes (the size rounded up to a multiple of 4).
struct GlobalData {
  MDWord dwID;
  MLong lSize;
  MLong lCapacity;
  MVoid *pData;
};

// The manager record behind hQMCM.
struct Manager {
  QDK_DArray *pComponents;  // ComponentRecord, ascending identifiers
  QDK_DArray *pGlobalData;  // GlobalData, in order of creation
  MHandle hMemoryMgr;       // heap of the record, the arrays, copies, enumerators
  MPlugInMgr *pPlugInMgr;   // made on first need
};

// A component enumeration in progress.
struct Enumerator {
  MLong lIndex;          // next registry index
  MHandle hPlugInEnum;   // the plug-in manager's enumeration, or null
};

inline Manager *AsManager(hQMCM h) { return static_cast<Manager *>(h); }

// The number of entries of one of the manager's arrays.
inline MLong CountOf(QDK_DArray *a) {
  MLong n = 0;
  QDK_DArrayGetCount(a, &n);
  return n;
}

// Entry i of one of the manager's arrays, as the record type it holds.
template <class T>
T *EntryOf(QDK_DArray *a, MLong i) {
  MVoid *p = MNull;
  QDK_DArrayGetAt(a, i, &p);
  return static_cast<T *>(p);
}

// The global data entry for an identifier, or null.
GlobalData *FindGlobalData(Manager *mgr, MDWord id);

// The registered record for an identifier, or null. The pointer is valid until
// the registry changes.
ComponentRecord *FindComponent(Manager *mgr, MDWord id);

// The plug-in manager, made (and initialised with the registry path) when it
// does not exist yet; null when it cannot be made.
MPlugInMgr *EnsurePlugInMgr(Manager *mgr);

// The memory handle of global data QMCM_GLOBAL_MEMORY_HANDLE (pointer-sized),
// or 0 (the process heap) when it is absent or not pointer-sized.
MHandle ComponentMemoryHandle(hQMCM h);

}  // namespace qmcm

#endif  // QM_PLATFORM_CM_INTERNAL_H
