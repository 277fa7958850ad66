// Fit and zoom sizes of a decode: ratios in Q10, products in 64 bits,
// results saturated to 32 bits.
#include <stdint.h>

#include "imaging/fit_sizes.h"

namespace {

MLong Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<MLong>(v);
}

// trunc(v x zoom + 0.5), towards zero, saturated (NaN gives 0).
MLong Zoom(MLong v, double zoom) {
  const double z = static_cast<double>(v) * zoom + 0.5;
  if (!(z == z)) return 0;
  if (z >= 2147483647.0) return INT32_MAX;
  if (z <= -2147483648.0) return INT32_MIN;
  return static_cast<MLong>(z);
}

}  // namespace

MVoid _CalcFitImageSize(MLong boxWidth, MLong boxHeight, MLong *width, MLong *height, double *scale,
                        MLong fitIn) {
  if (width == MNull || height == MNull) return;
  const int64_t w = *width, h = *height;
  // A box without area has no fitted size: the size stays.
  if ((w <= boxWidth && h <= boxHeight) || boxWidth < 1 || boxHeight < 1) {
    if (scale != MNull) *scale = 1.0;
    return;
  }
  // A ratio of 0 (a side far below its box side) counts as 1, so that the
  // division by it below stays defined.
  int64_t rx = w * 1024 / boxWidth;
  int64_t ry = h * 1024 / boxHeight;
  if (rx == 0) rx = 1;
  if (ry == 0) ry = 1;
  double ratio;
  if ((fitIn != 0 && rx > ry) || (fitIn == 0 && ry > rx)) {
    MLong nh = Saturate(h * 1024 / rx);
    if (nh == 0) nh = 1;
    *width = boxWidth;
    *height = nh;
    ratio = static_cast<double>(nh) / static_cast<double>(h);
  } else {
    MLong nw = Saturate(w * 1024 / ry);
    if (nw == 0) nw = 1;
    *height = boxHeight;
    *width = nw;
    ratio = static_cast<double>(nw) / static_cast<double>(w);
  }
  if (scale != MNull) *scale = ratio;
}

QM_EXTERN_C_BEGIN

QM_API MVoid MdUtilsCalcFitinSize(MLong boxWidth, MLong boxHeight, MLong *pWidth, MLong *pHeight,
                                  double *pScale) {
  _CalcFitImageSize(boxWidth, boxHeight, pWidth, pHeight, pScale, 1);
}

QM_API MVoid MdUtilsCalcFitoutSize(MLong boxWidth, MLong boxHeight, MLong *pWidth, MLong *pHeight,
                                   double *pScale) {
  _CalcFitImageSize(boxWidth, boxHeight, pWidth, pHeight, pScale, 0);
}

QM_API MLong MdUtilsCalcZoomSize(MLong *pWidth, MLong *pHeight, double zoom) {
  if (pWidth == MNull || pHeight == MNull) return 0;
  const MLong w = Zoom(*pWidth, zoom), h = Zoom(*pHeight, zoom);
  *pWidth = w < 1 ? 1 : w;
  *pHeight = h < 1 ? 1 : h;
  return *pHeight;
}

QM_API MLong MdUtilsCalcZoomRegion(MRECT *pRect, double zoom) {
  if (pRect == MNull) return 0;
  pRect->left = Zoom(pRect->left, zoom);
  pRect->top = Zoom(pRect->top, zoom);
  pRect->right = Zoom(pRect->right, zoom);
  pRect->bottom = Zoom(pRect->bottom, zoom);
  return pRect->bottom;
}

QM_EXTERN_C_END
