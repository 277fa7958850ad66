/*
 * prep_family.h - the preparation family: for every camera pixel layout one
 * record of members (whole-frame zooms, the stage member of every search
 * mode, the rotated converters and the skin tests), and the dispatch that
 * runs the preparation of one frame through the record of the frame's
 * layout.
 *
 * The records of the library live in face/prep/family_table.cpp and are
 * reached through GetPrepFamily(). A member a layout does not have is null.
 */
#ifndef FACE_PREP_PREP_FAMILY_H
#define FACE_PREP_PREP_FAMILY_H

#include "qmcomdef.h"
#include "face/core/af_image.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/prep/mask_skin.h"

namespace qm_face {

/* Stage members: prepare grayImage, regionU and regionV for one search mode
 * and, on a full-detection frame, rebuild searchMask (mask_build.h). */
typedef void (*PrepStageFn)(FaceEngineContext *ctx, FaceTrackState *tracks);

/* Rotated converters: fill grayImage, regionU and regionV along the turned
 * grid at `zoomQ10` within the row spans of `spans` (two bytes per row). */
typedef void (*RotatedConverterFn)(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);

/* The shapes of the whole-frame zooms (zoom_planes.h gives the members). */
/* Packed 4:2:2, block 4:2:2, 24- and 32-bit: (dstY, dstU, dstV, srcPitch, s,
 * dstPitch, src, width, height, dstChromaPitch). */
typedef void (*ZoomPackedFn)(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                             MLong dstPitch, const MByte *src, MLong width, MLong height,
                             MLong dstChromaPitch);
/* 16-bit: (dstY, srcPitch, s, dstPitch, src, width, height, dstU, dstV,
 * dstChromaPitch). */
typedef void (*Zoom16Fn)(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                         MLong width, MLong height, MByte *dstU, MByte *dstV,
                         MLong dstChromaPitch);
/* Luma of the planar and semi-planar layouts. */
typedef void (*ZoomLumaFn)(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch,
                           const MByte *src, MLong width, MLong height);
/* Chroma from two planes: (dstU, dstV, t, dstChromaPitch, srcU, srcV,
 * chromaWidth, chromaHeight, srcChromaPitch). */
typedef void (*ZoomPlanarChromaFn)(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch,
                                   const MByte *srcU, const MByte *srcV, MLong chromaWidth,
                                   MLong chromaHeight, MLong srcChromaPitch);
typedef void (*ZoomPlanarChromaSkinFn)(MByte *dstU, MByte *dstV, MLong t, MByte *mask,
                                       const MByte *srcU, const MByte *srcV, MLong chromaWidth,
                                       MLong chromaHeight, MLong srcChromaPitch,
                                       MLong dstChromaPitch, MLong maskPitch);
/* Chroma from one plane of pairs: (dstU, dstV, t, dstChromaPitch, srcPairs,
 * chromaWidth, chromaHeight, srcPitch). */
typedef void (*ZoomPairChromaFn)(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch,
                                 const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight,
                                 MLong srcPitch);
typedef void (*ZoomPairChromaSkinFn)(MByte *dstU, MByte *dstV, MLong t, MByte *mask,
                                     const MByte *srcPairs, MLong chromaWidth,
                                     MLong chromaHeight, MLong srcPitch, MLong dstChromaPitch,
                                     MLong maskPitch);

struct PrepFamily {
  MLong pixelFormat;  /* the PixelFormatCode this record serves */

  /* Whole-frame zoom. A layout with a zoom sets exactly one shape: zoomPacked
   * (codes 1, 4, 8, 9, 14, 17, 18, 21), zoom16 (2, 6), or zoomLuma with
   * either zoomPlanarChroma (5, 13, 15) or zoomPairChroma (10, 11). The skin
   * forms are set where the layout has them (5: zoomPlanarChromaSkin;
   * 10, 11: zoomPairChromaSkin). */
  ZoomPackedFn zoomPacked;
  Zoom16Fn zoom16;
  ZoomLumaFn zoomLuma;
  ZoomPlanarChromaFn zoomPlanarChroma;
  ZoomPlanarChromaSkinFn zoomPlanarChromaSkin;
  ZoomPairChromaFn zoomPairChroma;
  ZoomPairChromaSkinFn zoomPairChromaSkin;

  /* Stage members by searchMode (0 to 3), and the three of mode 4 chosen by
   * rotatedScale: 1 mid-scale, 2 rough (whole frame), any other value fine. */
  PrepStageFn wholeFrame;
  PrepStageFn midScale;
  PrepStageFn fineRegion;
  PrepStageFn quadrant;
  PrepStageFn rotatedFine;
  PrepStageFn rotatedMid;
  PrepStageFn rotatedRough;

  /* Rotated converters: direction 1 (M<layout>2I420R45NN, the A span tables)
   * and direction 0 (M<layout>2I420RN45NN, the B span tables). */
  RotatedConverterFn rotatedDir1;
  RotatedConverterFn rotatedDir0;

  /* Skin tests of the layout group: normal, and fine (null for the 4:2:0
   * groups, which have none). */
  SkinTestFn skinNormal;
  SkinTestFn skinFine;
};

/* The library's record for a pixel-format code, or null for a code without
 * members. Defined with the table in face/prep/family_table.cpp. */
const PrepFamily *GetPrepFamily(MLong pixelFormat);

/* Zooms a whole frame (src, width x height, pitch, layout `family`) at Q10
 * step `s` into a Y plane of dstWidth x dstHeight and U, V planes of
 * (dstWidth / 2) x (dstHeight / 2). The chroma of the planar and semi-planar
 * layouts is found by GetChromaPlanes() (layouts.h) and zoomed at step 2s.
 * Nothing is written when the family has no zoom. The caller keeps every
 * sampled position inside the frame. */
void ZoomFramePlanes(const PrepFamily *family, const MByte *src, MLong width, MLong height,
                     MLong pitch, MLong s, MByte *dstY, MLong dstPitch, MLong dstWidth,
                     MLong dstHeight, MByte *dstU, MByte *dstV, MLong dstChromaPitch);

/* The engine's frame (inputImage) at `zoom` into three engine images: the
 * luma size is that of y, each plane is written at its own row bytes. */
void ZoomWholeFrame(const PrepFamily *family, const FaceEngineContext *ctx, afImage *y,
                    afImage *u, afImage *v);

/* The preparation step of one frame call, through `family` (null: nothing):
 *  1. frameY, frameU and frameV get the whole frame at zoom when searchMode is
 *     not 0, or, outside still mode, on a full-detection upright frame while a
 *     dark trial is pending with darkTryMode 0;
 *  2. for the 16-bit layouts in mode 0 the whole frame is zoomed into
 *     grayImage, regionU and regionV (the mode-0 member then only builds the
 *     mask);
 *  3. the stage member of searchMode runs (mode 4: by rotatedScale).
 * A mode without a member does nothing more. */
void RunPreparationWith(const PrepFamily *family, FaceEngineContext *ctx, FaceTrackState *tracks);

/* RunPreparationWith(GetPrepFamily(ctx->pixelFormat), ctx, tracks). */
void RunPreparation(FaceEngineContext *ctx, FaceTrackState *tracks);

}  // namespace qm_face

#endif
