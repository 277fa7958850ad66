// The sizes of a fitted decode: the size to decode a picture at and the part
// of it to keep, so that it lies inside a box (fit) or covers it with its
// centre (fill), by the plain rule (never enlarges) or the enlarging one.
#include <stdint.h>

#include "imaging/fit_mode.h"
#include "qmimgutils.h"

namespace {

MLong Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<MLong>(v); }

// The box centred in the scaled picture; when all four edges come out odd,
// left and right move down by one.
MRECT CentredBox(const MSIZE &scaled, const MSIZE &box) {
  MRECT r;
  r.left = (scaled.cx - box.cx) >> 1;
  r.top = (scaled.cy - box.cy) >> 1;
  r.right = r.left + box.cx;
  r.bottom = r.top + box.cy;
  if ((r.left & 1) && (r.top & 1) && (r.right & 1) && (r.bottom & 1)) {
    --r.left;
    --r.right;
  }
  return r;
}

MRECT Whole(const MSIZE &s) { return MRECT{0, 0, s.cx, s.cy}; }

}  // namespace

MVoid _CalcFitImageSizeUpResample(MLong boxWidth, MLong boxHeight, MLong *width, MLong *height, MLong fitIn) {
  if (width == MNull || height == MNull || boxWidth < 1 || boxHeight < 1) return;
  const int64_t w = *width, h = *height;
  int64_t rw = w * 1024 / boxWidth, rh = h * 1024 / boxHeight;
  // A side far below its box side gives a ratio of 0; as 1 the divisions
  // below stay defined (a 1 x 1 picture in a box of 1025).
  if (rw == 0) rw = 1;
  if (rh == 0) rh = 1;
  int64_t nw, nh;
  if (fitIn != 0 ? rw > rh : rw < rh) {
    nw = boxWidth;
    nh = h * 1024 / rw;
  } else {
    nh = boxHeight;
    nw = w * 1024 / rh;
  }
  *width = nw == 0 ? 1 : Clamp32(nw);
  *height = nh == 0 ? 1 : Clamp32(nh);
}

QM_EXTERN_C_BEGIN

QM_API MRESULT MdUtilsCalcFitin_OutSize(MSIZE *pPicture, MRECT *pRect, MSIZE *pBox, MDWord dwFillMode,
                                        MDWord dwFitFlag) {
  if (pPicture == MNull || pRect == MNull || pBox == MNull) return QM_ERR_BAD_ARG;
  MSIZE &p = *pPicture;
  const MSIZE &box = *pBox;
  const bool fitsBoth = p.cx <= box.cx && p.cy <= box.cy;
  const bool smallerOne = p.cx < box.cx || p.cy < box.cy;
  if (dwFillMode == 0 || (!fitsBoth && smallerOne && dwFitFlag != 0)) {
    MdUtilsCalcFitinSize(box.cx, box.cy, &p.cx, &p.cy, MNull);
    *pRect = Whole(p);
  } else if (fitsBoth) {
    *pRect = Whole(p);
  } else {
    MdUtilsCalcFitoutSize(box.cx, box.cy, &p.cx, &p.cy, MNull);
    *pRect = CentredBox(p, box);
  }
  return QM_OK;
}

QM_API MRESULT MdUtilsCalcFitin_OutSizeUpResample(MSIZE *pPicture, MRECT *pRect, MSIZE *pBox, MDWord dwFillMode,
                                                  MDWord dwFitFlag) {
  if (pPicture == MNull || pRect == MNull || pBox == MNull) return QM_ERR_BAD_ARG;
  // Both rules divide by the box's sides.
  if (pBox->cx < 1 || pBox->cy < 1) return QM_ERR_BAD_ARG;
  MSIZE &p = *pPicture;
  const MSIZE &box = *pBox;
  const bool coversBox = p.cx >= box.cx && p.cy >= box.cy;
  if (dwFillMode == 0 || (dwFitFlag != 0 && !coversBox)) {
    _CalcFitImageSizeUpResample(box.cx, box.cy, &p.cx, &p.cy, 1);
    *pRect = Whole(p);
  } else {
    _CalcFitImageSizeUpResample(box.cx, box.cy, &p.cx, &p.cy, 0);
    *pRect = CentredBox(p, box);
  }
  return QM_OK;
}

QM_EXTERN_C_END
