/*
 * enc_header.cpp - the JPEG header segments.
 */
#include "codecs/jpeg/enc_header.h"

#include "codecs/jpeg/enc_writer.h"

namespace {

/* Collects the first failure of a run of writes. */
struct Status {
  MLong value = QJL_JPG_OK;
  // The right-hand write has already run when this is called, so a failure does not stop later
  // writes; it only fixes the code that is returned.
  void operator+=(MLong r) {
    if (value == QJL_JPG_OK) value = r;
  }
};

// High byte first, as JPEG stores its two-byte fields; only the low 16 bits of v are written.
MLong PutWord(JpgHufWriter *w, MLong v) {
  const MByte b[2] = {(MByte)(v >> 8), (MByte)v};
  return JpgHufDump(w, b, 2);
}

MLong PutDQT(JpgEncoder *enc, MLong table) {
  JpgHufWriter *w = &enc->writer;
  const JpgQuantTable *t = enc->quant[table];
  const MBool wide = JpgQuantNeeds16Bit(t);
  MByte seg[5 + 128];
  MLong n = 0;
  seg[n++] = 0xFF;
  seg[n++] = 0xDB;
  // Counts its own two bytes, the table byte and the entries, but not the marker: 67 or 131.
  const MLong length = 3 + (wide ? 128 : 64);
  seg[n++] = (MByte)(length >> 8);
  seg[n++] = (MByte)length;
  seg[n++] = (MByte)((wide ? 0x10 : 0) | table);
  for (MLong k = 0; k < 64; ++k) {
    // The table is held in row order while the segment wants zig-zag order, hence the index
    // through jpg_natural_order.
    const MWord q = t->q[jpg_natural_order[k]];
    if (wide) seg[n++] = (MByte)(q >> 8);
    seg[n++] = (MByte)q;
  }
  return JpgHufDump(w, seg, n);
}

MLong PutApp0(JpgEncoder *enc) {
  // The length 0x10 leaves out the two marker bytes; the two closing zeros declare an empty
  // thumbnail.
  const MByte seg[18] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
                         enc->jfifMajor, enc->jfifMinor, (MByte)enc->densityUnit,
                         (MByte)(enc->xDensity >> 8), (MByte)enc->xDensity,
                         (MByte)(enc->yDensity >> 8), (MByte)enc->yDensity, 0, 0};
  return JpgHufDump(&enc->writer, seg, 18);
}

} // namespace

MBool JpgQuantNeeds16Bit(const JpgQuantTable *t) {
  for (MLong i = 0; i < 64; ++i)
    if (t->q[i] > 255) return 1;
  return 0;
}

MByte JpgEncFrameMarker(const JpgEncoder *enc) {
  for (MLong i = 0; i < enc->compCount; ++i) {
    const JpgEncComp *c = enc->comp[i];
    if (c->dcSel > 1 || c->acSel > 1 || JpgQuantNeeds16Bit(enc->quant[c->quantSel & 3])) return 0xC1;
  }
  return 0xC0;
}

MLong PutSOF(JpgEncoder *enc, MByte marker) {
  JpgHufWriter *w = &enc->writer;
  Status st;
  st += PutMarker(w, marker);
  // Eight fixed bytes (length, precision, height, width, count) and three per component: 17 for
  // three components.
  st += PutWord(w, 8 + 3 * enc->compCount);
  const MByte precision = 8;
  st += JpgHufDump(w, &precision, 1);
  /* Where the height field lands in the stream, for the size rewrite: the
   * stream need not have started at 0, so its position is asked for. */
  MLong base = JpgStreamTell(w->stream, w->fnStream) - (MLong)w->flushed;
  if (base < 0) base = 0;
  // Must be taken just before the height is written. With the stream at 1100, 1000 bytes flushed
  // and 20 still buffered, base is 100 and the field lands at 1120.
  enc->heightFieldPos = (MDWord)base + w->flushed + (MDWord)(w->ptr - w->buf);
  // An unknown height goes out as 0; JpgEncWriteHeader sets sizeRewrite for that case.
  st += PutWord(w, enc->height > 0 ? enc->height : 0);
  st += PutWord(w, enc->width);
  MByte b = (MByte)enc->compCount;
  st += JpgHufDump(w, &b, 1);
  for (MLong i = 0; i < enc->compCount; ++i) {
    const JpgEncComp *c = enc->comp[i];
    const MByte f[3] = {(MByte)c->id, (MByte)((c->h << 4) + c->v), (MByte)c->quantSel};
    st += JpgHufDump(w, f, 3);
  }
  return st.value;
}

MLong PutDHT(JpgEncoder *enc, MLong table, MBool ac) {
  JpgHufWriter *w = &enc->writer;
  JpgEncHuffTable *t = ac ? enc->acTable[table] : enc->dcTable[table];
  MLong count = 0;
  for (MLong l = 1; l <= 16; ++l) count += t->bits[l];
  Status st;
  st += PutMarker(w, 0xC4);
  // 19 is the length field (2), the class byte (1) and the 16 code counts; the symbols follow.
  st += PutWord(w, 19 + count);
  // The high nibble tells AC from DC, so AC table 1 is 0x11.
  const MByte cls = (MByte)(table + (ac ? 16 : 0));
  st += JpgHufDump(w, &cls, 1);
  // bits is indexed by code length from 1, so entry 0 is skipped.
  st += JpgHufDump(w, t->bits + 1, 16);
  st += JpgHufDump(w, t->vals, count);
  return st.value;
}

MLong PutSOS(JpgEncoder *enc) {
  JpgHufWriter *w = &enc->writer;
  Status st;
  st += PutMarker(w, 0xDA);
  // Two length bytes, one count byte and the three-byte tail make 6; three components give 12.
  st += PutWord(w, 6 + 2 * enc->compCount);
  MByte b = (MByte)enc->compCount;
  st += JpgHufDump(w, &b, 1);
  for (MLong i = 0; i < enc->compCount; ++i) {
    const JpgEncComp *c = enc->comp[i];
    const MByte f[2] = {(MByte)c->id, (MByte)((c->dcSel << 4) + c->acSel)};
    st += JpgHufDump(w, f, 2);
  }
  const MByte tail[3] = {(MByte)w->specStart, (MByte)w->specEnd, 0};
  st += JpgHufDump(w, tail, 3);
  return st.value;
}

MLong JpgEncWriteHeader(JpgEncoder *enc) {
  if (!enc) return QJL_JPG_ERR_ARG;
  JpgHufWriter *w = &enc->writer;
  Status st;
  if (enc->headerWritten) {
    if (enc->writeHeaderAtCreate) {
      st += PutSOF(enc, JpgEncFrameMarker(enc));
      st += PutSOS(enc);
    }
    return st.value;
  }
  if (enc->height <= 0) enc->sizeRewrite = 1;
  enc->xDensity = enc->yDensity = 1;
  enc->jfifMajor = enc->jfifMinor = 1;
  enc->densityUnit = 0;
  // Without a caller's data block APP0 is forced on; with one, app0 stays as it was set.
  if (enc->dataBlockSize == 0) enc->app0 = 1;

  st += PutMarker(w, 0xD8);
  if (enc->app0) st += PutApp0(enc);
  if (enc->dataBlockSize) st += JpgHufDump(w, enc->dataBlock, (MLong)enc->dataBlockSize);
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgQuantTable *t = enc->quant[enc->comp[i]->quantSel & 3];
    if (!t->toWrite) continue;
    // Cleared so that components sharing a table write it once: two that both select table 1
    // produce a single DQT.
    t->toWrite = 0;
    st += PutDQT(enc, enc->comp[i]->quantSel & 3);
  }
  st += PutSOF(enc, JpgEncFrameMarker(enc));
  for (MLong i = 0; i < enc->compCount; ++i) {
    const JpgEncComp *c = enc->comp[i];
    // MakeStdHuffCodeTable sets built when it derives the codes, and here the flag means "still to
    // be written". The codes must therefore be derived before the header, or the table gets no
    // DHT. Clearing it keeps a shared table from being written twice.
    if (enc->dcTable[c->dcSel & 3]->built) {
      st += PutDHT(enc, c->dcSel & 3, 0);
      enc->dcTable[c->dcSel & 3]->built = 0;
    }
    if (enc->acTable[c->acSel & 3]->built) {
      st += PutDHT(enc, c->acSel & 3, 1);
      enc->acTable[c->acSel & 3]->built = 0;
    }
  }
  if (w->rstInterval) {
    st += PutMarker(w, 0xDD);
    st += PutWord(w, 4);
    st += PutWord(w, w->rstInterval);
    // The countdown starts at a full interval, matching the value just announced.
    w->rstCount = w->rstInterval;
  }
  st += PutSOS(enc);
  enc->headerWritten = 1;
  return st.value;
}
