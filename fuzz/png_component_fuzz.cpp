// Fuzzes the PNG decoder component: Init, its properties, every row of
// every pass, optionally shrunk first (images above 2^22 pixels are not
// decoded).
#include "component_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data + 1), static_cast<MLong>(size - 1));
  if (s == nullptr) return 0;
  {
    fuzzdrv::Comp c(MDecoder_PNGCreate);
    if (c.h != nullptr && c.ops()->Init(c.h, s) == 0) {
      fuzzdrv::AskAll(c);
      MLong wh[2] = {0, 0};
      c.Get(2, wh, 8);
      if (int64_t(wh[0]) * wh[1] <= fuzzdrv::kMaxPixels) {
        if (choice & 1) {
          MLong small[2] = {1 + (choice >> 1) % 64, 1 + (choice >> 3) % 64};
          c.Set(0x1007, small, 8);
        }
        MLong passes = 1;
        c.Get(0x1401, &passes, 4);
        fuzzdrv::DecodeRows(c, 32, passes > 7 ? 7 : passes, 1);
      }
    }
  }
  MStreamClose(s);
  return 0;
}
