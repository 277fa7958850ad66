/*
 * prefilter_edge.cpp - the coarse edge maps and the edge test.
 *
 * An upright map cell covers 4 columns by 6 rows of the grey image (cells
 * 2 columns and 3 rows apart) and scores a horizontal dark bar two rows
 * high: top two rows + bottom two rows - 2 x middle two rows, that is
 * whole - 3 mid. The turned map scores a vertical bar over 6 columns by 4
 * rows (cells 3 columns and 2 rows apart). Cell value: 0 below zero, else
 * min(255, v >> 4).
 */
#include "face/model/window_prefilter.h"

#include <string.h>

#include "face/core/af_integral.h"

namespace {

struct IntegralReader {
  const MLong *data;
  MLong stride;
  /* Sum of the grey image over columns [x0, x1) and rows [y0, y1). */
  MLong Sum(MLong x0, MLong y0, MLong x1, MLong y1) const {
    const MLong *top = data + (intptr_t)y0 * stride, *bottom = data + (intptr_t)y1 * stride;
    return (MLong)((MUInt32)top[x0] - (MUInt32)top[x1] - (MUInt32)bottom[x0] +
                   (MUInt32)bottom[x1]);
  }
};

inline MByte CellValue(MLong whole, MLong mid) {
  MInt64 v = (MInt64)whole - 3 * (MInt64)mid;
  if (v < 0) return 0;
  v >>= 4;
  return (MByte)(v > 255 ? 255 : v);
}

bool MapFits(const afImage *map, const afImage *sum) {
  return map && sum && map->data && sum->data && map->depth == AF_DEPTH_8U &&
         map->channels == 1 && sum->width == map->width + 1 && sum->height == map->height + 1;
}

}  // namespace

MVoid fpaf_GetHaarEdgeSumMap(FaceEngineContext *ctx, MLong orientation) {
  if (!ctx || !ctx->grayImage || !ctx->sumImage || !ctx->sumImage->data) return;
  bool upright = orientation <= 1;
  afImage *map = upright ? ctx->edgeMapUpright : ctx->edgeMapTurned;
  afImage *sum = upright ? ctx->edgeSumUpright : ctx->edgeSumTurned;
  if (!MapFits(map, sum)) return;
  MLong W = ctx->grayImage->width, H = ctx->grayImage->height;
  if (ctx->sumImage->width < W + 1 || ctx->sumImage->height < H + 1) return;
  IntegralReader in = {(const MLong *)ctx->sumImage->data, ctx->sumImage->rowBytes / 4};

  for (MLong r = 0; r < map->height; ++r) memset(map->data + (intptr_t)r * map->rowBytes, 0, (size_t)map->width);
  for (MLong row = 0; row < map->height; ++row) {
    MByte *out = map->data + (intptr_t)row * map->rowBytes;
    if (upright) {
      MLong y = 3 * row;
      if (!(y < H - 6)) break;
      for (MLong col = 0; col < map->width && 2 * col < W - 4; ++col) {
        MLong x = 2 * col;
        out[col] = CellValue(in.Sum(x, y, x + 4, y + 6), in.Sum(x, y + 2, x + 4, y + 4));
      }
    } else {
      MLong y = 2 * row;
      if (!(y < H - 4)) break;
      for (MLong col = 0; col < map->width && 3 * col < W - 6; ++col) {
        MLong x = 3 * col;
        out[col] = CellValue(in.Sum(x, y, x + 6, y + 4), in.Sum(x + 2, y, x + 4, y + 4));
      }
    }
  }
  fpaf_afIntegral(map, sum, MNull);
}

MLong afHaarEdge(const afImage *edgeSum, MLong x, MLong y, MLong n, MLong threshold,
                 MLong upright) {
  if (!edgeSum || !edgeSum->data) return 0;
  MLong cA, cB, rA, rB;
  if (upright) {
    cA = ((x - 2) >> 1) + 1;
    cB = ((x + n - 3) >> 1) + 1;
    rA = ((341 * y - 1023) >> 10) + 1;
    rB = ((341 * (y + n) - 1364) >> 10) + 1;
  } else {
    cA = ((341 * x - 1023) >> 10) + 1;
    cB = ((341 * (x + n) - 1364) >> 10) + 1;
    rA = ((y - 2) >> 1) + 1;
    rB = ((y + n - 3) >> 1) + 1;
  }
  /* Windows inside the grey image stay inside the sums; anything else is
   * held to their edges rather than read outside. */
  MLong maxC = edgeSum->width - 1, maxR = edgeSum->height - 1;
  if (cA < 0) cA = 0;
  if (rA < 0) rA = 0;
  if (cB > maxC) cB = maxC;
  if (rB > maxR) rB = maxR;
  if (cA > maxC) cA = maxC;
  if (rA > maxR) rA = maxR;
  if (cB < 0) cB = 0;
  if (rB < 0) rB = 0;
  MLong stride = edgeSum->rowBytes / 4;
  const MLong *e = (const MLong *)edgeSum->data;
  MUInt32 sum = (MUInt32)e[(intptr_t)rA * stride + cA] + (MUInt32)e[(intptr_t)rB * stride + cB] -
                (MUInt32)e[(intptr_t)rA * stride + cB] - (MUInt32)e[(intptr_t)rB * stride + cA];
  return (MLong)sum > threshold ? 1 : 0;
}
