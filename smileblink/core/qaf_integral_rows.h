/*
 * qaf_integral_rows.h - one row of an integral image (and of its squares),
 * in plain C and in vector lanes (SSE2, NEON); all give the same words.
 */
#ifndef SMILEBLINK_CORE_QAF_INTEGRAL_ROWS_H
#define SMILEBLINK_CORE_QAF_INTEGRAL_ROWS_H

#include <stdint.h>

#include "qmcomdef.h"

namespace qsb {

/* out[0] = 0 and out[x + 1] = up[x + 1] + src[0] + ... + src[x], the
 * squares likewise into sqOut from sqUp when sqOut is given; the rows
 * never overlap. */
typedef void (*IntegralRowFn)(const MByte *src, MLong width, const uint32_t *up, uint32_t *out,
                              const uint32_t *sqUp, uint32_t *sqOut);

void IntegralRowPlain(const MByte *src, MLong width, const uint32_t *up, uint32_t *out,
                      const uint32_t *sqUp, uint32_t *sqOut);

/* Null where the build has no such kernel. */
extern const IntegralRowFn kIntegralRowSse2;
extern const IntegralRowFn kIntegralRowNeon;

/* The row kernel for this processor (qm::CpuFeature bits). */
IntegralRowFn ChooseIntegralRow(MDWord cpuFeatures);

/* qafIntegral with the given row kernel. */
MVoid IntegralWith(IntegralRowFn row, const MVoid *image, MVoid *sum, MVoid *sqSum);

}  // namespace qsb

#endif
