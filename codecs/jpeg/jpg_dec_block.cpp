// The sequential Huffman block decoder (ITU-T T.81 F.2.2): DC difference,
// then AC run/size symbols; coefficients past the keep limit are decoded and
// skipped, not stored.
#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_dec_bits.h"
#include "codecs/jpeg/jpg_tables.h"

using namespace jpgbits;

MRESULT JpgDecBlock_ARMV5(JpgBitReader *r, int16_t *block, JpgComponent *comp) {
  Bits b;
  if (!Start(b, r)) return QJL_JPG_OK;
  MLong s, v;
  MLong last = 0;
  if (Decode(b, r->dc[comp->td], &s) && Get(b, static_cast<int>(s & 15), &v)) {
    // The prediction wraps as 32-bit; the coefficient keeps its low 16 bits.
    uint32_t dc = static_cast<uint32_t>(comp->dcPred) + static_cast<uint32_t>(Extend(v, static_cast<int>(s & 15)));
    comp->dcPred = static_cast<int32_t>(dc);
    block[0] = static_cast<int16_t>(dc);
    const uint32_t *ac = r->ac[comp->ta];
    const MLong keep = r->keep;
    MLong k = 1;
    while (k < 64) {
      MLong rs;
      if (!Decode(b, ac, &rs)) break;
      MLong size = rs & 15, run = rs >> 4;
      if (size == 0) {
        if (run != 15) break;
        k += 16;
        continue;
      }
      k += run;
      if (!Get(b, static_cast<int>(size), &v)) break;
      if (k <= keep) {
        block[jpg_natural_order[k]] = static_cast<int16_t>(Extend(v, static_cast<int>(size)));
        last = k;
      }
      ++k;
    }
  }
  comp->last = last > 63 ? 63 : last;
  return Finish(b);
}
