/*
 * Maps whole pages and makes the first or last one inaccessible, then places the buffer directly
 * against it. Only the guarded side is exact; the other side may have slack up to a page boundary.
 */
#include "support/guard_page.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qmtest {

size_t GuardedBuffer::PageSize() {
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096u;
}

GuardedBuffer::GuardedBuffer(size_t size, Placement placement) : size_(size) {
  const size_t page = PageSize();
  // With 4096-byte pages, 5000 bytes need 2 data pages and a third as guard; at the end placement
  // data starts at offset 8192 - 5000 = 3192.
  const size_t dataPages = (size + page - 1) / page;
  mapSize_ = (dataPages + 1) * page;
  void *m = mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) {
    mapSize_ = 0;
    return;
  }
  map_ = static_cast<uint8_t *>(m);
  if (placement == kEndAtGuard) {
    uint8_t *guard = map_ + dataPages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) return;
    data_ = guard - size;
  } else {
    if (mprotect(map_, page, PROT_NONE) != 0) return;
    data_ = map_ + page;
  }
}

GuardedBuffer::~GuardedBuffer() {
  if (map_ != nullptr) munmap(map_, mapSize_);
}

void GuardedBuffer::Fill(const void *src, size_t n) {
  if (data_ == nullptr) return;
  memcpy(data_, src, n < size_ ? n : size_);
}

}  // namespace qmtest
