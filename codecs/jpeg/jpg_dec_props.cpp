// The decoder's properties, the output scale and the whole-index build.
#include <string.h>

#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_tables.h"

namespace {

// The size must match exactly, 4 for one word and 8 for two, or value is left untouched. With
// count 1 the second word is ignored. The copy goes through memcpy, so value needs no alignment.
MRESULT PutWords(MVoid *value, MLong size, MLong a, MLong b, int count) {
  if (size != 4 * count) return QJL_JPG_ERR_ARG;
  MLong words[2] = {a, b};
  memcpy(value, words, static_cast<size_t>(4 * count));
  return QJL_JPG_OK;
}

MRESULT PutByte(MVoid *value, MLong size, MByte v) {
  if (size != 1) return QJL_JPG_ERR_ARG;
  *static_cast<MByte *>(value) = v;
  return QJL_JPG_OK;
}

// Decodes the entropy data once from the start, filling every index entry.
MRESULT BuildIndex(JpgDecoder *dec) {
  if (dec->index == MNull) return QJL_JPG_ERR_ARG;
  // The pass runs with selector 0; the caller's choice is put back below on success and on failure
  // alike.
  const MByte selector = dec->selector;
  dec->selector = 0;
  dec->state = kJpgStateDecoding;
  JpgBitReader *r = &dec->reader;
  MRESULT res = JpgHufReset(r, r->entropyStart);
  if (res == QJL_JPG_OK) {
    // Predictors, EOB run and restart counters go back to their values at the start of a scan, to
    // match the reader just moved to entropyStart.
    for (MLong i = 0; i < dec->scanNcomp; ++i) dec->scanComp[i]->dcPred = 0;
    r->eobrun = 0;
    r->expectedRst = 0;
    r->restartsLeft = r->restartInterval;
    dec->curX = 0;
    dec->curY = 0;
    dec->curLine = 0;
    res = JpgDecImage(dec, dec->width, dec->height, 0);
    // Set even when the decode fails, because the pass has already moved the reader away from the
    // start.
    dec->curLine = dec->height;
  }
  dec->selector = selector;
  return res;
}

}  // namespace

extern "C" {

QM_API MRESULT qjlJpgDecoderGetProp(QJLJPGDEC hDecoder, MDWord id, MVoid *value, MLong size) {
  if (hDecoder == MNull || value == MNull) return QJL_JPG_ERR_ARG;
  JpgDecoder *dec = static_cast<JpgDecoder *>(hDecoder);
  const MLong s = dec->scale;
  switch (id) {
    case QJL_JPGDEC_PROP_SIZE:
      return PutWords(value, size, dec->width, dec->height, 2);
    case QJL_JPGDEC_PROP_PRECISION:
      return PutWords(value, size, dec->precision, 0, 1);
    case QJL_JPGDEC_PROP_SCALE:
      // The shift is reported as a divisor, so 3 reads back as 8, the form the setter takes.
      return PutWords(value, size, 1 << s, 0, 1);
    case QJL_JPGDEC_PROP_COMPONENTS:
      return PutWords(value, size, dec->ncomp, 0, 1);
    case QJL_JPGDEC_PROP_SCALED_SIZE:
      // Rounds down but never below 1: at shift 3 a width of 121 gives 15 and a width of 5 gives
      // 1. The decoder's fields are updated even if PutWords then refuses the size.
      dec->scaledW = (dec->width >> s) < 1 ? 1 : dec->width >> s;
      dec->scaledH = (dec->height >> s) < 1 ? 1 : dec->height >> s;
      return PutWords(value, size, dec->scaledW, dec->scaledH, 2);
    case QJL_JPGDEC_PROP_MCU_COUNT:
      return PutWords(value, size, dec->mcusPerRow, dec->mcuRows, 2);
    case QJL_JPGDEC_PROP_MCU_SIZE:
      return PutWords(value, size, 8 * dec->H, 8 * dec->V, 2);
    case QJL_JPGDEC_PROP_MCU_BLOCKS:
      return PutWords(value, size, dec->blocksPerMcu, 0, 1);
    case QJL_JPGDEC_PROP_COLOR_TYPE:
      return PutByte(value, size, dec->colorType);
    case QJL_JPGDEC_PROP_SAMPLING:
      return PutWords(value, size, dec->H, dec->V, 2);
    case QJL_JPGDEC_PROP_BUILD_INDEX:
      // Nothing is written to value, yet it must still be non-null to pass the check at the top.
      return BuildIndex(dec);
    case QJL_JPGDEC_PROP_PROCESS:
      return PutByte(value, size, dec->process);
    case QJL_JPGDEC_PROP_RGB:
      return PutByte(value, size, dec->rgb);
    default:
      return QJL_JPG_OK;
  }
}

QM_API MRESULT qjlJpgDecoderSetProp(QJLJPGDEC hDecoder, MDWord id, MVoid *value, MDWord size) {
  if (hDecoder == MNull || value == MNull) return QJL_JPG_ERR_ARG;
  JpgDecoder *dec = static_cast<JpgDecoder *>(hDecoder);
  if (id == QJL_JPGDEC_PROP_SCALE) {
    if (size != 4) return QJL_JPG_ERR_ARG;
    MLong v;
    memcpy(&v, value, 4);
    // Only 1, 2, 4 and 8 are accepted, as shifts 0 to 3; a 3 becomes -1 and is refused before the
    // decoder changes.
    MLong s = v == 1 ? 0 : v == 2 ? 1 : v == 4 ? 2 : v == 8 ? 3 : -1;
    if (s < 0) return QJL_JPG_ERR_ARG;
    dec->scale = s;
    JpgDecSetDeQuantScale(dec, -1);
    // In a progressive stream keep holds the scan's own last coefficient, set from its header, so
    // the scale must not replace it. Otherwise each recorded scan has its own reader and needs the
    // new limit too.
    if (dec->process != kJpgProgressive) {
      dec->reader.keep = jpg_scalese_tbl[s];
      for (JpgScan *scan = dec->firstScan; scan != MNull; scan = scan->next) scan->reader.keep = jpg_scalese_tbl[s];
    }
    return QJL_JPG_OK;
  }
  if (id == QJL_JPGDEC_PROP_PROGRESS) {
    if (size != sizeof(JpgProgressParams)) return QJL_JPG_ERR_ARG;
    JpgProgressParams p;
    // Both members are copied out, so the caller's structure need not outlive the call.
    memcpy(&p, value, sizeof p);
    dec->fnProgress = p.fnProgress;
    dec->progressUser = p.pUser;
    return QJL_JPG_OK;
  }
  return QJL_JPG_OK;
}

}  // extern "C"
