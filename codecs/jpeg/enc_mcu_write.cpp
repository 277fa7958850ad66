/*
 * enc_mcu_write.cpp - coding a number of MCUs from a source the caller
 * names: a decoder's blocks, coefficient planes or pixel planes.
 */
#include "codecs/jpeg/enc_header.h"
#include "codecs/jpeg/enc_layout.h"
#include "codecs/jpeg/enc_mcu.h"
#include "codecs/jpeg/enc_setup.h"
#include "qjljpeg.h"

namespace {

/* Pixel planes of layouts 0 to 4 come as given; layouts 7 and 11 in one
 * plane whose pitch serves every component (the chroma of layout 7 coded
 * 4:2:0 and of layout 11 from every second line). */
MBool TakesPixelPlanes(MByte layout) { return layout <= 4 || layout == 7 || layout == 11; }

} // namespace

/* Sources 1 and 2: the path's routine on MCUs counted from (0, 0) of the
 * caller's planes while the encoder's own position advances. */
MLong JpgEncDataLayer(JpgEncoder *enc, const JpgMCUWriteParams *p) {
  const MLong mh = 8 * enc->maxV;
  /* Edge decisions measure the planes from the first MCU row of the call. */
  const MLong lines = enc->height - enc->mcuRow * mh;
  JpgEncLayoutBand(enc, lines > 0 ? lines : 0);
  enc->bandLines = lines;
  enc->thumbOn = 0; /* the thumbnail follows bands of rows only */
  const JpgEncMCUFn routine = JpgEncPathRoutine(enc);
  MLong col = 0, row = 0;
  for (MLong i = 0; i < p->lCount; ++i) {
    enc->bandRow = row;
    const MLong r = routine(enc, col, row);
    if (r != QJL_JPG_OK) return r;
    ++col;
    if (++enc->mcuCol >= enc->mcuCols) {
      enc->mcuCol = 0;
      ++enc->mcuRow;
      ++row;
      col = 0;
    }
  }
  return QJL_JPG_OK;
}

QM_EXTERN_C_BEGIN

QM_API MRESULT qjlJpgEncoderWriteMCUs(QJLJPGENC hEncoder, JpgMCUWriteParams *pParams) {
  JpgEncoder *enc = (JpgEncoder *)hEncoder;
  if (!enc || !pParams) return QJL_JPG_ERR_ARG;
  MLong r = JpgEncWriteHeader(enc);
  if (r != QJL_JPG_OK) return r;
  if (pParams->dwMCUX != (MDWord)enc->mcuCol || pParams->dwMCUY != (MDWord)enc->mcuRow) return QJL_JPG_ERR_STREAM;
  if (pParams->lCount < 0) return QJL_JPG_ERR_ARG;
  if (pParams->dwSource == QJL_JPGENC_SOURCE_DECODER) return JpgEncStreamLayer(enc, pParams);
  const JpgMCUTarget *t = (const JpgMCUTarget *)pParams->pSource;
  switch (pParams->dwSource) {
  case QJL_JPGENC_SOURCE_COEF:
    if (enc->layout != 6) return QJL_JPG_ERR_UNSUPPORTED;
    break;
  case QJL_JPGENC_SOURCE_PIXELS:
    if (!TakesPixelPlanes(enc->layout)) return QJL_JPG_ERR_UNSUPPORTED;
    break;
  default: return QJL_JPG_ERR_UNSUPPORTED;
  }
  if (!t || !t->ppPlanes || !t->plPitches) return QJL_JPG_ERR_ARG;
  JpgEncPointComponents(enc, t->ppPlanes, t->plPitches, 0, 1);
  return JpgEncDataLayer(enc, pParams);
}

QM_EXTERN_C_END
