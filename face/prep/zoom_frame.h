/*
 * zoom_frame.h - the loops shared by the whole-frame zooms: output rows at
 * Q10 steps from 512, luma rows four samples a round, and the rows that carry
 * a chroma row as well. A layout brings only its row work, as a Rows type with
 *
 *   static MByte Luma(const MByte *row, MLong column);
 *   static void ChromaRow(const MByte *row, MLong s, MByte *out, MByte *outU,
 *                         MByte *outV, MLong width);   (zooms with chroma)
 *
 * ChromaRow writes the luma of the row as well as its chroma, so the row's
 * inner loop is chosen once per row, never per pixel.
 */
#ifndef FACE_PREP_ZOOM_FRAME_H
#define FACE_PREP_ZOOM_FRAME_H

#include <stddef.h>

#include "qmcomdef.h"

namespace qm_face {

/* Output columns [0, width) of one luma row: column i samples input column
 * (512 + i * s) >> 10 of `row`. */
template <class Rows>
inline void ZoomLumaRow(const MByte *row, MLong s, MByte *out, MLong width) {
  MLong pos = 512;
  MLong i = 0;
  for (; i + 3 < width; i += 4) {
    const MByte a = Rows::Luma(row, pos >> 10);
    const MByte b = Rows::Luma(row, (pos + s) >> 10);
    const MByte c = Rows::Luma(row, (pos + 2 * s) >> 10);
    const MByte d = Rows::Luma(row, (pos + 3 * s) >> 10);
    out[i] = a;
    out[i + 1] = b;
    out[i + 2] = c;
    out[i + 3] = d;
    pos += 4 * s;
  }
  for (; i < width; ++i, pos += s) out[i] = Rows::Luma(row, pos >> 10);
}

/* A luma plane: output row j samples input row (512 + j * s) >> 10. */
template <class Rows>
void ZoomLumaPlane(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                   MLong width, MLong height) {
  if (width < 1 || height < 1) return;
  MLong rowPos = 512;
  for (MLong j = 0; j < height; ++j, rowPos += s)
    ZoomLumaRow<Rows>(src + (ptrdiff_t)(rowPos >> 10) * srcPitch, s,
                      dstY + (ptrdiff_t)j * dstPitch, width);
}

/* Luma on every output row and chroma row j >> 1 on the rows j whose parity
 * is kChromaParity (1: odd rows, 0: even rows). A chroma row is written only
 * inside the (height / 2)-row chroma planes, so an odd height never writes a
 * chroma row past them. */
template <class Rows, int kChromaParity>
void ZoomFrame(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s, MLong dstPitch,
               const MByte *src, MLong width, MLong height, MLong dstChromaPitch) {
  if (width < 1 || height < 1) return;
  const MLong chromaRows = height >> 1;
  MLong rowPos = 512;
  for (MLong j = 0; j < height; ++j, rowPos += s) {
    const MByte *row = src + (ptrdiff_t)(rowPos >> 10) * srcPitch;
    MByte *out = dstY + (ptrdiff_t)j * dstPitch;
    if ((j & 1) == kChromaParity && (j >> 1) < chromaRows) {
      const ptrdiff_t chromaRow = (ptrdiff_t)(j >> 1) * dstChromaPitch;
      Rows::ChromaRow(row, s, out, dstU + chromaRow, dstV + chromaRow, width);
    } else {
      ZoomLumaRow<Rows>(row, s, out, width);
    }
  }
}

}  // namespace qm_face

#endif
