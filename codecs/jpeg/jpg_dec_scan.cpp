// The scan header and the scan geometry.
#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_tables.h"

namespace {

MLong CeilDiv(int64_t a, int64_t b) { return static_cast<MLong>((a + b - 1) / b); }

}  // namespace

MRESULT JpgDecReadScanHeader(JpgDecoder *dec, MBool *stop) {
  JpgBitReader *r = &dec->reader;
  MLong len = JpgRead16(r);
  MLong ns = JpgReadByte(r);
  if (Truncated(r) || ns < 1 || ns > 4 || len != 2 * ns + 6) return QJL_JPG_ERR_STREAM;
  // Everything is read and checked before the decoder keeps any of it: a
  // refused header leaves the previous scan's components and tables as
  // they were, never half replaced.
  JpgComponent *chosen[4];
  MLong tds[4], tas[4];
  MLong previous = -1;
  for (MLong i = 0; i < ns; ++i) {
    MLong id = JpgReadByte(r);
    MLong tables = JpgReadByte(r);
    // The component must be in the frame, once, and in frame order.
    JpgComponent *comp = MNull;
    for (MLong k = 0; k < dec->ncomp; ++k)
      if (dec->comps[k].id == id && k > previous) {
        comp = &dec->comps[k];
        break;
      }
    if (comp == MNull) return QJL_JPG_ERR_STREAM;
    previous = comp->index;
    tds[i] = tables >> 4;
    tas[i] = tables & 15;
    if (tds[i] >= dec->selectable || tas[i] >= dec->selectable) return QJL_JPG_ERR_STREAM;
    chosen[i] = comp;
  }
  MLong ss = JpgReadByte(r);
  MLong se = JpgReadByte(r);
  MLong a = JpgReadByte(r);
  if (Truncated(r)) return QJL_JPG_ERR_STREAM;
  MLong ah = a >> 4, al = a & 15;
  const bool progressive = dec->process == kJpgProgressive;
  if (progressive) {
    // ITU-T T.81 G.1.1.1: DC scans end at 0; AC scans are of one component.
    if (se > 63 || ss > se || (ss == 0 && se != 0) || (ss > 0 && ns != 1) || al > 13 || ah > 13)
      return QJL_JPG_ERR_STREAM;
  } else {
    // A sequential scan holds all 64 coefficients whatever it says.
    ss = 0;
    se = 63;
    ah = 0;
    al = 0;
  }
  for (MLong i = 0; i < ns; ++i) {
    bool needDc = !progressive || (ss == 0 && ah == 0);
    bool needAc = !progressive || ss > 0;
    if ((needDc && r->dc[tds[i]] == MNull) || (needAc && r->ac[tas[i]] == MNull))
      return QJL_JPG_ERR_STREAM;
  }
  for (MLong i = 0; i < ns; ++i) {
    chosen[i]->td = tds[i];
    chosen[i]->ta = tas[i];
    dec->scanComp[i] = chosen[i];
  }
  dec->scanNcomp = ns;
  r->ss = ss;
  r->se = se;
  r->ah = ah;
  r->al = al;
  r->keep = progressive ? se : jpg_scalese_tbl[dec->scale];
  r->restartInterval = dec->restartInterval;
  r->restartsLeft = dec->restartInterval;
  r->pending = 0;
  r->eobrun = 0;
  r->expectedRst = 0;
  dec->state = kJpgStateScanRead;
  if (dec->process == kJpgSequential) {
    r->entropyStart = JpgBitPosition(r);
    if (ns < dec->ncomp) dec->process = kJpgSequentialScans;
  }
  MRESULT res = JpgDecSetScanInfo(dec);
  if (res != QJL_JPG_OK) return res;
  *stop = dec->process == kJpgSequential;
  return QJL_JPG_OK;
}

MRESULT JpgDecSetScanInfo(JpgDecoder *dec) {
  const MLong ns = dec->scanNcomp;
  MLong maxV = 0, w = 0, h = 0;
  for (MLong i = 0; i < ns; ++i) {
    const JpgComponent *c = dec->scanComp[i];
    if (c->v > maxV) maxV = c->v;
    if (c->width > w) w = c->width;
    if (c->height > h) h = c->height;
  }
  if (!JpgLayoutBlocks(&dec->blocks, dec->scanComp, ns, ns > 1)) return QJL_JPG_ERR_UNSUPPORTED;
  MLong across = 1, down = 1;
  for (MLong i = 0; i < ns; ++i) {
    if (dec->scanComp[i]->blocksAcross > across) across = dec->scanComp[i]->blocksAcross;
    if (dec->scanComp[i]->blocksDown > down) down = dec->scanComp[i]->blocksDown;
  }
  const MLong mcuW = 8 * across, mcuH = 8 * down;
  dec->scanMaxV = maxV;
  dec->scanMcuH = mcuH;
  if (ns == 1) {
    // ITU-T T.81 A.2.2: a lone component covers ceil(X * Hc / H) samples.
    const JpgComponent *c = dec->scanComp[0];
    MLong cw = CeilDiv(static_cast<int64_t>(dec->width) * c->h, dec->H);
    MLong ch = CeilDiv(static_cast<int64_t>(dec->height) * c->v, dec->V);
    dec->scanMcusPerRow = CeilDiv(cw, 8);
    dec->scanMcuRows = CeilDiv(ch, 8);
  } else {
    dec->scanMcusPerRow = CeilDiv(w, mcuW);
    dec->scanMcuRows = CeilDiv(h, mcuH);
  }
  dec->scanInX = w / mcuW;
  dec->scanInY = h / mcuH;
  dec->curX = 0;
  dec->curY = 0;
  if (dec->process != kJpgSequential) return JpgDecRecordScan(dec);
  return QJL_JPG_OK;
}
