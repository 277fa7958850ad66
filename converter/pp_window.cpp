// Converting from a window of the source image and into a buffer holding a
// rectangle of the destination: every instance's source origin and clip
// move by the window's top-left for the call, so that the kernels sample
// the same positions as over the whole image but address them from the
// window's first sample; destination bands are addressed from the buffer's.
#include "converter/pp_window.h"

#include "converter/pp_types.h"

namespace {

bool Aligned4(uintptr_t a) { return (a & 3u) == 0; }

// Moves an instance's (and its context's) source coordinates by (-dx, -dy).
MVoid ShiftSource(MPPInstance *inst, MLong dx, MLong dy) {
  if (inst == MNull) return;
  MPPContext *c = inst->pContext;
  inst->lOrgSrcX -= dx, inst->lOrgSrcY -= dy;
  inst->rcClip.left -= dx, inst->rcClip.right -= dx, inst->rcClip.top -= dy, inst->rcClip.bottom -= dy;
  c->lOrgSrcX -= dx, c->lOrgSrcY -= dy;
  c->rcClip.left -= dx, c->rcClip.right -= dx, c->rcClip.top -= dy, c->rcClip.bottom -= dy;
}

// One band of an unmirrored, unswapped instance into the buffer whose
// top-left is destination pixel (buf.left, buf.top).
MVoid ProcessBand(MPPInstance *inst, const MRECT &buf, const MRECT &band) {
  MLong pitches[3];
  MByte *planes[3] = {MNull, MNull, MNull};
  for (int p = 0; p < 3; ++p) pitches[p] = inst->DstConv.lPitch[p];
  for (int p = 0; p < 3 && inst->DstConv.pPlane[p] != MNull; ++p) {
    const MLong dy = inst->lDstDivY0[p], dx = inst->lDstDivX0[p];
    planes[p] = inst->DstConv.pPlane[p] + static_cast<intptr_t>(band.top / dy - buf.top / dy) * pitches[p] +
                static_cast<intptr_t>(band.left / dx - buf.left / dx) * inst->lDstStep0[p];
  }
  MRECT r = band;
  ANY_ANY_Bilinear_No_Table(&r, pitches, inst->SrcConv.lPitch, planes, inst->SrcConv.pPlane, inst->pContext);
}

MVoid ProcessPiece(MPPInstance *inst, MByte *dstPlanes[3], const MRECT &buf, const MRECT &rect,
                   const MLong dstPitches[3], MByte *srcPlanes[3], const MLong srcPitches[3]) {
  const MRECT area = {inst->lDstX, inst->lDstY, inst->lDstX + inst->lDstWidth, inst->lDstY + inst->lDstHeight};
  MRECT r = rect;
  AdjustRect(&r, &area);
  MInitConvertData(inst->SrcConv.dwClass, &inst->SrcConv, srcPlanes, srcPitches);
  MInitConvertData(inst->DstConv.dwClass, &inst->DstConv, dstPlanes, dstPitches);
  if (r.right > r.left && r.bottom > r.top) ProcessBand(inst, buf, r);
}

}  // namespace

MRESULT MPProcessWindow(MPPHandle *h, MByte *dstPlanes[3], const MRECT *pBufRect, const MRECT *pDstRect,
                        const MLong dstPitches[3], MByte *srcPlanes[3], const MLong srcPitches[3], MLong srcLeft,
                        MLong srcTop) {
  if (h == MNull || h->pInst1x1 == MNull || dstPlanes == MNull || dstPitches == MNull || pBufRect == MNull ||
      pDstRect == MNull || srcPlanes == MNull || srcPitches == MNull || dstPlanes[0] == MNull ||
      srcPlanes[0] == MNull)
    return QM_ERR_BAD_ARG;
  MPPInstance *one = h->pInst1x1;
  if (one->bMirrorH || one->bMirrorV || one->bSwapXY) return QM_ERR_UNSUPPORTED;
  const MRECT &buf = *pBufRect, &R = *pDstRect;
  if (buf.left < 0 || buf.top < 0 || srcLeft < 0 || srcTop < 0 || R.left < buf.left || R.top < buf.top ||
      R.right > buf.right || R.bottom > buf.bottom)
    return QM_ERR_BAD_ARG;
  const MPPContext *c = one->pContext;
  for (int p = 0; p < 3; ++p)
    if (srcLeft % c->lSrcDivX[p] != 0 || srcTop % c->lSrcDivY[p] != 0) return QM_ERR_BAD_ARG;
  const int dstCount = one->DstConv.lLayout == 3 ? 3 : 1, srcCount = one->SrcConv.lLayout == 3 ? 3 : 1;
  for (int p = 1; p < dstCount; ++p)
    if (dstPlanes[p] == MNull) return QM_ERR_BAD_ARG;
  for (int p = 1; p < srcCount; ++p)
    if (srcPlanes[p] == MNull) return QM_ERR_BAD_ARG;

  MPPPiece pieces[5];
  int count = 1;
  pieces[0] = {one, R};
  if (h->dwMode == 256 && h->pInst2x2 != MNull && h->pInst4x4 != MNull) {
    // The split sees the alignment the whole images' first samples would
    // have: the samples read are the same bytes either way.
    const uintptr_t dstOrigin = reinterpret_cast<uintptr_t>(dstPlanes[0]) -
                                static_cast<uintptr_t>(static_cast<intptr_t>(dstPitches[0]) * (buf.top / one->lDstDivY0[0]) +
                                                       static_cast<intptr_t>(one->lDstStep0[0]) * (buf.left / one->lDstDivX0[0]));
    const uintptr_t srcOrigin = reinterpret_cast<uintptr_t>(srcPlanes[0]) -
                                static_cast<uintptr_t>(static_cast<intptr_t>(srcPitches[0]) * srcTop +
                                                       static_cast<intptr_t>(one->SrcConv.lStep[0]) * srcLeft);
    const bool aligned = (dstPitches[0] & 3) == 0 && (srcPitches[0] & 3) == 0 && Aligned4(dstOrigin) &&
                         Aligned4(srcOrigin);
    count = MPPSplit(h, &R, aligned, pieces);
  }
  MPPInstance *insts[3] = {h->pInst1x1, h->pInst2x2, h->pInst4x4};
  for (MPPInstance *inst : insts) ShiftSource(inst, srcLeft, srcTop);
  for (int i = 0; i < count; ++i)
    ProcessPiece(pieces[i].inst, dstPlanes, buf, pieces[i].rect, dstPitches, srcPlanes, srcPitches);
  for (MPPInstance *inst : insts) ShiftSource(inst, -srcLeft, -srcTop);
  return QM_OK;
}
