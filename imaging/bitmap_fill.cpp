// The rectangle fill: a colour blended into 16-bit, 24-bit and 4:2:0
// bitmaps by an opacity and an optional 8-bit mask.
#include <string.h>

#include "imaging/result_filter.h"
#include "imaging/single_colour.h"
#include "qmbitmap.h"

namespace {

const MDWord g_dwFillColorReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED};

constexpr MDWord kMaskFormat = 0x64000000u;

// Blend factors in 2^-21 steps. A mask byte m scales the opacity by
// (255 - m) / 256 (81 / 20736), so even m = 0 at 100 percent stays just
// below 2^21: black then rises to 251, not 255.
MLong MaskedFactor(MLong m, MLong opacity) { return (255 - m) * opacity * 81; }
MLong PlainFactor(MLong opacity) { return opacity * 20736; }

// old + (target - old) x f / 2^21, rounded towards minus infinity.
MLong Blend(MLong old, MLong target, MLong f) {
  const MLong p = (target - old) * f;
  return old + (p >= 0 ? p >> 21 : -((-p + (1 << 21) - 1) >> 21));
}

// The mask laid on the bitmap's top-left corner.
struct MaskView {
  const MBITMAP *mask;
  // The mask byte at (x, y), or -1 where the mask does not reach.
  MLong At(MLong x, MLong y) const {
    if (mask == MNull || x >= mask->lWidth || y >= mask->lHeight) return -1;
    return mask->pPlane[0][static_cast<intptr_t>(y) * mask->lPitch[0] + x];
  }
};

// 16-bit 5-6-5 fields widened to 8 bits (top, middle, bottom) and back.
void Widen565(MWord word, MLong field[3]) {
  field[0] = (word & 0xf800) >> 8;
  field[1] = (word & 0x7e0) >> 3;
  field[2] = (word & 0x1f) << 3;
}
MWord Pack565(const MLong field[3]) {
  return static_cast<MWord>(((field[0] << 8) & 0xf800) | ((field[1] << 3) & 0x7e0) | (field[2] >> 3));
}

// 16- and 24-bit pixels: unmasked pixels at 100 percent take the colour
// itself, all others blend.
void FillRgb(MBITMAP *bm, const MRECT &clip, const MLong target[3], bool words, const MaskView &mask,
             MLong opacity) {
  const MLong plain = PlainFactor(opacity);
  for (MLong y = clip.top; y < clip.bottom; ++y) {
    MByte *row = bm->pPlane[0] + static_cast<intptr_t>(y) * bm->lPitch[0];
    for (MLong x = clip.left; x < clip.right; ++x) {
      const MLong m = mask.At(x, y);
      MLong c[3];
      MByte *p = row + static_cast<intptr_t>(x) * (words ? 2 : 3);
      if (m < 0 && opacity == 100) {
        for (int k = 0; k < 3; ++k) c[k] = target[k];
      } else {
        const MLong f = m < 0 ? plain : MaskedFactor(m, opacity);
        if (words) {
          MWord w;
          memcpy(&w, p, 2);
          Widen565(w, c);
        } else {
          for (int k = 0; k < 3; ++k) c[k] = p[k];
        }
        for (int k = 0; k < 3; ++k) c[k] = Blend(c[k], target[k], f);
      }
      if (words) {
        const MWord w = Pack565(c);
        memcpy(p, &w, 2);
      } else {
        for (int k = 0; k < 3; ++k) p[k] = static_cast<MByte>(c[k]);
      }
    }
  }
}

// 4:2:0: whole 2 x 2 cells. The clip's edges round down to even; each
// luma sample blends with Y, and the cell's chroma with U and V by the
// factor of its top-left pixel. 100 percent blends as well (20736 x 100 is
// just under 2^21), so the levels may stop short of the colour.
void FillI420(MBITMAP *bm, MRECT clip, const MLong yuv[3], const MaskView &mask, MLong opacity) {
  clip.left &= ~1;
  clip.top &= ~1;
  clip.right &= ~1;
  clip.bottom &= ~1;
  if (clip.right - clip.left < 2 || clip.bottom - clip.top < 2) return;
  const MLong plain = PlainFactor(opacity);
  for (MLong y = clip.top; y < clip.bottom; ++y) {
    MByte *luma = bm->pPlane[0] + static_cast<intptr_t>(y) * bm->lPitch[0];
    for (MLong x = clip.left; x < clip.right; ++x) {
      const MLong m = mask.At(x, y);
      const MLong f = m < 0 ? plain : MaskedFactor(m, opacity);
      luma[x] = static_cast<MByte>(Blend(luma[x], yuv[0], f));
      if ((x & 1) == 0 && (y & 1) == 0)
        for (int k = 1; k < 3; ++k) {
          MByte *c = bm->pPlane[k] + static_cast<intptr_t>(y / 2) * bm->lPitch[k] + x / 2;
          *c = static_cast<MByte>(Blend(*c, yuv[k], f));
        }
    }
  }
}

bool IsRgb16(MDWord f) { return f == 0x15000454u || f == 0x15001454u; }
bool IsRgb24(MDWord f) { return f == 0x16000777u || f == 0x16001777u; }
bool IsI420(MDWord f) { return f == 0x50000811u || f == 0x50001811u; }

}  // namespace

QM_EXTERN_C_BEGIN

QM_API MRESULT MdBitmapFillColor(MHandle hMemoryMgr, MBITMAP *pBitmap, MDWord dwColor, const MRECT *pRect,
                                 MBITMAP *pMask, MLong lOpacity) {
  if (pBitmap == MNull || pRect == MNull) return QM_ERR_BAD_ARG;
  if (lOpacity == 0 && pMask == MNull) return QM_OK;
  if (pBitmap->lHeight < 1 || pBitmap->lWidth < 1) return QM_ERR_UNSUPPORTED;
  const MDWord format = pBitmap->dwPixelArrayFormat;
  if (dwColor == 0 && pMask == MNull && lOpacity == 100 && pRect->left == 0 && pRect->top == 0 &&
      pRect->right == pBitmap->lWidth && pRect->bottom == pBitmap->lHeight && (IsRgb16(format) || IsRgb24(format))) {
    if (pBitmap->pPlane[0] == MNull) return QM_ERR_BAD_ARG;
    memset(pBitmap->pPlane[0], 0, static_cast<size_t>(pBitmap->lPitch[0]) * static_cast<size_t>(pBitmap->lHeight));
    return QM_OK;
  }
  if (pMask != MNull) {
    if (pMask->lHeight < 1 || pMask->lWidth < 1) return QM_ERR_UNSUPPORTED;
    if (pMask->dwPixelArrayFormat != kMaskFormat || pMask->pPlane[0] == MNull) return QM_ERR_BAD_ARG;
  }
  MRECT clip = *pRect;
  if (clip.left < 0) clip.left = 0;
  if (clip.top < 0) clip.top = 0;
  if (clip.right > pBitmap->lWidth) clip.right = pBitmap->lWidth;
  if (clip.bottom > pBitmap->lHeight) clip.bottom = pBitmap->lHeight;
  if (clip.right <= clip.left || clip.bottom <= clip.top) return QM_OK;

  const MaskView mask = {pMask};
  const MLong red = dwColor & 0xFF, green = (dwColor >> 8) & 0xFF, blue = (dwColor >> 16) & 0xFF;
  MRESULT rc = QM_OK;
  if (IsRgb16(format) || IsRgb24(format)) {
    if (pBitmap->pPlane[0] == MNull) return QM_ERR_BAD_ARG;
    // Targets in the order of the pixel's fields (top first) or bytes.
    const bool redFirst = format == 0x15000454u || format == 0x16001777u;
    const MLong target[3] = {redFirst ? red : blue, green, redFirst ? blue : red};
    FillRgb(pBitmap, clip, target, IsRgb16(format), mask, lOpacity);
  } else if (IsI420(format)) {
    if (pBitmap->pPlane[0] == MNull || pBitmap->pPlane[1] == MNull || pBitmap->pPlane[2] == MNull)
      return QM_ERR_BAD_ARG;
    MDWord y = 0, u = 0, v = 0;
    rc = format == 0x50000811u ? MdUtilRGB2YUV(hMemoryMgr, red, green, blue, &y, &u, &v)
                               : MdUtilRGB2YUV_YCbCr(hMemoryMgr, red, green, blue, &y, &u, &v);
    if (rc == QM_OK) {
      const MLong yuv[3] = {static_cast<MLong>(y), static_cast<MLong>(u), static_cast<MLong>(v)};
      FillI420(pBitmap, clip, yuv, mask, lOpacity);
    }
  } else {
    rc = QM_ERR_UNSUPPORTED;
  }
  return FilterResult(rc, g_dwFillColorReturn);
}

QM_EXTERN_C_END
