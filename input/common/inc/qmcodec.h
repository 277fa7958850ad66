/*
 * qmcodec.h - the codec component contract: the component object and its
 * operation table, the file-type flags and their codec sub types, the codec
 * property identifiers that pass between the codec front ends and the
 * components, and the records those properties carry.
 *
 * A codec component is made by the component manager (qmcm.h) from the
 * constructor registered under its identifier, main type (decoder
 * QMCM_MAINTYPE_DECODER or encoder QMCM_MAINTYPE_ENCODER) and sub type (the
 * codec sub type below; QMCM_SUBTYPE_ANY for any file type).
 */
#ifndef QMCODEC_H
#define QMCODEC_H

#include "qmcm.h"
#include "qmcomdef.h"
#include "qmdisplay.h"
#include "qmstream.h"

QM_EXTERN_C_BEGIN

/* ------------------------------------------------------------------------
 * File types and codec sub types
 * ---------------------------------------------------------------------- */
/* One bit per file type; 0 asks for detection from the content. */
typedef MDWord FileTypeFlag;
#define FILETYPE_UNKNOWN 0u
#define FILETYPE_BMP 1u
#define FILETYPE_JPEG 2u
#define FILETYPE_GIF 4u
#define FILETYPE_PNG 8u
#define FILETYPE_WBMP 32u
#define FILETYPE_SWF 128u
#define FILETYPE_SVG 256u
#define FILETYPE_TIFF 1024u
#define FILETYPE_ICO 2048u
#define FILETYPE_MBITMAP 4096u      /* a raw MBITMAP in memory */
#define FILETYPE_ANY_DECODER 0xFFFFFFFFu /* content that only a sub-type-65535 decoder takes */

/* Codec sub types (the sub type a component is registered with). */
#define CODEC_SUBTYPE_BMP 1u
#define CODEC_SUBTYPE_JPEG 2u
#define CODEC_SUBTYPE_GIF 3u
#define CODEC_SUBTYPE_PNG 4u
#define CODEC_SUBTYPE_WBMP 5u
#define CODEC_SUBTYPE_TIFF 6u
#define CODEC_SUBTYPE_SWF 7u
#define CODEC_SUBTYPE_SVG 8u
#define CODEC_SUBTYPE_ICO 9u
#define CODEC_SUBTYPE_MBITMAP 10u
#define CODEC_SUBTYPE_ANY QMCM_SUBTYPE_ANY

/* The codec sub type of a single file-type flag; 0 for anything else. */
QM_API MDWord GetCodecSubType(MDWord fileType);

/* ------------------------------------------------------------------------
 * Component object and operation table
 * ---------------------------------------------------------------------- */
/* The encoder's Init record. The format is the PixelArrayFormat the caller
 * offers; the encoder front end rewrites it to the one the component takes. */
typedef struct __tag_codec_enc_params {
  HMSTREAM hStream;
  MLong lWidth;
  MLong lHeight;
  MDWord dwFormat;
  MLong lXPelsPerMeter;
  MLong lYPelsPerMeter;
} MCodecEncParams;

/* A decoder's Scanlines: the line count holds the rows wanted and receives
 * the rows delivered; first line receives the index of the first of them. */
typedef MRESULT (*QMCMDecScanlinesFn)(MHandle hComp, MByte *planes[3], MLong pitches[3],
                                      MLong *plFirstLine, MLong *plLineCount);
/* An encoder's Scanlines: line count rows go to the codec. */
typedef MRESULT (*QMCMEncScanlinesFn)(MHandle hComp, MByte *planes[3], MLong pitches[3],
                                      MLong *plLineCount);
/* Writes each number whose pointer is not null, and the version text
 * "major.minor.build.date" when text is not null; 0. */
typedef MRESULT (*GetVersionInfoFn)(MHandle hComp, MDWord *pdwMajor, MDWord *pdwMinor, MDWord *pdwBuild,
                                    MChar *pszText, MDWord dwLength);

/* The seven operations, in this order. Every operation takes the component
 * handle first. Init's argument is the HMSTREAM of a decoder or the
 * MCodecEncParams* of an encoder. */
typedef struct __tag_codec_ops {
  MRESULT (*Init)(MHandle hComp, MVoid *pArg);
  MRESULT (*Destroy)(MHandle hComp);
  MRESULT (*GetTypeID)(MHandle hComp, MDWord *pdwID);
  GetVersionInfoFn GetVersionInfo;
  MRESULT (*GetProp)(MHandle hComp, MDWord dwID, MVoid *pData, MDWord dwSize);
  MRESULT (*SetProp)(MHandle hComp, MDWord dwID, MVoid *pData, MDWord dwSize);
  union {
    QMCMDecScanlinesFn Decode;
    QMCMEncScanlinesFn Encode;
  } Scanlines;
} QMCMCodecOps;

/* The longer table of component QMCM_COMPONENT_EXT_DECODER: InitEx is called
 * in place of Init with the stream and the file type. That component speaks
 * ColorID codes where the others speak PixelArrayFormat ids. */
typedef struct __tag_codec_ops_ex {
  QMCMCodecOps base;
  MRESULT (*InitEx)(MHandle hComp, HMSTREAM hStream, MDWord dwFileType);
} QMCMCodecOpsEx;

/* The handle a constructor returns is the address of this word; whatever
 * follows it is the component's own. */
typedef struct __tag_codec_component {
  const QMCMCodecOps *pOps;
} QMCMCodecComponent;

/* A decoder that no part of the library registers (a plug-in may bring it);
 * its table is a QMCMCodecOpsEx. */
#define QMCM_COMPONENT_EXT_DECODER 0x81001FFFu

/* The version the library's components report. */
#define CODEC_VERSION_MAJOR 2u
#define CODEC_VERSION_MINOR 0u
#define CODEC_VERSION_BUILD 2u
#define CODEC_VERSION_DATE "01252007"

/* Transfer modes (property CODEC_PROP_TRANSFER_MODE). */
#define CODEC_TRANSFER_BLOCK 4u /* whole regions in one Scanlines call */
/* Any other value: row by row (the PNG decoder answers 1, GIF and the
 * PNG and GIF encoders 2). */

/* ------------------------------------------------------------------------
 * Codec properties. Sizes in bytes; formats are PixelArrayFormat ids
 * unless a ColorID is named.
 * ---------------------------------------------------------------------- */
typedef MDWord CodecPropID;
#define CODEC_PROP_TRANSFER_MODE 0x0001u  /* get, 4. Set, ext decoder only: the option word */
#define CODEC_PROP_IMAGE_SIZE 0x0002u     /* get, 8: width, height (i32, i32) */
/* Set, ext decoder only, value 1 each: one per set bit of the option word. */
#define CODEC_PROP_OPTION_2 0x0002u
#define CODEC_PROP_OPTION_4 0x0004u
#define CODEC_PROP_OPTION_8 0x0008u
#define CODEC_PROP_OPTION_10 0x0010u
#define CODEC_PROP_OPTION_20 0x0020u
#define CODEC_PROP_OPTION_40 0x0040u
#define CODEC_PROP_OPTION_80 0x0080u
#define CODEC_PROP_OUTPUT_FORMAT 0x0003u  /* set, get, 4: wanted output format of a decoder */
#define CODEC_PROP_TRANS_INDEX 0x0004u    /* set (front end), 1: transparent colour index */
#define CODEC_PROP_COLOR_SPACE 0x0005u    /* set (front end), 4: 0, 0x1000, 0x2000 or 0x3000 */
#define CODEC_PROP_PALETTE_SIZE 0x1000u   /* get, 4: palette bytes, at most 1024 */
#define CODEC_PROP_PALETTE 0x1001u        /* get: 4 bytes per entry, B, G, R, 0 or alpha */
/* The JPEG decoder's progress pair (an MCodecProgress); its meaning at
 * other components is their own. */
#define CODEC_PROP_DEC_PROGRESS 0x1002u
#define CODEC_PROP_BITS_PER_PIXEL 0x1005u /* get, 4 */
/* Region {left, top, right, bottom}: set in image pixels, read back as the
 * region delivered in output pixels. 16 bytes. Its meaning at a transform
 * component is that component's own. */
#define CODEC_PROP_REGION 0x1006u
#define CODEC_PROP_OUTPUT_SIZE 0x1007u    /* get, set, 8: scaled output size */
#define CODEC_PROP_NATIVE_FORMAT 0x1008u  /* get, 4 */
#define CODEC_PROP_ZOOM_REGION 0x100Au    /* set (front end), 16 */
#define CODEC_PROP_RESAMPLE_MODE 0x100Bu  /* set (front end), 4; initially 2 */
#define CODEC_PROP_ROTATION 0x100Cu       /* set (front end), 4: 0, 90, 180, 270 */
#define CODEC_PROP_MIRROR 0x100Du         /* set (front end), 4: 0, 1, 2 */
#define CODEC_PROP_TRANSPARENCY 0x100Eu   /* get, 4 */
#define CODEC_PROP_DATA_DECODE 0x1203u    /* set, 4: value 1 */
#define CODEC_PROP_GIF_FRAME_INDEX 0x1301u /* set, get, 4 */
#define CODEC_PROP_GIF_GLOBAL_INFO 0x1302u /* get: GifGlobalInfo (qmgif.h), sizeof */
#define CODEC_PROP_GIF_FRAME_INFO 0x1305u  /* get: GifFrameInfo (qmgif.h), sizeof */
/* 4 bytes: the GIF frame count (decoder, get) or the animation switch
 * (encoder, set); the decoder interface takes an MBITMAP output window under
 * this id itself. */
#define CODEC_PROP_GIF_FRAMES 0x1306u
#define CODEC_PROP_PASSES 0x1401u         /* get, 4: interlace passes (PNG) */
#define CODEC_PROP_PNG_TRANS 0x1402u      /* get, 4: PNG transparent-colour switch */
#define CODEC_PROP_PLANE_SIZES 0x1504u    /* get, 12: three i32 plane sizes of a block */
#define CODEC_PROP_PLANE_PITCHES 0x1505u  /* get, 12: three i32 pitches of a block */
#define CODEC_PROP_CHROMA_TABLE_1 0x1509u /* set (front end), 1024: 256 i32 by luma */
#define CODEC_PROP_CHROMA_TABLE_2 0x1510u /* set (front end), 1024 */
#define CODEC_PROP_DITHER 0x1511u         /* set (front end), 4 */
#define CODEC_PROP_ICO_MASK_ROW 0x1602u   /* get: 1-bit mask of the current ICO row */
#define CODEC_PROP_BANDS 0x1901u          /* set: k MBITMAP records, k x sizeof(MBITMAP) */
#define CODEC_PROP_ENC_FORMAT 0x2002u     /* set, 4: may be overwritten with an accepted format */
#define CODEC_PROP_ENC_PROGRESS 0x2003u   /* set, get: an MCodecProgress */
#define CODEC_PROP_JPEG_QUALITY 0x2101u   /* set, get, 4 */
#define CODEC_PROP_JPEG_DATA_BLOCK 0x2102u /* set: the block, its size */
#define CODEC_PROP_THUMB_SCALE 0x2304u    /* set, 4 */
#define CODEC_PROP_THUMB_SIZE 0x2305u     /* get, 8 */
#define CODEC_PROP_THUMB_BUFFER 0x2306u   /* set: an MCodecThumbBuffer */
#define CODEC_PROP_GIF_DELAY 0x4001u      /* get, 4: hundredths of a second */
#define CODEC_PROP_GIF_DISPOSAL 0x4002u   /* get, 4 */
#define CODEC_PROP_MCU_SIZE 0xFF01u       /* get, 8: MCU width, height */

/* Records with pointers travel sized by sizeof (8 bytes on 32-bit targets). */
typedef MLong (*MCodecProgressFn)(MLong lPercent, MVoid *pUser);
typedef struct __tag_codec_progress {
  MCodecProgressFn fnProgress; /* null = none */
  MVoid *pUser;
} MCodecProgress;

typedef struct __tag_codec_thumb_buffer {
  MByte **ppPlanes;
  MLong *plPitches;
} MCodecThumbBuffer;

#define CODEC_PALETTE_MAX_BYTES 1024u
#define CODEC_CHROMA_TABLE_BYTES 1024u

/* ------------------------------------------------------------------------
 * Candidate lookup
 * ---------------------------------------------------------------------- */
/* Fills ids with the identifiers of the components whose main type equals
 * wanted & 0xFF000000 and whose sub type equals wanted & 0xFFFF or is 65535,
 * highest priority first (at most ten are collected, then capacity are
 * written). The array is not cleared. 0; 2 for a null manager; 0x80000 when
 * none matches. */
QM_API MRESULT MdUtilsFindCodecComponents(hQMCM hMgr, MDWord dwWanted, MDWord *pIDs, MLong lCapacity);

/* ------------------------------------------------------------------------
 * File type and image information
 * ---------------------------------------------------------------------- */
/* The file type of a path's extension (after the last '.', letter case not
 * looked at); 0 for none or an unknown one. */
QM_API MDWord MdUtilsGetFileType(const MChar *pszPath);
/* The content sniffer: the file type (JPEG, GIF, PNG, BMP, TIFF, ICO, WBMP,
 * SWF, SVG) and, for each output that is not null, the size (width, height),
 * the kind (JPEG: 4 baseline, 5 progressive, 1 other) and the depth in bits
 * from the header. The stream position is kept. 0; 2 null stream; 3 unknown
 * or unsupported content; 4 no memory; 0x1005 seek and 0x1006 read failures. */
QM_API MRESULT MdUtilsGetImgInfoEx(HMSTREAM hStream, MDWord *pdwType, MDWord *pdwSize, MDWord *pdwKind,
                                   MDWord *pdwDepth);
QM_API MRESULT MdUtilsGetImgInfo(HMSTREAM hStream, MDWord *pdwType, MDWord *pdwSize, MDWord *pdwDepth);
/* The same for the JPEG thumbnail of the EXIF block; 2 when there is none. */
QM_API MRESULT MdUtilsGetThumbImgInfoEx(HMSTREAM hStream, MDWord *pdwType, MDWord *pdwSize, MDWord *pdwKind,
                                        MDWord *pdwDepth);
/* The sniffer, then (with a manager) a sub-type-65535 decoder for content it
 * does not know (type FILETYPE_ANY_DECODER, kind 1), and for GIF the kind 2
 * (one frame) or 3 (several). */
QM_API MRESULT MImgGetFileInfo(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwType, MDWord *pdwSize, MDWord *pdwKind,
                               MDWord *pdwDepth);

/* ------------------------------------------------------------------------
 * Codec front ends: a handle over the best component of a file type.
 * ---------------------------------------------------------------------- */
/* Opens the stream with the best decoder of its content (component id 0) or
 * with the given component. 0; 2 bad argument; 3 unknown content; 0x80000 no
 * decoder; else the last candidate's Init result. */
QM_API MRESULT MCodec_DecodeCreate(hQMCM hMgr, HMSTREAM hStream, MDWord dwComponentID, MHandle *phCodec);
/* File type 0 sniffs (unknown content looks for sub-type-65535 decoders);
 * the listed ids are skipped (2 when no candidate is left); the option word
 * goes to QMCM_COMPONENT_EXT_DECODER only, before its InitEx. */
QM_API MRESULT MCodec_CreateDecoderEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MDWord dwOption,
                                      const MDWord *pExcluded, MLong lExcludedCount, MHandle *phCodec);
QM_API MRESULT MCodec_GetProp(MHandle hCodec, MDWord dwID, MVoid *pData, MDWord dwSize);
QM_API MRESULT MCodec_SetProp(MHandle hCodec, MDWord dwID, MVoid *pData, MDWord dwSize);
/* Line count rows wanted in, delivered out; first line receives the index of
 * the first row delivered. */
QM_API MRESULT MCodec_DecodeScanlines(MHandle hCodec, MByte *planes[3], MLong pitches[3], MLong *plFirstLine,
                                      MLong *plLineCount);
/* The region (image pixels; null: the whole image) scaled by zoom (0 < zoom
 * <= 1) into out, one plane of outPitch bytes per row in the wanted format.
 * JPEG decodes at the reduction that covers the zoom and resamples; other
 * decoders decode the scaled picture and copy the region clipped to it.
 * 0; 2 for a bad argument, a zoom not above 0 or a region starting outside
 * the image; 4; 5 for a zoom above 1 or a handle without a decoder. */
QM_API MRESULT MCodec_DecodeData(MHandle hCodec, double zoom, MRECT *pRegion, MByte *pOut, MLong lOutPitch);
/* Releases everything; an encoder completes its file. 2 for null, else 0. */
QM_API MRESULT MCodec_Destroy(MHandle hCodec);

/* The highest-priority encoder of the file type (component id 0) or the
 * given one; params->dwFormat is rewritten to the format it accepts. */
QM_API MRESULT MCodec_EncodeCreate(hQMCM hMgr, MCodecEncParams *pParams, MDWord dwFileType, MDWord dwComponentID,
                                   MHandle *phCodec);
/* Converts and encodes *plLineCount rows (the count is not written). */
QM_API MRESULT MCodec_EncodeScanlines(MHandle hCodec, MByte *planes[3], MLong pitches[3], MLong *plLineCount);
/* All rows from one plane, unconverted. */
QM_API MRESULT MCodec_EncodeData(MHandle hCodec, MByte *pData, MLong lPitch);

/* The encoder interface in ColorID codes. */
QM_API MRESULT MIEnc_Create(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MLong lWidth, MLong lHeight,
                            MDWord dwColorID, MHandle *phEnc);
QM_API MRESULT MIEnc_CreateEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MLong lWidth, MLong lHeight,
                              MDWord dwColorID, MHandle *phEnc);
QM_API MRESULT MIEnc_SetProp(MHandle hEnc, MDWord dwID, MVoid *pData, MLong lSize);
QM_API MRESULT MIEnc_GetProp(MHandle hEnc, MDWord dwID, MVoid *pData, MLong lSize);
QM_API MRESULT MIEnc_Scanlines(MHandle hEnc, MByte *planes[3], MLong pitches[3], MLong *plLineCount);
QM_API MRESULT MIEnc_Destroy(MHandle hEnc);

/* ------------------------------------------------------------------------
 * The decoder interface in ColorID codes. JPEG (file type 2) and raw
 * bitmaps (4096: the "stream" is an MBITMAP*) are decoded directly: set an
 * output size (0x1007), a region of the output to fetch (0x100A), a
 * rotation (0x100C: 0, 90, 180, 270, which turns the output size and the
 * region with it) and a mirror (0x100D: 1 horizontal, 2 vertical), an
 * output colour (3), then ask for bands of the region's rows. Two decode
 * buffers aligned to the decoder's MCUs are kept, so that a region moved
 * over the picture re-decodes only what is new. Other file types go to a
 * wrapped decoder of the older interface (formats translated); for a GIF,
 * property 0x1306 takes an output window, an MBITMAP of sizeof(MBITMAP)
 * bytes (36 on 32-bit targets, 48 on 64-bit ones), into which each decoded
 * row is painted in the window's format.
 * ---------------------------------------------------------------------- */
/* File type 0 sniffs the stream. 0; 2 bad argument; 3 no decoder of the type;
 * 4; else the decoder's result. */
QM_API MRESULT MIDec_Create(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MHandle *phDec);
/* The option word goes to component QMCM_COMPONENT_EXT_DECODER; the listed
 * components are skipped. */
QM_API MRESULT MIDec_CreateEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MDWord dwOption,
                              const MDWord *pExcluded, MLong lExcludedCount, MHandle *phDec);
/* A bound component that the caller made and keeps (file types 2 and 4096). */
QM_API MRESULT MIDec_CreateWithCodec(hQMCM hMgr, MDWord dwFileType, QMCMCodecComponent *pComponent,
                                     MHandle *phDec);
/* 2 for null data or a wrong size, 3 for properties the mode does not take;
 * 0x80001 for a record that is not ready. */
QM_API MRESULT MIDec_SetProp(MHandle hDec, MDWord dwID, MVoid *pData, MLong lSize);
QM_API MRESULT MIDec_GetProp(MHandle hDec, MDWord dwID, MVoid *pData, MLong lSize);
/* Direct mode: *plLineCount rows of the region from its row *plFirstLine
 * (clipped to the region; a count of the region's height takes the whole
 * region) into planes that stand for the band's top-left pixel; 5 when the
 * region lies outside the output. Wrapped mode: the older interface's call. */
QM_API MRESULT MIDec_Scanlines(MHandle hDec, MByte *planes[3], MLong pitches[3], MLong *plFirstLine,
                               MLong *plLineCount);
/* 0, also for null. */
QM_API MRESULT MIDec_Destroy(MHandle hDec);

QM_EXTERN_C_END

#endif /* QMCODEC_H */
