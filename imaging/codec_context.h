// codec_context.h - the codec handle record that the decoder and encoder
// front ends share, and the bodies of the older codec interface behind the
// exported MCodec_ functions.
#ifndef QM_IMAGING_CODEC_CONTEXT_H
#define QM_IMAGING_CODEC_CONTEXT_H

#include "imaging/color_convert.h"
#include "qmcodec.h"
#include "qmmgr.h"

struct MCodecContext;

// Zoom mode (decodes scaled into a zoom region) plugs in here: while
// bZoomMode is set, MCodec_SetProp hands it the region, scale and output
// format ids and MCodec_DecodeScanlines its rows. Null hooks: no zoom mode.
struct MCodecZoomHooks {
  // *handled = 0 lets the property go on to MOld_SetProp.
  MRESULT (*SetProp)(MCodecContext *ctx, MDWord id, MVoid *data, MDWord size, MBool *handled);
  MRESULT (*DecodeScanlines)(MCodecContext *ctx, MByte *planes[3], MLong pitches[3], MLong *first,
                             MLong *count);
  MVoid (*Release)(MCodecContext *ctx);
};

struct MCodecContext {
  hQMCM hMgr;
  QMCMCodecComponent *pComp;
  MDWord dwCompID;
  MDWord bDecoder;
  MDWord dwWantedFormat;  // decoder: the caller's format; encoder: the caller's source format
  MDWord dwCodecFormat;   // decoder: what the component delivers; encoder: what it accepts
  MDWord workArea[10];
  MCCPixel wantedPixel;
  MCCPixel codecPixel;
  MCCHandle *hConverter;
  MMgr *pMem;
  MByte *stagePlanes[3];
  MLong stagePitches[3];
  MByte *pMaskRow;
  MLong lMaskRowSize;
  MLong lStageCapacity;
  MLong lCodecPlanes;
  MLong lWantedPlanes;
  MLong lImageWidth;
  MLong lImageHeight;
  MLong lTransferWidth;
  MLong lTransferHeight;
  MDWord bBlock;
  MByte *pGlobalPalette;
  MByte *pFramePalette;
  MDWord dwTransIndex;
  MDWord dwGifTransIndex;
  MDWord bGifTrans;
  MDWord bPaletteApplied;
  MDWord dwPassCounter;
  MDWord bRestarting;
  MDWord bStageReady;
  MDWord bPngTrans;
  MDWord dwTargetColor;  // ColorID codes (the encoder's conversion, zoom mode)
  MDWord dwSourceColor;
  // Zoom mode.
  const MCodecZoomHooks *pZoomHooks;
  MVoid *pZoomState;
  MDWord bZoomMode;
  // Format descriptions of the source and target colours.
  MDWord srcHf, srcVf, srcBpp, srcPlanes;
  MDWord dstHf, dstVf, dstBpp, dstPlanes;
  MDWord dwResampleMode;
  MDWord dwColorSpaceBits;
  MDWord bColorSpaceSet;
  MDWord dwFileType;
  MDWord bTransparencySupport;
  MLong *pChromaTable[2];
  MDWord dwDither;
  MHandle hMemory;  // the heap the record came from
};

// The memory handle of global data 0x80000001 (pointer-sized), or 0.
MHandle CodecMemoryHandle(hQMCM mgr);
// A zeroed record on the manager's heap with its memory context; 4 on failure.
MRESULT CodecContextCreate(hQMCM mgr, MDWord decoder, MCodecContext **out);
// The describing fields of both colours from the two PixelArrayFormat ids.
MVoid CodecDescribeColors(MCodecContext *ctx, MDWord sourceFormat, MDWord targetFormat);

MRESULT MOld_GetProp(MHandle h, MDWord id, MVoid *data, MDWord size);
MRESULT MOld_SetProp(MHandle h, MDWord id, MVoid *data, MLong size);
MRESULT MOld_DecodeScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count);
MRESULT MOld_EncodeScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *count);
MRESULT MOld_Destroy(MHandle h);

// The component's operations (pComp must be set).
inline const QMCMCodecOps &Ops(const MCodecContext *ctx) { return *ctx->pComp->pOps; }

// Encoder property 0x2002 (the caller's source format), reached through
// MCodec_SetProp.
MRESULT CodecEncoderSetFormat(MCodecContext *ctx, MVoid *data, MDWord size);

#endif  // QM_IMAGING_CODEC_CONTEXT_H
