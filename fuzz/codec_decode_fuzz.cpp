// Fuzzes decoder creation and decoding through the decoder front end with
// every decoder component of the library registered: properties, GIF frame
// records, rows (or one block) converted to B, G, R. Images above 2^16
// pixels are opened but not decoded, so a crafted size cannot exhaust
// memory or time.
#include <stdint.h>

#include <vector>

#include "component_driver.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmgif.h"

namespace {

constexpr int64_t kMaxPixels = int64_t(1) << 16;

void DecodeAll(MHandle h, MLong w, MLong rows, bool gif) {
  const MLong pitch = (3 * w + 3) / 4 * 4;
  std::vector<MByte> out(static_cast<size_t>(pitch) * static_cast<size_t>(rows > 0 ? rows : 1));
  MDWord bgr = 2;
  MCodec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &bgr, 4);
  for (int frame = 0; frame < (gif ? 3 : 1); ++frame) {
    if (gif) {
      MLong index = frame;
      MCodec_SetProp(h, CODEC_PROP_GIF_FRAME_INDEX, &index, 4);
      GifFrameInfo info;
      if (MCodec_GetProp(h, CODEC_PROP_GIF_FRAME_INFO, &info, sizeof info) != QM_OK) return;
    }
    // Rows one call each (a block decoder gives its region in the first);
    // interlaced files deliver up to seven passes.
    for (MLong k = 0; k < 7 * rows + 1; ++k) {
      MByte *planes[3] = {out.data(), nullptr, nullptr};
      MLong pitches[3] = {pitch, 0, 0};
      MLong first = 0, count = 1;
      if (MCodec_DecodeScanlines(h, planes, pitches, &first, &count) != QM_OK) break;
      if (count > 1) break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  hQMCM mgr = nullptr;
  if (QMCM_Create(nullptr, &mgr) != QM_OK) return 0;
  fuzzdrv::RegisterLibraryDecoders(mgr);
  HMSTREAM s = MStreamOpenFromMemoryBlock(size ? (MVoid *)data : (MVoid *)"", (MLong)size);
  MHandle h = nullptr;
  if (s != nullptr && MCodec_DecodeCreate(mgr, s, 0, &h) == QM_OK) {
    MLong dims[2] = {0, 0};
    MCodec_GetProp(h, CODEC_PROP_IMAGE_SIZE, dims, sizeof dims);
    MDWord palette[256];
    MCodec_GetProp(h, CODEC_PROP_PALETTE, palette, sizeof palette);
    GifGlobalInfo g;
    const bool gif = MCodec_GetProp(h, CODEC_PROP_GIF_GLOBAL_INFO, &g, sizeof g) == QM_OK;
    if (dims[0] > 0 && dims[1] > 0 && int64_t(dims[0]) * dims[1] <= kMaxPixels) DecodeAll(h, dims[0], dims[1], gif);
    MCodec_Destroy(h);
  }
  MStreamClose(s);
  QMCM_Destroy(mgr);
  return 0;
}
