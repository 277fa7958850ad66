/*
 * enc_image.cpp - the band loop with its progress reports.
 */
#include "codecs/jpeg/enc_mcu.h"

#include "codecs/jpeg/enc_setup.h"
#include "codecs/jpeg/enc_thumb.h"

namespace {

MBool Stopped(const JpgEncoder *enc, MLong percent) {
  return enc->progress.fnProgress && enc->progress.fnProgress(percent, enc->progress.pUser) != 0;
}

} // namespace

MLong JpgEncImage(JpgEncoder *enc, MLong width, MLong lines) {
  const MLong mh = 8 * enc->maxV, mw = 8 * enc->maxH;
  /* A band that ended inside an MCU row was padded as the image's last. */
  if (enc->bandEndedInside) return QJL_JPG_ERR_ARG;
  if (enc->sizeRewrite) {
    if ((MInt64)enc->height + lines > 65535) return QJL_JPG_ERR_ARG;
    enc->height += lines;
    enc->fullMCURows = enc->height / mh;
    enc->mcuRows = (enc->height + mh - 1) / mh;
  } else {
    /* Rows past the height the frame header gives would be MCUs no decoder
     * expects: they are not coded. */
    const MInt64 left = (MInt64)enc->height - (MInt64)enc->mcuRow * mh;
    if (left < lines) lines = left > 0 ? (MLong)left : 0;
  }
  JpgEncLayoutBand(enc, lines);
  enc->bandLines = lines;
  enc->bandEndedInside = lines % mh != 0;
  JpgEncThumbBandStart(enc);

  const JpgEncMCUFn routine = JpgEncPathRoutine(enc);
  const MLong bandRows = (lines + mh - 1) / mh;
  const MLong cols = (width + mw - 1) / mw;
  for (MLong row = 0; row < bandRows; ++row) {
    enc->bandRow = row;
    for (MLong col = 0; col < cols; ++col) {
      const MLong r = routine(enc, col, row);
      if (r != QJL_JPG_OK) return r;
      ++enc->mcuCol;
    }
    enc->mcuCol = 0;
    ++enc->mcuRow;
    if (Stopped(enc, enc->mcuRows ? enc->mcuRow * 100 / enc->mcuRows : 100)) return QJL_JPG_ERR_STOPPED;
  }
  JpgEncThumbBandEnd(enc, lines);
  if (Stopped(enc, 100)) return QJL_JPG_ERR_STOPPED;
  return QJL_JPG_OK;
}
