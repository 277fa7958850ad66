// The sequential Huffman block decoder (ITU-T T.81 F.2.2): DC difference,
// then AC run/size symbols; coefficients past the keep limit are decoded and
// skipped, not stored. Short codes and their value bits come from one
// lookup of the combined table; the rest take the two-level table.
#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_dec_bits.h"
#include "codecs/jpeg/jpg_tables.h"

using namespace jpgbits;

namespace {

// A fill comes only when fewer bits are left than a combined lookup takes: a
// word fill brings 56 or more (24 on 32-bit targets), enough for several
// symbols, and a branch taken seldom is one the processor foresees.
constexpr int kRefillBelow = kJpgFastBits;

// A symbol and its extended value through the two-level table (long codes,
// long values, 0xFF bytes, markers, the data's end), packed as the symbol
// (bits 0 to 7), 1 (bit 8) and the value (bits 16 to 31, signed); 0 when
// the block is cut. Returned in a register so that nothing of the caller's
// has to live in memory.
__attribute__((noinline)) uint32_t SlowSymbol(Bits &b, const uint32_t *table) {
  MLong sym, v;
  if (!Decode(b, table, &sym) || !Get(b, static_cast<int>(sym & 15), &v)) return 0;
  const int32_t value = Extend(v, static_cast<int>(sym & 15));  // 15 bits and a sign at most
  return static_cast<uint32_t>(value) << 16 | 1u << 8 | static_cast<uint32_t>(sym);
}

// The accumulator's hot fields in locals, so that they live in registers
// through the block; the record is brought up to date around the slow path.
// Here the unread bits sit at the top of the word (the next one highest), so
// that a lookup takes the top bits and a code is consumed by one shift: the
// only steps between one lookup and the next. Below the n counted bits lie
// zeros or the data bytes that follow them (a word taken whole and counted
// by whole bytes), which every later fill puts there again unchanged.
struct Local {
  Acc acc;
  int n, pad;
  MByte *next;
  const MByte *limit;
  explicit Local(const Bits &b) { Load(b); }
  void Store(Bits &b) const {
    b.acc = n > 0 ? acc >> (kAccBits - n) : 0;
    b.n = n;
    b.next = next;
  }
  void Load(const Bits &b) {
    acc = b.n > 0 ? b.acc << (kAccBits - b.n) : 0;  // the stale bits above n fall out
    n = b.n;
    pad = b.pad;
    next = b.next;
    limit = b.limit;
  }
  // Takes plain data bytes while the word has room: a whole word at a time
  // when it holds no 0xFF, else byte by byte up to the first 0xFF (which
  // the slow path takes). Never meets a marker, so it may run ahead of the
  // bits needed. n is below kAccBits.
  __attribute__((always_inline)) void Fill() {
    if (limit - next >= static_cast<ptrdiff_t>(sizeof(Acc))) {
      Acc w;
      memcpy(&w, next, sizeof w);
      const Acc ones = static_cast<Acc>(~static_cast<Acc>(0)) / 255u;  // 0x01 in every byte
      const Acc x = static_cast<Acc>(~w);                              // a 0xFF byte becomes 0
      if (((x - ones) & ~x & (ones << 7)) == 0) {
        acc |= BigEndian(w) >> n;
        next += (kAccBits - 1 - n) >> 3;  // the whole bytes that fit
        n |= kAccBits - 8;
        return;
      }
    }
    while (n <= kAccBits - 8 && next < limit && *next != 0xFF) {
      acc |= static_cast<Acc>(*next++) << (kAccBits - 8 - n);
      n += 8;
    }
  }
};

// One symbol and its extended value. False when the block is cut.
__attribute__((always_inline)) inline bool SymbolAndValue(Bits &b, Local &l, const uint32_t *table, MLong *sym,
                                                          int32_t *value) {
  if (l.n < kRefillBelow) l.Fill();
  if (l.n >= kJpgFastBits) {
    const uint32_t e = (table - kJpgFastEntries)[l.acc >> (kAccBits - kJpgFastBits)];
    if (e != 0) {
      *sym = static_cast<MLong>((e >> 8) & 255);
      *value = static_cast<int32_t>(e) >> 16;
      const int used = static_cast<int>(e & 255);  // 10 at most
      l.acc <<= used;
      l.n -= used;
      if (l.n < l.pad) {
        b.cut = true;
        return false;
      }
      return true;
    }
  }
  l.Store(b);
  const uint32_t packed = SlowSymbol(b, table);
  l.Load(b);
  *sym = static_cast<MLong>(packed & 255);
  *value = static_cast<int32_t>(packed) >> 16;
  return packed != 0;
}

}  // namespace

namespace jpgbits {

void DecodeSequentialBlock(Bits &b, int16_t *block, JpgComponent *comp) {
  JpgBitReader *r = b.r;
  Local l(b);
  MLong s;
  int32_t v;
  MLong last = 0;
  if (SymbolAndValue(b, l, r->dc[comp->td], &s, &v)) {
    // The prediction wraps as 32-bit; the coefficient keeps its low 16 bits.
    uint32_t dc = static_cast<uint32_t>(comp->dcPred) + static_cast<uint32_t>(v);
    comp->dcPred = static_cast<int32_t>(dc);
    block[0] = static_cast<int16_t>(dc);
    const uint32_t *ac = r->ac[comp->ta];
    const MLong keep = r->keep;
    MLong k = 1;
    while (k < 64) {
      MLong rs;
      if (!SymbolAndValue(b, l, ac, &rs, &v)) break;
      MLong size = rs & 15, run = rs >> 4;
      if (size == 0) {
        if (run != 15) break;
        k += 16;
        continue;
      }
      k += run;
      if (k <= keep) {
        block[jpg_natural_order[k]] = static_cast<int16_t>(v);
        last = k;
      }
      ++k;
    }
  }
  l.Store(b);
  comp->last = last > 63 ? 63 : last;
}

}  // namespace jpgbits

MRESULT JpgDecBlock_ARMV5(JpgBitReader *r, int16_t *block, JpgComponent *comp) {
  Bits b;
  if (!Start(b, r)) return QJL_JPG_OK;
  DecodeSequentialBlock(b, block, comp);
  return Finish(b);
}
