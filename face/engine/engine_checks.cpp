/*
 * engine_checks.cpp - the checks every public call of the face engine makes
 * on its handle and on the frames it is given, and the small orientation
 * and track resets the calls share.
 */
#include "face/engine/engine_internal.h"

#include "face/prep/detect_geometry.h"
#include "face/prep/layouts.h"

namespace qm_face {

bool FaceEngineValid(const FaceEngine *engine) {
  return engine != nullptr && engine->model != nullptr && engine->context != nullptr &&
         engine->tracks != nullptr;
}

MRESULT CheckFaceImageInfo(const FaceImageInfo *info, bool stillLayouts) {
  if (info == nullptr) return QM_ERR_BAD_ARG;
  const MLong w = info->width, h = info->height;
  if (w < 1 || h < 1 || w > kMaxFrameSide || h > kMaxFrameSide) return QM_ERR_BAD_ARG;
  const MLong code = info->pixelFormat;
  if (!(IsPreviewLayout(code) || (stillLayouts && IsStillConversionLayout(code))))
    return QM_ERR_BAD_ARG;
  const PixelLayout *layout = GetPixelLayout(code);
  if (layout == nullptr) return QM_ERR_BAD_ARG;
  switch (layout->kind) {
    case kLayoutPlanar420:
    case kLayoutSemi420:
      // Chroma samples cover 2 x 2 pixels, and the chroma is found right
      // after a tightly packed luma plane.
      if ((w & 1) || (h & 1) || info->pitch != w) return QM_ERR_BAD_ARG;
      break;
    case kLayoutPlanar422:
      if ((w & 1) || info->pitch != w) return QM_ERR_BAD_ARG;
      break;
    case kLayoutPacked422:
    case kLayoutBlock422:
      if (w & 1) return QM_ERR_BAD_ARG;
      if ((MInt64)info->pitch < RowBytes(layout, w)) return QM_ERR_BAD_ARG;
      break;
    default:
      if ((MInt64)info->pitch < RowBytes(layout, w)) return QM_ERR_BAD_ARG;
      break;
  }
  // Every offset into the frame must stay a valid signed 32-bit count.
  const MInt64 bytes = FrameBytes(layout, w, h, info->pitch);
  if (bytes <= 0 || bytes > 0x7FFFFFFF) return QM_ERR_BAD_ARG;
  return QM_OK;
}

MLong StartOrientation(MLong priority) {
  return (priority == 4 || priority == 5) ? priority - 2 : FACE_ORIENT_UPRIGHT;
}

MLong ResetOrientation(MLong priority) {
  if (priority <= 3) return FACE_ORIENT_UPRIGHT;
  if (priority <= 6) return priority - 2;
  return -1;
}

}  // namespace qm_face

float GetZoomLevel(MLong width, MLong height, MLong scale, MLong *wideSquares) {
  return qm_face::DetectZoomLevel(width, height, scale, wideSquares);
}
