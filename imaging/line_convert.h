// line_convert.h - line converters: one row of pixels of one PixelArrayFormat
// id into one row of another, pixel for pixel, without scaling.
//
// A context is bound to one key (source id << 16 | destination id) for good.
// It holds the routine chosen for the key, the swap value that makes the
// routine's natural output the destination layout, the palettes and the
// transparency switches the routines read. Fill mode 1 swaps in the masked
// twin (zero source pixels leave the destination alone); the icon switch
// selects a routine that takes alpha from a 1-bit mask row.
#ifndef QM_IMAGING_LINE_CONVERT_H
#define QM_IMAGING_LINE_CONVERT_H

#include "qmcomdef.h"

struct MdConvertContext;

// One row: (source row, destination row, width in pixels, context).
typedef void (*MdLineRoutine)(const MByte *src, MByte *dst, MLong width, const MdConvertContext *ctx);
// One row with its icon mask row (1 bit per pixel, set = transparent).
typedef void (*MdIconRoutine)(const MByte *src, const MByte *mask, MByte *dst, MLong width,
                              const MdConvertContext *ctx);

struct MdConvertContext {
  MDWord key;              // source id << 16 | destination id
  MLong sourceBits;        // bits per pixel of the source id
  MLong destinationBits;   // bits per pixel of the destination id
  MByte *sourcePalette;    // 2^sourceBits entries of B, G, R, A (owned)
  MByte *destinationPalette;  // 2^destinationBits entries (owned)
  MDWord spare;            // always 0; MdGetPalette hands it back
  MdLineRoutine lineRoutine;
  MdIconRoutine iconRoutine;
  MDWord swap;             // 1: exchange the first and third colour bytes
  MByte transColor;        // 255 selects the normal alpha convention
  MDWord alpha;            // non-zero: routines read and write alpha
  MDWord pngTransparency;  // palette alpha is in force
  MDWord supportTransparency;  // keep alpha rather than flatten onto white
  MDWord gifTransIndex;    // palette index of the GIF transparent colour
  MDWord gifTransparency;  // the GIF transparent index is in force
  MDWord icoTransparency;  // the icon mask switch
};

MRESULT MdInitConvert(MDWord key, MdConvertContext **out);
MRESULT _MdInitFunc(MdConvertContext *ctx);
MVoid MdUninitConvert(MdConvertContext *ctx);
MVoid MdConvertLine(const MByte *src, MByte *dst, MLong width, MdConvertContext *ctx);
MVoid MdConvertLine_ICO(const MByte *src, const MByte *mask, MByte *dst, MLong width,
                        MdConvertContext *ctx);
MRESULT MdConvertRGB(const MByte *src, MByte *dst, MDWord sourceId, MDWord destinationId, MLong width);
MRESULT MdSetFillMode(MdConvertContext *ctx, MLong mode);
MRESULT MdSetPallette(MdConvertContext *ctx, const MByte *sourcePalette, const MByte *destinationPalette);
MRESULT MdGetPalette(MdConvertContext *ctx, MByte **palette, MDWord *second);
MVoid MdSetTransColor(MdConvertContext *ctx, MDWord value);
MVoid MdSetbTransColorGif(MdConvertContext *ctx, MDWord on);
MVoid MdSetbTransColorPng(MdConvertContext *ctx, MDWord on);
MVoid MdSetbSupportTransparency(MdConvertContext *ctx, MDWord on);
MVoid MdSetdwTransColorGif(MdConvertContext *ctx, MDWord index);
MVoid MdSetbICOTransColor(MdConvertContext *ctx, MDWord on);

#endif  // QM_IMAGING_LINE_CONVERT_H
