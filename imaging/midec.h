// midec.h - the record behind the decoder interface (MIDec_, declared in
// qmcodec.h) and the two modes that serve it. JPEG streams and raw bitmaps
// (file types 2 and 4096) are driven directly: the interface chooses the
// component's reduction, keeps two decode buffers aligned to its MCUs so that
// a pan re-decodes only what is new, and turns, resamples and converts
// through the image converter. Every other file type is served by a wrapped
// older-interface decoder whose formats are translated; a wrapped GIF can
// also paint each decoded row into an output window (property 0x1306).
#ifndef QM_IMAGING_MIDEC_H
#define QM_IMAGING_MIDEC_H

#include "qmcodec.h"
#include "qmgif.h"
#include "qmmgr.h"
#include "qmpp.h"

// Status of a record that is not ready.
constexpr MRESULT kMIDecNotReady = 0x80001;

// Format description of a colour ID: chroma factors, bits per pixel of plane
// 0 and plane count.
struct MIDecFormat {
  MDWord hf, vf, bpp, planes;
};

// A decode buffer: an area of the decoded picture in the native format.
struct MIDecBuffer {
  MRECT area;      // decoded pixels held; empty when none
  MLong scale;     // the decode scale it was decoded at
  MByte *planes[3];
  MLong pitches[3];
  MInt64 sizes[3];
  MInt64 capacity;  // bytes of the block
};

// What the converter of the last call was made from.
struct MIDecConverterParams {
  MPPImageInfo dst;
  MPPImageInfo src;
  MPPParam param;
};

struct MIDecRecord {
  hQMCM hMgr;
  MMgr *pMem;  // owned; the record and the decode buffers come from it
  MDWord bReady;
  // Direct mode.
  QMCMCodecComponent *pComp;
  MDWord bOwned;
  MDWord dwNativeColor;
  MDWord dwOutputColor;
  MDWord dwResampleMode;
  MLong lImageWidth, lImageHeight;
  MByte byTransIndex;
  MDWord dwColorSpace;
  MRECT crop;
  MLong lOutWidth, lOutHeight;
  MRECT zoom;
  MLong lRotation, lMirror;
  MIDecFormat native, output;
  MRECT decoded;
  MByte byOrientation;
  MDWord bBlock;
  MDWord dwFileType;
  MDWord dwCompID;
  MIDecConverterParams converter;
  MLong lDecodedWidth, lDecodedHeight;
  MIDecBuffer buffers[2];
  MLong lCurrent, lPrevious;
  // Wrapped mode.
  MDWord bWrapper;
  MHandle hWrapped;  // MCodecContext of the older interface
  MDWord bWindow;
  MBITMAP window;
  GifFrameInfo frame;  // the last frame record read
};

// Wrapped mode (midec_wrapper.cpp).
MRESULT MIDecWrapperSetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size);
MRESULT MIDecWrapperGetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size);
MRESULT MIDecWrapperScanlines(MIDecRecord *r, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count);

// Direct mode: properties (midec_props.cpp) and decoding (midec_decode.cpp).
MRESULT MIDecDirectSetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size);
MRESULT MIDecDirectGetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size);
MRESULT MIDecDirectScanlines(MIDecRecord *r, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count);
// The orientation code 0 to 7 of a rotation and a mirror; codes 3, 5, 6 and
// 7 swap the axes.
MByte MIDecOrientationCode(MLong rotation, MLong mirror);
bool MIDecSwapsAxes(MByte code);
// The converter's orientation bits of a rotation and a mirror.
MLong MIDecConverterOrientation(MLong rotation, MLong mirror);
// Frees both decode buffers.
MVoid MIDecFreeBuffers(MIDecRecord *r);

#endif  // QM_IMAGING_MIDEC_H
