// bilinear_rows.h - the horizontal pass of the bilinear row variants: one
// source row interpolated across the destination columns of a pass. The
// pass's taps come with groups of 8 columns whose two samples lie within 16
// source bytes from the group's first one (and those 16 bytes inside the
// clip rectangle), which vector code takes by one byte shuffle; the others,
// and the columns after the last whole group, go column by column.
#ifndef QM_CONVERTER_BILINEAR_ROWS_H
#define QM_CONVERTER_BILINEAR_ROWS_H

#include <stdint.h>

#include "converter/bilinear_taps.h"

// Destination columns per pass (even: passes hold whole cells).
constexpr MLong kMPPAcrossSpan = 256;

struct MPPAcrossPlan {
  MLong n;  // columns of the pass
  MLong x0[kMPPAcrossSpan], x1[kMPPAcrossSpan], fx[kMPPAcrossSpan];
  // Per group of 8 columns: whether vector code may take it, its first
  // source byte, the byte offsets of the 8 first then the 8 second samples,
  // and the fractions as 16-bit lanes (those of 32768 and more wrap).
  bool vector[kMPPAcrossSpan / 8];
  MLong base[kMPPAcrossSpan / 8];
  uint8_t offsets[kMPPAcrossSpan / 8][16];
  int16_t fractions[kMPPAcrossSpan / 8][8];
};

namespace mpp {

// Columns [from, to) of the pass, one at a time.
static inline MVoid AcrossColumns(const MByte *row, const MPPAcrossPlan *plan, MLong from, MLong to, int16_t *out) {
  for (MLong i = from; i < to; ++i) out[i] = (int16_t)Lerp(row[plan->x0[i]], row[plan->x1[i]], plan->fx[i]);
}

// The plain pass, and the loop the vector variants share: `group` takes one
// group that may be vectorised.
template <class Group>
static inline MVoid AcrossGroups(const MByte *row, const MPPAcrossPlan *plan, int16_t *out, Group group) {
  const MLong whole = plan->n / 8;
  for (MLong g = 0; g < whole; ++g) {
    if (plan->vector[g])
      group(row, plan, g, out + 8 * g);
    else
      AcrossColumns(row, plan, 8 * g, 8 * g + 8, out);
  }
  AcrossColumns(row, plan, 8 * whole, plan->n, out);
}

}  // namespace mpp

#endif  // QM_CONVERTER_BILINEAR_ROWS_H
