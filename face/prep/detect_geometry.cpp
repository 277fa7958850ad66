// detect_geometry.cpp - detection size, zooms, regions and centre box of a
// face engine, and the quadrant window of search mode 3.
#include "face/prep/detect_geometry.h"

namespace qm_face {

namespace {

constexpr MLong kDiagFactor = 181;  // 181 / 256 is about cos 45 degrees
constexpr MLong kSmallFrameSide = 320;

// Layout codes whose quadrant start needs care (the layout table lives with
// the preparation family; only these few codes matter here).
constexpr MLong kFormatYUV422 = 4;
constexpr MLong kFormatYUV420 = 5;
constexpr MLong kFormatUYV422 = 8;
constexpr MLong kFormatNEGUYV422 = 18;

MLong RoundQ10(float value) { return static_cast<MLong>(static_cast<double>(value) + 0.5); }

// Smallest k >= 1 with 1.2^k >= x (the power built by repeated products), at least 10.
MLong ScaleCountFor(MLong minSide) {
  const double x = (minSide - 1) / 20.0;
  if (!(x > 1.0)) return 10;
  MLong k = 1;
  double power = 1.2;
  while (power < x) {
    power *= 1.2;
    ++k;
  }
  return k < 10 ? 10 : k;
}

// Moves a window start back so that `extent` pixels from it stay inside `side`.
MLong ClampStart(MLong start, MLong extent, MLong side) {
  const MLong last = side - extent;
  if (start > last) start = last;
  return start < 0 ? 0 : start;
}

}  // namespace

float DetectZoomLevel(MLong width, MLong height, MLong scale, MLong *wideSquares) {
  MLong target;
  if (scale >= 9 && scale <= 16)
    target = 160;
  else if (scale < 2)
    target = 40;
  else
    target = 20 * scale;
  float zoom;
  if (height <= target && width <= target) {
    zoom = 1.0f;
    target = width > height ? width : height;
  } else {
    const MLong longSide = width > height ? width : height;
    zoom = static_cast<float>(longSide) / static_cast<float>(target);
  }
  if (target > 200 && wideSquares != nullptr) *wideSquares = 1;
  return zoom;
}

MLong SampledExtent(MLong count, MLong zoom) {
  if (count < 1) return 0;
  const int64_t last = (512 + static_cast<int64_t>(count - 1) * zoom) >> 10;
  return static_cast<MLong>(last + 1);
}

MRESULT ComputeDetectGeometry(MLong width, MLong height, MLong scale, DetectGeometry *out) {
  if (out == nullptr || width < 1 || height < 1) return QM_ERR_BAD_ARG;
  if (width > kMaxFrameSide || height > kMaxFrameSide) return QM_ERR_UNSUPPORTED;

  DetectGeometry g = {};
  const MLong longSide = width > height ? width : height;
  // A scale whose 20-fold reaches the long side is lowered to what fits.
  g.faceScale = static_cast<int64_t>(scale) * 20 < longSide ? scale : longSide / 20;

  MLong wide = 0;
  const float z = DetectZoomLevel(width, height, g.faceScale, &wide);
  g.wideSquares = wide;
  g.detW = static_cast<MLong>(static_cast<double>(static_cast<float>(width) / z) + 0.5) & ~1;
  g.detH = static_cast<MLong>(static_cast<double>(static_cast<float>(height) / z) + 0.5) & ~1;
  if (g.detW < 2 || g.detH < 2) return QM_ERR_BAD_ARG;
  g.scaleCount = ScaleCountFor(g.detW < g.detH ? g.detW : g.detH);

  g.zoom = RoundQ10(z * 1024.0f);
  g.zoomInv = RoundQ10(1024.0f / z);

  if (longSide <= kSmallFrameSide) {
    // Small frames: the fine region is the detection size sampled one to one.
    g.fineZoom = g.fineZoomInv = 1024;
    g.midZoom = 1536;
    g.midZoomInv = 683;
    g.fineLeft = (width + 1 - g.detW) >> 1;
    g.fineTop = (height + 1 - g.detH) >> 1;
  } else {
    // Larger frames: the fine region is the middle half of the frame.
    const float f = static_cast<float>((longSide + 1) >> 1) / 160.0f;
    g.fineLeft = (width + 1) >> 2;
    g.fineTop = (height + 1) >> 2;
    g.fineZoom = RoundQ10(f * 1024.0f);
    g.fineZoomInv = RoundQ10(1024.0f / f);
    const float m = static_cast<float>(1.5 * static_cast<double>(f));
    g.midZoom = RoundQ10(m * 1024.0f);
    g.midZoomInv = RoundQ10(1024.0f / m);
  }
  g.midLeft = (width + 1 - ((g.midZoom * g.detW + 512) >> 10)) >> 1;
  g.midTop = (height + 1 - ((g.midZoom * g.detH + 512) >> 10)) >> 1;

  g.fineZoomDiag = g.fineZoom * kDiagFactor;
  g.midZoomDiag = g.midZoom * kDiagFactor;
  g.zoomDiag = g.zoom * kDiagFactor;
  g.fineZoomInvDiag = g.fineZoomInv * kDiagFactor;
  g.midZoomInvDiag = g.midZoomInv * kDiagFactor;
  g.zoomInvDiag = g.zoomInv * kDiagFactor;

  g.centreBox[0] = (g.detW * 32 + 80) / 160;
  g.centreBox[1] = (g.detH * 35 + 60) / 120;
  g.centreBox[2] = (g.detW * 127 + 80) / 160;
  g.centreBox[3] = (g.detH * 85 + 60) / 120;

  *out = g;
  return QM_OK;
}

void QuadrantOrigin(MLong width, MLong height, MLong detW, MLong detH, MLong fineZoom,
                    MLong pixelFormat, MLong q, MLong *left, MLong *top) {
  const MLong longSide = width > height ? width : height;
  MLong x = 0;
  MLong y = 0;
  if (pixelFormat == kFormatYUV420 && longSide <= kSmallFrameSide) {
    // One-to-one row copies from the window against the lower and right edges.
    if (q & 2) x = width - detW;
    if (q & 1) y = height - detH;
  } else {
    if (q & 2) x = (width + 1) >> 1;
    if (q & 1) y = (height + 1) >> 1;
  }
  x = ClampStart(x, SampledExtent(detW, fineZoom), width);
  y = ClampStart(y, SampledExtent(detH, fineZoom), height);
  // The packed 4:2:2 layouts read chroma from whole 4-byte groups, so the
  // window starts on an even pixel (rounding down keeps it inside the frame).
  if (pixelFormat == kFormatYUV422 || pixelFormat == kFormatUYV422 ||
      pixelFormat == kFormatNEGUYV422)
    x &= ~1;
  *left = x;
  *top = y;
}

}  // namespace qm_face
