// The wrapper that the image utilities hold around a converter handle, and
// its creation with the component manager's colour-space override.
#include <string.h>

#include <initializer_list>

#include "converter/pp_types.h"
#include "qmcm.h"
#include "qmmem.h"

namespace {

// The enable word gates the colour-space word: the second is read only when the first comes back
// nonzero.
const MDWord kGlobalColorSpace = 0x92000010u;
const MDWord kGlobalColorSpaceEnable = 0x92000011u;

// Zero fill leaves hPP null and bNotOwner false, so MdPPWrapperDestroy can take the wrapper before
// a converter exists. ppHandle points into this same block, so a byte copy of the wrapper would
// still refer to the original's hPP.
MdPPWrapper *NewWrapper() {
  MdPPWrapper *w = (MdPPWrapper *)MMemAlloc(MNull, sizeof(MdPPWrapper));
  if (w == MNull) return MNull;
  memset(w, 0, sizeof *w);
  w->ppHandle = &w->hPP;
  return w;
}

// A null manager, a failed read and a stored zero all give 0, which the caller takes as no
// override.
MDWord ReadWord(MHandle hQMCM, MDWord id) {
  MDWord value = 0;
  if (hQMCM == MNull || QMCM_GetGlobalData(hQMCM, id, &value, (MLong)sizeof value) != QM_OK) return 0;
  return value;
}

}  // namespace

MRESULT MdPPWrapperCreate(MHandle hMemMgr, MdPPWrapper **ppWrapper) {
  (void)hMemMgr;
  if (ppWrapper == MNull) return QM_ERR_BAD_ARG;
  *ppWrapper = NewWrapper();
  return *ppWrapper != MNull ? QM_OK : QM_ERR_NO_MEMORY;
}

MRESULT MdPPWrapperCreateEx(MHandle hMemMgr, MdPPWrapper **ppWrapper, const MPPImageInfo *pDst,
                            const MPPImageInfo *pSrc, MPPParam *pParam, MPPHandle **ppHandle) {
  (void)hMemMgr;
  if (pDst == MNull || pSrc == MNull || pParam == MNull || ppWrapper == MNull || ppHandle == MNull)
    return QM_ERR_BAD_ARG;
  // This writes to the caller's own parameters, and the change stays even if creation fails later.
  pParam->lBandMode = 0;
  *ppWrapper = MNull;
  *ppHandle = MNull;
  MdPPWrapper *w = NewWrapper();
  if (w == MNull) return QM_ERR_NO_MEMORY;
  MRESULT rc = MPPCreate(pDst, pSrc, pParam, &w->hPP);
  // Success without a handle becomes a failure, so QM_OK here means that both outputs are set.
  if (rc == QM_OK && w->hPP == MNull) rc = QM_ERR_FAILED;
  if (rc != QM_OK) {
    MdPPWrapperDestroy(w);
    return rc;
  }
  *ppWrapper = w;
  *ppHandle = w->hPP;
  return QM_OK;
}

MRESULT MdPPWrapperCreateEx_Plus(MHandle hQMCM, MdPPWrapper **ppWrapper, const MPPImageInfo *pDst,
                                 const MPPImageInfo *pSrc, MPPParam *pParam, MPPHandle **ppHandle) {
  if (pDst == MNull || pSrc == MNull || pParam == MNull) return QM_ERR_BAD_ARG;
  // The override edits these copies; the caller's image descriptions keep their formats.
  MPPImageInfo dst = *pDst, src = *pSrc;
  if (ReadWord(hQMCM, kGlobalColorSpaceEnable) != 0) {
    // If this read fails while the override is enabled, cs is 0 and the colour-space bits of a YUV
    // or gray side are cleared.
    MDWord cs = ReadWord(hQMCM, kGlobalColorSpace) & MPAF_COLORSPACE_MASK;
    for (MPPImageInfo *side : {&dst, &src}) {
      MDWord family = MPAF_FAMILY(side->dwPixelArrayFormat);
      if (family == MPAF_FAMILY_YUV || family == MPAF_FAMILY_GRAY)
        side->dwPixelArrayFormat = (side->dwPixelArrayFormat & ~MPAF_COLORSPACE_MASK) | cs;
    }
  }
  return MdPPWrapperCreateEx(hQMCM, ppWrapper, &dst, &src, pParam, ppHandle);
}

MRESULT MdPPWrapperDestroy(MdPPWrapper *pWrapper) {
  if (pWrapper == MNull) return QM_OK;
  // A handle marked as not owned outlives the wrapper; only the wrapper's memory is released.
  if (!pWrapper->bNotOwner && pWrapper->hPP != MNull) MPPDestroy(pWrapper->hPP);
  MMemFree(MNull, pWrapper);
  return QM_OK;
}
