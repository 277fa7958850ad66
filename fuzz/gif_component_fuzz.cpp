// Fuzzes the GIF decoder component: Init, its properties (frame count,
// loop count, frame records), then each frame's rows one at a time or in
// runs at the decoder's stride, optionally shrunk (screens above 2^22
// pixels are not decoded).
#include "component_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzdrv::WithRowDecoder(MDecoder_GIFCreate, data, size, [](fuzzdrv::Comp &c, uint8_t choice) {
    MLong frames = 0;
    c.Get(0x1306, &frames, 4);
    for (MLong f = 0; f < frames && f < 8; ++f) {
      c.Set(0x1301, &f, 4);
      fuzzdrv::AskAll(c);
      fuzzdrv::DecodeRows(c, 8, 1, (choice & 2) ? 3 : 1);
    }
  });
}
