// The processing frame: one instance's rectangle clipped, cut into bands when
// the axes swap, each band's destination pointers prepared for mirroring and
// swapping, and the kernels tried in their fixed order.
#include "converter/pp_types.h"

namespace {

// The fast families in the order they are tried; the generic kernel converts
// whatever none of them takes.
const MPPKernelFn kSelectors[] = {ANY_ANY_C_FAST_R8G8B8, YUV2YUV_Fast,   ANY_ANY_C_FAST_R5G6B5,
                                  I420_To_I422_Fast,     YUV_YUV_C_FAST, YUV_RGB32_C_FAST,
                                  YUYV_RGB32_FAST};

}  // namespace

MRESULT ANY_ANY_Bilinear_No_Table(MPP_KERNEL_ARGS) {
  if (!ctx->bGenericOnly)
    for (MPPKernelFn selector : kSelectors)
      if (selector(rect, dstPitches, srcPitches, dstPlanes, srcPlanes, ctx) == QM_OK) return QM_OK;
  ANY_ANY_C_SLOW(rect, dstPitches, srcPitches, dstPlanes, srcPlanes, ctx);
  return QM_OK;
}

MRESULT MProcessImage_C(MPPInstance *inst, const MRECT *band) {
  MLong pitches[3];
  MByte *planes[3] = {MNull, MNull, MNull};
  for (int p = 0; p < 3; ++p) pitches[p] = inst->DstConv.lPitch[p];
  const MRECT frame = {inst->lDstX, inst->lDstY, inst->lDstX + inst->lDstWidth, inst->lDstY + inst->lDstHeight};
  MDWord x = (MDWord)(inst->bMirrorH ? band->right - 1 : band->left);
  MDWord y = (MDWord)(inst->bMirrorV ? band->bottom - 1 : band->top);
  for (int p = 0; p < 3 && inst->DstConv.pPlane[p] != MNull; ++p) {
    if (inst->bMirrorV) pitches[p] = -pitches[p];
    planes[p] = inst->DstConv.pPlane[p] + (intptr_t)(y / (MDWord)inst->lDstDivY0[p]) * inst->DstConv.lPitch[p] +
                (intptr_t)(x / (MDWord)inst->lDstDivX0[p]) * inst->lDstStep0[p];
  }
  MRECT r = *band;
  if (inst->bMirrorV) FlipUpDownRect(&frame, &r);
  if (inst->bMirrorH) MFlipLeftRightRect(&frame, &r);
  if (inst->bSwapXY) MSwapRect(&r);
  return ANY_ANY_Bilinear_No_Table(&r, pitches, inst->SrcConv.lPitch, planes, inst->SrcConv.pPlane,
                                   inst->pContext);
}

MRESULT MPProcessIn(MPPInstance *inst, MByte *dstPlanes[3], const MRECT *rect, const MLong dstPitches[3],
                    MByte *srcPlanes[3], const MLong srcPitches[3]) {
  if (inst == MNull || dstPlanes == MNull || dstPitches == MNull || srcPlanes == MNull || srcPitches == MNull)
    return QM_ERR_BAD_ARG;
  const MRECT area = {inst->lDstX, inst->lDstY, inst->lDstX + inst->lDstWidth, inst->lDstY + inst->lDstHeight};
  MRECT r = rect != MNull ? *rect : area;
  if (r.left < area.left) r.left = area.left;
  if (r.top < area.top) r.top = area.top;
  if (r.right > area.right) r.right = area.right;
  if (r.bottom > area.bottom) r.bottom = area.bottom;
  MInitConvertData(inst->SrcConv.dwClass, &inst->SrcConv, srcPlanes, srcPitches);
  MInitConvertData(inst->DstConv.dwClass, &inst->DstConv, dstPlanes, dstPitches);
  if (r.right <= r.left || r.bottom <= r.top) return QM_OK;
  if (!inst->bSwapXY) {
    MProcessImage_C(inst, &r);
    return QM_OK;
  }
  // Swapped axes write the destination column-wise: bands bound the rows in flight.
  for (MLong top = r.top; top < r.bottom;) {
    const MRECT band = {r.left, top, r.right, MPPBandBottom(inst, top, r.bottom)};
    MProcessImage_C(inst, &band);
    top = band.bottom;
  }
  return QM_OK;
}
