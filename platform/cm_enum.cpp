// Descriptions and enumeration of components: the registry first, in
// ascending identifier order, then the plug-in registry's components that are
// not registered.
#include "platform/cm_internal.h"
#include "platform/plugin_mgr.h"
#include "qmmem.h"

namespace {

// Describes components by identifier and walks them through an Enumerator, which pairs a position
// in the manager's registry with an optional plug-in enumeration handle. Both paths try the
// registry before the plug-in manager, so a registered record hides a plug-in component of the
// same identifier. The Enumerator comes from the manager's heap and must be ended on that same
// manager.
MVoid Describe(const qmcm::ComponentRecord *rec, _tagComponentInfo *info) {
  info->dwID = rec->dwID;
  info->dwMainType = rec->dwMainType;
  info->dwSubType = rec->dwSubType;
  info->dwPriority = rec->dwPriority;
}

}  // namespace

using qmcm::AsManager;
using qmcm::Enumerator;
using qmcm::Manager;

extern "C" {

QM_API MRESULT QMCM_CMgrGetComponentInfo(hQMCM hMgr, MDWord dwID, _tagComponentInfo *pInfo) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull || pInfo == MNull) return QM_ERR_BAD_ARG;
  const qmcm::ComponentRecord *rec = qmcm::FindComponent(mgr, dwID);
  if (rec != MNull) {
    Describe(rec, pInfo);
    return QM_OK;
  }
  MPlugInMgr *plugins = qmcm::EnsurePlugInMgr(mgr);
  if (plugins == MNull) return QM_ERR_FAILED;
  // Whatever error the plug-in manager gives, the caller sees only QM_ERR_FAILED.
  return plugins->pVtbl->GetComponentInfo(plugins, dwID, pInfo) == QM_OK ? QM_OK : QM_ERR_FAILED;
}

QM_API MRESULT QMCM_CMgrEnumComponentStart(hQMCM hMgr, MHandle *phEnum) {
  Manager *mgr = AsManager(hMgr);
  if (mgr == MNull || phEnum == MNull) return QM_ERR_BAD_ARG;
  Enumerator *e = static_cast<Enumerator *>(MMemAlloc(mgr->hMemoryMgr, sizeof(Enumerator)));
  if (e == MNull) return QM_ERR_NO_MEMORY;
  e->lIndex = 0;
  e->hPlugInEnum = MNull;
  MPlugInMgr *plugins = qmcm::EnsurePlugInMgr(mgr);
  if (plugins != MNull) {
    MHandle h = MNull;
    // A plug-in walk that fails to start is not an error: the handle stays null and the
    // enumeration covers the registry alone.
    if (plugins->pVtbl->EnumComponentStart(plugins, &h) == QM_OK) e->hPlugInEnum = h;
  }
  *phEnum = e;
  return QM_OK;
}

QM_API MRESULT QMCM_CMgrEnumComponentNext(hQMCM hMgr, MHandle hEnum, _tagComponentInfo *pInfo) {
  Manager *mgr = AsManager(hMgr);
  Enumerator *e = static_cast<Enumerator *>(hEnum);
  if (mgr == MNull || e == MNull || pInfo == MNull) return QM_ERR_BAD_ARG;
  // With three records, calls one to three describe indexes 0 to 2; the fourth finds lIndex at 3
  // and moves on to the plug-ins.
  if (e->lIndex >= 0 && e->lIndex < qmcm::CountOf(mgr->pComponents)) {
    Describe(qmcm::EntryOf<qmcm::ComponentRecord>(mgr->pComponents, e->lIndex), pInfo);
    ++e->lIndex;
    return QM_OK;
  }
  // Without a plug-in walk, QM_ERR_STATE marks the end of the list.
  if (e->hPlugInEnum == MNull) return QM_ERR_STATE;
  MPlugInMgr *plugins = mgr->pPlugInMgr;
  if (plugins == MNull) return QM_ERR_BAD_ARG;
  for (;;) {
    // Filled locally so that pInfo stays untouched when the entry is skipped or the walk ends.
    _tagComponentInfo info;
    const MRESULT rc = plugins->pVtbl->EnumComponentNext(plugins, e->hPlugInEnum, &info);
    // The plug-in manager's own status passes through, so the end of the list need not read as
    // QM_ERR_STATE here.
    if (rc != QM_OK) return rc;
    if (qmcm::FindComponent(mgr, info.dwID) != MNull) continue;
    *pInfo = info;
    return QM_OK;
  }
}

QM_API MRESULT QMCM_CMgrEnumComponentEnd(hQMCM hMgr, MHandle hEnum) {
  Manager *mgr = AsManager(hMgr);
  Enumerator *e = static_cast<Enumerator *>(hEnum);
  if (mgr == MNull || e == MNull) return QM_ERR_BAD_ARG;
  // The plug-in walk is closed first, because its handle is held only in the Enumerator freed
  // below.
  if (e->hPlugInEnum != MNull && mgr->pPlugInMgr != MNull)
    mgr->pPlugInMgr->pVtbl->EnumComponentEnd(mgr->pPlugInMgr, e->hPlugInEnum);
  MMemFree(mgr->hMemoryMgr, e);
  return QM_OK;
}

}  // extern "C"
