#include "platform/code_block_flush.h"

#if defined(__arm__) && defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qm {

void FlushInstructionCache(void *start, size_t size) {
#if defined(__arm__) && defined(__linux__)
  // The kernel's ARM-private cacheflush call (0xF0002): start, end, flags 0.
  char *begin = static_cast<char *>(start);
  syscall(0xF0002, begin, begin + size, 0);
#elif defined(__aarch64__)
  char *begin = static_cast<char *>(start);
  __builtin___clear_cache(begin, begin + size);
#else
  // x86 keeps instruction fetch coherent with stores.
  (void)start;
  (void)size;
#endif
}

} // namespace qm
