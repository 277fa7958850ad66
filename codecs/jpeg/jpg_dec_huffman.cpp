// Huffman lookup tables of the decoder (ITU-T T.81 Annex C codes): an 8-bit
// first level and, per 8-bit prefix of longer codes, a second-level table of
// 2^m entries, m being the longest extra length under that prefix. The size
// follows from the code counts, so every valid table fits. Before them, the
// combined table of short codes with their value bits.
#include <string.h>

#include "codecs/jpeg/jpg_dec.h"

namespace {

// The combined entries of the codes of at most kJpgFastBits bits whose
// value bits (the symbol's low four bits give their count) follow within
// the same kJpgFastBits bits.
MVoid FillCombined(uint32_t *fast, const MByte *symbols, const uint32_t *codes, const MByte *lens, MLong n) {
  for (MLong i = 0; i < n; ++i) {
    const int l = lens[i];
    const int s = symbols[i] & 15;
    if (l + s > kJpgFastBits) continue;
    const int rest = kJpgFastBits - l;
    const uint32_t first = codes[i] << rest;
    for (uint32_t j = 0; j < (1u << rest); ++j) {
      int32_t v = 0;
      if (s > 0) {
        v = static_cast<int32_t>(j >> (rest - s));
        if (v < (1 << (s - 1))) v += 1 - (1 << s);
      }
      fast[first + j] = static_cast<uint32_t>(v) << 16 | static_cast<uint32_t>(symbols[i]) << 8 |
                        static_cast<uint32_t>(l + s);
    }
  }
}

}  // namespace

MRESULT JpgDecSetHuffTable(JpgDecoder *dec, MLong table, MBool ac) {
  const JpgHuffTable &t = ac ? dec->acTab[table] : dec->dcTab[table];
  MLong total = 0;
  for (int l = 1; l <= 16; ++l) total += t.counts[l];
  if (total > 256) return QJL_JPG_ERR_ARG;
  if (!ac) {
    // A DC symbol is a size: 15 bits at most.
    for (MLong i = 0; i < total; ++i)
      if (t.symbols[i] > 15) return QJL_JPG_ERR_ARG;
  }
  // Canonical codes and, per prefix, the longest extra length.
  uint32_t codes[256];
  MByte lens[256];
  MByte extra[256];
  memset(extra, 0, sizeof extra);
  uint32_t code = 0;
  MLong n = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < t.counts[l]; ++i) {
      if (code >= (1u << l)) return QJL_JPG_ERR_ARG;
      codes[n] = code++;
      lens[n] = static_cast<MByte>(l);
      if (l > 8) {
        uint32_t prefix = codes[n] >> (l - 8);
        if (extra[prefix] < l - 8) extra[prefix] = static_cast<MByte>(l - 8);
      }
      ++n;
    }
    code <<= 1;
  }
  uint32_t size = 256;
  for (int p = 0; p < 256; ++p)
    if (extra[p] != 0) size += 1u << extra[p];

  const uint32_t bytes =
      static_cast<uint32_t>(sizeof(JpgHuffLookup) + sizeof(uint32_t) * (kJpgFastEntries + size));
  if (dec->lookupBytes + bytes > kJpgMaxLookupBytes) return QJL_JPG_ERR_MEMORY;
  dec->lookupBytes += bytes;
  JpgHuffLookup *lookup = static_cast<JpgHuffLookup *>(dec->mem.Calloc(bytes));
  if (lookup == MNull) return QJL_JPG_ERR_MEMORY;
  lookup->size = size;
  lookup->next = dec->lookups;
  dec->lookups = lookup;
  FillCombined(lookup->entries, t.symbols, codes, lens, n);
  uint32_t *e = lookup->entries + kJpgFastEntries;

  uint32_t nextOffset = 256;
  for (MLong i = 0; i < n; ++i) {
    const uint32_t sym = t.symbols[i];
    const int l = lens[i];
    if (l <= 8) {
      uint32_t first = codes[i] << (8 - l);
      for (uint32_t j = 0; j < (1u << (8 - l)); ++j) e[first + j] = static_cast<uint32_t>(l) | sym << 6;
      continue;
    }
    uint32_t prefix = codes[i] >> (l - 8);
    int m = extra[prefix];
    if ((e[prefix] >> 6) < 256) {
      e[prefix] = static_cast<uint32_t>(m) | nextOffset << 6;
      nextOffset += 1u << m;
    }
    uint32_t offset = e[prefix] >> 6;
    int x = l - 8;
    uint32_t low = codes[i] & ((1u << x) - 1);
    uint32_t first = offset + (low << (m - x));
    for (uint32_t j = 0; j < (1u << (m - x)); ++j) e[first + j] = static_cast<uint32_t>(x) | sym << 6;
  }
  if (ac)
    dec->reader.ac[table] = e;
  else
    dec->reader.dc[table] = e;
  return QJL_JPG_OK;
}
