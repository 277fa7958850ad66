/* Whole-frame zooms of the packed 4:2:2 layouts: luma from the Y bytes of
 * every sampled pixel, chroma of each output pair on odd output rows. */
#include <stddef.h>

#include "face/prep/zoom_planes.h"

namespace {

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

template <class L>
void ZoomPacked(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s, MLong dstPitch,
                const MByte *src, MLong width, MLong height, MLong dstChromaPitch) {
  if (width < 1 || height < 1) return;
  const MLong pairs = width >> 1;
  MLong rowPos = 512;
  for (MLong j = 0; j < height; ++j, rowPos += s) {
    const MByte *row = src + (ptrdiff_t)(rowPos >> 10) * srcPitch;
    MByte *out = dstY + (ptrdiff_t)j * dstPitch;
    MLong pos = 512;
    if (j & 1) {
      MByte *outU = dstU + (ptrdiff_t)(j >> 1) * dstChromaPitch;
      MByte *outV = dstV + (ptrdiff_t)(j >> 1) * dstChromaPitch;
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
    } else {
      for (MLong i = 0; i < width; ++i, pos += s) out[i] = L::Luma(row, pos >> 10);
    }
  }
}

typedef Packed422<0, 1, 3, false, false> LayoutYUV422;   /* Y0 U Y1 V */
typedef Packed422<1, 0, 2, false, true> LayoutUYV422;    /* U Y0 V Y1 */
typedef Packed422<1, 2, 0, false, true> LayoutVYU422;    /* V Y0 U Y1 */
typedef Packed422<1, 0, 2, true, true> LayoutNEGUYV422;  /* UYV422, complemented */

}  // namespace

void ZoomYUV_YUV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomPacked<LayoutYUV422>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                           dstChromaPitch);
}

void ZoomYUV_UYV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomPacked<LayoutUYV422>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                           dstChromaPitch);
}

void ZoomYUV_VYU422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomPacked<LayoutVYU422>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                           dstChromaPitch);
}

void ZoomYUV_NEGUYV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                       MLong dstPitch, const MByte *src, MLong width, MLong height,
                       MLong dstChromaPitch) {
  ZoomPacked<LayoutNEGUYV422>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                              dstChromaPitch);
}

void ZoomYUV_P8YUV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                      MLong dstPitch, const MByte *src, MLong width, MLong height,
                      MLong dstChromaPitch) {
  ZoomPacked<Block422>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                       dstChromaPitch);
}

