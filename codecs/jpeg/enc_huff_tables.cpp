/*
 * enc_huff_tables.cpp - Huffman tables: copying the typical tables, the
 * reduced AC tables when re-encoding in Huffman mode 2, and the
 * derivation of the canonical code tables the block coder reads.
 */
#include "codecs/jpeg/enc_setup.h"

#include "qmmem.h"

MVoid GetStdHuffTable(JpgEncHuffTable *dst, const MByte *bits, const MByte *vals) {
  MMemCpy(dst->bits, bits, 17);
  MLong count = 0;
  for (MLong l = 1; l <= 16; ++l) count += bits[l];
  if (count >= 1 && count <= 256) MMemCpy(dst->vals, vals, (MDWord)count);
}

MLong MakeStdHuffCodeTable(JpgEncoder *enc, JpgEncHuffTable *table, JpgHuffCode *codes, MLong entries) {
  if (table->built) return QJL_JPG_OK;
  MMemSet(codes, 0, (MDWord)(entries * sizeof(JpgHuffCode)));
  MLong total = 0;
  for (MLong l = 1; l <= 16; ++l) total += table->bits[l];
  if (total > 256) return QJL_JPG_ERR_ARG;
  MDWord code = 0;
  MLong k = 0;
  for (MLong l = 1; l <= 16; ++l) {
    for (MLong i = 0; i < table->bits[l]; ++i, ++k) {
      if (code >= (1u << l)) return QJL_JPG_ERR_ARG;
      const MByte sym = table->vals[k];
      if (sym >= entries || codes[sym].len != 0) return QJL_JPG_ERR_ARG;
      codes[sym].len = (MWord)l;
      codes[sym].code = (MWord)code;
      ++code;
    }
    code <<= 1;
  }
  table->built = 1;
  return QJL_JPG_OK;
}

namespace {

/* Two packed words per (run, size), for positive and negative values: the
 * code shifted to make room for the value bits, plus 2^size - 1 in the
 * negative word (so that adding the value gives code and value bits at
 * once), above the length of both; sizes beyond maxSize stay 0 (refused). */
MVoid PackCodes(const JpgHuffCode *codes, MLong runs, MLong maxSize, MDWord *packed) {
  for (MLong run = 0; run < runs; ++run)
    for (MLong size = 0; size < 32; ++size) {
      MDWord pos = 0, neg = 0;
      if (size <= maxSize) {
        const JpgHuffCode &c = codes[run * 16 + size];
        if (c.len != 0) {
          const MDWord len = (MDWord)(c.len + size), code = (MDWord)c.code << size;
          pos = (code << 5) | len;
          neg = ((code + (1u << size) - 1) << 5) | len;
        }
      }
      packed[run * 64 + 2 * size] = pos;
      packed[run * 64 + 2 * size + 1] = neg;
    }
}

} // namespace

MLong JpgEncCreateHuffTable(JpgEncoder *enc) {
  JpgHufWriter *w = &enc->writer;
  for (MLong i = 0; i < enc->compCount; ++i) {
    const JpgEncComp *c = enc->comp[i];
    const MLong d = c->dcSel & 3, a = c->acSel & 3;
    MLong r = MakeStdHuffCodeTable(enc, enc->dcTable[d], w->dc[d], 12);
    if (r == QJL_JPG_OK) r = MakeStdHuffCodeTable(enc, enc->acTable[a], w->ac[a], 256);
    if (r != QJL_JPG_OK) return r;
    PackCodes(w->dc[d], 1, 11, w->dcPacked[d]);
    PackCodes(w->ac[a], 16, 10, w->acPacked[a]);
  }
  return QJL_JPG_OK;
}

MVoid JpgEncSetStdHuffTables(JpgEncoder *enc, MBool reducedAC) {
  GetStdHuffTable(enc->dcTable[0], jpg_bits_dc_luminance, jpg_val_dc_luminance);
  GetStdHuffTable(enc->dcTable[1], jpg_bits_dc_chrominance, jpg_val_dc_chrominance);
  if (reducedAC) {
    GetStdHuffTable(enc->acTable[0], jpg_bits_ac_luminance_clip, jpg_val_ac_luminance_clip);
    GetStdHuffTable(enc->acTable[1], jpg_bits_ac_chrominance_clip, jpg_val_ac_chrominance_clip);
  } else {
    GetStdHuffTable(enc->acTable[0], jpg_bits_ac_luminance, jpg_val_ac_luminance);
    GetStdHuffTable(enc->acTable[1], jpg_bits_ac_chrominance, jpg_val_ac_chrominance);
  }
  for (MLong t = 0; t < 2; ++t) enc->dcTable[t]->built = enc->acTable[t]->built = 0;
}
