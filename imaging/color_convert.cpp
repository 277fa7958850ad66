// color_convert.cpp - the colour-convert wrapper: path choice, processing,
// release and the setters that reach the line converter.
#include "imaging/color_convert.h"

#include <string.h>

#include "imaging/pixel_format.h"
#include "qmmem.h"

namespace {

// Ids a line converter may serve: RGB, grey, palette and 32-bit formats.
bool IsLineCapable(MDWord id) { return (id >= 1 && id <= 6) || id == 17 || id == 18 || (id >= 22 && id <= 37); }

// A YUV colour ID takes the caller's colour space in bits 12-13.
MDWord WithColorSpace(MDWord code, MLong useColorSpace, MDWord colorSpaceBits) {
  // The family test reads bits of a colour ID, so the id must already have gone through
  // MdUtilsOldColorID2New; RGB and grey codes come back unchanged.
  if (useColorSpace == 0 || MPAF_FAMILY(code) != MPAF_FAMILY_YUV) return code;
  // Only the selector bits are replaced: 0x50001811 with colorSpaceBits 0x2000 becomes 0x50002811.
  return (code & ~static_cast<MDWord>(MPAF_COLORSPACE_MASK)) | (colorSpaceBits & MPAF_COLORSPACE_MASK);
}

bool StartImageConverter(MCCHandle *h, MHandle owner, const MRECT *dstRect, MDWord d, const MRECT *srcRect,
                         MDWord s, MLong useColorSpace, MDWord colorSpaceBits) {
  // The rectangles are needed on this path alone; MCC_Init on the line path never looks at them,
  // so null is accepted there.
  if (dstRect == MNull || srcRect == MNull) return false;
  MPPImageInfo dst = {WithColorSpace(MdUtilsOldColorID2New(d), useColorSpace, colorSpaceBits), dstRect->right,
                      dstRect->bottom, MNull};
  MPPImageInfo src = {WithColorSpace(MdUtilsOldColorID2New(s), useColorSpace, colorSpaceBits), srcRect->right,
                      srcRect->bottom, MNull};
  MPPParam param;
  memset(&param, 0, sizeof param);
  param.lBlockMode = 256;
  MdPPWrapper *wrapper = MNull;
  MPPHandle *converter = MNull;
  // Success needs both the return code and a converter. The handle is written only then, so a
  // failed start leaves its converter fields null.
  if (MdPPWrapperCreateEx(owner, &wrapper, &dst, &src, &param, &converter) == QM_OK && converter != MNull) {
    h->hConverter = converter;
    h->pWrapper = wrapper;
    return true;
  }
  // A wrapper may exist even though creation failed or gave no converter. It is destroyed here
  // because MCC_Init frees just the handle and has no pointer to it.
  if (wrapper != MNull) MdPPWrapperDestroy(wrapper);
  return false;
}

// The line context of a line-path handle, or null (image-converter path).
MdConvertContext *LineOf(MCCHandle *h) { return (h != MNull && h->bLineMode != 0) ? h->pLine : MNull; }

}  // namespace

MCCHandle *MCC_Init(MHandle owner, MVoid *, const MRECT *dstRect, const MCCPixel *dst, const MRECT *srcRect,
                    const MCCPixel *src, MLong useColorSpace, MDWord colorSpaceBits) {
  if (dst == MNull || src == MNull) return MNull;
  MCCHandle *h = static_cast<MCCHandle *>(MMemAlloc(MNull, sizeof(MCCHandle)));
  if (h == MNull) return MNull;
  // Zeroing selects the image-converter path by default and leaves unused pointers null, which
  // MCC_Release relies on when it tests pWrapper.
  memset(h, 0, sizeof *h);
  const MDWord d = dst->dwId, s = src->dwId;
  // Equal ids: only 8-bit grey copies through a line converter.
  const bool line = d == s ? d == PAF_GRAY8 : (IsLineCapable(d) && IsLineCapable(s));
  bool ok;
  if (line) {
    h->bLineMode = 1;
    // The pair is packed with the destination in the low 16 bits and the source above: source 1 to
    // destination 5 is 0x10005. Line-capable ids stop at 37, so the halves cannot overlap.
    ok = MdInitConvert(d | s << 16, &h->pLine) == QM_OK;
  } else {
    ok = StartImageConverter(h, owner, dstRect, d, srcRect, s, useColorSpace, colorSpaceBits);
  }
  if (!ok) {
    MMemFree(MNull, h);
    return MNull;
  }
  return h;
}

MRESULT MCC_Process(MCCHandle *h, MByte *dstPlanes[3], const MRECT *dstRect, const MLong dstPitches[3], MVoid *,
                    MByte *srcPlanes[3], const MLong srcPitches[3]) {
  if (h == MNull || dstPlanes == MNull || dstRect == MNull || dstPitches == MNull || srcPlanes == MNull ||
      srcPitches == MNull) {
    return QM_ERR_BAD_ARG;
  }
  // The image converter gets the rectangle as it stands, with its left and top, unlike the line
  // loop below, which uses only the differences.
  if (h->bLineMode == 0) {
    return MPProcess(h->hConverter, dstPlanes, dstRect, dstPitches, srcPlanes, srcPitches);
  }
  // The difference is taken in 64 bits so that extreme edges cannot overflow. An empty or inverted
  // rectangle gives no rows and still returns QM_OK.
  const MInt64 rows = static_cast<MInt64>(dstRect->bottom) - dstRect->top;
  const MInt64 width = static_cast<MInt64>(dstRect->right) - dstRect->left;
  const MByte *src = srcPlanes[0];
  MByte *dst = dstPlanes[0];
  for (MInt64 y = 0; y < rows; ++y) {
    MdConvertLine(src, dst, static_cast<MLong>(width), h->pLine);
    // Source and destination step by their own pitches, so padding may differ between them; the
    // caller points plane 0 at the first pixel to convert.
    src += srcPitches[0];
    dst += dstPitches[0];
  }
  return QM_OK;
}

MRESULT MCC_Process_ICO(MCCHandle *h, MByte *dstPlanes[3], const MRECT *dstRect, const MLong dstPitches[3],
                        MVoid *, MByte *srcPlanes[3], const MLong srcPitches[3], MByte *maskPlanes[3],
                        const MLong maskPitches[3]) {
  // LineOf gives null for a null handle and for the image-converter path alike, so both are
  // refused before any plane is touched.
  MdConvertContext *ctx = LineOf(h);
  if (ctx == MNull) return QM_ERR_BAD_ARG;
  if (dstPlanes == MNull || dstRect == MNull || dstPitches == MNull || srcPlanes == MNull ||
      srcPitches == MNull || maskPlanes == MNull || maskPitches == MNull) {
    return QM_ERR_BAD_ARG;
  }
  const MInt64 rows = static_cast<MInt64>(dstRect->bottom) - dstRect->top;
  const MInt64 width = static_cast<MInt64>(dstRect->right) - dstRect->left;
  const MByte *src = srcPlanes[0];
  const MByte *mask = maskPlanes[0];
  MByte *dst = dstPlanes[0];
  for (MInt64 y = 0; y < rows; ++y) {
    MdConvertLine_ICO(src, mask, dst, static_cast<MLong>(width), ctx);
    src += srcPitches[0];
    // The mask moves one row for each pixel row, so it must have at least as many rows as the
    // destination rectangle.
    mask += maskPitches[0];
    dst += dstPitches[0];
  }
  return QM_OK;
}

MRESULT MCC_Align(MCCHandle *h, MRECT *srcRect, MRECT *dstRect) {
  if (h == MNull) return QM_ERR_BAD_ARG;
  // A line-path handle has no image converter to ask, as hConverter stays null there.
  if (h->bLineMode != 0) return QM_ERR_UNSUPPORTED;
  // The argument order turns round here: this function takes the source rectangle first, MPPAlign
  // the destination.
  return MPPAlign(h->hConverter, dstRect, srcRect);
}

MVoid MCC_Release(MCCHandle *h) {
  if (h == MNull) return;
  // The mode flag decides which resource the handle owns, as MCC_Init creates either a line
  // context or a wrapper. The handle itself goes last because both branches read it.
  if (h->bLineMode != 0) {
    MdUninitConvert(h->pLine);
  } else if (h->pWrapper != MNull) {
    MdPPWrapperDestroy(h->pWrapper);  // destroys the converter too
  }
  MMemFree(MNull, h);
}

// Setters: 3 on the image-converter path (and for a null handle), else
// forwarded to the line context.
MRESULT MCC_SetPalette(MCCHandle *h, const MByte *srcPalette, const MByte *dstPalette) {
  MdConvertContext *ctx = LineOf(h);
  return ctx == MNull ? QM_ERR_UNSUPPORTED : MdSetPallette(ctx, srcPalette, dstPalette);
}

MRESULT MCC_SetFillMode(MCCHandle *h, MLong mode) {
  MdConvertContext *ctx = LineOf(h);
  return ctx == MNull ? QM_ERR_UNSUPPORTED : MdSetFillMode(ctx, mode);
}

namespace {
// The setter is a template argument, so each public function below is one instantiation with the
// same null and path check. The line converter's setters return nothing, hence QM_OK once a
// context exists.
template <MVoid (*Set)(MdConvertContext *, MDWord)>
MRESULT Forward(MCCHandle *h, MDWord value) {
  MdConvertContext *ctx = LineOf(h);
  if (ctx == MNull) return QM_ERR_UNSUPPORTED;
  Set(ctx, value);
  return QM_OK;
}
}  // namespace

// These change the same context that the process calls hand to the row converter, so they belong
// between MCC_Init and the rows they are meant to affect.
MRESULT MCC_SetTransColor(MCCHandle *h, MDWord value) { return Forward<MdSetTransColor>(h, value); }
MRESULT MCC_SetbTransColorGif(MCCHandle *h, MDWord on) { return Forward<MdSetbTransColorGif>(h, on); }
MRESULT MCC_SetbTransColorPng(MCCHandle *h, MDWord on) { return Forward<MdSetbTransColorPng>(h, on); }
MRESULT MCC_SetbSupportTransparency(MCCHandle *h, MDWord on) { return Forward<MdSetbSupportTransparency>(h, on); }
MRESULT MCC_SetdwTransColorGif(MCCHandle *h, MDWord index) { return Forward<MdSetdwTransColorGif>(h, index); }
MRESULT MCC_SetbTransColorICO(MCCHandle *h, MDWord on) { return Forward<MdSetbICOTransColor>(h, on); }
