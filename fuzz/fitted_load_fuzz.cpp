// Fuzzes the loads that cut or fit a JPEG on the way in and the strip
// decoder: the cropped load, the EXIF thumbnail loads (plain, fast, fitted
// into a box and its size), the fit-mode loads of every source and the
// strip decoder in bands, on arbitrary bytes. The last four bytes pick the
// road, a reference or box size of at most 128 x 128, a rectangle inside it
// and the colour. Pictures and thumbnails above 2^20 pixels are only typed,
// so a crafted size cannot exhaust memory or time (a fill makes only the
// box's part of the scaled picture, whatever its scaled size).
#include <stdint.h>

#include "component_driver.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmimgfile.h"
#include "qmstripcodec.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 20;
const MDWord kColors[] = {MPAF_RGB24_B8G8R8, MPAF_RGB16_R5G6B5, MPAF_RGB32_B8G8R8, MPAF_RGB24_R8G8B8};

// A bitmap of the box's size with planes, or without a size (planes absent).
MBITMAP Box(MDWord color, MLong w, MLong h, bool sized) {
  MBITMAP bm = {};
  bm.dwPixelArrayFormat = color;
  if (!sized) return bm;
  bm.lWidth = w;
  bm.lHeight = h;
  if (MdBitmapAlloc(&bm) != QM_OK) bm = MBITMAP{};
  return bm;
}

void Strips(hQMCM mgr, HMSTREAM s, MDWord color, MLong w, MLong h, MLong rows) {
  MSIZE out = {w, h};
  MHandle dec = nullptr;
  if (MdDecoder_Create(mgr, s, 0, &out, color, &dec) != QM_OK) return;
  MBITMAP strip = Box(color, w, rows, true);
  if (strip.pPlane[0] != nullptr) {
    for (MLong done = 0; done < h; done += rows)
      if (MdDecoder_Scanlines(dec, &strip) != QM_OK) break;
  }
  MdBitmapFree(&strip);
  MdDecoder_Destroy(dec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  const uint8_t *p = data + size - 4;
  hQMCM mgr = nullptr;
  if (QMCM_Create(nullptr, &mgr) != QM_OK) return 0;
  fuzzdrv::RegisterLibraryDecoders(mgr);
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), static_cast<MLong>(size - 4));
  MDWord info[5] = {};
  MDWord tw = 0, th = 0;
  MdImgGetJPEGThumbSize(mgr, s, &tw, &th);
  if (s != nullptr && MdGetImgFileInfo(mgr, s, info) == QM_OK &&
      static_cast<uint64_t>(info[2]) * info[3] <= kMaxPixels && static_cast<uint64_t>(tw) * th <= kMaxPixels) {
    const MLong w = 1 + (p[0] & 127), h = 1 + (p[1] & 127);
    const MDWord color = kColors[p[2] & 3];
    const bool sized = (p[2] >> 2) & 1;
    const MLong mode = -15 + ((p[2] >> 3) % 5);
    MBITMAP bm = Box(color, w, h, sized);
    switch (p[3] & 7) {
      case 0: {
        // A rectangle inside the reference from the top bits of the sizes.
        const MLong l = (p[0] >> 7) * w / 3, t = (p[1] >> 7) * h / 3;
        MRECT r = {l, t, w - (p[3] >> 3 & 3) * (w - l) / 4, h - (p[3] >> 5) * (h - t) / 8};
        MdBitmapLoadFilewithCropEx(mgr, s, 2 * w, 2 * h, &r, &bm);
        break;
      }
      case 1: MdBitmapLoadJPEGThumbEx(mgr, s, &bm, 0); break;
      case 2: MdBitmapLoadFastEx(mgr, s, 0, &bm, 0); break;
      case 3: MdImgGetJPEGThumb(mgr, s, &bm, mode > -12 ? -12 : mode, p[3] >> 3 & 1); break;
      case 4:
        if (bm.pPlane[0] != nullptr) MdBitmapLoadWithFitMode(mgr, s, 0, &bm, mode, (p[3] >> 3) % 3);
        break;
      case 5:
        if (bm.pPlane[0] != nullptr) MdImgGetJPGBitmapWithFitMode(mgr, s, &bm, mode, p[3] >> 3 & 1);
        break;
      default: Strips(mgr, s, color, w, h, 1 + (p[3] >> 3)); break;
    }
    MdBitmapFree(&bm);
  }
  if (s != nullptr) MStreamClose(s);
  QMCM_Destroy(mgr);
  return 0;
}
