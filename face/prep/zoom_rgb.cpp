/* Whole-frame zooms of the RGB layouts: luma of every sampled pixel, and one
 * U, V pair per output pixel pair taken from the pair's second pixel, on every
 * other output row. */
#include <stddef.h>

#include "face/prep/layouts_colour.h"
#include "face/prep/zoom_frame.h"
#include "face/prep/zoom_planes.h"

namespace {

using namespace qm_face;

// Whatever the byte order of the source, a pixel is unpacked into r, g, b order, so the luma and
// chroma code below needs no case per layout.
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
// kBytes is the distance between pixels, so it stays 4 although three bytes are read.
struct PixelB8G8R8A8 {
  enum { kBytes = 4 };
  static Rgb Read(const MByte *p) { return Rgb{p[2], p[1], p[0]}; }  /* alpha unread */
};
struct PixelB5G6R5 {
  enum { kBytes = 2 };
  static Rgb Read(const MByte *p) {
    // Green straddles the two bytes, so the pixel is joined into one word before its fields are
    // taken.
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

// Each difference is taken against y, so y must be the luma of the same pixel c.
struct DifferenceForm {
  static void Chroma(const Rgb &c, MLong y, MByte *u, MByte *v) {
    *u = (MByte)ChromaUDiff(c.b, y);
    *v = (MByte)ChromaVDiff(c.r, y);
  }
};
// Works from the three channels alone; y is accepted but unused so that RgbRows can call either
// form the same way.
struct FullMatrixForm {
  static void Chroma(const Rgb &c, MLong y, MByte *u, MByte *v) {
    *u = (MByte)ChromaUFull(c.r, c.g, c.b);
    *v = (MByte)ChromaVFull(c.r, c.g, c.b);
  }
};

inline MLong LumaOf(const Rgb &c) { return LumaOfRgb(c.r, c.g, c.b); }

/* The row work of an RGB layout: on a chroma row, the chroma of each output
 * pair comes from its second pixel, with the luma already computed for it. */
template <class Pixel, class Form>
struct RgbRows {
  static Rgb Read(const MByte *row, MLong column) {
    // The column is widened first, so the byte offset is multiplied out in pointer width, not in
    // MLong.
    return Pixel::Read(row + (ptrdiff_t)column * Pixel::kBytes);
  }
  static MByte Luma(const MByte *row, MLong column) { return (MByte)LumaOf(Read(row, column)); }
  static void ChromaRow(const MByte *row, MLong s, MByte *out, MByte *outU, MByte *outV,
                        MLong width) {
    // An odd last column gets no chroma: width 5 gives 2 pairs, so two U and two V samples.
    const MLong pairs = width >> 1;
    // Starts half an input pixel in. With s = 1536 the positions 512, 2048, 3584, 5120 read
    // columns 0, 2, 3, 5, and the chroma comes from columns 2 and 5.
    MLong pos = 512;
    for (MLong k = 0; k < pairs; ++k) {
      out[2 * k] = Luma(row, pos >> 10);
      pos += s;
      const Rgb second = Read(row, pos >> 10);
      const MLong y = LumaOf(second);
      out[2 * k + 1] = (MByte)y;
      Form::Chroma(second, y, outU + k, outV + k);
      pos += s;
    }
    // After the loop pos has advanced once per column written, so it already stands at the last
    // column; width 1 skips the loop and reads column 0.
    if (width & 1) out[width - 1] = Luma(row, pos >> 10);
  }
};

typedef RgbRows<PixelB8G8R8, DifferenceForm> RowsB8G8R8;
typedef RgbRows<PixelR8G8B8, DifferenceForm> RowsR8G8B8;
typedef RgbRows<PixelB8G8R8A8, DifferenceForm> RowsB8G8R8A8;
typedef RgbRows<PixelB5G6R5, FullMatrixForm> RowsB5G6R5;
typedef RgbRows<PixelR5G6B5, DifferenceForm> RowsR5G6B5;

}  // namespace

void ZoomYUV_B8G8R8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  // The 1 selects odd output rows for chroma: rows 1, 3, 5 fill chroma rows 0, 1, 2.
  ZoomFrame<RowsB8G8R8, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                           dstChromaPitch);
}

void ZoomYUV_R8G8B8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch) {
  ZoomFrame<RowsR8G8B8, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                           dstChromaPitch);
}

void ZoomYUV_B8G8R8A8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                      MLong dstPitch, const MByte *src, MLong width, MLong height,
                      MLong dstChromaPitch) {
  ZoomFrame<RowsB8G8R8A8, 1>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                             dstChromaPitch);
}

void ZoomB5G6R5_YUV(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height, MByte *dstU, MByte *dstV, MLong dstChromaPitch) {
  // The 0 puts chroma on even output rows. This function takes the chroma planes after the height,
  // so the arguments are reordered here.
  ZoomFrame<RowsB5G6R5, 0>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                           dstChromaPitch);
}

void ZoomR5G6B5_YUV(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height, MByte *dstU, MByte *dstV, MLong dstChromaPitch) {
  ZoomFrame<RowsR5G6B5, 0>(dstY, dstU, dstV, srcPitch, s, dstPitch, src, width, height,
                           dstChromaPitch);
}

