/*
 * qaf_integral.cpp - 32-bit integral images with squares from a table.
 */
#include "smileblink/core/qaf_integral.h"

#include <stdint.h>
#include <string.h>

#include "platform/cpu_features.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral_rows.h"

namespace qsb {

// Builds a sum image, and on request a squared-sum image, one row at a time. qafIntegral picks a
// row kernel from the processor's features and hands it to IntegralWith, which checks the arrays,
// clears their top rows and calls the kernel down the image. Each call adds the running total of
// one source row to the output row above, so the rows have to be made from top to bottom. The
// table serves the plain kernel.
const MUInt32 jaf8x32fSqrTab[256] = {
    0u, 1u, 4u, 9u, 16u, 25u, 36u, 49u,
    64u, 81u, 100u, 121u, 144u, 169u, 196u, 225u,
    256u, 289u, 324u, 361u, 400u, 441u, 484u, 529u,
    576u, 625u, 676u, 729u, 784u, 841u, 900u, 961u,
    1024u, 1089u, 1156u, 1225u, 1296u, 1369u, 1444u, 1521u,
    1600u, 1681u, 1764u, 1849u, 1936u, 2025u, 2116u, 2209u,
    2304u, 2401u, 2500u, 2601u, 2704u, 2809u, 2916u, 3025u,
    3136u, 3249u, 3364u, 3481u, 3600u, 3721u, 3844u, 3969u,
    4096u, 4225u, 4356u, 4489u, 4624u, 4761u, 4900u, 5041u,
    5184u, 5329u, 5476u, 5625u, 5776u, 5929u, 6084u, 6241u,
    6400u, 6561u, 6724u, 6889u, 7056u, 7225u, 7396u, 7569u,
    7744u, 7921u, 8100u, 8281u, 8464u, 8649u, 8836u, 9025u,
    9216u, 9409u, 9604u, 9801u, 10000u, 10201u, 10404u, 10609u,
    10816u, 11025u, 11236u, 11449u, 11664u, 11881u, 12100u, 12321u,
    12544u, 12769u, 12996u, 13225u, 13456u, 13689u, 13924u, 14161u,
    14400u, 14641u, 14884u, 15129u, 15376u, 15625u, 15876u, 16129u,
    16384u, 16641u, 16900u, 17161u, 17424u, 17689u, 17956u, 18225u,
    18496u, 18769u, 19044u, 19321u, 19600u, 19881u, 20164u, 20449u,
    20736u, 21025u, 21316u, 21609u, 21904u, 22201u, 22500u, 22801u,
    23104u, 23409u, 23716u, 24025u, 24336u, 24649u, 24964u, 25281u,
    25600u, 25921u, 26244u, 26569u, 26896u, 27225u, 27556u, 27889u,
    28224u, 28561u, 28900u, 29241u, 29584u, 29929u, 30276u, 30625u,
    30976u, 31329u, 31684u, 32041u, 32400u, 32761u, 33124u, 33489u,
    33856u, 34225u, 34596u, 34969u, 35344u, 35721u, 36100u, 36481u,
    36864u, 37249u, 37636u, 38025u, 38416u, 38809u, 39204u, 39601u,
    40000u, 40401u, 40804u, 41209u, 41616u, 42025u, 42436u, 42849u,
    43264u, 43681u, 44100u, 44521u, 44944u, 45369u, 45796u, 46225u,
    46656u, 47089u, 47524u, 47961u, 48400u, 48841u, 49284u, 49729u,
    50176u, 50625u, 51076u, 51529u, 51984u, 52441u, 52900u, 53361u,
    53824u, 54289u, 54756u, 55225u, 55696u, 56169u, 56644u, 57121u,
    57600u, 58081u, 58564u, 59049u, 59536u, 60025u, 60516u, 61009u,
    61504u, 62001u, 62500u, 63001u, 63504u, 64009u, 64516u, 65025u,
};

namespace {

inline MDWord ElemType(const afMat &m) { return m.type & AF_MAT_TYPE_MASK; }
// The step counts bytes, so it is applied before the cast to words; the product is formed at
// pointer width.
inline uint32_t *Row(const afMat &m, MLong y) { return (uint32_t *)(m.data + (intptr_t)y * m.step); }

}  // namespace

/* Four pixels per step, then the rest. */
void IntegralRowPlain(const MByte *__restrict src, MLong width, const uint32_t *__restrict up,
                      uint32_t *__restrict out, const uint32_t *__restrict sqUp,
                      uint32_t *__restrict sqOut) {
  // Unsigned totals wrap modulo 2^32 without undefined behaviour. Corner differences still come
  // out right for any rectangle whose true total fits 32 bits; for squares that holds up to 66051
  // pixels of value 255.
  uint32_t run = 0, sqRun = 0;
  out[0] = 0;
  MLong x = 0;
  if (sqOut) {
    sqOut[0] = 0;
    for (; x + 4 <= width; x += 4) {
      for (MLong k = x; k < x + 4; ++k) {
        const uint32_t v = src[k];
        run += v;
        sqRun += jaf8x32fSqrTab[v];
        // up[k + 1] already covers columns 0 to k of all rows above. Pixels 3, 5 under an upper
        // row 0, 2, 6 give 0, 3 + 2 = 5, 8 + 6 = 14.
        out[k + 1] = run + up[k + 1];
        sqOut[k + 1] = sqRun + sqUp[k + 1];
      }
    }
    // At most three pixels are left: width 10 takes two groups of four, then columns 8 and 9. The
    // totals carry on from the groups.
    for (; x < width; ++x) {
      const uint32_t v = src[x];
      run += v;
      sqRun += jaf8x32fSqrTab[v];
      out[x + 1] = run + up[x + 1];
      sqOut[x + 1] = sqRun + sqUp[x + 1];
    }
    return;
  }
  for (; x + 4 <= width; x += 4)
    for (MLong k = x; k < x + 4; ++k) {
      run += src[k];
      out[k + 1] = run + up[k + 1];
    }
  for (; x < width; ++x) {
    run += src[x];
    out[x + 1] = run + up[x + 1];
  }
}

// Every check stands before the first write, so a refused call leaves both outputs unchanged, and
// the caller is not told.
MVoid IntegralWith(IntegralRowFn rowFn, const MVoid *image, MVoid *sum, MVoid *sqSum) {
  afMat srcH, sumH, sqH;
  const afMat *src = qafGetMat(image, &srcH, MNull);
  const afMat *s = qafGetMat(sum, &sumH, MNull);
  if (!src || !s) return;
  if (ElemType(*src) != AF_8U || ElemType(*s) != AF_32S) return;
  // The extra zero row and column let a rectangle at the image's edge use the same four corners as
  // any other: bottom right minus top right minus bottom left plus top left.
  if (s->cols != src->cols + 1 || s->rows != src->rows + 1) return;
  const afMat *q = MNull;
  if (sqSum) {
    q = qafGetMat(sqSum, &sqH, MNull);
    if (!q || ElemType(*q) != AF_32S || q->cols != s->cols || q->rows != s->rows) return;
  }
  /* A one-row source has a two-row sum: its step is set. */
  memset(s->data, 0, (size_t)s->cols * 4);
  // Row 0 is the upper row of the first kernel call, so it must be zero beforehand. Later rows are
  // written whole by the kernel, their column 0 included.
  if (q) memset(q->data, 0, (size_t)q->cols * 4);
  for (MLong y = 0; y < src->rows; ++y) {
    const MByte *row = src->data + (intptr_t)y * src->step;
    // Both squares pointers are null together; the kernels test only the output one.
    rowFn(row, src->cols, Row(*s, y), Row(*s, y + 1), q ? Row(*q, y) : MNull,
          q ? Row(*q, y + 1) : MNull);
  }
}

// A kernel is taken only when the build contains it and the processor reports the feature; the
// plain one needs neither.
IntegralRowFn ChooseIntegralRow(MDWord cpuFeatures) {
  if (kIntegralRowSse2 && (cpuFeatures & qm::kCpuSse2)) return kIntegralRowSse2;
  if (kIntegralRowNeon && (cpuFeatures & qm::kCpuNeon)) return kIntegralRowNeon;
  return IntegralRowPlain;
}

MVoid qafIntegral(const MVoid *image, MVoid *sum, MVoid *sqSum) {
  IntegralWith(ChooseIntegralRow(qm::ReadCpuFeatures()), image, sum, sqSum);
}

}  // namespace qsb
