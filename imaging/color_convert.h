// color_convert.h - the colour-convert wrapper: one handle and one process
// call that convert rows between two PixelArrayFormat ids, through a line
// converter for RGB, palette, grey and 32-bit pairs, otherwise through the
// image converter (YUV in particular).
#ifndef QM_IMAGING_COLOR_CONVERT_H
#define QM_IMAGING_COLOR_CONVERT_H

#include "imaging/line_convert.h"
#include "qmpp.h"

// A pixel description: id, bits per pixel, three channel masks, two spare
// words. Only the id is read by MCC_Init.
struct MCCPixel {
  MDWord dwId;
  MDWord dwBitsPerPixel;
  MDWord dwMask[3];
  MDWord dwReserved[2];
};

struct MCCHandle {
  MPPHandle *hConverter;        // image-converter path
  MdConvertContext *pLine;      // line path
  MDWord bLineMode;             // 1 on the line path
  MdPPWrapper *pWrapper;        // owns hConverter
};

// Handle for converting from src's id to dst's id, or null (no memory, no
// line converter for the pair, or the image converter refusing the formats).
// The rectangles' right and bottom give the area size on the image-converter
// path; owner goes to the converter's memory-handle place; with useColorSpace
// the YUV side(s) take colorSpaceBits in bits 12-13.
MCCHandle *MCC_Init(MHandle owner, MVoid *unused, const MRECT *dstRect, const MCCPixel *dst,
                    const MRECT *srcRect, const MCCPixel *src, MLong useColorSpace, MDWord colorSpaceBits);
// Converts dstRect's bottom - top rows of right - left pixels from plane 0 of
// the source to plane 0 of the destination (line path; left and top do not
// move the planes), or the rectangle through the image converter.
MRESULT MCC_Process(MCCHandle *h, MByte *dstPlanes[3], const MRECT *dstRect, const MLong dstPitches[3],
                    MVoid *unused, MByte *srcPlanes[3], const MLong srcPitches[3]);
// As MCC_Process on the line path with a 1-bit icon mask row per row.
MRESULT MCC_Process_ICO(MCCHandle *h, MByte *dstPlanes[3], const MRECT *dstRect, const MLong dstPitches[3],
                        MVoid *unused, MByte *srcPlanes[3], const MLong srcPitches[3], MByte *maskPlanes[3],
                        const MLong maskPitches[3]);
MRESULT MCC_Align(MCCHandle *h, MRECT *srcRect, MRECT *dstRect);
MVoid MCC_Release(MCCHandle *h);

MRESULT MCC_SetPalette(MCCHandle *h, const MByte *srcPalette, const MByte *dstPalette);
MRESULT MCC_SetFillMode(MCCHandle *h, MLong mode);
MRESULT MCC_SetTransColor(MCCHandle *h, MDWord value);
MRESULT MCC_SetbTransColorGif(MCCHandle *h, MDWord on);
MRESULT MCC_SetbTransColorPng(MCCHandle *h, MDWord on);
MRESULT MCC_SetbSupportTransparency(MCCHandle *h, MDWord on);
MRESULT MCC_SetdwTransColorGif(MCCHandle *h, MDWord index);
MRESULT MCC_SetbTransColorICO(MCCHandle *h, MDWord on);

// Fills a pixel description for an id: 0; 3 (record zeroed) for an id it
// does not describe; 2 for a null record.
MRESULT MUtilsFormat2MPixel(MDWord id, MCCPixel *pixel);
// Planes of an id: 3 for the planar YUV ids, 1 for the line-capable ids, else 0.
MDWord MUtilsGetColorSpacePanes(MDWord id);
// The wrapper's converter address (its ppHandle word): 0; 2 when any is null.
MRESULT MdPPWrapperGetPPAddress(const MdPPWrapper *wrapper, MPPHandle ***out);

#endif  // QM_IMAGING_COLOR_CONVERT_H
