/*
 * Answers questions about a pixel-format code from one constant table: which paths accept it,
 * where its chroma lies, and how many bytes a row or a frame takes. A code is first turned into a
 * pointer to its table row, and the size functions work from that pointer. A null pointer from an
 * unknown code gives 0 there, so the lookup can be passed straight on. FrameBytes combines
 * RowBytes with GetChromaPlanes. Nothing is modified, so calls may come in any order.
 */
#include "face/prep/layouts.h"

namespace qm_face {
namespace {

/* code, name, kind, bits, preview, still, r, g, b, y0, y1, u, v, complemented, redHigh */
const PixelLayout kLayouts[21] = {
    {1, "B8G8R8", kLayoutRgb24, 24, 1, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0},
    {2, "B5G6R5", kLayoutRgb16, 16, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* Luma bytes of each pair swapped; only the smile and blink crop reads it,
     * for its luma. Its chroma is kept where YUV422 keeps it. */
    {3, nullptr, kLayoutPacked422, 16, 0, 0, 0, 0, 0, 2, 0, 1, 3, 0, 0},
    {4, "YUV422", kLayoutPacked422, 16, 1, 1, 0, 0, 0, 0, 2, 1, 3, 0, 0},
    {5, "YUV420", kLayoutPlanar420, 12, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {6, "R5G6B5", kLayoutRgb16, 16, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {7, nullptr, kLayoutNone, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {8, "UYV422", kLayoutPacked422, 16, 1, 1, 0, 0, 0, 1, 3, 0, 2, 0, 0},
    {9, "P8YUV422", kLayoutBlock422, 16, 0, 1, 0, 0, 0, 0, 0, 8, 12, 0, 0},
    {10, "LPYUV420", kLayoutSemi420, 12, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {11, "LPYIUV420", kLayoutSemi420, 12, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {12, nullptr, kLayoutLumaReversed, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {13, "PYUV422", kLayoutPlanar422, 16, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {14, "VYU422", kLayoutPacked422, 16, 0, 1, 0, 0, 0, 1, 3, 2, 0, 0, 0},
    {15, "YV12", kLayoutPlanar420, 12, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {16, "LPYIUV422", kLayoutSemi422, 16, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {17, "R8G8B8", kLayoutRgb24, 24, 1, 1, 0, 1, 2, 0, 0, 0, 0, 0, 0},
    {18, "NEGUYV422", kLayoutPacked422, 16, 1, 1, 0, 0, 0, 1, 3, 0, 2, 1, 0},
    {19, nullptr, kLayoutNone, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {20, nullptr, kLayoutNone, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {21, "B8G8R8A8", kLayoutRgb32, 32, 1, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

const PixelLayout *GetPixelLayout(MLong code) {
  if (code < 1 || code > 21) return nullptr;
  // Code n must stay at index n - 1, which is why codes without a layout keep a row; dropping row
  // 7 would make code 8 return the entry of code 9.
  return &kLayouts[code - 1];
}

MBool IsPreviewLayout(MLong code) {
  const PixelLayout *l = GetPixelLayout(code);
  return l != nullptr && l->preview;
}

MBool IsStillConversionLayout(MLong code) {
  const PixelLayout *l = GetPixelLayout(code);
  return l != nullptr && l->stillConversion;
}

MBool GetChromaPlanes(const PixelLayout *layout, MLong width, MLong height, MLong pitch,
                      ChromaPlanes *out) {
  if (layout == nullptr || out == nullptr || width < 0 || height < 0 || pitch < 0) return 0;
  // Widened before multiplying, so that a large pitch times height does not overflow 32 bits.
  const MInt64 lumaBytes = (MInt64)pitch * height;
  const MLong halfPitch = pitch >> 1;
  switch (layout->kind) {
    case kLayoutPlanar420:
    case kLayoutPlanar422: {
      const MLong rows = layout->kind == kLayoutPlanar420 ? (height >> 1) : height;
      const MInt64 planeBytes = (MInt64)halfPitch * rows;
      // For code 5 at pitch 320 and height 240, luma takes 76800 bytes and a chroma plane 160 x
      // 120 = 19200, so U starts at 76800 and V at 96000. YV12 swaps the two.
      out->uOffset = lumaBytes + (layout->uOff ? planeBytes : 0);
      out->vOffset = lumaBytes + (layout->vOff ? planeBytes : 0);
      out->pairsOffset = 0;
      out->pitch = halfPitch;
      out->rows = rows;
      return 1;
    }
    case kLayoutSemi420:
    case kLayoutSemi422:
      out->uOffset = lumaBytes + layout->uOff;
      out->vOffset = lumaBytes + layout->vOff;
      out->pairsOffset = lumaBytes;
      out->pitch = pitch;
      out->rows = layout->kind == kLayoutSemi420 ? (height >> 1) : height;
      return 1;
    default:
      return 0;
  }
}

MInt64 RowBytes(const PixelLayout *layout, MLong width) {
  if (layout == nullptr || width < 1) return 0;
  const MInt64 w = width;
  switch (layout->kind) {
    case kLayoutRgb24: return 3 * w;
    case kLayoutRgb32: return 4 * w;
    case kLayoutRgb16: return 2 * w;
    // An odd width still occupies its last group in full: 5 pixels take 3 groups, 12 bytes.
    case kLayoutPacked422: return 4 * ((w + 1) >> 1);    /* whole pixel pairs */
    case kLayoutBlock422: return 16 * ((w + 7) >> 3);    /* whole 8-pixel blocks */
    case kLayoutLumaReversed: return (w + 3) & ~(MInt64)3; /* whole 4-byte groups */
    case kLayoutPlanar420:
    case kLayoutPlanar422:
    case kLayoutSemi420:
    case kLayoutSemi422: return w;
    default: return 0;
  }
}

MInt64 FrameBytes(const PixelLayout *layout, MLong width, MLong height, MLong pitch) {
  if (layout == nullptr || width < 1 || height < 1 || pitch < 0) return 0;
  const MInt64 row = RowBytes(layout, width);
  if (row == 0) return 0;
  ChromaPlanes planes;
  if (!GetChromaPlanes(layout, width, height, pitch, &planes)) {
    // The sizes were checked above, so failure here means the layout has no separate chroma. The
    // last row counts without padding: 24-bit pixels, width 100, height 2 and pitch 320 give 320 +
    // 300 = 620.
    return (MInt64)(height - 1) * pitch + row;
  }
  const MInt64 lumaBytes = (MInt64)pitch * height;
  const MInt64 chromaBytes = (MInt64)planes.pitch * planes.rows;
  const bool twoPlanes = layout->kind == kLayoutPlanar420 || layout->kind == kLayoutPlanar422;
  // A semi-planar row already holds both U and V, so it counts once. At 320 x 240 with pitch 320,
  // both 4:2:0 forms come to 115200.
  return lumaBytes + (twoPlanes ? 2 * chromaBytes : chromaBytes);
}

}  // namespace qm_face
