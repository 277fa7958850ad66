/*
 * qaf_memory.cpp - the smile and blink engines' aligned blocks over the
 * face engine's aligned allocator.
 */
#include "smileblink/core/qaf_memory.h"

#include <stdint.h>

#include "face/core/af_memory.h"

namespace qsb {

// Routes allocation and freeing through thin hooks to the face engine's allocator. qafFree adds an
// alignment check, and SramAlloc tries two handles and marks which one served.
MVoid *qicvDefaultAlloc(MDWord size, MHandle mem) { return fpaf_afAlloc(size, mem); }

MLong qicvDefaultFree(MVoid *block, MHandle mem) {
  fpaf_afFree(&block, mem);
  return 0;
}

MVoid *qicvAllocEx(MDWord size, MHandle mem) { return qicvDefaultAlloc(size, mem); }

MLong qicvFreeEx(MVoid *block, MHandle mem) { return qicvDefaultFree(block, mem); }

MVoid *qafAlloc(MDWord size, MHandle mem) { return qicvAllocEx(size, mem); }

MLong qafFree(MVoid **block, MHandle mem) {
  if (!block || !*block) return 0;
  // Checked before the pointer is cleared, so a refused block stays with the caller.
  if (((uintptr_t)*block & (AF_ALLOC_ALIGN - 1)) != 0) return -1;
  MVoid *p = *block;
  *block = MNull;
  return qicvFreeEx(p, mem);
}

MVoid *SramAlloc(MDWord size, MHandle fallback, MHandle preferred) {
  // Keeps size + 1 within the limit and from wrapping to 0.
  if (size >= AF_ALLOC_MAX) return MNull;
  MByte *block = (MByte *)qafAlloc(size + 1, preferred);
  if (block) {
    // Free the block by this address: one byte further on is misaligned, and qafFree would return
    // -1.
    block[0] = 1;
    return block;
  }
  block = (MByte *)qafAlloc(size + 1, fallback);
  if (block) block[0] = 0;
  return block;
}

}  // namespace qsb
