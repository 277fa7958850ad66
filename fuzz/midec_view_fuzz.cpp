// Fuzzes the decoder interface's direct mode over the JPEG decoder: arbitrary
// bytes read as a JPEG at an output size, quarter turn, mirror and colour
// picked by the last four bytes, first in bands of 16 rows over the whole
// output, then as a region of half the output at an offset (which reuses the
// last band's decode buffer where they overlap). Images above 2^16 pixels are
// only opened, so a crafted size cannot exhaust memory or time and every run
// stays short.
#include <stdint.h>

#include "component_driver.h"
#include "imaging/bitmap_transform.h"
#include "qmbitmap.h"
#include "qmcodec.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 16;
const MDWord kColors[] = {MPAF_RGB24_B8G8R8, MPAF_YUV_PLANAR_420, MPAF_GRAY8, MPAF_RGB16_R5G6B5};

MRESULT Set4(MHandle h, MDWord id, MLong v) { return MIDec_SetProp(h, id, &v, 4); }

// The region's rows in bands of `rows` into a bitmap of its size.
void ReadRegion(MHandle h, const MRECT &z, MDWord color, MLong rows) {
  if (MIDec_SetProp(h, CODEC_PROP_ZOOM_REGION, const_cast<MRECT *>(&z), 16) != QM_OK) return;
  MBITMAP bm = {};
  bm.dwPixelArrayFormat = color;
  bm.lWidth = z.right - z.left;
  bm.lHeight = z.bottom - z.top;
  if (MdBitmapAlloc(&bm) != QM_OK) return;
  for (MLong top = 0; top < bm.lHeight; top += rows) {
    const MRECT at = {0, top, bm.lWidth, top + 1};
    MByte *planes[3];
    BitmapRectPlanes(&bm, &at, planes);
    MLong first = top, count = rows;
    if (MIDec_Scanlines(h, planes, bm.lPitch, &first, &count) != QM_OK) break;
  }
  MdBitmapFree(&bm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  const uint8_t *p = data + size - 4;
  hQMCM mgr = nullptr;
  if (QMCM_Create(nullptr, &mgr) != QM_OK) return 0;
  fuzzdrv::RegisterLibraryDecoders(mgr);
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), static_cast<MLong>(size - 4));
  MHandle h = nullptr;
  MLong wh[2] = {0, 0};
  if (s != nullptr && MIDec_Create(mgr, s, FILETYPE_JPEG, &h) == QM_OK &&
      MIDec_GetProp(h, CODEC_PROP_IMAGE_SIZE, wh, 8) == QM_OK && wh[0] > 0 && wh[1] > 0 &&
      static_cast<uint64_t>(wh[0]) * static_cast<uint64_t>(wh[1]) <= kMaxPixels) {
    // Output 1/8 to 8/8 of the image on each side, at least 1.
    MLong out[2] = {wh[0] * (1 + (p[0] & 7)) / 8, wh[1] * (1 + ((p[0] >> 3) & 7)) / 8};
    if (out[0] < 1) out[0] = 1;
    if (out[1] < 1) out[1] = 1;
    const MDWord color = kColors[p[2] & 3];
    MIDec_SetProp(h, CODEC_PROP_OUTPUT_SIZE, out, 8);
    Set4(h, CODEC_PROP_OUTPUT_FORMAT, static_cast<MLong>(color));
    Set4(h, CODEC_PROP_RESAMPLE_MODE, (p[2] >> 2) & 1 ? 1 : 2);
    Set4(h, CODEC_PROP_ROTATION, (p[1] & 3) * 90);
    Set4(h, CODEC_PROP_MIRROR, ((p[1] >> 2) & 3) % 3);
    MLong now[2] = {1, 1};
    MIDec_GetProp(h, CODEC_PROP_OUTPUT_SIZE, now, 8);
    ReadRegion(h, MRECT{0, 0, now[0], now[1]}, color, 16);
    const MLong w = now[0] / 2 > 0 ? now[0] / 2 : 1, hh = now[1] / 2 > 0 ? now[1] / 2 : 1;
    const MLong dx = p[3] & 15, dy = p[3] >> 4;
    if (dx + w <= now[0] && dy + hh <= now[1]) ReadRegion(h, MRECT{dx, dy, dx + w, dy + hh}, color, hh);
  }
  MIDec_Destroy(h);
  MStreamClose(s);
  QMCM_Destroy(mgr);
  return 0;
}
