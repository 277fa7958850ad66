/*
 * qmdisplay.h - bitmaps, sizes and the two pixel-format vocabularies:
 * the 32-bit colour IDs of MBITMAP and the older PixelArrayFormat ids.
 */
#ifndef QMDISPLAY_H
#define QMDISPLAY_H

#include "qmcomdef.h"

typedef struct __tag_size {
  MLong cx;
  MLong cy;
} MSIZE, *PMSIZE;

/* A bitmap: up to three planes, each with its own bytes per line. */
typedef struct __tag_bitmap {
  MDWord dwPixelArrayFormat; /* colour ID */
  MLong lWidth;
  MLong lHeight;
  MLong lPitch[3];
  MByte *pPlane[3];
} MBITMAP, *LPMBITMAP;

/* Colour ID fields: bits 28-31 family, 24-27 depth, 12-13 YUV colour space. */
#define MPAF_FAMILY(c) (((MDWord)(c) >> 28) & 0xF)
#define MPAF_FAMILY_RGB 1
#define MPAF_FAMILY_RGBA 3
#define MPAF_FAMILY_INDEX 4
#define MPAF_FAMILY_YUV 5
#define MPAF_FAMILY_GRAY 6
#define MPAF_FAMILY_YUV_EXT 7
#define MPAF_COLORSPACE_MASK 0x3000u

/* Colour IDs used across the library. */
#define MPAF_RGB24_B8G8R8 0x16000777u
#define MPAF_RGB24_R8G8B8 0x16001777u
#define MPAF_RGB24_R6G6B6 0x16000555u
#define MPAF_RGB24_B6G6R6 0x16001555u
#define MPAF_RGB16_R5G6B5 0x15000454u
#define MPAF_RGB16_B5G6R5 0x15001454u
#define MPAF_RGB16_R5G5B5 0x15000444u
#define MPAF_RGB16_B5G5R5 0x15001444u
#define MPAF_RGB16_R4G4B4 0x15000333u
#define MPAF_RGB16_B4G4R4 0x15001333u
#define MPAF_RGB32_B8G8R8 0x17000777u
#define MPAF_RGB32_R8G8B8 0x17001777u
#define MPAF_RGB32_B8G8R8A8 0x37000777u
#define MPAF_RGB32_A8R8G8B8 0x37001777u
#define MPAF_RGB32_R8G8B8A8 0x37005777u
#define MPAF_RGB32_ALPHA_ALLOC 0x37004777u
#define MPAF_INDEX1 0x41000000u
#define MPAF_INDEX2 0x42000000u
#define MPAF_INDEX4 0x43000000u
#define MPAF_INDEX8 0x44000000u
#define MPAF_GRAY1 0x61000000u
#define MPAF_GRAY2 0x62000000u
#define MPAF_GRAY4 0x63000000u
#define MPAF_GRAY8 0x64000000u
#define MPAF_GRAY16 0x65000000u
#define MPAF_YUV_Y0UY1V 0x50000010u /* packed 4:2:2 YUYV */
#define MPAF_YUV_Y0VY1U 0x50000210u /* packed 4:2:2 YVYU */
#define MPAF_YUV_UY0VY1 0x50000410u /* packed 4:2:2 UYVY */
#define MPAF_YUV_VY0UY1 0x50000610u /* packed 4:2:2 VYUY */
#define MPAF_YUV_PLANAR_420 0x50000811u
#define MPAF_YUV_PLANAR_420_YVU 0x50000a11u
#define MPAF_YUV_PLANAR_422H 0x50000810u
#define MPAF_YUV_PLANAR_422V 0x50000801u
#define MPAF_YUV_PLANAR_444 0x50000800u
#define MPAF_YUV_NV21 0x70000002u /* luma plane, then interleaved V,U */
#define MPAF_YUV_NV12 0x70000003u /* luma plane, then interleaved U,V */
#define MPAF_YUV_Y1UY0V 0x50000110u /* packed 4:2:2, luma pair exchanged */
#define MPAF_YUV_Y1VY0U 0x50000310u
#define MPAF_YUV_UY1VY0 0x50000510u
#define MPAF_YUV_VY1UY0 0x50000710u
#define MPAF_YUV_PACKED_YUV 0x50000000u /* packed 4:4:4, bytes Y, U, V */
#define MPAF_YUV_PACKED_YVU 0x50000200u /* bytes Y, V, U */
#define MPAF_YUV_PACKED_UVY 0x50000400u /* bytes U, V, Y */
#define MPAF_YUV_PACKED_VUY 0x50000600u /* bytes V, U, Y */
#define MPAF_YUV_PLANAR_422H_YVU 0x50000a10u
#define MPAF_YUV_PLANAR_422V_YVU 0x50000a01u
#define MPAF_YUV_PLANAR_444_YVU 0x50000a00u
#define MPAF_YUV_PLANAR_411H 0x50000830u /* chroma a quarter of the width */
#define MPAF_YUV_PLANAR_411V 0x50000803u /* chroma a quarter of the height */
#define MPAF_YUV_SEMI_422_A 0x70000004u  /* luma plane, interleaved chroma halved horizontally */
#define MPAF_YUV_SEMI_422_B 0x70000005u
#define MPAF_YUV_PACKED16_EXT 0x70000008u /* interleaved 16 bits per pixel */

/* Colour-space selectors (bits 12-13 of a YUV or grey colour ID). */
#define MPAF_CS_BT601_STUDIO 0x0000u
#define MPAF_CS_BT601_FULL 0x1000u
#define MPAF_CS_BT709_STUDIO 0x2000u
#define MPAF_CS_BT709_FULL 0x3000u

/* The older pixel-format ids (ids 42 and 43 have no name). */
typedef enum __tag_pixel_array_format {
  PAF_R8G8B8 = 1,
  PAF_B8G8R8 = 2,
  PAF_R6G6B6 = 3,
  PAF_B6G6R6 = 4,
  PAF_R5G6B5 = 5,
  PAF_B5G6R5 = 6,
  PAF_YVYU = 7,
  PAF_YUYV = 8,
  PAF_UYVY = 9,
  PAF_VYUY = 10,
  PAF_YCrYCb = 11,
  PAF_YCbYCr = 12,
  PAF_CrYCbY = 13,
  PAF_CbYCrY = 14,
  PAF_YUV420PL = 15,
  PAF_YUV422PL = 16,
  PAF_R4G4B4 = 17,
  PAF_GREY = 18,
  PAF_YUV422VPL = 19,
  PAF_YUV422HPL = 20,
  PAF_YUV444PL = 21,
  PAF_INDEX1 = 22,
  PAF_INDEX2 = 23,
  PAF_INDEX4 = 24,
  PAF_INDEX8 = 25,
  PAF_GRAY1 = 26,
  PAF_GRAY2 = 27,
  PAF_GRAY4 = 28,
  PAF_GRAY8 = 29,
  PAF_GRAY16 = 30,
  PAF_B5G5R5 = 31,
  PAF_R5G5B5 = 32,
  PAF_B4G4R4 = 33,
  PAF_A8B8G8R8 = 34,
  PAF_A8R8G8B8 = 35,
  PAF_R8G8B8A8 = 36,
  PAF_B8G8R8A8 = 37,
  PAF_DCT = 38,
  PAF_YV12 = 39,
  PAF_UYVY2 = 40,
  PAF_VYUY2 = 41,
} PixelArrayFormat;

#endif /* QMDISPLAY_H */
