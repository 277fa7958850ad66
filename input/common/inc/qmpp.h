/*
 * qmpp.h - the image converter: crops, mirrors, turns, resamples (nearest or
 * bilinear) and converts one rectangle of a source image into a destination
 * image in one pass, between RGB (16, 24, 32 bits, any channel masks),
 * palette index, grey, packed, planar and semi-planar YUV (BT.601 or BT.709,
 * studio or full range), with optional brightness, contrast and saturation.
 */
#ifndef QMPP_H
#define QMPP_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

/* One side of a conversion: colour ID, size of the converted area, palette
 * (4-byte entries B, G, R, spare) of a palette-index format. */
typedef struct __tag_mpp_image_info {
  MDWord dwPixelArrayFormat;
  MLong lWidth;
  MLong lHeight;
  MVoid *pPalette;
} MPPImageInfo;

/* Colour spaces (bits 12-13 of a YUV or grey colour ID select one). */
#define MPP_CS_BT601_STUDIO 0x10001
#define MPP_CS_BT601_FULL 0x10002
#define MPP_CS_BT709_STUDIO 0x20001
#define MPP_CS_BT709_FULL 0x20002
typedef MDWord MPPColorSpace;

/* Orientation bits (destination terms). */
#define MPP_SWAP_XY 1
#define MPP_MIRROR_H 2
#define MPP_MIRROR_V 4

/* Zero the record and set what is needed. Sizes, origins and clip
 * coordinates lie in 0..32767. */
typedef struct __tag_mpp_param {
  MLong lResample;     /* 2 bilinear, anything else nearest neighbour */
  MLong dwOrientation; /* MPP_SWAP_XY | MPP_MIRROR_H | MPP_MIRROR_V */
  MLong lBandMode;     /* 4: bands of 64 rows when the axes swap, else 32 */
  MLong lBlockMode;    /* 1, 2 (2x2), 3 (4x4), 4 (4x4 4:2:0 bilinear), 256 (split) */
  MLong dwFitMode;     /* bit 0 fit inside keeping the aspect, bit 1 fill by cropping */
  MLong lDither;       /* dither reduced-depth RGB destinations */
  MLong lBrightness;   /* -128..128 */
  MLong lContrast;     /* -128..128 */
  MLong lSaturation;   /* -128..128 */
  MLong lSrcX;
  MLong lSrcY;
  MLong lDstX;
  MLong lDstY;
  MRECT rcSrcClip;     /* source samples are clamped into it; all zero = the source area */
} MPPParam;

typedef struct __tag_mpp_instance MPPInstance;

typedef struct __tag_mpp_handle {
  MDWord dwMode;         /* the block mode it was created with */
  MPPInstance *pInst1x1; /* block mode 1, or the only instance */
  MPPInstance *pInst2x2; /* block mode 2 (mode 256 only) */
  MPPInstance *pInst4x4; /* block mode 3 (mode 256 only) */
} MPPHandle;

typedef struct __tag_mdpp_wrapper {
  MPPHandle **ppHandle; /* address of hPP */
  MPPHandle *hPP;
  MLong bNotOwner;      /* non-zero: destroying the wrapper keeps hPP */
  MLong lReserved[3];
} MdPPWrapper;

/* Creation: 0, 2 (null record, zero or negative size, zero step), 3
 * (unsupported format or size), 4 (out of memory). */
QM_API MRESULT MPPCreate(const MPPImageInfo *pDst, const MPPImageInfo *pSrc, const MPPParam *pParam,
                         MPPHandle **ppHandle);
QM_API MVoid MPPDestroy(MPPHandle *hHandle);
/* Converts the destination rectangle (null: the whole destination area).
 * Planes and pitches per plane (plane 0 alone for interleaved layouts). */
QM_API MRESULT MPProcess(MPPHandle *hHandle, MByte *dstPlanes[3], const MRECT *pDstRect,
                         const MLong dstPitches[3], MByte *srcPlanes[3], const MLong srcPitches[3]);
/* As MPProcess for a destination buffer holding only pBufRect of the image,
 * its planes pointing at the buffer rectangle's top-left pixel. */
QM_API MRESULT MPProcessEx(MPPHandle *hHandle, MByte *dstPlanes[3], const MRECT *pBufRect,
                           const MRECT *pDstRect, const MLong dstPitches[3], MByte *srcPlanes[3],
                           const MLong srcPitches[3]);
/* Computes whichever of the two rectangles is all zero from the other; 2 when
 * neither is. */
QM_API MRESULT MPPAlign(MPPHandle *hHandle, MRECT *pDstRect, MRECT *pSrcRect);
QM_API MRESULT PostProcessGetVersionInfo(MDWord *pdwMajor, MDWord *pdwMinor, MDWord *pdwBuild,
                                         MChar *pszVersion, MDWord dwSize);

QM_API MRESULT MdPPWrapperCreate(MHandle hMemMgr, MdPPWrapper **ppWrapper);
QM_API MRESULT MdPPWrapperCreateEx(MHandle hMemMgr, MdPPWrapper **ppWrapper, const MPPImageInfo *pDst,
                                   const MPPImageInfo *pSrc, MPPParam *pParam, MPPHandle **ppHandle);
/* As MdPPWrapperCreateEx; the component manager's global data 0x92000011
 * (enable) and 0x92000010 (colour-space bits) override the colour space of
 * YUV and grey sides. */
QM_API MRESULT MdPPWrapperCreateEx_Plus(MHandle hQMCM, MdPPWrapper **ppWrapper, const MPPImageInfo *pDst,
                                        const MPPImageInfo *pSrc, MPPParam *pParam,
                                        MPPHandle **ppHandle);
QM_API MRESULT MdPPWrapperDestroy(MdPPWrapper *pWrapper);

QM_EXTERN_C_END

#endif /* QMPP_H */
