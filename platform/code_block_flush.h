// Making freshly written machine code visible to instruction fetch. Only
// targets whose instruction cache is not coherent with data writes need work.
#ifndef QM_PLATFORM_CODE_BLOCK_FLUSH_H
#define QM_PLATFORM_CODE_BLOCK_FLUSH_H

#include <stddef.h>

namespace qm {

// Flushes the data cache and invalidates the instruction cache over
// [start, start + size); nothing on targets that keep them coherent.
void FlushInstructionCache(void *start, size_t size);

} // namespace qm

#endif // QM_PLATFORM_CODE_BLOCK_FLUSH_H
