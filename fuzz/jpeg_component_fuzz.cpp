// Fuzzes the JPEG decoder component: Init, its properties, a region and a
// scale from the input's first bytes, then the block decode into planes of
// the sizes it reports (images above 2^22 pixels are not decoded).
#include "component_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  // The low two bits of the fourth byte pick a scale of 1, 2, 4 or 8: a byte of 6 gives 1 << 2 =
  // 4.
  const uint8_t choice = data[0], rx = data[1], ry = data[2], scale = static_cast<uint8_t>(1u << (data[3] & 3));
  data += 4;
  size -= 4;
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), static_cast<MLong>(size));
  if (s == nullptr) return 0;
  {
    // The inner block ends the component's lifetime before the stream it was initialised on is
    // closed.
    fuzzdrv::Comp c(MDecoder_QJL2Create);
    if (c.h != nullptr && c.ops()->Init(c.h, s) == 0) {
      fuzzdrv::AskAll(c);
      MLong wh[2] = {0, 0};
      c.Get(2, wh, 8);
      if (int64_t(wh[0]) * wh[1] <= fuzzdrv::kMaxPixels) {
        MLong region[4] = {0, 0, wh[0], wh[1]};
        if (choice & 1) {
          // The modulus is one more than the side, so an edge can lie on the far border, and left
          // may pass right: width 10 and rx 21 give left 10 and right 0.
          region[0] = rx % (wh[0] + 1);
          region[1] = ry % (wh[1] + 1);
          region[2] = wh[0] - (rx / 2) % (wh[0] + 1);
          region[3] = wh[1] - (ry / 2) % (wh[1] + 1);
          c.Set(0x1006, region, 16);
        }
        // Far edges round up and near edges round down, so partly covered samples count: 3 to 10
        // at scale 4 gives 3 - 0 = 3.
        MLong want[2] = {(region[2] + scale - 1) / scale - region[0] / scale,
                         (region[3] + scale - 1) / scale - region[1] / scale};
        c.Set(0x1007, want, 8);
        MLong sizes[3] = {0, 0, 0}, pitches[3] = {0, 0, 0};
        if (c.Get(0x1504, sizes, 12) == 0 && c.Get(0x1505, pitches, 12) == 0) {
          std::vector<MByte> planes[3];
          MByte *p[3] = {nullptr, nullptr, nullptr};
          for (int i = 0; i < 3; ++i) {
            // The extra byte gives a plane of size 0 a real allocation, though its pointer is
            // still passed as null.
            planes[i].resize(static_cast<size_t>(sizes[i]) + 1);
            p[i] = sizes[i] > 0 ? planes[i].data() : nullptr;
          }
          // The top bit of the first byte asks for a second decode on the same component, without
          // a new Init.
          for (int pass = 0; pass < 1 + (choice >> 7); ++pass) {
            MLong first = 0, count = 1;
            c.ops()->Scanlines.Decode(c.h, p, pitches, &first, &count);
          }
        }
      }
    }
  }
  MStreamClose(s);
  return 0;
}
