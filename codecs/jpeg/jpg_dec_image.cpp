// The band decoder, the random-access index and the MCU request layers of
// sequential images.
#include "codecs/jpeg/jpg_dec.h"

namespace {

// Walks a sequential scan MCU by MCU, as bands of lines for a picture or as a run of MCUs for a
// request, with curX and curY as the shared position. JpgDecImage is a state machine that moves
// between the marker walk and the decoding of rows. JpgDecDataLayer takes the current position for
// the request's first MCU, which is what JpgDecSeekMcu brings about. JpgDecIdxUpdate has to run
// before the MCU at the position is decoded, so that an index entry describes the state in front
// of it.
MVoid AdvanceMcu(JpgDecoder *dec) {
  if (++dec->curX >= dec->scanMcusPerRow) {
    dec->curX = 0;
    ++dec->curY;
  }
}

}  // namespace

// Stores the bit position and the DC predictors once per run of interval MCUs. A position of zero
// means an empty entry, so passing the same run again changes nothing.
MVoid JpgDecIdxUpdate(JpgDecoder *dec) {
  JpgIndex *idx = dec->index;
  if (idx == MNull || idx->free <= 0 || dec->curY >= dec->scanMcuRows) return;
  int64_t e = static_cast<int64_t>(dec->curY) * idx->perRow + dec->curX / idx->interval;
  if (e >= idx->entries || idx->pos[e] != 0) return;
  const JpgBitReader &r = dec->reader;
  // At a pending marker the run starts at the marker, so a restart met on
  // the way back is found again.
  idx->pos[e] = static_cast<uint64_t>(r.pending != 0 ? r.markerPos : JpgBitPosition(&r));
  for (MLong i = 0; i < dec->scanNcomp; ++i)
    idx->dc[e * dec->scanNcomp + i] = static_cast<int16_t>(dec->scanComp[i]->dcPred);
  ++idx->nextEntry;
  --idx->free;
}

MRESULT JpgDecImage(JpgDecoder *dec, MLong width, MLong lineCount, MLong curLine) {
  for (;;) {
    switch (dec->state) {
      case kJpgStateHeader: {
        MRESULT res = JpgDecReadHeader(dec);
        if (res != QJL_JPG_OK) return res;
        // A walk that succeeds must have moved the state on, or this loop would merely start it
        // again.
        if (dec->state == kJpgStateHeader) return QJL_JPG_ERR_STREAM;
        break;
      }
      case kJpgStateScanRead:
        dec->state = kJpgStateDecoding;
        break;
      case kJpgStateDecoding: {
        const int64_t scanLines = static_cast<int64_t>(dec->scanMaxV) * lineCount / dec->V;
        // Rounded up to whole MCU rows: 20 scan lines with 16-line MCUs give (20 + 15) / 16 = 2
        // rows.
        const MLong rows = static_cast<MLong>((scanLines + dec->scanMcuH - 1) / dec->scanMcuH);
        for (MLong row = 0; row < rows && dec->state == kJpgStateDecoding; ++row) {
          while (dec->curX < dec->scanMcusPerRow) {
            JpgDecIdxUpdate(dec);
            MRESULT res = JpgDecRunMcu(dec, dec->selector, dec->curX, row);
            if (res != QJL_JPG_OK) return res;
            ++dec->curX;
          }
          dec->curX = 0;
          if (++dec->curY >= dec->scanMcuRows) {
            dec->state = kJpgStateHeader;  // the markers after the scan come next
          } else if (dec->fnProgress != MNull &&
                     dec->fnProgress(100 * (row + 1) / rows, dec->progressUser) != 0) {
            return QJL_JPG_ERR_STOPPED;
          }
        }
        // The band ended inside the scan, and the next call resumes at curY. After the scan's last
        // row the outer loop reads the markers instead.
        if (dec->state == kJpgStateDecoding) return QJL_JPG_OK;
        break;
      }
      case kJpgStateEnd:
        return QJL_JPG_OK;
      case kJpgStateMultiScan:
        return JpgDecPImage(dec, lineCount, curLine);
      default:
        return QJL_JPG_ERR_STREAM;
    }
  }
}

MRESULT JpgDecStreamLayer(JpgDecoder *dec, JpgMCUReadParams *req) {
  req->pTarget = dec;
  req->lCount = 0;
  return QJL_JPG_OK;
}

MRESULT JpgDecDataLayer(JpgDecoder *dec, JpgMCUReadParams *req) {
  const MLong x0 = req->dwMCUX, y0 = req->dwMCUY;
  while (req->lCount-- > 0) {
    if (dec->curY >= dec->scanMcuRows) break;  // past the image's last MCU
    JpgDecIdxUpdate(dec);
    const MLong row = dec->curY - y0;
    // The first output row starts at x0 and later ones at column 0: with x0 = 5, MCU 7 goes to
    // column 2.
    const MLong col = dec->curX - (row == 0 ? x0 : 0);
    MRESULT res = JpgDecRunMcu(dec, req->byKind, col, row);
    if (res != QJL_JPG_OK) return res;
    AdvanceMcu(dec);
  }
  // The value the loop leaves when the count runs out, set here for the early break too.
  req->lCount = -1;
  return QJL_JPG_OK;
}

// Moves a sequential decoder to the request's first MCU: from the nearest
// known index entry, or from the start of the data when going back, then
// forward by decoding entropy only.
MRESULT JpgDecSeekMcu(JpgDecoder *dec, MLong x, MLong y) {
  JpgBitReader *r = &dec->reader;
  const int64_t target = static_cast<int64_t>(y) * dec->scanMcusPerRow + x;
  int64_t current = static_cast<int64_t>(dec->curY) * dec->scanMcusPerRow + dec->curX;
  if (target == current) return QJL_JPG_OK;
  JpgIndex *idx = dec->index;
  int64_t e = idx != MNull ? static_cast<int64_t>(y) * idx->perRow + x / idx->interval : -1;
  MLong runStart = idx != MNull ? x / idx->interval * idx->interval : 0;
  // Going forward, an entry helps only if its run starts beyond the current MCU; otherwise
  // decoding on from here is no longer.
  bool useIndex = idx != MNull && e < idx->entries && idx->pos[e] != 0 &&
                  (target < current || static_cast<int64_t>(y) * dec->scanMcusPerRow + runStart > current);
  if (useIndex) {
    if (JpgHufReset(r, static_cast<int64_t>(idx->pos[e])) != QJL_JPG_OK) return QJL_JPG_ERR_STREAM;
    for (MLong i = 0; i < dec->scanNcomp; ++i) dec->scanComp[i]->dcPred = idx->dc[e * dec->scanNcomp + i];
    dec->curX = runStart;
    dec->curY = y;
  } else if (target < current) {
    if (JpgHufReset(r, r->entropyStart) != QJL_JPG_OK) return QJL_JPG_ERR_STREAM;
    for (MLong i = 0; i < dec->scanNcomp; ++i) dec->scanComp[i]->dcPred = 0;
    dec->curX = 0;
    dec->curY = 0;
  }
  r->eobrun = 0;
  if (r->restartInterval > 0) {
    // The restart numbering at the new position.
    const int64_t p = static_cast<int64_t>(dec->curY) * dec->scanMcusPerRow + dec->curX;
    const MLong R = r->restartInterval;
    if (p > 0) {
      // With R = 4, MCU 4 gets expectedRst 0 and restartsLeft 0, so RST0 is read before it; MCU 6
      // gets 1 and 2, as RST0 is already behind it.
      r->expectedRst = static_cast<MLong>(((p - 1) / R) % 8);
      r->restartsLeft = p % R == 0 ? 0 : static_cast<MLong>(R - p % R);
    } else {
      r->expectedRst = 0;
      r->restartsLeft = R;
    }
  }
  current = static_cast<int64_t>(dec->curY) * dec->scanMcusPerRow + dec->curX;
  while (current < target) {
    JpgDecIdxUpdate(dec);
    MRESULT res = JpgDecStreamMCU(dec, dec->curX, dec->curY);
    if (res != QJL_JPG_OK) return res;
    AdvanceMcu(dec);
    ++current;
  }
  return QJL_JPG_OK;
}
