// rotated_walk.h - the loop shared by every rotated converter: it walks the
// turned grid row by row between the two bytes of each row's span and asks
// the layout's sampler for the luma and chroma at each position. One
// instantiation per layout, so the inner loops never branch on the format.
//
// Everything the spans leave out (the columns before the first inside
// column, the last inside column, which the walk does not sample, and the
// columns after it) is written with 0 in all three planes: a cleared luma
// and chroma pair is not skin, so the mask closes those blocks, and no pixel
// of an earlier frame or mode reaches the cascade or the skin test.
#ifndef QM_FACE_PREP_ROTATED_WALK_H
#define QM_FACE_PREP_ROTATED_WALK_H

#include <string.h>

#include "face/core/face_context.h"
#include "face/prep/walk45.h"
#include "qmcomdef.h"

namespace qm_face {

// The frame as the samplers see it. Positions handed to a sampler always
// lie inside width x height (the spans guarantee it).
struct RotatedSource {
  const MByte *data;    // first pixel of row 0
  MLong pitch;          // bytes per row
  MLong width, height;  // frame size in pixels
  const MByte *chromaA;  // planar and semi-planar layouts: first chroma plane
  const MByte *chromaB;  // planar layouts: second chroma plane
  MLong chromaPitch;     // bytes per chroma row
};

// Bounded span of one row: [first, last) clipped to the row width.
inline void RowSpan(const MByte *spans, MLong row, MLong width, MLong *first, MLong *last) {
  MLong f = spans[2 * row];
  MLong l = spans[2 * row + 1];
  if (l > width) l = width;
  if (f > l) f = l;
  *first = f;
  *last = l;
}

// Sampler concept:
//   static MByte Luma(const RotatedSource &, MLong x, MLong y);          Q15 position
//   static void Chroma(const RotatedSource &, MLong x, MLong y, MByte *u, MByte *v);
//   static constexpr bool kChromaOffsetInDirection0;  one pixel right and down
template <class Sampler>
void RotatedConvert(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans, MLong direction,
                    const RotatedSource &src) {
  afImage *gray = ctx->grayImage;
  afImage *uImg = ctx->regionU;
  afImage *vImg = ctx->regionV;
  const MLong detW = gray->width;
  const MLong detH = gray->height;
  const MLong chromaW = uImg->width;
  const MLong chromaRowBytes = uImg->rowBytes;
  const Walk45 w = MakeWalk45(src.width, src.height, detW, detH, zoomQ10, direction);

  // Luma pass.
  for (MLong i = 0; i < detH; ++i) {
    MByte *out = gray->data + static_cast<int64_t>(i) * gray->rowBytes;
    MLong first, last;
    RowSpan(spans, i, detW, &first, &last);
    memset(out, 0, static_cast<size_t>(first));
    MLong x = static_cast<MLong>(w.x0 + static_cast<int64_t>(i) * w.rowDx +
                                 static_cast<int64_t>(first) * w.colDx);
    MLong y = static_cast<MLong>(w.y0 + static_cast<int64_t>(i) * w.rowDy +
                                 static_cast<int64_t>(first) * w.colDy);
    for (MLong j = first; j < last; ++j) {
      out[j] = Sampler::Luma(src, x, y);
      x += w.colDx;
      y += w.colDy;
    }
    memset(out + last, 0, static_cast<size_t>(detW - last));
  }

  // Chroma pass: chroma row k follows luma row 2k, two walk columns per
  // chroma column, from the row's first inside column.
  const bool offset = direction == 0 && Sampler::kChromaOffsetInDirection0;
  const MLong maxX = (src.width - 1) << 15;
  const MLong maxY = (src.height - 1) << 15;
  for (MLong k = 0; 2 * k < detH; ++k) {
    MByte *outU = uImg->data + static_cast<int64_t>(k) * chromaRowBytes;
    MByte *outV = vImg->data + static_cast<int64_t>(k) * chromaRowBytes;
    MLong first, last;
    RowSpan(spans, 2 * k, detW, &first, &last);
    MLong m0 = first >> 1;
    MLong m1 = last >> 1;
    if (m1 > chromaW) m1 = chromaW;
    if (m0 > m1) m0 = m1;
    memset(outU, 0, static_cast<size_t>(m0));
    memset(outV, 0, static_cast<size_t>(m0));
    MLong x = static_cast<MLong>(w.x0 + static_cast<int64_t>(2 * k) * w.rowDx +
                                 static_cast<int64_t>(first) * w.colDx);
    MLong y = static_cast<MLong>(w.y0 + static_cast<int64_t>(2 * k) * w.rowDy +
                                 static_cast<int64_t>(first) * w.colDy);
    const MLong stepX = 2 * w.colDx;
    const MLong stepY = 2 * w.colDy;
    for (MLong m = m0; m < m1; ++m) {
      if (offset) {
        // One frame pixel right and one down, kept on the last column and row.
        MLong ox = x + 32768;
        MLong oy = y + 32768;
        if (ox > maxX) ox = maxX;
        if (oy > maxY) oy = maxY;
        Sampler::Chroma(src, ox, oy, outU + m, outV + m);
      } else {
        Sampler::Chroma(src, x, y, outU + m, outV + m);
      }
      x += stepX;
      y += stepY;
    }
    memset(outU + m1, 0, static_cast<size_t>(chromaW - m1));
    memset(outV + m1, 0, static_cast<size_t>(chromaW - m1));
  }
}

}  // namespace qm_face

#endif
