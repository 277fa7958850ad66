/*
 * enc_setup.cpp - the create sequence, component geometry and release.
 */
#include "codecs/jpeg/enc_setup.h"

#include "codecs/jpeg/enc_kernels.h"
#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/enc_header.h"
#include "codecs/jpeg/enc_writer.h"
#include "qjljpeg.h"
#include "qmmem.h"

namespace {

// Creates, measures and releases the encoder record. Creation checks the layout and size,
// allocates the blocks, derives the sampling geometry from the colour mode and then loads
// quantisation and Huffman tables, either from a decoder or from the defaults, before it
// optionally writes the header. Geometry comes before tables because divisors are built through
// the component records. Once the record exists, a failed create goes through the same release
// routine as a finished encoder. During coding, the component sizes are measured again for each
// band.
struct Sampling {
  MByte yh, yv, maxH, maxV, blocks;
};
/* Per colour mode 0 to 4; chroma is always 1x1. */
const Sampling kSampling[5] = {{2, 2, 2, 2, 6}, {2, 1, 2, 1, 4}, {1, 2, 1, 2, 4}, {1, 1, 1, 1, 3}, {1, 1, 1, 1, 1}};

/* Largest size the frame header can carry. */
const MLong kMaxDimension = 65535;

// Layouts 7 to 10 accept modes 0 and 1 and lower anything above to 1; the other YCbCr layouts have
// their sampling fixed by a table. Elsewhere the requested mode passes through unchecked, so
// JpgEncInit still tests the result against 4.
MByte ColorModeOf(MByte layout, MByte recordMode) {
  if (layout >= 7 && layout <= 10) return recordMode > 1 ? 1 : recordMode;
  if (jpg_layer_tbl[layout] == kJpgPathYCbCr) return jpg_yuv_tbl[layout];
  return recordMode;
}

} // namespace

// Blocks come back zeroed, which the tables rely on: a code length of 0 means an absent symbol,
// and built and toWrite start clear. Null is returned on failure and is the caller's to test.
MVoid *JpgEncAlloc(JpgEncoder *enc, MDWord size) {
  MVoid *p = JpgMemAlloc(size, enc->fnAlloc, enc->slots, enc->memUser);
  if (p) MMemSet(p, 0, size);
  return p;
}

MVoid JpgEncFree(JpgEncoder *enc, MVoid *block) { JpgMemFree(block, enc->fnFree, enc->slots, enc->memUser); }

// Derives the MCU grid and block order from the sampling factors, so maxH, maxV and each
// component's h and v must be set first. It also returns the MCU position to the start.
MVoid JpgEncSetImageProp(JpgEncoder *enc, MLong width, MLong height) {
  enc->width = width;
  enc->height = height;
  MLong b = 0;
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    c->width = c->h * width / enc->maxH;
    c->height = c->v * (height > 0 ? height : 0) / enc->maxV;
    // Blocks are numbered in coding order, component by component, left to right and then down:
    // 2x2 luma takes 0 to 3 and the chroma 4 and 5.
    for (MLong y = 0; y < c->v; ++y)
      for (MLong x = 0; x < c->h; ++x, ++b) {
        enc->blockComp[b] = i;
        enc->blockX[b] = 8 * x;
        enc->blockY[b] = 8 * y;
      }
  }
  enc->blocksInMCU = b;
  const MLong mw = 8 * enc->maxH, mh = 8 * enc->maxV;
  const MLong h = height > 0 ? height : 0;
  // Full and total counts differ when the last MCU is cut: width 100 with 16-pixel MCUs gives 6
  // full columns out of 7, and column 6 takes the edge routine.
  enc->fullMCUCols = width / mw;
  enc->fullMCURows = h / mh;
  enc->mcuCols = (width + mw - 1) / mw;
  enc->mcuRows = (h + mh - 1) / mh;
  enc->mcuCol = enc->mcuRow = 0;
}

// Heights follow the lines of this band, not the image, so edge blocks never read below the rows
// supplied. The vis sizes round up: 101 pixels at half width give width 50 but visWidth 51.
MVoid JpgEncLayoutBand(JpgEncoder *enc, MLong lines) {
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    c->width = c->h * enc->width / enc->maxH;
    c->height = c->v * lines / enc->maxV;
    c->visWidth = (c->h * enc->width + enc->maxH - 1) / enc->maxH;
    c->visHeight = (c->v * lines + enc->maxV - 1) / enc->maxV;
  }
}

// Changes sampling and geometry but leaves the quantisation and Huffman choices alone, so a colour
// mode can change without losing tables taken from a decoder.
MLong JpgEncSetCompInfoWithoutQH(JpgEncoder *enc, MLong width, MLong height) {
  if (enc->colorMode > 4) return QJL_JPG_ERR_ARG;
  const Sampling &s = kSampling[enc->colorMode];
  enc->maxH = s.maxH;
  enc->maxV = s.maxV;
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    c->id = i + 1;
    c->index = i;
    c->h = i == 0 ? s.yh : 1;
    c->v = i == 0 ? s.yv : 1;
  }
  JpgEncSetImageProp(enc, width, height);
  return QJL_JPG_OK;
}

MLong JpgEncSetCompInfo(JpgEncoder *enc, MLong width, MLong height) {
  if (enc->colorMode > 4) return QJL_JPG_ERR_ARG;
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    // Luma uses table 0 and both chroma components share table 1, so Cb and Cr also point at the
    // same divisors and dequantisation factors.
    c->quantSel = c->dcSel = c->acSel = i == 0 ? 0 : 1;
    c->divisors = enc->divisors[c->quantSel];
    c->dequant = enc->dequant[c->quantSel];
  }
  return JpgEncSetCompInfoWithoutQH(enc, width, height);
}

MLong JpgEncResizeHuffBuffer(JpgEncoder *enc, MLong size) {
  // Once the header is written the old buffer may hold output not yet flushed, so it can no longer
  // be replaced.
  if (size < 1 || enc->headerWritten) return QJL_JPG_ERR_ARG;
  JpgHufWriter *w = &enc->writer;
  if ((MDWord)size == w->size && w->buf) return QJL_JPG_OK;
  JpgEncFree(enc, w->buf);
  w->size = (MDWord)size;
  w->buf = (MByte *)JpgEncAlloc(enc, (MDWord)size + kJpgOutReserve);
  if (!w->buf) {
    // Size 0 beside a null buffer keeps the record consistent, and a retry with any size allocates
    // again.
    w->size = 0;
    return QJL_JPG_ERR_MEMORY;
  }
  // The writer's position still refers to the freed buffer until it is set up again.
  JpgEncHufInit(w, w->stream);
  return QJL_JPG_OK;
}

MVoid JpgEncUninit(JpgEncoder *enc) {
  if (!enc) return;
  // Saved first, because the record that holds the pointer is freed before the slots are
  // destroyed.
  MVoid **slots = enc->slots;
  JpgEncFree(enc, enc->rgbBlock);
  for (MLong i = 0; i < 3; ++i) JpgEncFree(enc, enc->comp[i]);
  JpgEncFree(enc, enc->writer.buf);
  // dc[0] is the start of one block holding all plain and packed code tables, as quant[0] is for
  // the quantisation and Huffman tables; freeing the other entries would free inside a block.
  JpgEncFree(enc, enc->writer.dc[0]);
  JpgEncFree(enc, enc->work);
  JpgEncFree(enc, enc->quant[0]);
  JpgEncFree(enc, enc);
  JpgMemSlotsDestroy(slots);
}

/* Re-encoding: the decoder's quantisation tables and choices, Huffman
 * tables by mode (0 standard, 2 standard DC with the reduced AC tables,
 * otherwise the decoder's own with its choices) and restart interval. */
static MVoid JpgEncTakeDecoderTables(JpgEncoder *enc, const JpgDecoder *dec, MLong huffMode) {
  // All four tables are copied, as a decoder's components may select any of them.
  for (MLong t = 0; t < 4; ++t) MMemCpy(enc->quant[t]->q, dec->quant[t], sizeof(enc->quant[t]->q));
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    c->quantSel = dec->comps[i].tq & 3;
    c->divisors = enc->divisors[c->quantSel];
    c->dequant = enc->dequant[c->quantSel];
  }
  // This has to follow the loop above, since it writes through the divisor pointers just chosen.
  // Dequantisation tables wait until a thumbnail scale is set.
  JpgEncCreateQuantScale(enc);
  if (huffMode == 0 || huffMode == 2) {
    JpgEncSetStdHuffTables(enc, huffMode == 2);
  } else {
    for (MLong t = 0; t < 4; ++t) {
      GetStdHuffTable(enc->dcTable[t], dec->dcTab[t].counts, dec->dcTab[t].symbols);
      GetStdHuffTable(enc->acTable[t], dec->acTab[t].counts, dec->acTab[t].symbols);
      // Cleared so that JpgEncCreateHuffTable derives codes from the copied lists.
      enc->dcTable[t]->built = enc->acTable[t]->built = 0;
    }
    for (MLong i = 0; i < enc->compCount; ++i) {
      enc->comp[i]->dcSel = dec->comps[i].td & 3;
      enc->comp[i]->acSel = dec->comps[i].ta & 3;
    }
  }
  enc->writer.rstInterval = dec->restartInterval;
  // The decoder is borrowed: JpgEncUninit does not release it.
  enc->decoder = (MVoid *)dec;
}

MLong JpgEncInit(JpgEncoder **out, const JpgEncCreateParams *p, MVoid *decoder, MLong huffMode) {
  if (!out || !p) return QJL_JPG_ERR_ARG;
  *out = nullptr;
  // This check comes first because the layout indexes tables in ColorModeOf. The height has no
  // lower bound, and zero or less yields no MCU rows.
  if (p->byLayout > 22 || p->lWidth < 1 || p->lWidth > kMaxDimension || p->lHeight > kMaxDimension)
    return QJL_JPG_ERR_ARG;
  const MByte mode = ColorModeOf(p->byLayout, p->byColorMode);
  if (mode > 4) return QJL_JPG_ERR_ARG;

  MVoid **slots = nullptr;
  if (p->fnMemAlloc) {
    slots = JpgMemSlotsCreate();
    if (!slots) return QJL_JPG_ERR_MEMORY;
  }
  JpgEncoder *enc = (JpgEncoder *)JpgMemAlloc(sizeof(JpgEncoder), p->fnMemAlloc, slots, p->pMemUser);
  if (!enc) {
    JpgMemSlotsDestroy(slots);
    return QJL_JPG_ERR_MEMORY;
  }
  // JpgEncAlloc needs a record to read the allocator from, so this one block is cleared by hand.
  // The zeroes also let JpgEncUninit run on a half-built record.
  MMemSet(enc, 0, sizeof(JpgEncoder));
  enc->slots = slots;
  enc->fnAlloc = p->fnMemAlloc;
  enc->fnFree = p->fnMemFree;
  enc->memUser = p->pMemUser;
  enc->fnStream = p->fnStream;
  enc->layout = p->byLayout;
  enc->path = jpg_layer_tbl[p->byLayout];
  enc->colorMode = mode;
  enc->writeHeaderAtCreate = p->bWriteHeader != 0;
  enc->compCount = mode == 4 ? 1 : 3;
  // Zero would mean a full-size thumbnail, so off has to be set explicitly.
  enc->thumbScale = -1;

  MBool ok = 1;
  for (MLong i = 0; i < enc->compCount && ok; ++i)
    ok = (enc->comp[i] = (JpgEncComp *)JpgEncAlloc(enc, sizeof(JpgEncComp))) != nullptr;

  JpgHufWriter *w = &enc->writer;
  w->fnStream = p->fnStream;
  w->size = p->dwBufSize ? p->dwBufSize : 4096;
  if (ok) ok = (w->buf = (MByte *)JpgEncAlloc(enc, w->size + kJpgOutReserve)) != nullptr;
  if (ok) {
    // One block holds 4 x 12 DC codes, 4 x 256 AC codes from entry 48, and after them the packed
    // words, where AC starts at 4 x 64 = 256.
    const MDWord codeBytes = 4 * (12 + 256) * sizeof(JpgHuffCode);
    JpgHuffCode *codes = (JpgHuffCode *)JpgEncAlloc(enc, codeBytes + 4 * (64 + 1024) * sizeof(MDWord));
    ok = codes != nullptr;
    for (MLong t = 0; t < 4 && ok; ++t) {
      w->dc[t] = codes + 12 * t;
      w->ac[t] = codes + 48 + 256 * t;
      MDWord *packed = (MDWord *)((MByte *)codes + codeBytes);
      w->dcPacked[t] = packed + 64 * t;
      w->acPacked[t] = packed + 256 + 1024 * t;
    }
  }
  w->specStart = 0;
  w->specEnd = 63;

  /* Work block: coefficients, sample scratch, 4 divisor and 4 dequantisation tables. */
  if (ok) ok = (enc->work = (MByte *)JpgEncAlloc(enc, 128 + 64 + 4 * 128 + 4 * 256)) != nullptr;
  if (ok) {
    enc->coef = (int16_t *)enc->work;
    enc->scratch = enc->work + 128;
    for (MLong t = 0; t < 4; ++t) {
      // Byte offsets: 128 of coefficients and 64 of scratch put the divisors at 192, and four
      // tables of 128 bytes put the dequantisation tables at 704.
      enc->divisors[t] = (MWord *)(enc->work + 192 + 128 * t);
      enc->dequant[t] = (int32_t *)(enc->work + 704 + 256 * t);
    }
  }
  if (ok && enc->path == kJpgPathRGB)
    ok = (enc->rgbBlock = (MByte *)JpgEncAlloc(enc, kJpgMaxBlocks * 64)) != nullptr;
  if (ok) {
    MByte *tables = (MByte *)JpgEncAlloc(enc, 4 * sizeof(JpgQuantTable) + 8 * sizeof(JpgEncHuffTable));
    ok = tables != nullptr;
    for (MLong t = 0; t < 4 && ok; ++t) {
      enc->quant[t] = (JpgQuantTable *)tables + t;
      enc->dcTable[t] = (JpgEncHuffTable *)(tables + 4 * sizeof(JpgQuantTable)) + t;
      // The eight Huffman tables lie in a row, the four DC ones first.
      enc->acTable[t] = enc->dcTable[t] + 4;
    }
  }
  if (!ok) {
    JpgEncUninit(enc);
    return QJL_JPG_ERR_MEMORY;
  }
  JpgEncSetCompInfo(enc, p->lWidth, p->lHeight);
  JpgEncHufInit(w, p->hStream);
  JpgEncSelectKernels(enc);

  if (decoder) {
    JpgEncTakeDecoderTables(enc, (const JpgDecoder *)decoder, huffMode);
  } else {
    JpgSetQuality(enc, 85);
    JpgEncSetStdHuffTables(enc, 0);
  }
  MLong r = JpgEncCreateHuffTable(enc);
  // Loaded only now, because the interval may have come from the decoder.
  w->rstCount = w->rstInterval;
  if (r == QJL_JPG_OK && enc->writeHeaderAtCreate) {
    r = JpgEncWriteHeader(enc);
    // Flushing sends the header out at create; SetQuality later rewinds the stream to replace it.
    if (r == QJL_JPG_OK) r = JpgHufFlush(w);
  }
  if (r != QJL_JPG_OK) {
    JpgEncUninit(enc);
    return r;
  }
  *out = enc;
  return QJL_JPG_OK;
}
