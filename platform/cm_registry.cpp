// The component manager's record and its component registry: creation,
// destruction, registration in ascending identifier order, lookup and the
// creation of components (with the plug-in fallback).
#include <string.h>

#include "platform/cm_internal.h"
#include "platform/plugin_mgr.h"
#include "qmmem.h"

namespace qmcm {

namespace {

ComponentRecord *RecordAt(Manager *mgr, MLong i) {
  return EntryOf<ComponentRecord>(mgr->pComponents, i);
}

// Walks the registry from the start to the first identifier that is not
// below id (identifiers compare as unsigned numbers).
MLong PositionOf(Manager *mgr, MDWord id, bool *found) {
  const MLong n = CountOf(mgr->pComponents);
  MLong i = 0;
  while (i < n && RecordAt(mgr, i)->dwID < id) ++i;
  *found = i < n && RecordAt(mgr, i)->dwID == id;
  return i;
}

MVoid DestroyPlugInMgr(Manager *mgr) {
  if (mgr->pPlugInMgr == MNull) return;
  mgr->pPlugInMgr->pVtbl->Destroy(mgr->pPlugInMgr);
  mgr->pPlugInMgr = MNull;
}

// Calls the clean-up function of QMCM_GLOBAL_CLEANUP_FN with the copy of
// QMCM_GLOBAL_CLEANUP_ARG, when both exist and the function is stored whole.
MVoid RunCleanup(Manager *mgr) {
  GlobalData *arg = FindGlobalData(mgr, QMCM_GLOBAL_CLEANUP_ARG);
  GlobalData *fn = FindGlobalData(mgr, QMCM_GLOBAL_CLEANUP_FN);
  if (arg == MNull || fn == MNull || arg->pData == MNull || fn->pData == MNull) return;
  QMCMCleanupFn cleanup = MNull;
  if (fn->lSize < static_cast<MLong>(sizeof(cleanup))) return;
  memcpy(&cleanup, fn->pData, sizeof(cleanup));
  if (cleanup != MNull) cleanup(arg->pData);
}

}  // namespace

ComponentRecord *FindComponent(Manager *mgr, MDWord id) {
  bool found = false;
  const MLong i = PositionOf(mgr, id, &found);
  return found ? RecordAt(mgr, i) : MNull;
}

MPlugInMgr *EnsurePlugInMgr(Manager *mgr) {
  if (mgr->pPlugInMgr != MNull) return mgr->pPlugInMgr;
  ComponentRecord *rec = FindComponent(mgr, QMCM_COMPONENT_PLUGIN_MGR);
  if (rec == MNull || rec->fnCreate == MNull) return MNull;
  MVoid *object = MNull;
  if (rec->fnCreate(mgr, &object) != QM_OK || object == MNull) return MNull;
  mgr->pPlugInMgr = static_cast<MPlugInMgr *>(object);

  // The registry path counts only when it fits in 256 bytes with its
  // terminator; a longer one starts the plug-in manager without a registry.
  const MChar *path = MNull;
  GlobalData *reg = FindGlobalData(mgr, QMCM_GLOBAL_PLUGIN_REGISTRY);
  if (reg != MNull && reg->pData != MNull && reg->lSize >= 1 && reg->lSize <= 256 &&
      static_cast<const MChar *>(reg->pData)[reg->lSize - 1] == '\0') {
    path = static_cast<const MChar *>(reg->pData);
  }
  if (mgr->pPlugInMgr->pVtbl->Init(mgr->pPlugInMgr, path) != QM_OK) DestroyPlugInMgr(mgr);
  return mgr->pPlugInMgr;
}

}  // namespace qmcm

using qmcm::AsManager;
using qmcm::ComponentRecord;
using qmcm::Manager;

extern "C" {

QM_API MRESULT QMCM_CMgrCreate(MHandle hMemoryMgr, hQMCM *phMgr) {
  if (phMgr == MNull) return QM_ERR_BAD_ARG;
  Manager *mgr = static_cast<Manager *>(MMemAlloc(hMemoryMgr, sizeof(Manager)));
  if (mgr == MNull) return QM_ERR_NO_MEMORY;
  mgr->pComponents = MNull;
  mgr->pGlobalData = MNull;
  mgr->hMemoryMgr = hMemoryMgr;
  mgr->pPlugInMgr = MNull;
  MRESULT rc = QDK_DArrayCreate(sizeof(ComponentRecord), hMemoryMgr, &mgr->pComponents);
  if (rc == QM_OK)
    rc = QDK_DArrayCreate(sizeof(qmcm::GlobalData), hMemoryMgr, &mgr->pGlobalData);
  if (rc == QM_OK)
    rc = QMCM_CMgrRegisterEx(mgr, QMCM_COMPONENT_PLUGIN_MGR, QMCM_MAINTYPE_PLUGIN_MGR,
                             QMCM_SUBTYPE_PLUGIN_MGR, 3, MPlugInMgr_Create);
  if (rc != QM_OK) {
    if (mgr->pComponents != MNull) QDK_DArrayDestroy(mgr->pComponents);
    if (mgr->pGlobalData != MNull) QDK_DArrayDestroy(mgr->pGlobalData);
    MMemFree(hMemoryMgr, mgr);
    return QM_ERR_NO_MEMORY;
  }
  *phMgr = mgr;
  return QM_OK;
}

QM_API MRESULT QMCM_CMgrDestroy(hQMCM hMgr) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull) return QM_ERR_BAD_ARG;
  qmcm::RunCleanup(mgr);
  QMCM_CMgrFreeAllGlobalData(mgr);
  QDK_DArrayDestroy(mgr->pComponents);
  QDK_DArrayDestroy(mgr->pGlobalData);
  // The plug-in manager keeps its own memory handle: the global data that
  // named it is gone by now. Its libraries close last, after every record
  // that points into them.
  qmcm::DestroyPlugInMgr(mgr);
  MMemFree(mgr->hMemoryMgr, mgr);
  return QM_OK;
}

QM_API MRESULT QMCM_CMgrRegisterEx(hQMCM hMgr, MDWord dwID, MDWord dwMainType, MDWord dwSubType,
                                   MDWord dwPriority, QMCMCreateFn fnCreate) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull || fnCreate == MNull) return QM_ERR_BAD_ARG;
  bool found = false;
  const MLong pos = qmcm::PositionOf(mgr, dwID, &found);
  if (found) return QM_ERR_STATE;
  ComponentRecord rec;
  rec.dwID = dwID;
  rec.dwMainType = dwMainType;
  rec.dwSubType = dwSubType;
  rec.dwPriority = dwPriority;
  rec.fnCreate = fnCreate;
  if (pos == qmcm::CountOf(mgr->pComponents)) return QDK_DArrayAdd(mgr->pComponents, &rec, MNull);
  return QDK_DArrayInsertAt(mgr->pComponents, pos, &rec);
}

QM_API MRESULT QMCM_CMgrUnregister(hQMCM hMgr, MDWord dwID) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull) return QM_ERR_BAD_ARG;
  bool found = false;
  const MLong pos = qmcm::PositionOf(mgr, dwID, &found);
  if (!found) return QM_ERR_STATE;
  return QDK_DArrayRemoveAt(mgr->pComponents, pos, 1);
}

QM_API MLong QMCM_CMgrLocateComponent(hQMCM hMgr, MDWord dwID) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull) return -1;
  bool found = false;
  const MLong pos = qmcm::PositionOf(mgr, dwID, &found);
  return found ? pos : -1;
}

QM_API MLong QMCM_CMgrLocateComponentIDPos(hQMCM hMgr, MDWord dwID, MBool *pbFound) {
  Manager *mgr = AsManager(hMgr);
  if (pbFound != MNull) *pbFound = MFalse;
  if (mgr == MNull) return -1;
  bool found = false;
  const MLong pos = qmcm::PositionOf(mgr, dwID, &found);
  if (pbFound != MNull) *pbFound = found ? MTrue : MFalse;
  return pos;
}

QM_API MRESULT QMCM_CMgrCreateComponent(hQMCM hMgr, MDWord dwID, MVoid **ppObject) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull || ppObject == MNull) return QM_ERR_BAD_ARG;
  ComponentRecord *rec = qmcm::FindComponent(mgr, dwID);
  if (rec == MNull) {
    MPlugInMgr *plugins = qmcm::EnsurePlugInMgr(mgr);
    if (plugins == MNull) return QM_ERR_FAILED;
    if (plugins->pVtbl->LoadPlugIn(plugins, dwID) != QM_OK) return QM_ERR_FAILED;
    rec = qmcm::FindComponent(mgr, dwID);
    if (rec == MNull) return QM_ERR_FAILED;
  }
  // Copy the constructor out: it may register components and move the array.
  const QMCMCreateFn create = rec->fnCreate;
  return create(mgr, ppObject);
}

}  // extern "C"
