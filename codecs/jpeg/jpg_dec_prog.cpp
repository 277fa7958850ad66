// Images of several scans (progressive, or sequential with one scan per
// component): every scan is recorded at create with its own small reader;
// decoding then runs every scan over one frame MCU row at a time into a
// one-row coefficient buffer, which is transformed and written out.
#include <string.h>

#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_tables.h"

namespace {

// Decodes images whose coefficients are spread over several scans without holding the whole frame
// in memory. JpgDecRecordScan gives a scan its own reader, tables and component copies, and
// JpgDecMultiScanReady then sets up the row buffer and the frame geometry. After that, RunScans
// advances the scans together by one frame MCU row, and the output routines empty the buffer into
// the planes. The scans' positions and the decoder's curY must move in step, so going back means
// rewinding the scans to their start.
JpgBlockFn ChooseBlockDecoder(MByte process, MLong ah, MLong ss) {
  if (process != kJpgProgressive) return JpgDecBlock_ARMV5;
  if (ss == 0) return ah == 0 ? JpgDecBlockDCFirst : JpgDecBlockDCRefine;
  return ah == 0 ? JpgDecBlockACFirst : JpgDecBlockACRefine;
}

// Runs every scan over the blocks of the current frame MCU row.
MRESULT RunScans(JpgDecoder *dec) {
  // The list is in stream order, which refinement scans rely on: they build on coefficients that
  // earlier scans left in the row buffer.
  for (JpgScan *scan = dec->firstScan; scan != MNull; scan = scan->next) {
    dec->curScan = scan;
    // The MCU of a single-component scan is one block, so a frame MCU row spans v of its block
    // rows: 10 blocks across with v = 2 make 20 steps.
    const MLong count = scan->mcusPerRow * (scan->ncomp == 1 ? scan->comps[0].v : 1);
    MLong r = 0;
    for (MLong j = 0; j < count; ++j) {
      // A component's own block rows can end before the frame's last MCU row does. The position
      // still advances, so the scans stay in step.
      if (scan->mcuY < scan->mcuRows) {
        MRESULT res = JpgDecPCoefMCU(dec, scan->mcuX, r);
        if (res != QJL_JPG_OK) return res;
      }
      if (++scan->mcuX >= scan->mcusPerRow) {
        scan->mcuX = 0;
        ++scan->mcuY;
        ++r;
      }
    }
  }
  return QJL_JPG_OK;
}

// Brings the scans back to their first MCU. The predictors must go back to zero with the bit
// position, as DC values are coded as differences.
MRESULT Rewind(JpgDecoder *dec) {
  for (JpgScan *scan = dec->firstScan; scan != MNull; scan = scan->next) {
    scan->mcuX = 0;
    scan->mcuY = 0;
    if (JpgScanHufReset(&scan->reader, scan->reader.entropyStart) != QJL_JPG_OK) return QJL_JPG_ERR_STREAM;
    for (MLong i = 0; i < scan->ncomp; ++i) scan->comps[i].dcPred = 0;
  }
  dec->curX = 0;
  dec->curY = 0;
  return QJL_JPG_OK;
}

}  // namespace

MRESULT JpgScanHufInit(JpgBitReader *r, JpgDecoder *dec) {
  const JpgBitReader &main = dec->reader;
  r->stream = main.stream;
  r->fnStream = main.fnStream;
  r->sharedPos = main.sharedPos;
  r->size = kJpgScanBufSize;
  r->basePos = main.basePos;
  r->isScan = MTrue;
  // The tables in force at this SOS: a later DHT does not change this scan's.
  for (int i = 0; i < 4; ++i) {
    r->dc[i] = main.dc[i];
    r->ac[i] = main.ac[i];
  }
  r->ss = main.ss;
  r->se = main.se;
  r->ah = main.ah;
  r->al = main.al;
  r->keep = main.keep;
  // Copied like the tables, so a later DRI leaves this scan's interval alone.
  r->restartInterval = main.restartInterval;
  r->entropyStart = JpgBitPosition(&main);
  // Loads the scan's first bytes (the main reader seeks back when it reads next).
  r->bufOffset = -1;
  r->loaded = 0;
  return JpgScanHufReset(r, r->entropyStart);
}

MRESULT JpgDecRecordScan(JpgDecoder *dec) {
  if (dec->scanCount >= kJpgMaxScans) return QJL_JPG_ERR_STREAM;
  JpgScan *scan = static_cast<JpgScan *>(dec->mem.Calloc(sizeof(JpgScan)));
  if (scan == MNull) return QJL_JPG_ERR_MEMORY;
  JpgBitReader *r = &scan->reader;
  r->buf = static_cast<MByte *>(dec->mem.Calloc(kJpgScanBufSize + kJpgLookAhead + 2));
  if (r->buf == MNull) {
    // The scan is not in the list yet, so JpgDecReleaseScans could not free it.
    dec->mem.Free(scan);
    return QJL_JPG_ERR_MEMORY;
  }
  if (dec->lastScan != MNull)
    dec->lastScan->next = scan;
  else
    dec->firstScan = scan;
  dec->lastScan = scan;
  ++dec->scanCount;

  JpgScanHufInit(r, dec);
  scan->decode = ChooseBlockDecoder(dec->process, r->ah, r->ss);
  scan->ncomp = dec->scanNcomp;
  for (MLong i = 0; i < scan->ncomp; ++i) {
    // A copy per scan keeps the predictor and table choice apart, since the scans are decoded in
    // turns. The pointers in scanComp lead into the scan itself, so a JpgScan must not be moved or
    // copied by value.
    scan->comps[i] = *dec->scanComp[i];
    scan->comps[i].dcPred = 0;
    scan->scanComp[i] = &scan->comps[i];
  }
  JpgLayoutBlocks(&scan->blocks, scan->scanComp, scan->ncomp, scan->ncomp > 1);
  scan->mcusPerRow = dec->scanMcusPerRow;
  scan->mcuRows = dec->scanMcuRows;
  scan->inX = dec->scanInX;
  scan->inY = dec->scanInY;
  scan->firstBlock = dec->scanComp[0]->firstBlock;
  return QJL_JPG_OK;
}

MRESULT JpgDecMultiScanReady(JpgDecoder *dec) {
  if (dec->firstScan == MNull) return QJL_JPG_ERR_STREAM;
  JpgComponent *all[4];
  for (MLong i = 0; i < dec->ncomp; ++i) all[i] = &dec->comps[i];
  JpgLayoutBlocks(&dec->blocks, all, dec->ncomp, MTrue);
  // A block is 64 coefficients of two bytes. The product is formed in 64 bits so that the limit
  // below tests the true size.
  const int64_t bytes = static_cast<int64_t>(dec->mcusPerRow) * dec->blocksPerMcu * 128;
  if (bytes > 0x7FFFFFFF) return QJL_JPG_ERR_MEMORY;
  dec->rowBuf = static_cast<int16_t *>(dec->mem.Calloc(static_cast<MDWord>(bytes)));
  if (dec->rowBuf == MNull) return QJL_JPG_ERR_MEMORY;
  // From here the scan fields describe the whole frame, since the output step works on complete
  // MCUs of all components.
  dec->scanNcomp = dec->ncomp;
  for (MLong i = 0; i < dec->ncomp; ++i) dec->scanComp[i] = all[i];
  dec->scanMcusPerRow = dec->mcusPerRow;
  dec->scanMcuRows = dec->mcuRows;
  // Number of MCU columns wholly inside the picture: a width of 100 with H = 2 gives 100 / 16 = 6,
  // so column 6 is the first to be clipped.
  dec->scanInX = dec->width / (8 * dec->H);
  dec->scanInY = dec->height / (8 * dec->V);
  dec->curX = 0;
  dec->curY = 0;
  dec->multiScan = MTrue;
  dec->state = kJpgStateMultiScan;
  return QJL_JPG_OK;
}

MRESULT JpgDecPCoefMCU(JpgDecoder *dec, MLong i, MLong r) {
  JpgScan *scan = dec->curScan;
  JpgBitReader *reader = &scan->reader;
  if (reader->restartInterval != 0) {
    if (reader->restartsLeft == 0) {
      MRESULT res = JpgDecRestart(dec);
      if (res != QJL_JPG_OK) return res;
    }
    --reader->restartsLeft;
  }
  const JpgBlockList &bl = scan->blocks;
  for (MLong k = 0; k < bl.count; ++k) {
    JpgComponent *c = bl.comp[k];
    MLong dest;
    // In a single-component scan i counts blocks, not MCUs. With h = 2, six blocks per MCU and
    // firstBlock 0, block i = 5 in row r = 1 lands at 2 * 6 + 0 + 1 + 2 = 15.
    if (scan->ncomp > 1)  // each block by its own component's place in the frame MCU
      dest = i * dec->blocksPerMcu + c->firstBlock + (bl.y[k] / 8) * c->h + bl.x[k] / 8;
    else
      dest = (i / c->h) * dec->blocksPerMcu + c->firstBlock + i % c->h + r * c->h;
    int16_t *coef = dec->rowBuf + static_cast<ptrdiff_t>(dest) * 64;
    // A sequential block is complete after one scan and starts from zero; a progressive one must
    // keep what earlier scans stored.
    if (dec->process == kJpgSequentialScans) memset(coef, 0, 128);
    MRESULT res = scan->decode(reader, coef, c);
    if (res != QJL_JPG_OK) return res;
  }
  return QJL_JPG_OK;
}

MRESULT JpgDecPOutYCbCr(JpgDecoder *dec, MLong col, MLong row) {
  const bool edge = dec->curX >= dec->scanInX || dec->curY >= dec->scanInY;
  const JpgBlockList &bl = dec->blocks;
  // The buffer is addressed by the frame column curX, while col is the output column; the two
  // differ when a request starts inside a row.
  int16_t *coef = dec->rowBuf + static_cast<ptrdiff_t>(dec->curX) * dec->blocksPerMcu * 64;
  for (MLong b = 0; b < bl.count; ++b) {
    JpgComponent *c = bl.comp[b];
    // 63 is passed as the last index because the merged scans may have stored a coefficient
    // anywhere in the block.
    JpgDecOutputBlock(dec, c, coef + b * 64, 63, col * 8 * c->h + bl.x[b], row * 8 * c->v + bl.y[b],
                      MFalse, edge);
  }
  return QJL_JPG_OK;
}

MRESULT JpgDecPOutCoef(JpgDecoder *dec, MLong col, MLong row) {
  const JpgComponent *c = &dec->comps[0];
  const size_t bytes = static_cast<size_t>(dec->blocksPerMcu) * 128;
  int16_t *coef = dec->rowBuf + static_cast<ptrdiff_t>(dec->curX) * dec->blocksPerMcu * 64;
  memcpy(c->plane + static_cast<ptrdiff_t>(row) * 2 * c->pitch + static_cast<ptrdiff_t>(col) * bytes, coef, bytes);
  // Leaves the row buffer zeroed for the next MCU row.
  memset(coef, 0, bytes);
  return QJL_JPG_OK;
}

MRESULT JpgDecPImage(JpgDecoder *dec, MLong lineCount, MLong curLine) {
  const MLong rows = (lineCount + 8 * dec->V - 1) / (8 * dec->V);
  for (MLong row = 0; row < rows && dec->curY < dec->mcuRows; ++row) {
    MRESULT res = RunScans(dec);
    if (res != QJL_JPG_OK) return res;
    for (dec->curX = 0; dec->curX < dec->mcusPerRow; ++dec->curX) JpgDecPOutYCbCr(dec, dec->curX, row);
    dec->curX = 0;
    if (dec->fnProgress != MNull && dec->fnProgress(100 * row / rows, dec->progressUser) != 0)
      return QJL_JPG_ERR_STOPPED;
    ++dec->curY;
  }
  return QJL_JPG_OK;
}

MRESULT JpgDecPDataLayer(JpgDecoder *dec, JpgMCUReadParams *req) {
  if (req->byKind == QJL_JPG_MCU_POSITION || req->byKind > QJL_JPG_MCU_PIXELS) return QJL_JPG_ERR_UNSUPPORTED;
  // Scans have no index entries to jump to, so an earlier row is reached by decoding again from
  // the start.
  if (dec->curY > req->dwMCUY) {
    MRESULT res = Rewind(dec);
    if (res != QJL_JPG_OK) return res;
  }
  // Skipped rows still go through the scans, because later data can be reached only by decoding
  // what precedes it.
  while (dec->curY < req->dwMCUY) {
    MRESULT res = RunScans(dec);
    if (res != QJL_JPG_OK) return res;
    ++dec->curY;
  }
  bool first = true;
  while (req->lCount > 0 && dec->curY < dec->mcuRows) {
    MRESULT res = RunScans(dec);
    if (res != QJL_JPG_OK) return res;
    const MLong start = first ? req->dwMCUX : 0;
    MLong n = dec->mcusPerRow - start;
    // With 10 MCUs per row, a start at 7 and a count of 8, the first row yields 3 and the second
    // 5.
    if (n > req->lCount) n = req->lCount;
    for (MLong j = 0; j < n; ++j) {
      dec->curX = start + j;
      const MLong row = dec->curY - req->dwMCUY;
      if (req->byKind == QJL_JPG_MCU_COEF)
        JpgDecPOutCoef(dec, first ? j : dec->curX, row);
      else
        JpgDecPOutYCbCr(dec, first ? j : dec->curX, row);
    }
    req->lCount -= n;
    dec->curX = 0;
    // The scans have consumed the full row even if part of it was asked for, so another request
    // for this row rewinds.
    ++dec->curY;
    first = false;
  }
  req->lCount = 0;
  return QJL_JPG_OK;
}

MVoid JpgDecReleaseScans(JpgDecoder *dec) {
  JpgScan *scan = dec->firstScan;
  while (scan != MNull) {
    JpgScan *next = scan->next;
    dec->mem.Free(scan->reader.buf);
    dec->mem.Free(scan);
    scan = next;
  }
  // With the list emptied, a second call finds nothing to free.
  dec->firstScan = dec->lastScan = MNull;
}
