// The codec memory context: every request, fast or not, goes to the context's
// memory handle.
#include "qmmgr.h"
#include "qmmem.h"

extern "C" {

QM_API MRESULT MMgrInit(MHandle hMemoryMgr, MMgr **ppMgr) {
  if (ppMgr == MNull) return QM_ERR_BAD_ARG;
  // The context lives in the same heap it serves, which is why MMgrUninit can free it with the
  // handle stored inside it.
  MMgr *mgr = static_cast<MMgr *>(MMemAlloc(hMemoryMgr, sizeof(MMgr)));
  if (mgr == MNull) return QM_ERR_NO_MEMORY;
  mgr->hMemoryMgr = hMemoryMgr;
  mgr->hIramMgr = MNull;
  *ppMgr = mgr;
  return QM_OK;
}

QM_API MRESULT MMgrUninit(MMgr *pMgr) {
  // Blocks from MMgrAlloc are not released here; return them through MMgrFree first, while the
  // context still exists.
  if (pMgr != MNull) MMemFree(pMgr->hMemoryMgr, pMgr);
  return QM_OK;
}

QM_API MVoid *MMgrAlloc(MMgr *pMgr, MLong size) {
  // The signed size is tested before the cast, where -1 would become a request of nearly 4 GB.
  if (pMgr == MNull || size <= 0) return MNull;
  return MMemAlloc(pMgr->hMemoryMgr, static_cast<MDWord>(size));
}

QM_API MVoid *MMgrAllocFast(MMgr *pMgr, MLong size) { return MMgrAlloc(pMgr, size); }

QM_API MVoid MMgrFree(MMgr *pMgr, MVoid *p) {
  if (pMgr == MNull || p == MNull) return;
  MMemFree(pMgr->hMemoryMgr, p);
}

QM_API MRESULT MMgrSetIramMgr(MMgr *pMgr, MHandle hIramMgr) {
  return pMgr == MNull ? QM_ERR_BAD_ARG : QM_OK;
}

QM_API MRESULT MMgrGetIramMgr(MMgr *pMgr, MHandle *phIramMgr) {
  // Cleared before the checks, so a null context leaves null in the output, not a stale handle.
  if (phIramMgr != MNull) *phIramMgr = MNull;
  if (pMgr == MNull || phIramMgr == MNull) return QM_ERR_BAD_ARG;
  *phIramMgr = pMgr->hIramMgr;
  return QM_OK;
}

QM_API MRESULT MMgrGetMemContext(MMgr *pMgr, MHandle *phMemoryMgr) {
  if (phMemoryMgr != MNull) *phMemoryMgr = MNull;
  if (pMgr == MNull || phMemoryMgr == MNull) return QM_ERR_BAD_ARG;
  *phMemoryMgr = pMgr->hMemoryMgr;
  return QM_OK;
}

} // extern "C"
