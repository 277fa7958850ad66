// The converter's public operations: handles of one or three block-mode
// instances, the split of a rectangle between them, partial destination
// buffers, and the version.
#include <string.h>

#include "converter/pp_types.h"
#include "platform/cpu_features.h"
#include "qmmem.h"

namespace {

// Also runs after a failed create, when later slots may still be null, and it nulls the slots so
// none keeps a stale pointer.
MVoid DestroyInstances(MPPHandle *h) {
  MPPDestroyIn(h->pInst1x1);
  MPPDestroyIn(h->pInst2x2);
  MPPDestroyIn(h->pInst4x4);
  h->pInst1x1 = h->pInst2x2 = h->pInst4x4 = MNull;
}

bool Aligned4(const MByte *p) { return ((uintptr_t)p & 3u) == 0; }

// Every plane that a side's layout reads or writes must be given.
bool PlanesPresent(const MPPConvRec &rec, MByte *const planes[3]) {
  // Only layout 3 addresses planes 1 and 2; in other layouts they may be null, as all samples lie
  // in plane 0.
  if (planes[0] == MNull) return false;
  return rec.lLayout != 3 || (planes[1] != MNull && planes[2] != MNull);
}

// Interior of R on a grid of `n` (truncating divisions), left and top
// lowered to right and bottom when they pass them.
MRECT Interior(const MRECT &r, MLong n) {
  // With n = 4, (3, 5, 17, 18) gives (4, 8, 16, 16): left and top round up, right and bottom round
  // down.
  MRECT i = {(r.left + n - 1) / n * n, (r.top + n - 1) / n * n, r.right / n * n, r.bottom / n * n};
  // A narrow span can cross over: left 5, right 7 with n = 4 gives 8 and 4, so left drops to 4,
  // below the rectangle's own left.
  if (i.left > i.right) i.left = i.right;
  if (i.top > i.bottom) i.top = i.bottom;
  return i;
}

}  // namespace

int MPPSplit(const MPPHandle *h, const MRECT *pR, bool aligned, MPPPiece out[5]) {
  const MRECT &R = *pR;
  const MPPInstance *four = h->pInst4x4;
  // Mirroring maps an edge x to width - x, which keeps multiples of 4 only when the size is one:
  // in a width of 10, edge 4 lands on 6. Such handles use the 2x2 grid instead.
  const bool use4 = aligned && (!(four->bMirrorH || four->bMirrorV) ||
                                ((four->lDstWidth & 3) == 0 && (four->lDstHeight & 3) == 0));
  int n = 0;
  const MRECT I = Interior(R, use4 ? 4 : 2);
  if (I.right > I.left && I.bottom > I.top) out[n++] = {use4 ? h->pInst4x4 : h->pInst2x2, I};
  // Top and bottom strips span the full width and own the corners; left and right cover only the
  // interior's rows, so no pixel is converted twice. For (3, 5, 17, 18) on the 4 grid they are (3,
  // 5, 17, 8), (3, 16, 17, 18), (3, 8, 4, 16) and (16, 8, 17, 16).
  const MRECT strips[4] = {{R.left, R.top, R.right, I.top},
                           {R.left, I.bottom, R.right, R.bottom},
                           {R.left, I.top, I.left, I.bottom},
                           {I.right, I.top, R.right, I.bottom}};
  const bool differs[4] = {I.top != R.top, I.bottom != R.bottom, I.left != R.left, I.right != R.right};
  for (int k = 0; k < 4; ++k) {
    if (!differs[k]) continue;
    MRECT s = strips[k];
    // A collapsed interior can lie outside R, as with left 4 against 5 above, so strips are
    // bounded by R before the empty test.
    AdjustRect(&s, &R);
    if (s.right > s.left && s.bottom > s.top) out[n++] = {h->pInst1x1, s};
  }
  return n;
}

MRESULT MPPCreate(const MPPImageInfo *pDst, const MPPImageInfo *pSrc, const MPPParam *pParam,
                  MPPHandle **ppHandle) {
  return MPPCreateWithKernels(pDst, pSrc, pParam, qm::ReadCpuFeatures(), ppHandle);
}

MRESULT MPPCreateWithKernels(const MPPImageInfo *pDst, const MPPImageInfo *pSrc, const MPPParam *pParam,
                             MDWord kernels, MPPHandle **ppHandle) {
  if (ppHandle == MNull) return QM_ERR_BAD_ARG;
  *ppHandle = MNull;
  if (pDst == MNull || pSrc == MNull || pParam == MNull) return QM_ERR_BAD_ARG;
  MPPHandle *h = (MPPHandle *)MMemAlloc(MNull, sizeof(MPPHandle));
  if (h == MNull) return QM_ERR_NO_MEMORY;
  // Zeroed slots let the failure path below destroy a handle that is only partly filled.
  memset(h, 0, sizeof *h);
  h->dwMode = (MDWord)pParam->lBlockMode;
  MRESULT rc;
  if (pParam->lBlockMode == 256) {
    // The three instances share the 4x4 instance's fit and fill geometry.
    MPPParam p = *pParam;
    MPPInstance **slots[3] = {&h->pInst1x1, &h->pInst2x2, &h->pInst4x4};
    rc = QM_OK;
    for (int i = 0; i < 3 && rc == QM_OK; ++i) {
      // Modes 1, 2 and 3 fill the 1x1, 2x2 and 4x4 slots, while the fit mode stays 3 so that
      // pieces from different instances meet.
      p.lBlockMode = i + 1;
      rc = MPPCreateInKernels(pDst, pSrc, &p, 3, kernels, slots[i]);
    }
  } else {
    // The single instance sits in pInst1x1 whatever its block mode, so the other functions can
    // always read the geometry there.
    rc = MPPCreateInKernels(pDst, pSrc, pParam, 0, kernels, &h->pInst1x1);
  }
  if (rc != QM_OK) {
    DestroyInstances(h);
    MMemFree(MNull, h);
    return rc;
  }
  *ppHandle = h;
  return QM_OK;
}

MVoid MPPDestroy(MPPHandle *hHandle) {
  if (hHandle == MNull) return;
  DestroyInstances(hHandle);
  MMemFree(MNull, hHandle);
}

MRESULT MPProcess(MPPHandle *h, MByte *dstPlanes[3], const MRECT *pDstRect, const MLong dstPitches[3],
                  MByte *srcPlanes[3], const MLong srcPitches[3]) {
  if (h == MNull || h->pInst1x1 == MNull || dstPlanes == MNull || dstPitches == MNull || srcPlanes == MNull ||
      srcPitches == MNull)
    return QM_ERR_BAD_ARG;
  MPPInstance *one = h->pInst1x1;
  if (!PlanesPresent(one->DstConv, dstPlanes) || !PlanesPresent(one->SrcConv, srcPlanes)) return QM_ERR_BAD_ARG;
  if (h->dwMode != 256 || h->pInst2x2 == MNull || h->pInst4x4 == MNull)
    return MPProcessIn(one, dstPlanes, pDstRect, dstPitches, srcPlanes, srcPitches);

  // MPPSplit dereferences its rectangle, so a null one becomes the whole destination area first.
  const MRECT R = pDstRect != MNull ? *pDstRect
                                    : MRECT{one->lDstX, one->lDstY, one->lDstX + one->lDstWidth,
                                            one->lDstY + one->lDstHeight};
  const bool aligned = (dstPitches[0] & 3) == 0 && (srcPitches[0] & 3) == 0 && Aligned4(dstPlanes[0]) &&
                       Aligned4(srcPlanes[0]);
  MPPPiece pieces[5];
  const int count = MPPSplit(h, &R, aligned, pieces);
  for (int i = 0; i < count; ++i)
    MPProcessIn(pieces[i].inst, dstPlanes, &pieces[i].rect, dstPitches, srcPlanes, srcPitches);
  return QM_OK;
}

MRESULT MPProcessEx(MPPHandle *h, MByte *dstPlanes[3], const MRECT *pBufRect, const MRECT *pDstRect,
                    const MLong dstPitches[3], MByte *srcPlanes[3], const MLong srcPitches[3]) {
  if (h == MNull || h->pInst1x1 == MNull || dstPlanes == MNull || dstPitches == MNull || pBufRect == MNull)
    return QM_ERR_BAD_ARG;
  if (pBufRect->left < 0 || pBufRect->top < 0) return QM_ERR_BAD_ARG;
  const MPPInstance *one = h->pInst1x1;
  MByte *planes[3] = {dstPlanes[0], dstPlanes[1], dstPlanes[2]};
  const int count = one->DstConv.lLayout == 3 ? 3 : 1;
  for (int p = 0; p < count; ++p) {
    if (planes[p] == MNull) continue;
    // Moves each plane pointer back to where destination pixel (0, 0) would be, so MPProcess can
    // keep using whole-image coordinates. For a buffer at (16, 8), a plane with pitch 50, step 1
    // and divisors 2 moves back 50 * 4 + 1 * 8 = 208 bytes.
    intptr_t back = (intptr_t)dstPitches[p] * (pBufRect->top / one->lDstDivY0[p]) +
                    (intptr_t)one->lDstStep0[p] * (pBufRect->left / one->lDstDivX0[p]);
    planes[p] -= back;
  }
  return MPProcess(h, planes, pDstRect, dstPitches, srcPlanes, srcPitches);
}

MRESULT PostProcessGetVersionInfo(MDWord *pdwMajor, MDWord *pdwMinor, MDWord *pdwBuild, MChar *pszVersion,
                                  MDWord dwSize) {
  if (pdwMajor != MNull) *pdwMajor = 1;
  if (pdwMinor != MNull) *pdwMinor = 0;
  if (pdwBuild != MNull) *pdwBuild = 8;
  static const char kText[] = "009022010";
  // The text is copied whole with its terminator, 10 bytes, or not at all; a smaller dwSize still
  // returns QM_OK.
  if (pszVersion != MNull && dwSize >= sizeof kText) memcpy(pszVersion, kText, sizeof kText);
  return QM_OK;
}
