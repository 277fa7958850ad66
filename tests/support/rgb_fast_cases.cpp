/*
 * Runs tables of whole-image conversions through three kernel choices and checks that the bytes
 * agree. EveryOrientation expands one case into eight, ExpectWholeImages converts and compares
 * each case, and Describe labels the failures. SlotOf instead builds a handle without converting
 * anything and asks a selector about its context.
 */
#include "support/rgb_fast_cases.h"

#include <gtest/gtest.h>

namespace qmtest {

std::vector<WholeCase> EveryOrientation(const WholeCase &c) {
  std::vector<WholeCase> out;
  for (MLong o = 0; o < 8; ++o) {
    WholeCase k = c;
    k.orientation = o;
    // Odd orientations swap the axes: a 40x30 destination becomes 30x40. Reading from c keeps the
    // first assignment from spoiling the second.
    if (o & 1) k.dw = c.dh, k.dh = c.dw;
    out.push_back(k);
  }
  return out;
}

std::string Describe(const WholeCase &c) {
  return FormatName(c.src) + " -> " + FormatName(c.dst) + " orientation " + std::to_string(c.orientation) +
         " resample " + std::to_string(c.resample) + " " + std::to_string(c.sw) + "x" + std::to_string(c.sh) +
         " -> " + std::to_string(c.dw) + "x" + std::to_string(c.dh) + " dither " + std::to_string(c.dither) +
         " mode " + std::to_string(c.blockMode);
}

void ExpectWholeImages(const std::vector<WholeCase> &cases, bool refMatchesGeneric) {
  uint32_t seed = 11;
  for (const WholeCase &c : cases) {
    PPImage src(c.src, c.sw, c.sh);
    // Each case gets its own seed, the first being 12, so inserting a case changes the sources of
    // those after it.
    src.Randomise(++seed);
    // Equal fills make bytes that no run writes compare equal, while a stray write in one run
    // shows up unless it stores 7.
    PPImage generic(c.dst, c.dw, c.dh, 7), ref(c.dst, c.dw, c.dh, 7), fast(c.dst, c.dw, c.dh, 7);
    MPPParam p = FastParams(c.resample, c.orientation, c.blockMode);
    p.lDither = c.dither;
    const ThreeWays t = ConvertThreeWays(generic, ref, fast, src, p);
    // ASSERT_EQ returns from the function, so a failed conversion also skips the remaining cases;
    // a byte mismatch below does not.
    ASSERT_EQ(t.rcGeneric, 0) << Describe(c);
    ASSERT_EQ(t.rcRef, 0) << Describe(c);
    ASSERT_EQ(t.rcFast, 0) << Describe(c);
    if (refMatchesGeneric) {
      EXPECT_TRUE(ref.SameBytes(generic)) << Describe(c) << ": " << ref.FirstDifference(generic);
    }
    EXPECT_TRUE(fast.SameBytes(ref)) << Describe(c) << ": " << fast.FirstDifference(ref);
  }
}

int SlotOf(SlotFn selector, const WholeCase &c, const MRECT &rect) {
  MPPParam p = FastParams(c.resample, c.orientation, c.blockMode);
  p.lDither = c.dither;
  MPPHandle *h = CreateHandle(c.dst, c.dw, c.dh, c.src, c.sw, c.sh, p, 0);
  // -2 marks a handle that could not be created, distinct from a selector's refusal.
  if (h == nullptr) return -2;
  // The slot is copied out before the handle that owns the context is destroyed.
  const int slot = selector(&rect, h->pInst1x1->pContext).slot;
  MPPDestroy(h);
  return slot;
}

}  // namespace qmtest
