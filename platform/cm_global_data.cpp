// The component manager's global data: copies of caller blocks kept under
// 32-bit identifiers. Setting a block replaces any earlier block of the same
// identifier, whatever their sizes.
#include <string.h>

#include "platform/cm_internal.h"
#include "qmmem.h"

namespace qmcm {

namespace {

GlobalData *EntryAt(Manager *mgr, MLong i) { return EntryOf<GlobalData>(mgr->pGlobalData, i); }

// Last entry first: the newest entry with the identifier wins.
MLong IndexOf(Manager *mgr, MDWord id) {
  for (MLong i = CountOf(mgr->pGlobalData) - 1; i >= 0; --i) {
    if (EntryAt(mgr, i)->dwID == id) return i;
  }
  return -1;
}

}  // namespace

GlobalData *FindGlobalData(Manager *mgr, MDWord id) {
  const MLong i = IndexOf(mgr, id);
  return i < 0 ? MNull : EntryAt(mgr, i);
}

MHandle ComponentMemoryHandle(hQMCM h) {
  Manager *mgr = AsManager(h);
  if (mgr == MNull) return MNull;
  GlobalData *e = FindGlobalData(mgr, QMCM_GLOBAL_MEMORY_HANDLE);
  MHandle handle = MNull;
  if (e == MNull || e->pData == MNull || e->lSize != static_cast<MLong>(sizeof(handle)))
    return MNull;
  memcpy(&handle, e->pData, sizeof(handle));
  return handle;
}

}  // namespace qmcm

using qmcm::AsManager;
using qmcm::GlobalData;
using qmcm::Manager;

extern "C" {

QM_API MRESULT QMCM_CMgrSetGlobalData(hQMCM hMgr, MDWord dwID, const MVoid *pData, MLong lSize) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull || pData == MNull || lSize < 1) return QM_ERR_BAD_ARG;
  GlobalData *old = qmcm::FindGlobalData(mgr, dwID);
  if (old != MNull && old->pData != MNull && lSize <= old->lCapacity) {
    // The block fits the existing copy: overwrite it; the size is the new one.
    memmove(old->pData, pData, static_cast<size_t>(lSize));
    old->lSize = lSize;
    return QM_OK;
  }
  const MInt64 capacity = (static_cast<MInt64>(lSize) + 3) & ~static_cast<MInt64>(3);
  if (capacity > INT32_MAX) return QM_ERR_NO_MEMORY;
  MVoid *copy = MMemAlloc(mgr->hMemoryMgr, static_cast<MDWord>(capacity));
  if (copy == MNull) return QM_ERR_NO_MEMORY;
  memcpy(copy, pData, static_cast<size_t>(lSize));
  if (old != MNull) {
    // Swap the copy in place; the earlier block stays until the new one is
    // safely made, so a failure leaves it as it was.
    MMemFree(mgr->hMemoryMgr, old->pData);
    old->pData = copy;
    old->lSize = lSize;
    old->lCapacity = static_cast<MLong>(capacity);
    return QM_OK;
  }
  GlobalData entry;
  entry.dwID = dwID;
  entry.lSize = lSize;
  entry.lCapacity = static_cast<MLong>(capacity);
  entry.pData = copy;
  const MRESULT rc = QDK_DArrayAdd(mgr->pGlobalData, &entry, MNull);
  if (rc != QM_OK) MMemFree(mgr->hMemoryMgr, copy);
  return rc;
}

QM_API MRESULT QMCM_CMgrGetGlobalData(hQMCM hMgr, MDWord dwID, MVoid *pBuffer, MLong lSize) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull || pBuffer == MNull) return QM_ERR_BAD_ARG;
  GlobalData *e = qmcm::FindGlobalData(mgr, dwID);
  if (e == MNull) return QM_ERR_FAILED;
  if (e->lSize > lSize) return QM_ERR_BUFFER_SMALL;
  memcpy(pBuffer, e->pData, static_cast<size_t>(e->lSize));
  return QM_OK;
}

QM_API MRESULT QMCM_CMgrGetGlobalDataPtr(hQMCM hMgr, MDWord dwID, MVoid **ppData, MLong lSize) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull || ppData == MNull || lSize < 1) return QM_ERR_BAD_ARG;
  GlobalData *e = qmcm::FindGlobalData(mgr, dwID);
  if (e == MNull) return QM_ERR_FAILED;
  // The caller reads lSize bytes through the pointer: anything but an exact
  // size is either cut or read past the copy's end.
  if (e->lSize != lSize) return QM_ERR_BUFFER_SMALL;
  *ppData = e->pData;
  return QM_OK;
}

QM_API MRESULT QMCM_CMgrRemoveGlobalData(hQMCM hMgr, MDWord dwID) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull) return QM_ERR_BAD_ARG;
  const MLong i = qmcm::IndexOf(mgr, dwID);
  if (i < 0) return QM_ERR_FAILED;
  return QMCM_CMgrFreeOneGlobalData(mgr, i);
}

QM_API MLong QMCM_CMgrLocateGlobalData(hQMCM hMgr, MDWord dwID) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull) return -1;
  return qmcm::IndexOf(mgr, dwID);
}

QM_API MRESULT QMCM_CMgrFreeOneGlobalData(hQMCM hMgr, MLong lIndex) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull) return QM_ERR_BAD_ARG;
  GlobalData *e = qmcm::EntryAt(mgr, lIndex);
  if (e == MNull) return QM_OK;
  if (e->lSize > 0 && e->pData != MNull) MMemFree(mgr->hMemoryMgr, e->pData);
  return QDK_DArrayRemoveAt(mgr->pGlobalData, lIndex, 1);
}

QM_API MRESULT QMCM_CMgrFreeAllGlobalData(hQMCM hMgr) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull) return QM_ERR_BAD_ARG;
  for (MLong i = qmcm::CountOf(mgr->pGlobalData) - 1; i >= 0; --i) QMCM_CMgrFreeOneGlobalData(mgr, i);
  return QM_OK;
}

QM_API MRESULT QMCM_CMgrSetDynCompRegPath(hQMCM hMgr, const MChar *pszPath) {
  if (hMgr == MNull || pszPath == MNull) return QM_ERR_BAD_ARG;
  const size_t len = strlen(pszPath);
  if (len >= static_cast<size_t>(INT32_MAX)) return QM_ERR_BAD_ARG;
  return QMCM_CMgrSetGlobalData(hMgr, QMCM_GLOBAL_PLUGIN_REGISTRY, pszPath,
                                static_cast<MLong>(len + 1));
}

}  // extern "C"
