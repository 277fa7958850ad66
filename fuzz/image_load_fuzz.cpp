// Fuzzes the image load with every decoder component of the library
// registered: arbitrary bytes into 24-bit B,G,R and planar 4:2:0 bitmaps of
// at most 256 x 256 (the last two bytes pick the size; 0 takes the image's
// when it fits). Images above 2^20 pixels are only typed, so a crafted
// size cannot exhaust memory or time.
#include <stdint.h>

#include <initializer_list>

#include "component_driver.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  hQMCM mgr = nullptr;
  if (QMCM_Create(nullptr, &mgr) != QM_OK) return 0;
  fuzzdrv::RegisterLibraryDecoders(mgr);
  const MLong w = data[size - 2], h = data[size - 1];
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), static_cast<MLong>(size - 2));
  MDWord info[5] = {};
  if (s != nullptr && MdGetImgFileInfo(mgr, s, info) == QM_OK &&
      static_cast<uint64_t>(info[2]) * info[3] <= kMaxPixels) {
    const bool fits = info[2] <= 256 && info[3] <= 256;
    for (MDWord format : {MPAF_RGB24_B8G8R8, MPAF_YUV_PLANAR_420}) {
      MBITMAP bm = {};
      bm.dwPixelArrayFormat = format;
      bm.lWidth = (w == 0 || h == 0) && !fits ? 64 : w;
      bm.lHeight = (w == 0 || h == 0) && !fits ? 48 : h;
      MdBitmapLoad(mgr, s, 0, &bm);
      MdBitmapFree(&bm);
    }
  }
  MStreamClose(s);
  QMCM_Destroy(mgr);
  return 0;
}
