// Fuzzes the GIF decoder component: Init, its properties (frame count,
// loop count, frame records), then each frame's rows one at a time or in
// runs at the decoder's stride, optionally shrunk (screens above 2^22
// pixels are not decoded).
#include "component_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data + 1), static_cast<MLong>(size - 1));
  if (s == nullptr) return 0;
  {
    fuzzdrv::Comp c(MDecoder_GIFCreate);
    if (c.h != nullptr && c.ops()->Init(c.h, s) == 0) {
      fuzzdrv::AskAll(c);
      MLong wh[2] = {0, 0};
      c.Get(2, wh, 8);
      if (int64_t(wh[0]) * wh[1] <= fuzzdrv::kMaxPixels) {
        if (choice & 1) {
          MLong small[2] = {1 + (choice >> 1) % 64, 1 + (choice >> 3) % 64};
          c.Set(0x1007, small, 8);
        }
        MLong frames = 0;
        c.Get(0x1306, &frames, 4);
        for (MLong f = 0; f < frames && f < 8; ++f) {
          c.Set(0x1301, &f, 4);
          fuzzdrv::AskAll(c);
          fuzzdrv::DecodeRows(c, 8, 1, (choice & 2) ? 3 : 1);
        }
      }
    }
  }
  MStreamClose(s);
  return 0;
}
