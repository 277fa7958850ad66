/* Whole-frame zooms of the packed 4:2:2 layouts: luma from the Y bytes of
 * every sampled pixel, chroma of each output pair on odd output rows. */
#include <stddef.h>

#include "face/prep/zoom_frame.h"
#include "face/prep/zoom_planes.h"

namespace {

using qm_face::ZoomFrame;

/* Byte positions inside a 4-byte group of two pixels. kChromaFromStep picks
 * the group of output pair k: false takes the group that holds the pair's
 * first sampled pixel, (512 + 2k s) >> 11; true takes (512 + k s) >> 10. */
template <int kY, int kU, int kV, bool kComplement, bool kChromaFromStep>
struct Packed422 {
  static const bool kFromStep = kChromaFromStep;
  static MByte Sample(MByte b) { return kComplement ? (MByte)(255 - b) : b; }
  static MByte Luma(const MByte *row, MLong c) { return Sample(row[2 * (ptrdiff_t)c + kY]); }
  static void Chroma(const MByte *row, MLong g, MByte *u, MByte *v) {
    *u = Sample(row[4 * (ptrdiff_t)g + kU]);
    *v = Sample(row[4 * (ptrdiff_t)g + kV]);
  }
};

/* 16-byte blocks for 8 pixels: Y0..Y7, U0..U3, V0..V3; "group" is the pair. */
struct Block422 {
  static const bool kFromStep = true;
  static MByte Luma(const MByte *row, MLong c) { return row[16 * (ptrdiff_t)(c >> 3) + (c & 7)]; }
  static void Chroma(const MByte *row, MLong p, MByte *u, MByte *v) {
    const MByte *block = row + 16 * (ptrdiff_t)(p >> 2);
    *u = block[8 + (p & 3)];
    *v = block[12 + (p & 3)];
  }
};

/* The row work of a packed layout L: on a chroma row, the luma of each output
 * pair and the chroma of its group. */
template <class L>
struct PackedRows : L {
  static void ChromaRow(const MByte *row, MLong s, MByte *out, MByte *outU, MByte *outV,
                        MLong width) {
    const MLong pairs = width >> 1;
    MLong pos = 512;
    MLong groupPos = 512;
    for (MLong k = 0; k < pairs; ++k, groupPos += s) {
      const MLong c0 = pos >> 10;
      const MLong c1 = (pos + s) >> 10;
      pos += 2 * s;
      out[2 * k] = L::Luma(row, c0);
      out[2 * k + 1] = L::Luma(row, c1);
      MLong g = c0 >> 1;
      if (L::kFromStep) {
        /* Never past the group of the pair's second sampled pixel: equal to
         * (512 + k s) >> 10 for every step of 512 or more, and inside the
         * frame for smaller (enlarging) steps too. */
        g = groupPos >> 10;
        if (g > (c1 >> 1)) g = c1 >> 1;
      }
      L::Chroma(row, g, outU + k, outV + k);
    }
    if (width & 1) out[width - 1] = L::Luma(row, pos >> 10);
  }
};

typedef PackedRows<Packed422<0, 1, 3, false, false> > LayoutYUV422;   /* Y0 U Y1 V */
typedef PackedRows<Packed422<1, 0, 2, false, true> > LayoutUYV422;    /* U Y0 V Y1 */
typedef PackedRows<Packed422<1, 2, 0, false, true> > LayoutVYU422;    /* V Y0 U Y1 */
typedef PackedRows<Packed422<1, 0, 2, true, true> > LayoutNEGUYV422;  /* UYV422, complemented */
typedef PackedRows<Block422> LayoutP8YUV422;

}  // namespace

void ZoomYUV_YUV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomFrame<LayoutYUV422, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                             dstChromaPitch);
}

void ZoomYUV_UYV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomFrame<LayoutUYV422, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                             dstChromaPitch);
}

void ZoomYUV_VYU422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomFrame<LayoutVYU422, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                             dstChromaPitch);
}

void ZoomYUV_NEGUYV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                       MLong dstPitch, const MByte *src, MLong width, MLong height,
                       MLong dstChromaPitch) {
  ZoomFrame<LayoutNEGUYV422, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                                dstChromaPitch);
}

void ZoomYUV_P8YUV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                      MLong dstPitch, const MByte *src, MLong width, MLong height,
                      MLong dstChromaPitch) {
  ZoomFrame<LayoutP8YUV422, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                               dstChromaPitch);
}

