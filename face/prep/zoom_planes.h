/*
 * zoom_planes.h - whole-frame zooms: nearest-neighbour resampling of a camera
 * frame (or a rectangle of it, given by its first pixel) into an 8-bit Y plane
 * and half-width, half-height U and V planes.
 *
 * Steps are Q10 input pixels per output pixel (1024 = 1:1). Output column i
 * reads input column (512 + i * s) >> 10, output row j input row
 * (512 + j * s) >> 10; positions are accumulated, never divided. The chroma
 * zooms of the planar and semi-planar layouts take their own step t (callers
 * pass t = 2s) and read chroma column (512 + i * t) >> 11.
 *
 * The caller keeps every sampled luma position inside the frame. The zooms
 * read nothing but the sampled pixels and the chroma that belongs to them, so
 * a frame that holds its sampled positions is never read past. Widths or
 * heights below 1 write nothing. The U plane comes before the V plane in
 * every argument list.
 */
#ifndef FACE_PREP_ZOOM_PLANES_H
#define FACE_PREP_ZOOM_PLANES_H

#include "qmcomdef.h"


/* Luma of every planar and semi-planar layout: one routine under five names. */
void ZoomYUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                 MLong width, MLong height);
void ZoomLPYUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                   MLong width, MLong height);
void ZoomLPYIUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height);
void ZoomY_PYUV422(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                   MLong width, MLong height);
void ZoomY_YV12(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                MLong width, MLong height);

/* Two half-height chroma planes (YUV420; YV12 passes its second plane, U, as srcU). */
void ZoomYUV420UV(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch, const MByte *srcU,
                  const MByte *srcV, MLong chromaWidth, MLong chromaHeight, MLong srcChromaPitch);
void ZoomUV_YV12(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch, const MByte *srcU,
                 const MByte *srcV, MLong chromaWidth, MLong chromaHeight, MLong srcChromaPitch);
/* Two full-height chroma planes (PYUV422): source row (512 + j * 2t) >> 11, so
 * the output stays 4:2:0. */
void ZoomUV_PYUV422(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch, const MByte *srcU,
                    const MByte *srcV, MLong chromaWidth, MLong chromaHeight,
                    MLong srcChromaPitch);
/* One half-height plane of pairs: V, U (LPYUV420) or U, V (LPYIUV420). */
void ZoomLPYUV420UV(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch,
                    const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight, MLong srcPitch);
void ZoomLPYIUV420UV(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch,
                     const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight,
                     MLong srcPitch);

/* Skin forms: the chroma as above, and the normal skin test on the mask in the
 * same pass. Groups of four columns whose first mask byte is a face mark (2 or
 * more) keep their mask bytes; in the other groups, and in every column after
 * the last whole group, a column whose fresh U, V pair is not skin gets 0. */
void ZoomYUV420UV_WithSkin(MByte *dstU, MByte *dstV, MLong t, MByte *mask, const MByte *srcU,
                           const MByte *srcV, MLong chromaWidth, MLong chromaHeight,
                           MLong srcChromaPitch, MLong dstChromaPitch, MLong maskPitch);
void ZoomLPYUV420UV_WithSkin(MByte *dstU, MByte *dstV, MLong t, MByte *mask,
                             const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight,
                             MLong srcPitch, MLong dstChromaPitch, MLong maskPitch);
void ZoomLPYIUV420UV_WithSkin(MByte *dstU, MByte *dstV, MLong t, MByte *mask,
                              const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight,
                              MLong srcPitch, MLong dstChromaPitch, MLong maskPitch);

/* Packed 4:2:2 and 24- and 32-bit layouts: Y, U and V in one pass. Luma on
 * every output row; chroma on odd output rows j, at chroma row j >> 1. The
 * RGB zooms take the chroma of an output pair from its second pixel
 * (colour-difference form). */
void ZoomYUV_B8G8R8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch);
void ZoomYUV_R8G8B8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch);
void ZoomYUV_B8G8R8A8(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                      MLong dstPitch, const MByte *src, MLong width, MLong height,
                      MLong dstChromaPitch);
void ZoomYUV_YUV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch);
void ZoomYUV_UYV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch);
void ZoomYUV_VYU422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                    MLong dstPitch, const MByte *src, MLong width, MLong height,
                    MLong dstChromaPitch);
void ZoomYUV_NEGUYV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                       MLong dstPitch, const MByte *src, MLong width, MLong height,
                       MLong dstChromaPitch);
void ZoomYUV_P8YUV422(MByte *dstY, MByte *dstU, MByte *dstV, MLong srcPitch, MLong s,
                      MLong dstPitch, const MByte *src, MLong width, MLong height,
                      MLong dstChromaPitch);

/* 16-bit layouts: chroma on even output rows. B5G6R5 uses the full-matrix
 * chroma form, R5G6B5 the colour-difference form. */
void ZoomB5G6R5_YUV(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height, MByte *dstU, MByte *dstV, MLong dstChromaPitch);
void ZoomR5G6B5_YUV(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height, MByte *dstU, MByte *dstV, MLong dstChromaPitch);


#endif
