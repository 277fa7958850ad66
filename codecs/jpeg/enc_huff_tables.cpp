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

MLong JpgEncCreateHuffTable(JpgEncoder *enc) {
  for (MLong i = 0; i < enc->compCount; ++i) {
    const JpgEncComp *c = enc->comp[i];
    MLong r = MakeStdHuffCodeTable(enc, enc->dcTable[c->dcSel & 3], enc->writer.dc[c->dcSel & 3], 12);
    if (r == QJL_JPG_OK)
      r = MakeStdHuffCodeTable(enc, enc->acTable[c->acSel & 3], enc->writer.ac[c->acSel & 3], 256);
    if (r != QJL_JPG_OK) return r;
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
