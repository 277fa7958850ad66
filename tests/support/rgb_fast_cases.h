// rgb_fast_cases.h - tables of whole-image conversions for the RGB-side
// fast families: each case run on a generic-only handle, on the C
// references and on the CPU's variants, with the bytes compared; and the
// slot a selector picks for a handle's instance of one block mode.
#ifndef QM_TESTS_SUPPORT_RGB_FAST_CASES_H
#define QM_TESTS_SUPPORT_RGB_FAST_CASES_H

#include <string>
#include <vector>

#include "support/pp_fast.h"

namespace qmtest {

struct WholeCase {
  MDWord src, dst;
  MLong orientation, resample;
  int sw, sh, dw, dh;
  MLong dither = 0;
  MLong blockMode = 256;
};

// The same case in all eight orientations (destination sides exchanged
// for swapped axes).
std::vector<WholeCase> EveryOrientation(const WholeCase &c);

// Runs each case three ways on a random source. `refMatchesGeneric`: the C
// references must give the generic kernel's bytes too (else only the
// variants are compared with the references).
void ExpectWholeImages(const std::vector<WholeCase> &cases, bool refMatchesGeneric);

// The slot `selector` picks for rectangle `rect` on the instance of
// `blockMode` (1, 2, 3) of a handle built for the case (-1: refused).
typedef MPPSlotChoice (*SlotFn)(const MRECT *rect, const MPPContext *ctx);
int SlotOf(SlotFn selector, const WholeCase &c, const MRECT &rect);

std::string Describe(const WholeCase &c);

}  // namespace qmtest

#endif
