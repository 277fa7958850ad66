/*
 * qaf_integral.h - sum and squared-sum images of the smile and blink
 * engines' 8-bit work images (32-bit sums and squared sums, squares from a
 * table).
 */
#ifndef SMILEBLINK_CORE_QAF_INTEGRAL_H
#define SMILEBLINK_CORE_QAF_INTEGRAL_H

#include "qmcomdef.h"

namespace qsb {

/* Entry i = i * i. */
extern const MUInt32 jaf8x32fSqrTab[256];

/* Sum (and squared sum when given) of an 8-bit one-channel image or
 * matrix into 32-bit signed one-channel arrays one row and one column
 * larger; nothing for any other combination. */
MVoid qafIntegral(const MVoid *image, MVoid *sum, MVoid *sqSum);

}  // namespace qsb

#endif
