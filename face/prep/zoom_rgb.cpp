/* Whole-frame zooms of the RGB layouts: luma of every sampled pixel, and one
 * U, V pair per output pixel pair taken from the pair's second pixel, on every
 * other output row. */
#include <stddef.h>

#include "face/prep/layouts_colour.h"
#include "face/prep/zoom_planes.h"

namespace {

using namespace qm_face;

struct Rgb {
  MLong r, g, b;
};

struct PixelB8G8R8 {
  enum { kBytes = 3 };
  static Rgb Read(const MByte *p) { return Rgb{p[2], p[1], p[0]}; }
};
struct PixelR8G8B8 {
  enum { kBytes = 3 };
  static Rgb Read(const MByte *p) { return Rgb{p[0], p[1], p[2]}; }
};
struct PixelB8G8R8A8 {
  enum { kBytes = 4 };
  static Rgb Read(const MByte *p) { return Rgb{p[2], p[1], p[0]}; }  /* alpha unread */
};
struct PixelB5G6R5 {
  enum { kBytes = 2 };
  static Rgb Read(const MByte *p) {
    const MLong w = ReadWordLE(p);
    return Rgb{LowField5(w), MidField6(w), HighField5(w)};
  }
};
struct PixelR5G6B5 {
  enum { kBytes = 2 };
  static Rgb Read(const MByte *p) {
    const MLong w = ReadWordLE(p);
    return Rgb{HighField5(w), MidField6(w), LowField5(w)};
  }
};

struct DifferenceForm {
  static void Chroma(const Rgb &c, MLong y, MByte *u, MByte *v) {
    *u = (MByte)ChromaUDiff(c.b, y);
    *v = (MByte)ChromaVDiff(c.r, y);
  }
};
struct FullMatrixForm {
  static void Chroma(const Rgb &c, MLong y, MByte *u, MByte *v) {
    *u = (MByte)ChromaUFull(c.r, c.g, c.b);
    *v = (MByte)ChromaVFull(c.r, c.g, c.b);
  }
};

template <class Pixel>
inline MLong LumaAt(const MByte *row, MLong pos) {
  const Rgb c = Pixel::Read(row + (ptrdiff_t)(pos >> 10) * Pixel::kBytes);
  return LumaOfRgb(c.r, c.g, c.b);
}

/* kChromaParity: 1 when the odd output rows carry chroma, 0 for the even rows.
 * A chroma row is written only when it lies inside the (height / 2)-row chroma
 * planes, so an odd height never writes a chroma row past them. */
template <class Pixel, class Form, int kChromaParity>
void ZoomRgb(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s, MLong dstPitch,
             const MByte *src, MLong width, MLong height, MLong dstChromaPitch) {
  if (width < 1 || height < 1) return;
  const MLong chromaRows = height >> 1;
  const MLong pairs = width >> 1;
  MLong rowPos = 512;
  for (MLong j = 0; j < height; ++j, rowPos += s) {
    const MByte *row = src + (ptrdiff_t)(rowPos >> 10) * srcPitch;
    MByte *out = dstY + (ptrdiff_t)j * dstPitch;
    MLong pos = 512;
    if ((j & 1) == kChromaParity && (j >> 1) < chromaRows) {
      MByte *outU = dstU + (ptrdiff_t)(j >> 1) * dstChromaPitch;
      MByte *outV = dstV + (ptrdiff_t)(j >> 1) * dstChromaPitch;
      for (MLong k = 0; k < pairs; ++k) {
        out[2 * k] = (MByte)LumaAt<Pixel>(row, pos);
        pos += s;
        const Rgb second = Pixel::Read(row + (ptrdiff_t)(pos >> 10) * Pixel::kBytes);
        const MLong y = LumaOfRgb(second.r, second.g, second.b);
        out[2 * k + 1] = (MByte)y;
        Form::Chroma(second, y, outU + k, outV + k);
        pos += s;
      }
      if (width & 1) out[width - 1] = (MByte)LumaAt<Pixel>(row, pos);
    } else {
      MLong i = 0;
      for (; i + 3 < width; i += 4) {
        out[i] = (MByte)LumaAt<Pixel>(row, pos);
        out[i + 1] = (MByte)LumaAt<Pixel>(row, pos + s);
        out[i + 2] = (MByte)LumaAt<Pixel>(row, pos + 2 * s);
        out[i + 3] = (MByte)LumaAt<Pixel>(row, pos + 3 * s);
        pos += 4 * s;
      }
      for (; i < width; ++i, pos += s) out[i] = (MByte)LumaAt<Pixel>(row, pos);
    }
  }
}

}  // namespace

void ZoomYUV_B8G8R8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomRgb<PixelB8G8R8, DifferenceForm, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width,
                                           height, dstChromaPitch);
}

void ZoomYUV_R8G8B8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomRgb<PixelR8G8B8, DifferenceForm, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width,
                                           height, dstChromaPitch);
}

void ZoomYUV_B8G8R8A8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                      MLong dstPitch, const MByte *src, MLong width, MLong height,
                      MLong dstChromaPitch) {
  ZoomRgb<PixelB8G8R8A8, DifferenceForm, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src,
                                             width, height, dstChromaPitch);
}

void ZoomB5G6R5_YUV(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height, MByte *dstU, MByte *dstV, MLong dstChromaPitch) {
  ZoomRgb<PixelB5G6R5, FullMatrixForm, 0>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width,
                                           height, dstChromaPitch);
}

void ZoomR5G6B5_YUV(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height, MByte *dstU, MByte *dstV, MLong dstChromaPitch) {
  ZoomRgb<PixelR5G6B5, DifferenceForm, 0>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width,
                                           height, dstChromaPitch);
}

