/*
 * af_transform.cpp - detection <-> input-image coordinates for every search
 * mode and orientation, the confirmed-area test and the integer roots.
 */
#include "face/core/af_transform.h"

#include <stdint.h>

#include "face/prep/detect_geometry.h"

const MLong afSquareRootTable[256] = {
      0,  16,  22,  27,  32,  35,  39,  42,  45,  48,  50,  53,  55,  57,  59,  61,
     64,  65,  67,  69,  71,  73,  75,  76,  78,  80,  81,  83,  84,  86,  87,  89,
     90,  91,  93,  94,  96,  97,  98,  99, 101, 102, 103, 104, 106, 107, 108, 109,
    110, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    128, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142,
    143, 144, 144, 145, 146, 147, 148, 149, 150, 150, 151, 152, 153, 154, 155, 155,
    156, 157, 158, 159, 160, 160, 161, 162, 163, 163, 164, 165, 166, 167, 167, 168,
    169, 170, 170, 171, 172, 173, 173, 174, 175, 176, 176, 177, 178, 178, 179, 180,
    181, 181, 182, 183, 183, 184, 185, 185, 186, 187, 187, 188, 189, 189, 190, 191,
    192, 192, 193, 193, 194, 195, 195, 196, 197, 197, 198, 199, 199, 200, 201, 201,
    202, 203, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211,
    212, 212, 213, 214, 214, 215, 215, 216, 217, 217, 218, 218, 219, 219, 220, 221,
    221, 222, 222, 223, 224, 224, 225, 225, 226, 226, 227, 227, 228, 229, 229, 230,
    230, 231, 231, 232, 232, 233, 234, 234, 235, 235, 236, 236, 237, 237, 238, 238,
    239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247,
    247, 248, 248, 249, 249, 250, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255
};

namespace {

/* Rounds a Q10 product to whole pixels; products are taken in 64 bits so
 * that large frames cannot overflow them. */
inline MLong RoundQ10(int64_t v) { return (MLong)((v + 512) >> 10); }
inline MLong MulShift(int64_t factor, int64_t v, int shift) { return (MLong)((factor * v) >> shift); }

MLong Quadrant(const FaceEngineContext *ctx) {
  return ctx->fullDetection ? ctx->scheduleQuadrant : ctx->trackQuadrant;
}

/* Top-left input pixel of this frame's quadrant window: the frame's half
 * point, moved where the quadrant stage really samples (inside the frame, on
 * a whole pixel group of the layout). */
void QuadrantWindow(const FaceEngineContext *ctx, MLong *left, MLong *top) {
  qm_face::QuadrantOrigin(ctx->inputImage->width, ctx->inputImage->height,
                          ctx->grayImage->width, ctx->grayImage->height, ctx->fineZoom,
                          ctx->pixelFormat, Quadrant(ctx) & 3, left, top);
}

/* The axis-aligned search modes: the region's top-left input pixel, its zoom
 * (Q10 input pixels per detection pixel) and the inverse zoom; false for the
 * rotated search and unknown modes. */
struct AxisRegion {
  MLong left, top, zoom, zoomInv;
};

bool AxisRegionOf(const FaceEngineContext *ctx, AxisRegion *r) {
  switch (ctx->searchMode) {
    case FACE_MODE_WHOLE:
      *r = AxisRegion{0, 0, ctx->zoom, ctx->zoomInv};
      return true;
    case FACE_MODE_MID:
      *r = AxisRegion{ctx->midLeft, ctx->midTop, ctx->midZoom, ctx->midZoomInv};
      return true;
    case FACE_MODE_FINE:
      *r = AxisRegion{ctx->fineLeft, ctx->fineTop, ctx->fineZoom, ctx->fineZoomInv};
      return true;
    case FACE_MODE_QUADRANT:
      QuadrantWindow(ctx, &r->left, &r->top);
      r->zoom = ctx->fineZoom;
      r->zoomInv = ctx->fineZoomInv;
      return true;
    default:
      return false;
  }
}

/* Diagonal factor and plain zoom of the rotated search's region; false for
 * an unknown region. */
bool RotatedFactors(const FaceEngineContext *ctx, bool inverse, int64_t *diag, int64_t *zoom) {
  switch (ctx->rotatedScale) {
    case FACE_ROTATED_FINE:
      *diag = inverse ? ctx->fineZoomInvDiag : ctx->fineZoomDiag;
      *zoom = inverse ? ctx->fineZoomInv : ctx->fineZoom;
      return true;
    case FACE_ROTATED_MID:
      *diag = inverse ? ctx->midZoomInvDiag : ctx->midZoomDiag;
      *zoom = inverse ? ctx->midZoomInv : ctx->midZoom;
      return true;
    case FACE_ROTATED_WHOLE:
      *diag = inverse ? ctx->zoomInvDiag : ctx->zoomDiag;
      *zoom = inverse ? ctx->zoomInv : ctx->zoom;
      return true;
    default:
      return false;
  }
}

}  // namespace

MVoid TransformDetectionCoordinatestoImageCoordinates(MLong x, MLong y, MLong s,
                                                      const FaceEngineContext *ctx, MLong *X,
                                                      MLong *Y, MLong *S) {
  if (!ctx || !X || !Y || !S) return;
  const MLong wi = ctx->inputImage->width, hi = ctx->inputImage->height;
  const MLong wd = ctx->grayImage->width, hd = ctx->grayImage->height;
  if (ctx->orientation == FACE_ORIENT_FLIPPED) y = (hd - 1) - y;
  AxisRegion a;
  if (AxisRegionOf(ctx, &a)) {
    *X = a.left + RoundQ10((int64_t)a.zoom * x);
    *Y = a.top + RoundQ10((int64_t)a.zoom * y);
    *S = RoundQ10((int64_t)a.zoom * s);
    return;
  }
  if (ctx->searchMode != FACE_MODE_ROTATED) return;
  int64_t d, z;
  if (!RotatedFactors(ctx, false, &d, &z)) return;
  const MLong dx = x - ((wd + 1) >> 1), dy = y - ((hd + 1) >> 1);
  const MLong cx = (wi + 1) >> 1, cy = (hi + 1) >> 1;
  /* D * v >> 18 is v times the zoom over the square root of 2. */
  if (ctx->rotatedDirection == 1) {
    *X = cx - MulShift(d, (int64_t)dy - dx, 18);
    *Y = cy - MulShift(d, -(int64_t)dx - dy, 18);
  } else {
    *X = cx - MulShift(d, -(int64_t)dx - dy, 18);
    *Y = cy + MulShift(d, (int64_t)dy - dx, 18);
  }
  *S = MulShift(z, s, 10);
}

MVoid TransformImageCoordinatestoDetectionCoordinates(MLong X, MLong Y, MLong S,
                                                      const FaceEngineContext *ctx, MLong *x,
                                                      MLong *y, MLong *s) {
  if (!ctx || !x || !y || !s) return;
  const MLong wi = ctx->inputImage->width, hi = ctx->inputImage->height;
  const MLong wd = ctx->grayImage->width, hd = ctx->grayImage->height;
  AxisRegion a;
  int64_t di, zi;
  if (AxisRegionOf(ctx, &a)) {
    *x = RoundQ10((int64_t)a.zoomInv * ((int64_t)X - a.left));
    *y = RoundQ10((int64_t)a.zoomInv * ((int64_t)Y - a.top));
    *s = RoundQ10((int64_t)a.zoomInv * S);
  } else if (ctx->searchMode == FACE_MODE_ROTATED && RotatedFactors(ctx, true, &di, &zi)) {
    const int64_t u = (int64_t)X - ((wi + 1) >> 1), v = (int64_t)Y - ((hi + 1) >> 1);
    const MLong cx = (wd + 1) >> 1, cy = (hd + 1) >> 1;
    if (ctx->rotatedDirection == 1) {
      *x = cx + MulShift(di, u + v, 18);
      *y = cy + MulShift(di, v - u, 18);
    } else {
      *x = cx + MulShift(di, u - v, 18);
      *y = cy + MulShift(di, u + v, 18);
    }
    *s = MulShift(zi, S, 10);
  } else {
    return;
  }
  if (ctx->orientation == FACE_ORIENT_FLIPPED) *y = (hd - 1) - *y;
}

MLong isInVeryfiedArea(const FaceTrackState *tracks, const FaceEngineContext *ctx, MLong Y,
                       MLong X) {
  (void)ctx;
  if (!tracks) return 0;
  for (MLong i = 0; i < tracks->faceCount; ++i) {
    if (!tracks->trackState[i]) continue;
    const MRECT &r = tracks->faceRect[i];
    if (r.left < X && X < r.right && r.top < Y && Y < r.bottom) return 1;
  }
  return 0;
}

MLong affastSqrt(MLong v) {
  if (v < 0) return -1;
  if (v < 256) return afSquareRootTable[v] >> 4;
  /* The smallest even shift that brings v below 256 leaves 64..255: the
   * table's root of that, rescaled by 2^(j - 4). */
  int j = 1;
  while ((v >> (2 * j)) >= 256) ++j;
  MLong t = afSquareRootTable[v >> (2 * j)];
  if (j < 4) return t >> (4 - j);
  if (j > 4) return t << (j - 4);
  return t;
}

MUInt32 afSqrt64(MUInt64 v) {
  /* Bit by bit from the top, 16 input bits (8 root bits) per chunk. */
  uint64_t rem = 0, root = 0;
  for (int chunk = 3; chunk >= 0; --chunk) {
    uint32_t bits = (uint32_t)(v >> (16 * chunk)) & 0xFFFFu;
    if (rem == 0 && bits == 0) {
      root <<= 8;
      continue;
    }
    for (int k = 7; k >= 0; --k) {
      rem = (rem << 2) | ((bits >> (2 * k)) & 3u);
      uint64_t trial = (root << 2) | 1u;
      root <<= 1;
      if (rem >= trial) {
        rem -= trial;
        root |= 1u;
      }
    }
  }
  return (MUInt32)root;
}
