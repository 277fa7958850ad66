/*
 * qaf_integral_vector.h - an integral row eight pixels at a time over a set
 * of vector operations (SSE2 or NEON): the running totals within the eight
 * by shifted adds (sums in 16-bit lanes, at most 8 * 255; squares, each
 * below 2^16, in 32-bit lanes), then the total so far and the row above
 * added; the words equal IntegralRowPlain's. Squares are the pixel times
 * itself, the table's entries.
 *
 * Ops: W (eight 16-bit lanes), D (four 32-bit lanes); Pixels(src) widened,
 * Prefix16(w), Low(w) and High(w) widened, Squares(w), Prefix32(d),
 * Add, Zero, Load and Store of unaligned words, Last(d) (lane 3 in every
 * lane) and First(d) (lane 0).
 */
#ifndef SMILEBLINK_CORE_QAF_INTEGRAL_VECTOR_H
#define SMILEBLINK_CORE_QAF_INTEGRAL_VECTOR_H

#include "smileblink/core/qaf_integral_rows.h"

namespace qsb {

template <typename Ops, bool Squares>
void IntegralRowVector(const MByte *src, MLong width, const uint32_t *up, uint32_t *out,
                       const uint32_t *sqUp, uint32_t *sqOut) {
  typename Ops::D run = Ops::Zero(), sqRun = Ops::Zero();  // the total so far in every lane
  out[0] = 0;
  if (Squares) sqOut[0] = 0;
  MLong x = 0;
  for (; x + 8 <= width; x += 8) {
    const typename Ops::W v = Ops::Pixels(src + x), p = Ops::Prefix16(v);
    const typename Ops::D lo = Ops::Add(run, Ops::Low(p)), hi = Ops::Add(run, Ops::High(p));
    Ops::Store(out + x + 1, Ops::Add(lo, Ops::Load(up + x + 1)));
    Ops::Store(out + x + 5, Ops::Add(hi, Ops::Load(up + x + 5)));
    run = Ops::Last(hi);
    if (Squares) {
      const typename Ops::W s = Ops::Squares(v);
      const typename Ops::D slo = Ops::Add(sqRun, Ops::Prefix32(Ops::Low(s)));
      const typename Ops::D shi = Ops::Add(Ops::Last(slo), Ops::Prefix32(Ops::High(s)));
      Ops::Store(sqOut + x + 1, Ops::Add(slo, Ops::Load(sqUp + x + 1)));
      Ops::Store(sqOut + x + 5, Ops::Add(shi, Ops::Load(sqUp + x + 5)));
      sqRun = Ops::Last(shi);
    }
  }
  uint32_t total = Ops::First(run), sqTotal = Ops::First(sqRun);
  for (; x < width; ++x) {
    const uint32_t v = src[x];
    total += v;
    out[x + 1] = total + up[x + 1];
    if (Squares) {
      sqTotal += v * v;
      sqOut[x + 1] = sqTotal + sqUp[x + 1];
    }
  }
}

template <typename Ops>
void IntegralRowVector(const MByte *src, MLong width, const uint32_t *up, uint32_t *out,
                       const uint32_t *sqUp, uint32_t *sqOut) {
  if (sqOut)
    IntegralRowVector<Ops, true>(src, width, up, out, sqUp, sqOut);
  else
    IntegralRowVector<Ops, false>(src, width, up, out, sqUp, sqOut);
}

}  // namespace qsb

#endif
