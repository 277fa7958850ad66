// The frame header: geometry, sampling factors and colour type, the block
// layout of an MCU, and the dequantisation tables of the current scale.
#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_tables.h"

namespace {

// Layout code per colour type (the planes written, with jpg_yccrun_tbl).
const MByte kLayoutOfColorType[6] = {1, 2, 3, 4, 0, 18};

bool IsLetter(MLong id, char upper) { return id == upper || id == upper + ('a' - 'A'); }

}  // namespace

MBool JpgLayoutBlocks(JpgBlockList *list, JpgComponent **comps, MLong n, MBool interleaved) {
  list->count = 0;
  for (MLong i = 0; i < n; ++i) {
    JpgComponent *c = comps[i];
    c->blocksAcross = interleaved ? c->h : 1;
    c->blocksDown = interleaved ? c->v : 1;
    for (MLong y = 0; y < c->blocksDown; ++y)
      for (MLong x = 0; x < c->blocksAcross; ++x) {
        if (list->count >= kJpgMaxBlocksPerMcu) return MFalse;
        list->comp[list->count] = c;
        list->x[list->count] = 8 * x;
        list->y[list->count] = 8 * y;
        ++list->count;
      }
  }
  return MTrue;
}

MVoid JpgDecSetDeQuantScale(JpgDecoder *dec, MLong table) {
  for (MLong t = 0; t < 4; ++t)
    if (table < 0 || table == t) JpgBuildDequant(dec->dequant[t], dec->quant[t], dec->scale);
}

MRESULT GetSOF(JpgDecoder *dec, MBool progressive) {
  if (dec->seenSOF) return QJL_JPG_ERR_STREAM;
  JpgBitReader *r = &dec->reader;
  MLong len = JpgRead16(r);
  MLong precision = JpgReadByte(r);
  MLong height = JpgRead16(r);
  MLong width = JpgRead16(r);
  MLong n = JpgReadByte(r);
  if (Truncated(r) || precision != 8 || 3 * n != len - 8 || width <= 0 || height <= 0 || n < 1 ||
      n > 4)
    return QJL_JPG_ERR_STREAM;
  if (n == 4) return QJL_JPG_ERR_UNSUPPORTED;
  for (MLong i = 0; i < n; ++i) {
    JpgComponent &c = dec->comps[i];
    c.id = JpgReadByte(r);
    MLong hv = JpgReadByte(r);
    c.h = hv >> 4;
    c.v = hv & 15;
    c.tq = JpgReadByte(r);
    c.index = i;
    if (c.tq > 3) return QJL_JPG_ERR_STREAM;
  }
  if (Truncated(r)) return QJL_JPG_ERR_STREAM;
  dec->precision = precision;
  dec->width = width;
  dec->height = height;
  dec->ncomp = n;
  dec->seenSOF = MTrue;
  dec->rgb = n == 3 && IsLetter(dec->comps[0].id, 'R') && IsLetter(dec->comps[1].id, 'G') &&
             IsLetter(dec->comps[2].id, 'B');
  if (progressive) dec->process = kJpgProgressive;
  return JpgDecSetFrameInfo(dec);
}

MRESULT JpgDecSetFrameInfo(JpgDecoder *dec) {
  MLong H = 0, V = 0, blocks = 0;
  for (MLong i = 0; i < dec->ncomp; ++i) {
    const JpgComponent &c = dec->comps[i];
    // T.81 allows factors 1 to 4 only; an MCU holds at most 10 blocks.
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return QJL_JPG_ERR_UNSUPPORTED;
    if (c.h > H) H = c.h;
    if (c.v > V) V = c.v;
  }
  if (dec->comps[0].h != H || dec->comps[0].v != V) return QJL_JPG_ERR_UNSUPPORTED;
  // The colour types name the luma's factors with one block of each chroma
  // component per MCU; a chroma component of more blocks (a crafted Cr of
  // 1x2 beside a Cb of 1x1) would be written past planes sized for its type.
  for (MLong i = 1; i < dec->ncomp; ++i)
    if (dec->comps[i].h != 1 || dec->comps[i].v != 1) return QJL_JPG_ERR_UNSUPPORTED;
  for (MLong i = 0; i < dec->ncomp; ++i) {
    JpgComponent &c = dec->comps[i];
    c.firstBlock = blocks;
    blocks += c.h * c.v;
    c.dequant = dec->dequant[c.tq];
    c.width = static_cast<MLong>(static_cast<int64_t>(dec->width) * c.h / H);
    c.height = static_cast<MLong>(static_cast<int64_t>(dec->height) * c.v / V);
  }
  if (blocks > kJpgMaxBlocksPerMcu) return QJL_JPG_ERR_UNSUPPORTED;
  dec->H = H;
  dec->V = V;
  dec->blocksPerMcu = blocks;
  MByte type = H <= 2 && V <= 2 ? jpg_yuvsample_tbl[3 * V + H] : 5;
  if (dec->ncomp == 1 && type == 3) type = 4;
  dec->colorType = type;
  dec->layout = kLayoutOfColorType[type];
  dec->mcusPerRow = (dec->width + 8 * H - 1) / (8 * H);
  dec->mcuRows = (dec->height + 8 * V - 1) / (8 * V);
  dec->selector = 2;
  return QJL_JPG_OK;
}
