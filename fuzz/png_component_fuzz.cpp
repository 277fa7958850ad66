// Fuzzes the PNG decoder component: Init, its properties, every row of
// every pass, optionally shrunk first (images above 2^22 pixels are not
// decoded).
#include "component_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzdrv::WithRowDecoder(MDecoder_PNGCreate, data, size, [](fuzzdrv::Comp &c, uint8_t) {
    MLong passes = 1;
    c.Get(0x1401, &passes, 4);
    fuzzdrv::DecodeRows(c, 32, passes > 7 ? 7 : passes, 1);
  });
}
