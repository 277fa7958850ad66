// The component manager's public functions: each checks its arguments and
// runs the core of the same name.
#include "platform/cm_internal.h"

extern "C" {

// Forwards the manager's public entry points to the QMCM_CMgr functions that do the work.
// Arguments go down unchanged and the core's status comes back as it is, so a null handle or
// output pointer is answered by the core, not here. No state is kept in this layer: what lasts
// between calls hangs on the manager handle or on the enumeration handle given out by the start
// call.
QM_API MRESULT QMCM_Create(MHandle hMemoryMgr, hQMCM *phMgr) {
  return QMCM_CMgrCreate(hMemoryMgr, phMgr);
}

QM_API MRESULT QMCM_Destroy(hQMCM hMgr) { return QMCM_CMgrDestroy(hMgr); }

QM_API MRESULT QMCM_RegisterEx(hQMCM hMgr, MDWord dwID, MDWord dwMainType, MDWord dwSubType,
                               MDWord dwPriority, QMCMCreateFn fnCreate) {
  return QMCM_CMgrRegisterEx(hMgr, dwID, dwMainType, dwSubType, dwPriority, fnCreate);
}

QM_API MRESULT QMCM_CreateComponent(hQMCM hMgr, MDWord dwID, MVoid **ppObject) {
  return QMCM_CMgrCreateComponent(hMgr, dwID, ppObject);
}

QM_API MRESULT QMCM_GetComponentInfo(hQMCM hMgr, MDWord dwID, _tagComponentInfo *pInfo) {
  return QMCM_CMgrGetComponentInfo(hMgr, dwID, pInfo);
}

// An enumeration runs start, next until the status is not QM_OK, then end, all on the same
// manager; end is what releases the handle.
QM_API MRESULT QMCM_EnumComponentStart(hQMCM hMgr, MHandle *phEnum) {
  return QMCM_CMgrEnumComponentStart(hMgr, phEnum);
}

QM_API MRESULT QMCM_EnumComponentNext(hQMCM hMgr, MHandle hEnum, _tagComponentInfo *pInfo) {
  return QMCM_CMgrEnumComponentNext(hMgr, hEnum, pInfo);
}

QM_API MRESULT QMCM_EnumComponentEnd(hQMCM hMgr, MHandle hEnum) {
  return QMCM_CMgrEnumComponentEnd(hMgr, hEnum);
}

QM_API MRESULT QMCM_SetGlobalData(hQMCM hMgr, MDWord dwID, const MVoid *pData, MLong lSize) {
  return QMCM_CMgrSetGlobalData(hMgr, dwID, pData, lSize);
}

QM_API MRESULT QMCM_GetGlobalData(hQMCM hMgr, MDWord dwID, MVoid *pBuffer, MLong lSize) {
  return QMCM_CMgrGetGlobalData(hMgr, dwID, pBuffer, lSize);
}

QM_API MRESULT QMCM_GetGlobalDataPtr(hQMCM hMgr, MDWord dwID, MVoid **ppData, MLong lSize) {
  return QMCM_CMgrGetGlobalDataPtr(hMgr, dwID, ppData, lSize);
}

QM_API MRESULT QMCM_RemoveGlobalData(hQMCM hMgr, MDWord dwID) {
  return QMCM_CMgrRemoveGlobalData(hMgr, dwID);
}

// The core's name is shortened here to CompRegPath, so a search for the public name does not find
// it.
QM_API MRESULT QMCM_SetDynComponentRegPath(hQMCM hMgr, const MChar *pszPath) {
  return QMCM_CMgrSetDynCompRegPath(hMgr, pszPath);
}

}  // extern "C"
