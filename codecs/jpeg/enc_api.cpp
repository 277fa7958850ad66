/*
 * enc_api.cpp - the encoder's entry points: create, bands of rows, whole
 * images, destroy.
 */
#include "codecs/jpeg/enc_header.h"
#include "codecs/jpeg/enc_layout.h"
#include "codecs/jpeg/enc_mcu.h"
#include "codecs/jpeg/enc_setup.h"
#include "codecs/jpeg/enc_writer.h"
#include "qjljpeg.h"

// Runs a JPEG encode through an opaque handle that holds all state between calls. Create builds
// the encoder, scanline calls each ask for the header and then code a band of rows, and destroy
// ends the output and releases the encoder. The default-scanlines variant codes to a stream given
// per call and writes the trailer itself.
QM_EXTERN_C_BEGIN

QM_API MRESULT qjlJpgEncoderCreate(QJLJPGENC *phEncoder, JpgEncCreateParams *pParams) {
  if (!phEncoder || !pParams) return QJL_JPG_ERR_ARG;
  *phEncoder = nullptr;
  JpgEncoder *enc = nullptr;
  const MLong r = JpgEncInit(&enc, pParams, nullptr, 0);
  // The caller's handle stays null on failure, and the other entry points reject null.
  if (r == QJL_JPG_OK) *phEncoder = enc;
  return r;
}

QM_API MRESULT qjlJpgEncoderScanlines(QJLJPGENC hEncoder, MByte **ppPlanes, MLong *pPitches, MLong *plStartLine,
                                      MLong *plLineCount) {
  JpgEncoder *enc = (JpgEncoder *)hEncoder;
  if (!enc || !ppPlanes || !pPitches || !plStartLine || !plLineCount) return QJL_JPG_ERR_ARG;
  const MLong lines = *plLineCount;
  // The coefficient path codes the full stored height and ignores the line count, so only there
  // may the count be below 1.
  if ((lines < 1 && enc->path != kJpgPathCoef) || *plStartLine < 0) return QJL_JPG_ERR_ARG;
  if (enc->layout >= 17 && enc->layout <= 20) return QJL_JPG_ERR_UNSUPPORTED;
  const MLong r = JpgEncWriteHeader(enc);
  if (r != QJL_JPG_OK) return r;
  JpgEncPointComponents(enc, ppPlanes, pPitches, *plStartLine, 0);
  if (enc->path == kJpgPathCoef) return JpgEncImage(enc, enc->width, enc->height);
  return JpgEncImage(enc, enc->width, lines);
}

QM_API MRESULT qjlJpgEncoderDefaultScanlines(QJLJPGENC hEncoder, MByte **ppPlanes, MLong *pPitches,
                                             MLong *plStartLine, MLong *plLineCount, MHandle hStream) {
  JpgEncoder *enc = (JpgEncoder *)hEncoder;
  if (!enc || !hStream) return QJL_JPG_ERR_ARG;
  JpgEncHufInit(&enc->writer, hStream);
  // The block coder codes each DC as a difference from dcPred. With 50 left over, a first DC of 60
  // would go out as 10, and a decoder starting from 0 would read 10.
  for (MLong i = 0; i < enc->compCount; ++i) enc->comp[i]->dcPred = 0;
  MLong r = qjlJpgEncoderScanlines(hEncoder, ppPlanes, pPitches, plStartLine, plLineCount);
  if (r != QJL_JPG_OK) return r;
  r = JpgEncWriteFileTrailer(enc);
  /* The image is complete: destroy adds no second trailer. */
  enc->trailerWritten = 1;
  return r;
}

QM_API MRESULT qjlJpgEncoderDestroy(QJLJPGENC hEncoder) {
  JpgEncoder *enc = (JpgEncoder *)hEncoder;
  if (!enc) return QJL_JPG_ERR_ARG;
  MLong r = QJL_JPG_OK;
  if (enc->headerWritten && !enc->writeHeaderAtCreate) {
    if (!enc->trailerWritten) r = JpgEncWriteFileTrailer(enc);
    // Runs only once the trailer is out without error.
    if (r == QJL_JPG_OK && enc->sizeRewrite) r = JpgEncReWriteImageSize(enc);
  } else if (enc->writeHeaderAtCreate && !enc->trailerWritten && enc->writer.buf) {
    /* No trailer in this mode, but the coded bytes still in the buffer go
     * out rather than being dropped. */
    JpgEncPadBits(&enc->writer);
    r = JpgHufFlush(&enc->writer);
  }
  // Reached after a failed write too, so the handle is spent whatever the result.
  JpgEncUninit(enc);
  return r;
}

QM_EXTERN_C_END
