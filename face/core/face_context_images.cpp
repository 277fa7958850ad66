/*
 * face_context_images.cpp - one table of the context's work images, used
 * both to size the arena and to create them, so the two cannot disagree.
 */
#include "face/core/face_context_images.h"

#include <stddef.h>

#include "face/core/af_integral.h"

namespace {

// The kind picks both the pixel depth and the creation call. Planes are 8-bit, and the other two
// go through the integral image calls; kSquares differs from kIntegral only when wide squares are
// requested, taking 64 bits instead of 32.
enum Kind { kPlane, kIntegral, kSquares };

// The byte offset lets one loop store each created image in its own context field.
struct ImageLayout {
  size_t field;  // offset of the afImage* in FaceEngineContext
  Kind kind;
  // Size = (detW + addW) / divW + plusW, likewise for the height.
  MLong addW, divW, plusW, addH, divH, plusH;
};

#define FIELD(name) offsetof(FaceEngineContext, name)

// Adding 1 before halving rounds odd sides up, so a width of 161 gives a searchMask 81 wide. For
// 160 x 120, edgeMapTurned is 154 / 3 + 1 = 52 by 116 / 2 + 1 = 59, and its integral is one larger
// each way, 53 x 60.
const ImageLayout kImages[] = {
    {FIELD(grayImage), kPlane, 0, 1, 0, 0, 1, 0},
    {FIELD(searchMask), kPlane, 1, 2, 0, 1, 2, 0},
    {FIELD(flippedImage), kPlane, 0, 1, 0, 0, 1, 0},
    {FIELD(edgeSumTurned), kIntegral, -6, 3, 2, -4, 2, 2},
    {FIELD(edgeMapTurned), kPlane, -6, 3, 1, -4, 2, 1},
    {FIELD(edgeSumUpright), kIntegral, -4, 2, 3, -6, 3, 3},
    {FIELD(edgeMapUpright), kPlane, -4, 2, 2, -6, 3, 2},
    {FIELD(sumImage), kIntegral, 0, 1, 1, 0, 1, 1},
    {FIELD(sqSumImage), kSquares, 0, 1, 1, 0, 1, 1},
    {FIELD(frameY), kPlane, 0, 1, 0, 0, 1, 0},
    {FIELD(frameU), kPlane, 1, 2, 0, 1, 2, 0},
    {FIELD(frameV), kPlane, 1, 2, 0, 1, 2, 0},
    {FIELD(regionU), kPlane, 1, 2, 0, 1, 2, 0},
    {FIELD(regionV), kPlane, 1, 2, 0, 1, 2, 0},
    {FIELD(backProjection), kPlane, 0, 1, 0, 0, 1, 0},
};

#undef FIELD

/* Detection images up to this side keep every size and byte count far
 * inside 32 bits. */
const MLong kMaxDetSide = 8192;

// The minimum of 6 keeps detW - 6 and detH - 6 from going negative; at 6 x 6, edgeMapTurned is
// still 1 x 2.
bool ValidSize(MLong detW, MLong detH) {
  return detW >= 6 && detH >= 6 && detW <= kMaxDetSide && detH <= kMaxDetSide;
}

void SizeOf(const ImageLayout &s, MLong detW, MLong detH, MLong *w, MLong *h) {
  *w = (detW + s.addW) / s.divW + s.plusW;
  *h = (detH + s.addH) / s.divH + s.plusH;
}

MDWord DepthOf(const ImageLayout &s, MBool wide) {
  if (s.kind == kPlane) return AF_DEPTH_8U;
  if (s.kind == kSquares && wide) return AF_DEPTH_64S;
  return AF_DEPTH_32S;
}

MDWord BytesOf(const ImageLayout &s, MLong detW, MLong detH, MBool wide) {
  MLong w, h;
  SizeOf(s, detW, detH, &w, &h);
  // This choice by kind must match the one in FaceContextCreateImages, or the capacity check there
  // would test the wrong total.
  return s.kind == kPlane ? fpaf_afImageArenaBytes(w, h, AF_DEPTH_8U, 1)
                          : fpaf_afIntegralImageArenaBytes(w, h, DepthOf(s, wide));
}

}  // namespace

MDWord FaceContextArenaBytes(MLong detW, MLong detH, MBool wideSquares) {
  if (!ValidSize(detW, detH)) return 0;
  // The sum starts with the header of inputImage, which has no row in the table, and is kept in 64
  // bits so the limit test below sees the true total.
  uint64_t total = fpaf_afImageHeaderArenaBytes();
  for (const ImageLayout &s : kImages) total += BytesOf(s, detW, detH, wideSquares);
  return total > 0x7FFFFFFFu ? 0 : (MDWord)total;
}

// A failure inside the loop leaves the pointers stored so far in ctx, so its images are complete
// only after QM_OK.
MRESULT FaceContextCreateImages(FaceEngineContext *ctx, afMemManager *arena,
                                const FaceImageInfo *info, MLong channels, MLong detW,
                                MLong detH, MBool wideSquares) {
  if (!ctx || !arena || !info || !ValidSize(detW, detH)) return QM_ERR_BAD_ARG;
  if (info->width < 1 || info->height < 1 || info->pitch < 1 || (channels != 2 && channels != 4))
    return QM_ERR_BAD_ARG;
  /* Everything must come from the arena: a heap fallback here would
   * outlive the engine. */
  if ((int64_t)arena->capacity - arena->used < (int64_t)FaceContextArenaBytes(detW, detH, wideSquares))
    return QM_ERR_NO_MEMORY;
  afImage *input = fpaf_afCreateImageHeader(info->width, info->height, AF_DEPTH_8U, channels,
                                            MNull, arena);
  if (!input) return QM_ERR_NO_MEMORY;
  // Rows of the host's frame are stepped by its own pitch, which may include padding beyond width
  // times channels.
  input->rowBytes = info->pitch;
  ctx->inputImage = input;
  ctx->workArena = arena;
  for (const ImageLayout &s : kImages) {
    MLong w, h;
    SizeOf(s, detW, detH, &w, &h);
    afImage *img = s.kind == kPlane ? fpaf_afCreateImage(w, h, AF_DEPTH_8U, 1, arena)
                                    : fpaf_afCreateIntegralImage(w, h, DepthOf(s, wideSquares), arena);
    if (!img) return QM_ERR_NO_MEMORY;
    *(afImage **)((MByte *)ctx + s.field) = img;
  }
  return QM_OK;
}
