/*
 * enc_transcode.cpp - re-encoding a decoder's image without going back to
 * pixels: the encoder built from the decoder's frame and tables, and the
 * stream source of qjlJpgEncoderWriteMCUs, which codes the decoder's
 * quantised blocks (read through its coefficient output) with the
 * encoder's tables and DC predictions.
 */
#include "codecs/jpeg/enc_mcu.h"
#include "codecs/jpeg/enc_setup.h"
#include "codecs/jpeg/jpg_dec.h"
#include "qjljpeg.h"

namespace {

/* Decoder colour type 0 to 4 to the planar layout of that sampling. */
const MByte kLayoutOfColorType[5] = {1, 2, 3, 4, 0};

} // namespace

MLong JpgEncStreamLayer(JpgEncoder *enc, const JpgMCUWriteParams *p) {
  QJLJPGDEC dec = (QJLJPGDEC)p->pSource;
  if (!dec) return QJL_JPG_ERR_ARG;
  enc->writer.specEnd = 63;
  enc->decoder = dec;
  const MLong perMCU = enc->blocksInMCU * 64;
  int16_t *row = (int16_t *)JpgEncAlloc(enc, (MDWord)(enc->mcuCols * perMCU * sizeof(int16_t)));
  if (!row) return QJL_JPG_ERR_MEMORY;
  MLong r = QJL_JPG_OK;
  for (MLong left = p->lCount; left > 0 && r == QJL_JPG_OK;) {
    if (enc->mcuRow >= enc->mcuRows) {
      r = QJL_JPG_ERR_STREAM; /* past the image */
      break;
    }
    /* The rest of the current MCU row, or fewer, in one request. */
    const MLong n = left < enc->mcuCols - enc->mcuCol ? left : enc->mcuCols - enc->mcuCol;
    MByte *planes[1] = {(MByte *)row};
    MLong pitches[1] = {enc->mcuCols * perMCU};
    JpgMCUTarget target = {planes, pitches};
    JpgMCUReadParams req = {QJL_JPG_MCU_COEF, n, enc->mcuCol, enc->mcuRow, &target};
    r = qjlJpgDecoderReadMCUs(dec, &req);
    for (MLong i = 0; i < n && r == QJL_JPG_OK; ++i) {
      r = JpgEncRestartStep(enc);
      for (MLong b = 0; b < enc->blocksInMCU && r == QJL_JPG_OK; ++b)
        r = enc->block(&enc->writer, row + perMCU * i + 64 * b, enc->comp[enc->blockComp[b]]);
      if (r != QJL_JPG_OK) break;
      if (++enc->mcuCol >= enc->mcuCols) {
        enc->mcuCol = 0;
        ++enc->mcuRow;
      }
      --left;
    }
  }
  JpgEncFree(enc, row);
  return r;
}

QM_EXTERN_C_BEGIN

QM_API MRESULT qjlJpgEncoderCreateFromDecoder(QJLJPGENC *phEncoder, QJLJPGDEC hDecoder, MHandle hStream,
                                              MLong lMode) {
  if (!phEncoder || !hDecoder) return QJL_JPG_ERR_ARG;
  *phEncoder = nullptr;
  const JpgDecoder *dec = (const JpgDecoder *)hDecoder;
  if (dec->colorType == 5) return QJL_JPG_ERR_ARG;
  if (dec->colorType > 5) return QJL_JPG_ERR_UNSUPPORTED;
  JpgEncCreateParams p = {};
  p.hStream = hStream;
  p.lWidth = dec->width;
  p.lHeight = dec->height;
  p.dwBufSize = dec->reader.size > 0 ? (MDWord)dec->reader.size : 0;
  p.byLayout = kLayoutOfColorType[dec->colorType];
  p.byColorMode = dec->colorType;
  p.fnMemAlloc = dec->mem.alloc;
  p.fnMemFree = dec->mem.release;
  JpgEncoder *enc = nullptr;
  const MLong r = JpgEncInit(&enc, &p, (MVoid *)dec, lMode);
  if (r == QJL_JPG_OK) *phEncoder = enc;
  return r;
}

QM_EXTERN_C_END
