// heap_probe.h - what a memory handle can still give, for tests that check a
// failed or finished operation leaves a heap as it found it.
#ifndef QM_TESTS_SUPPORT_HEAP_PROBE_H
#define QM_TESTS_SUPPORT_HEAP_PROBE_H

#include "qmcomdef.h"

namespace qmtest {

// The size of the largest block MMemAlloc(heap, ...) gives at this moment, at
// most `limit` bytes (found by bisection; the heap is left as it was).
MDWord LargestHeapBlock(MHandle heap, MDWord limit);

}  // namespace qmtest

#endif
