// The check of the fuzz targets: a property that fails aborts the run with
// the line it stands on, so the crash report says which one.
#ifndef FUZZ_FUZZ_CHECK_H
#define FUZZ_FUZZ_CHECK_H

#include <stdio.h>
#include <stdlib.h>

#define Check(ok) FuzzCheckAt((ok), __LINE__)

static inline void FuzzCheckAt(bool ok, int line) {
  if (ok) return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}

#endif  // FUZZ_FUZZ_CHECK_H
