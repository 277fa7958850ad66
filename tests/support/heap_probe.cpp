// heap_probe.cpp - the largest block a memory handle can give.
#include "support/heap_probe.h"

#include "qmmem.h"

namespace qmtest {

MDWord LargestHeapBlock(MHandle heap, MDWord limit) {
  MDWord lo = 0, hi = limit;
  while (lo < hi) {
    const MDWord mid = (lo + hi + 1) / 2;
    MVoid *p = MMemAlloc(heap, mid);
    if (p != MNull) {
      MMemFree(heap, p);
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

}  // namespace qmtest
