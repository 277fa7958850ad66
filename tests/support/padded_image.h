// padded_image.h - converter test images whose rows are longer than they
// need and whose planes end at (or start after) a guard page, and the small
// generator the randomised variant tests draw from.
#ifndef QM_TESTS_SUPPORT_PADDED_IMAGE_H
#define QM_TESTS_SUPPORT_PADDED_IMAGE_H

#include <stdint.h>
#include <string.h>

#include <memory>

#include "support/guard_page.h"
#include "support/pp_images.h"

namespace qmtest {

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return s;
  }
  int Below(int n) { return (int)(Next() % (uint32_t)n); }
};

// An image of `w` x `h` pixels whose rows are `pad` bytes longer than they
// need, each plane ending at (or starting after) a guard page.
struct PaddedImage {
  qmtest::PlaneLayout layout;
  std::unique_ptr<GuardedBuffer> buf[3];
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  PaddedImage(MDWord fmt, int w, int h, int pad, GuardedBuffer::Placement where, uint32_t seed) {
    layout = qmtest::LayoutOf(fmt, w, h);
    Rng fill = {seed | 1u};
    for (int p = 0; p < layout.count; ++p) {
      const long pitch = layout.bytes[p] + pad;
      const size_t n = (size_t)(pitch * (layout.rows[p] - 1) + layout.bytes[p]);
      buf[p].reset(new GuardedBuffer(n, where));
      for (size_t i = 0; i < n; ++i) buf[p]->data()[i] = seed ? (uint8_t)fill.Next() : 0xA5;
      pitches[p] = (MLong)pitch;
    }
    planes[0] = buf[0]->data();
    if (layout.count == 3) {
      planes[1] = buf[1]->data();
      planes[2] = buf[2]->data();
    } else if (layout.count == 2) {
      const bool vFirst = fmt == 0x70000002u;
      planes[1] = buf[1]->data() + (vFirst ? 1 : 0);
      planes[2] = buf[1]->data() + (vFirst ? 0 : 1);
      pitches[2] = pitches[1];
    }
  }
  bool Same(const PaddedImage &o) const {
    for (int p = 0; p < layout.count; ++p)
      if (memcmp(buf[p]->data(), o.buf[p]->data(), buf[p]->size()) != 0) return false;
    return true;
  }
};

}  // namespace qmtest

#endif
