/*
 * layouts.h - the camera pixel layouts of the face, smile and blink engines
 * (pixel-format codes 1 to 21): how each layout arranges Y, U and V (or R, G,
 * B), which codes the preview path and the still-image conversion read, and
 * where the chroma of the planar and semi-planar layouts lies.
 */
#ifndef FACE_PREP_LAYOUTS_H
#define FACE_PREP_LAYOUTS_H

#include "qmcomdef.h"

namespace qm_face {

enum PixelLayoutKind {
  kLayoutNone = 0,     /* codes 7, 19, 20: no layout */
  kLayoutRgb24,        /* 3 bytes per pixel; rOff/gOff/bOff give the byte order */
  kLayoutRgb32,        /* 4 bytes per pixel, the fourth (alpha) never read */
  kLayoutRgb16,        /* one little-endian word per pixel; redHigh selects R5G6B5 */
  kLayoutPacked422,    /* 4-byte groups for 2 pixels; y0Off/y1Off/uOff/vOff in the group */
  kLayoutBlock422,     /* 16-byte blocks for 8 pixels: Y0..Y7, U0..U3, V0..V3 */
  kLayoutPlanar420,    /* Y plane, then two half-width, half-height planes */
  kLayoutPlanar422,    /* Y plane, then two half-width, full-height planes */
  kLayoutSemi420,      /* Y plane, then one half-height plane of chroma pairs */
  kLayoutSemi422,      /* Y plane, then one full-height plane of chroma pairs */
  kLayoutLumaReversed  /* code 12: luma plane, bytes reversed in each 4-byte group */
};

struct PixelLayout {
  MLong code;          /* PixelFormatCode 1..21 */
  const char *name;    /* null for the codes without a name */
  PixelLayoutKind kind;
  MLong bitsPerPixel;  /* 24, 32, 16, 12 (4:2:0), 8 (luma only), 0 (no layout) */
  MBool preview;       /* the engine's initialisation accepts the code */
  MBool stillConversion; /* the still-image call converts frames of this layout */
  /* Byte positions, by kind:
   *  RGB 24/32: rOff, gOff, bOff inside the pixel;
   *  packed 4:2:2: y0Off, y1Off, uOff, vOff inside the 4-byte group;
   *  block 4:2:2: y0Off = 0, uOff = 8, vOff = 12 inside the 16-byte block;
   *  planar: uOff, vOff = 0 for the first chroma plane, 1 for the second;
   *  semi-planar: uOff, vOff inside the 2-byte pair.
   * Unused positions are 0. */
  MByte rOff, gOff, bOff;
  MByte y0Off, y1Off, uOff, vOff;
  MByte complemented;  /* every byte holds 255 minus its sample (NEGUYV422) */
  MByte redHigh;       /* 16-bit: R in bits 15-11 (R5G6B5), else B there (B5G6R5) */
};

/* The layout of a code, or null outside 1..21. Codes 7, 19 and 20 have an
 * entry of kind kLayoutNone. */
const PixelLayout *GetPixelLayout(MLong code);

/* The eleven codes the preview path reads: 1, 2, 4, 5, 6, 8, 10, 11, 17, 18, 21. */
MBool IsPreviewLayout(MLong code);
/* Codes the still-image conversion resamples: the eleven plus 9, 13, 14, 15. */
MBool IsStillConversionLayout(MLong code);

/* Where the chroma of a planar or semi-planar frame lies, as byte offsets from
 * the frame's pixel pointer. This is the one definition the library uses: the
 * chroma follows the luma plane at pitch x height; a planar layout's second
 * plane follows the first at (pitch / 2) x its own height, with chroma row
 * bytes pitch / 2; a semi-planar plane of pairs has row bytes pitch. With the
 * tight packing the engine requires (pitch equal to the width, even sides)
 * these are the offsets W x H and (W / 2)(H / 2) of the layout table. */
struct ChromaPlanes {
  MInt64 uOffset;      /* first U sample */
  MInt64 vOffset;      /* first V sample */
  MInt64 pairsOffset;  /* semi-planar: first byte of the plane of pairs; else 0 */
  MLong pitch;     /* bytes from one chroma row to the next */
  MLong rows;      /* chroma rows in the frame */
};
/* False for layouts without separate chroma (packed, RGB, luma only) or for a
 * negative size. */
MBool GetChromaPlanes(const PixelLayout *layout, MLong width, MLong height, MLong pitch,
                      ChromaPlanes *out);

/* Bytes a frame of the layout spans from its pixel pointer: for packed and RGB
 * layouts (height - 1) x pitch plus one row of pixels, for the planar and
 * semi-planar layouts the luma plane plus the chroma. 0 for no layout or a
 * size below 1. Used to check frames and to place test frames. */
MInt64 FrameBytes(const PixelLayout *layout, MLong width, MLong height, MLong pitch);

/* Bytes one row of pixels occupies (without padding to the pitch). */
MInt64 RowBytes(const PixelLayout *layout, MLong width);

}  // namespace qm_face

#endif
