// Fitting a picture into a frame, and the bits and bytes per pixel of the
// older pixel-format ids.
#include "qdkkit.h"

namespace {

MInt64 Width(const MRECT &r) { return static_cast<MInt64>(r.right) - r.left; }
MInt64 Height(const MRECT &r) { return static_cast<MInt64>(r.bottom) - r.top; }

// The picture's side `length` scaled by scale / 1000 and centred in the frame
// side that starts at `start` and spans `span`.
void CentreScaled(MInt64 start, MInt64 span, MInt64 length, MInt64 scale, MInt64 *low,
                  MInt64 *high) {
  const MInt64 t = length * scale;
  *low = start + ((span - t / 1000 + 1) >> 1);
  *high = *low + ((t / 500) >> 1);
}

} // namespace

extern "C" {

QM_API MRESULT QDK_GetFitinSize(const MRECT *pFrame, MRECT *pPicture, MLong *plScale) {
  if (QDK_IsRectEmpty(pFrame) || QDK_IsRectEmpty(pPicture)) return QM_ERR_BAD_ARG;
  // 64-bit throughout: frame sizes times 1000 leave 32 bits above about 2
  // million pixels.
  const MInt64 fw = Width(*pFrame), fh = Height(*pFrame);
  const MInt64 pw = Width(*pPicture), ph = Height(*pPicture);
  MInt64 left, top, right, bottom, scale;
  if (pw <= fw && ph <= fh) {
    left = pFrame->left + ((fw - pw) >> 1);
    top = pFrame->top + ((fh - ph) >> 1);
    right = left + pw;
    bottom = top + ph;
    scale = 1000;
  } else {
    const MInt64 sx = fw * 1000 / pw;
    const MInt64 sy = fh * 1000 / ph;
    if (sx > sy) {
      // The height limits: full frame height, width scaled by sy.
      top = pFrame->top;
      bottom = pFrame->top + fh;
      CentreScaled(pFrame->left, fw, pw, sy, &left, &right);
      scale = sy;
    } else {
      left = pFrame->left;
      right = pFrame->left + fw;
      CentreScaled(pFrame->top, fh, ph, sx, &top, &bottom);
      scale = sx;
    }
  }
  // Every edge lies inside the frame, so it fits back into 32 bits.
  pPicture->left = static_cast<MLong>(left);
  pPicture->top = static_cast<MLong>(top);
  pPicture->right = static_cast<MLong>(right);
  pPicture->bottom = static_cast<MLong>(bottom);
  if (plScale != MNull) *plScale = static_cast<MLong>(scale);
  return QM_OK;
}

QM_API MLong QDK_GetColorDepth(PixelArrayFormat format) {
  return (format == PAF_R5G6B5 || format == PAF_B5G6R5) ? 16 : 24;
}

QM_API MLong QDK_GetPixelBytes(PixelArrayFormat format) {
  return (format == PAF_R5G6B5 || format == PAF_B5G6R5) ? 2 : 3;
}

} // extern "C"
