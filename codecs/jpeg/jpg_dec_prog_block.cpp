// The progressive block decoders of ITU-T T.81 G.1.2: DC first and
// refinement, AC first and refinement with end-of-band runs.
#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_dec_bits.h"
#include "codecs/jpeg/jpg_tables.h"

using namespace jpgbits;

namespace {

// value << al done on the unsigned value, so negative values shift safely.
int16_t Shifted(int32_t value, MLong al) {
  return static_cast<int16_t>(static_cast<uint32_t>(value) << al);
}

// Data that ran out in a progressive scan is a stream failure.
MRESULT End(Bits &b) {
  MRESULT res = Finish(b);
  return res == QJL_JPG_ERR_ENTROPY ? QJL_JPG_ERR_STREAM : res;
}

// A correction bit for a coefficient already non-zero in the band.
bool Correct(Bits &b, int16_t *coef, int32_t p1) {
  MLong bit;
  if (!Get(b, 1, &bit)) return false;
  // A bit already set is left alone. Otherwise the magnitude grows: with p1 = 2, 4 becomes 6 and
  // -4 becomes -6.
  if (bit != 0 && (*coef & p1) == 0)
    *coef = static_cast<int16_t>(*coef >= 0 ? *coef + p1 : *coef - p1);
  return true;
}

}  // namespace

MRESULT JpgDecBlockDCFirst(JpgBitReader *r, int16_t *block, JpgComponent *comp) {
  // Clears what the previous MCU row left in the buffer, also when that row was skipped without
  // output. The component's AC scans come later and add to this block.
  for (int k = 0; k < 64; ++k) block[k] = 0;
  Bits b;
  if (!Start(b, r)) return QJL_JPG_OK;
  MLong s, v;
  if (Decode(b, r->dc[comp->td], &s) && Get(b, static_cast<int>(s & 15), &v)) {
    int16_t pred = static_cast<int16_t>(static_cast<uint32_t>(comp->dcPred) +
                                        static_cast<uint32_t>(Extend(v, static_cast<int>(s & 15))));
    // The predictor is kept unshifted, as the next difference applies to that value; a predictor
    // of 5 with al = 1 is stored in the block as 10.
    comp->dcPred = pred;
    block[0] = Shifted(pred, r->al);
  }
  return End(b);
}

MRESULT JpgDecBlockDCRefine(JpgBitReader *r, int16_t *block, JpgComponent *comp) {
  Bits b;
  if (!Start(b, r)) return QJL_JPG_OK;
  MLong bit;
  // Setting the bit with OR also works for negative values in two's complement: -4 with bit 1
  // becomes -2.
  if (Get(b, 1, &bit) && bit != 0) block[0] = static_cast<int16_t>(block[0] | (1 << r->al));
  return End(b);
}

MRESULT JpgDecBlockACFirst(JpgBitReader *r, int16_t *block, JpgComponent *comp) {
  Bits b;
  // A block inside an end-of-band run has no bits of its own, so the reader is not touched.
  if (r->pending == 0 && r->eobrun > 0) {
    r->cut = MFalse;
    --r->eobrun;
    return QJL_JPG_OK;
  }
  if (!Start(b, r)) return QJL_JPG_OK;
  const uint32_t *ac = r->ac[comp->ta];
  for (MLong k = r->ss; k <= r->se; ++k) {
    MLong rs, v;
    if (!Decode(b, ac, &rs)) break;
    MLong size = rs & 15, run = rs >> 4;
    if (size != 0) {
      k += run;
      if (!Get(b, static_cast<int>(size), &v)) break;
      block[jpg_natural_order[k]] = Shifted(Extend(v, static_cast<int>(size)), r->al);
    } else if (run == 15) {
      // Together with the loop's own step this passes 16 zero coefficients.
      k += 15;
    } else {
      MLong extra = 0;
      if (!Get(b, static_cast<int>(run), &extra)) break;
      // The current block belongs to the run, hence the minus one: run 3 with extra bits 5 gives 8
      // + 5 - 1 = 12 further blocks.
      r->eobrun = (1L << run) + extra - 1;
      break;
    }
  }
  return End(b);
}

MRESULT JpgDecBlockACRefine(JpgBitReader *r, int16_t *block, JpgComponent *comp) {
  Bits b;
  if (!Start(b, r)) return QJL_JPG_OK;
  const int32_t p1 = 1 << r->al;
  const uint32_t *ac = r->ac[comp->ta];
  MLong k = r->ss;
  const MLong se = r->se;
  bool ok = true;
  if (r->eobrun == 0) {
    for (; ok && k <= se; ++k) {
      MLong rs, bit;
      if (!Decode(b, ac, &rs)) {
        ok = false;
        break;
      }
      MLong size = rs & 15, run = rs >> 4;
      int32_t value = 0;
      if (size != 0) {
        // Refinement can add only coefficients of magnitude one at this bit position, so another
        // size means a broken stream.
        if (size != 1) {
          Finish(b);
          return QJL_JPG_ERR_STREAM;
        }
        if (!Get(b, 1, &bit)) {
          ok = false;
          break;
        }
        value = bit != 0 ? p1 : -p1;
      } else if (run != 15) {
        MLong extra = 0;
        if (!Get(b, static_cast<int>(run), &extra)) {
          ok = false;
          break;
        }
        // Not reduced by one here, unlike in the first AC pass: this block still has its tail
        // corrected below and is counted off there.
        r->eobrun = (1L << run) + extra;
        break;
      }
      // Skip run zero-history coefficients, correcting the non-zero ones passed.
      do {
        int16_t *coef = &block[jpg_natural_order[k]];
        if (*coef != 0) {
          if (!Correct(b, coef, p1)) {
            ok = false;
            break;
          }
        } else if (--run < 0) {
          break;
        }
        ++k;
      } while (k <= se);
      if (!ok) break;
      if (value != 0) block[jpg_natural_order[k]] = static_cast<int16_t>(value);
    }
  }
  if (ok && r->eobrun > 0) {
    // The end-of-band run refines the remaining non-zero coefficients.
    for (; k <= se; ++k) {
      int16_t *coef = &block[jpg_natural_order[k]];
      if (*coef != 0 && !Correct(b, coef, p1)) break;
    }
    --r->eobrun;
  }
  return End(b);
}
