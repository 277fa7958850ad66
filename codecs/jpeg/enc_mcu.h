/*
 * enc_mcu.h - the MCU routines of the processing paths and the band loop.
 */
#ifndef CODECS_JPEG_ENC_MCU_H
#define CODECS_JPEG_ENC_MCU_H

#include "codecs/jpeg/enc_record.h"

/* Each codes one MCU at (MCU column, MCU row inside the band); 0 or the
 * first block error. */
MLong JpgEncYCbCrMCU(JpgEncoder *enc, MLong col, MLong row);
MLong JpgEncYCbCrLastMCU(JpgEncoder *enc, MLong col, MLong row);
MLong JpgEncRGBMCU(JpgEncoder *enc, MLong col, MLong row);
MLong JpgEncCoefMCU(JpgEncoder *enc, MLong col, MLong row);
/* The routine of the encoder's processing path; null for the stream path. */
JpgEncMCUFn JpgEncPathRoutine(const JpgEncoder *enc);

/* Fills the converted-MCU buffers of the RGB path and points the
 * components at them with their clipped sizes. */
MVoid JpgEncRGB2YCbCr(JpgEncoder *enc, MLong col, MLong row);

/* The band loop: lines rows from the components' sample pointers. */
MLong JpgEncImage(JpgEncoder *enc, MLong width, MLong lines);
/* Sources 1 and 2 of qjlJpgEncoderWriteMCUs: lCount MCUs counted from (0, 0)
 * of the components' planes. */
MLong JpgEncDataLayer(JpgEncoder *enc, const JpgMCUWriteParams *p);
/* Source 0: lCount MCUs of the decoder in pSource, transcoded. */
MLong JpgEncStreamLayer(JpgEncoder *enc, const JpgMCUWriteParams *p);
/* The restart step of the pixel and coefficient paths. */
MLong JpgEncRestartStep(JpgEncoder *enc);

#endif /* CODECS_JPEG_ENC_MCU_H */
