/* jpeg_transform_abi.h - how the JPEG file turn talks to the JPEG transform
 * component 0x81001802, which a plug-in or the host registers (the library
 * only calls it). Plain C, shared by the library and the plug-in in
 * plugins/jpeg_transform/.
 *
 * The component's handle points to a word that points to its table. Calling
 * order: Init with the two streams; GetProp of the format, the image size and
 * the MCU size; Layout of one band; SetProp of the EXIF block, the source
 * region, the transform code and the output size; then per output band
 * (one MCU row of the output, from the top) Read of its source rectangle,
 * Transform (or a plain copy of the record for code 0) and Write; Destroy,
 * which ends the target.
 */
#ifndef QM_IMAGING_JPEG_TRANSFORM_ABI_H
#define QM_IMAGING_JPEG_TRANSFORM_ABI_H

#include "qmcodec.h"
#include "qmstream.h"

#define QM_JPEG_TRANSFORM_ID 0x81001802u
/* Its own main type, so that no decoder or encoder look-up ever takes it. */
#define QM_JPEG_TRANSFORM_MAINTYPE 0x4000000u
#define QM_JPEG_TRANSFORM_SUBTYPE 2u

/* Properties. */
#define QM_JPEG_TRANSFORM_PROP_EXIF 0x1001u     /* set: the EXIF block written after SOI */
#define QM_JPEG_TRANSFORM_PROP_FORMAT 0x1002u   /* get, 4: PixelArrayFormat of the JPEG */
#define QM_JPEG_TRANSFORM_PROP_SIZE 0x1003u     /* get, 8: image size; set, 8: output size */
#define QM_JPEG_TRANSFORM_PROP_MCU_SIZE 0x1006u /* get, 8: MCU width, height in pixels */
#define QM_JPEG_TRANSFORM_PROP_REGION 0x1010u   /* set, 16: source region l, t, r, b */
#define QM_JPEG_TRANSFORM_PROP_CODE 0x1011u     /* set, 1: transform code 0 to 7 */

/* Mode of a blocks record: quantised coefficients. */
#define QM_JPEG_BLOCKS_COEF 3

/* A band of blocks: 17 words. Dimension 1 is the source's MCU height in
 * pixels and dimension 2 the MCUs the band holds (exchanged in a turned
 * target's record); size is its bytes (64 16-bit coefficients per block, the
 * MCUs in raster order, each in its block order). */
typedef struct {
  MLong lMode;
  MLong lDim1;
  MLong lDim2;
  MLong lSize;
  MVoid *pBuffer;
  MLong alOwn[12]; /* the component's: 0, 1 MCU columns and rows; 2 to 5 the rectangle read */
} QMJpegBlocks;

/* The argument of Init. */
typedef struct {
  MLong lMode; /* 1 */
  HMSTREAM hSource;
  HMSTREAM hTarget;
} QMJpegTransformInit;

typedef struct {
  QMCMCodecOps base; /* slots 0 to 6; Scanlines is not used */
  MRESULT (*Transform)(MHandle hComp, QMJpegBlocks *pSource, QMJpegBlocks *pTarget);   /* 7 */
  MVoid *pReserved;                                                                  /* 8 */
  MRESULT (*Layout)(MHandle hComp, const MRECT *pBand, QMJpegBlocks *pBlocks);         /* 9 */
  MRESULT (*Read)(MHandle hComp, const MRECT *pSource, QMJpegBlocks *pBlocks);         /* 10 */
  MRESULT (*Write)(MHandle hComp, QMJpegBlocks *pTarget);                              /* 11 */
} QMJpegTransformOps;

#endif /* QM_IMAGING_JPEG_TRANSFORM_ABI_H */
