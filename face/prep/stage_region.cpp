// stage_region.cpp - region geometry and plane helpers of the search stages.
#include "face/prep/stage_region.h"

#include <string.h>

#include "face/prep/detect_geometry.h"
#include "face/prep/layouts_colour.h"

namespace qm_face {

StageRegion WholeFrameRegion(const FaceEngineContext *ctx) { return {0, 0, ctx->zoom}; }

StageRegion MidScaleRegion(const FaceEngineContext *ctx) {
  return {ctx->midLeft, ctx->midTop, ctx->midZoom};
}

StageRegion FineRegion(const FaceEngineContext *ctx) {
  return {ctx->fineLeft, ctx->fineTop, ctx->fineZoom};
}

// The mask with 3 keeps the quadrant in 0 to 3 whatever the counter holds: 5 selects quadrant 1.
// QuadrantOrigin fills left and top through the pointers, while the step stays fineZoom.
StageRegion QuadrantRegion(const FaceEngineContext *ctx) {
  const MLong q = (ctx->fullDetection != 0 ? ctx->scheduleQuadrant : ctx->trackQuadrant) & 3;
  StageRegion r = {0, 0, ctx->fineZoom};
  QuadrantOrigin(ctx->inputImage->width, ctx->inputImage->height, ctx->grayImage->width,
                 ctx->grayImage->height, ctx->fineZoom, ctx->pixelFormat, q, &r.left, &r.top);
  return r;
}

// Right and bottom are exclusive, so a region ending exactly at the frame edge fits. The sums are
// 64-bit, so a large origin cannot wrap round and pass.
bool RegionFits(const FaceEngineContext *ctx, const StageRegion &r) {
  if (r.left < 0 || r.top < 0 || r.step < 1) return false;
  const int64_t right = int64_t(r.left) + SampledExtent(ctx->grayImage->width, r.step);
  const int64_t bottom = int64_t(r.top) + SampledExtent(ctx->grayImage->height, r.step);
  return right <= ctx->inputImage->width && bottom <= ctx->inputImage->height;
}

// Clears whole rows including their padding, so rowBytes and height must describe the real buffer.
static void ClearImage(afImage *img) {
  memset(img->data, 0, static_cast<size_t>(img->rowBytes) * static_cast<size_t>(img->height));
}

void ClearStagePlanes(FaceEngineContext *ctx, bool chroma) {
  ClearImage(ctx->grayImage);
  if (chroma) {
    ClearImage(ctx->regionU);
    ClearImage(ctx->regionV);
  }
}

// Does no range check, so callers test the region first. With 1920 bytes per row and 3 per pixel,
// (10, 2) lies at byte 3870.
const MByte *FramePixel(const FaceEngineContext *ctx, MLong x, MLong y, MLong bytesPerPixel) {
  const afImage *in = ctx->inputImage;
  return in->data + int64_t(y) * in->rowBytes + int64_t(x) * bytesPerPixel;
}

// Makes no fit check of its own; the region must already have passed RegionFits.
void ConvertRgb16Region(FaceEngineContext *ctx, const StageRegion &r, bool redHigh) {
  const afImage *in = ctx->inputImage;
  afImage *gray = ctx->grayImage;
  afImage *uImg = ctx->regionU;
  afImage *vImg = ctx->regionV;
  const MByte *origin = FramePixel(ctx, r.left, r.top, 2);
  // Starting at 512, half of 1024, rounds to the nearest pixel: step 1536 reads rows 0, 2, 3,
  // where a start at 0 would read 0, 1, 3.
  MLong rowPos = 512;
  for (MLong j = 0; j < gray->height; ++j, rowPos += r.step) {
    const MByte *src = origin + int64_t(rowPos >> 10) * in->rowBytes;
    MByte *outY = gray->data + int64_t(j) * gray->rowBytes;
    const bool chromaRow = (j & 1) == 0;
    MByte *outU = uImg->data + int64_t(j >> 1) * uImg->rowBytes;
    MByte *outV = vImg->data + int64_t(j >> 1) * vImg->rowBytes;
    MLong colPos = 512;
    for (MLong i = 0; i < gray->width; ++i, colPos += r.step) {
      const MLong word = ReadWordLE(src + 2 * (colPos >> 10));
      const MLong hi = HighField5(word), g = MidField6(word), lo = LowField5(word);
      const MLong red = redHigh ? hi : lo;
      const MLong blue = redHigh ? lo : hi;
      const MLong y = LumaOfRgb(red, g, blue);
      outY[i] = static_cast<MByte>(y);
      // Each 2x2 block takes its chroma from its top right pixel, using that pixel's own luma.
      // With an odd width the last column yields no chroma.
      if (chromaRow && (i & 1) != 0) {
        outU[i >> 1] = static_cast<MByte>(ChromaUDiff(blue, y));
        outV[i >> 1] = static_cast<MByte>(ChromaVDiff(red, y));
      }
    }
  }
}

// Only width bytes of each row are copied, so padding in dst keeps its old content.
void CopyRows(const MByte *src, MLong pitch, afImage *dst) {
  for (MLong j = 0; j < dst->height; ++j)
    memcpy(dst->data + int64_t(j) * dst->rowBytes, src + int64_t(j) * pitch,
           static_cast<size_t>(dst->width));
}

}  // namespace qm_face
