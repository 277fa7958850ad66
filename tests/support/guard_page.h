// guard_page.h - test buffers that sit against an inaccessible page, so that
// any read or write one byte past the end (or before the start) of the buffer
// faults at once, on the host and under qemu-arm alike, with or without ASan.
#ifndef QM_TESTS_SUPPORT_GUARD_PAGE_H
#define QM_TESTS_SUPPORT_GUARD_PAGE_H

#include <stddef.h>
#include <stdint.h>

namespace qmtest {

class GuardedBuffer {
 public:
  enum Placement {
    kEndAtGuard,     // the last byte of the buffer is the last byte before a guard page
    kStartAfterGuard  // the first byte of the buffer is the first byte after a guard page
  };

  // Maps enough pages for `size` bytes plus one guard page on the chosen side.
  // data() is null when the mapping failed; a size of 0 gives a pointer right
  // at the guard (any access faults).
  explicit GuardedBuffer(size_t size, Placement placement = kEndAtGuard);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer &) = delete;
  GuardedBuffer &operator=(const GuardedBuffer &) = delete;

  uint8_t *data() const { return data_; }
  size_t size() const { return size_; }
  // Copies `n` bytes (at most size()) into the start of the buffer.
  void Fill(const void *src, size_t n);

  static size_t PageSize();

 private:
  uint8_t *map_ = nullptr;
  size_t mapSize_ = 0;
  uint8_t *data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qmtest

#endif
