// Fuzzes the image load with every decoder component of the library
// registered: arbitrary bytes into 24-bit B,G,R and planar 4:2:0 bitmaps of
// at most 256 x 256 (the last two bytes pick the size; 0 takes the image's
// when it fits), then JPEGs in stripes through zoom mode into buffers of
// exactly each stripe's size (left and right moving, odd origins). Images
// above 2^20 pixels are only typed, so a crafted size cannot exhaust memory
// or time.
#include <stdint.h>

#include <initializer_list>
#include <vector>

#include "component_driver.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 20;

// Stripes of the output picture w x h in a format of one plane or of
// I420, each into its own buffers of exactly its size.
void Stripes(hQMCM mgr, HMSTREAM s, MLong w, MLong h, MDWord format, MLong rows) {
  MHandle dec = nullptr;
  MStreamSeek(s, STREAM_BEGIN, 0);
  if (MCodec_DecodeCreate(mgr, s, 0, &dec) != QM_OK) return;
  MLong region[4] = {0, 0, w, h}, size[2] = {w, h}, mode = 2;
  MDWord old = MdUtilPixelFormatNew2Old(format);
  if (MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, region, 16) == QM_OK &&
      MCodec_SetProp(dec, CODEC_PROP_OUTPUT_SIZE, size, 8) == QM_OK &&
      MCodec_SetProp(dec, CODEC_PROP_RESAMPLE_MODE, &mode, 4) == QM_OK &&
      MCodec_SetProp(dec, CODEC_PROP_OUTPUT_FORMAT, &old, 4) == QM_OK) {
    const bool planar = format == MPAF_YUV_PLANAR_420;
    for (MLong top = 0; top < h; top += rows) {
      const MLong left = (top * 7) % (w / 2 + 1), bottom = top + rows < h ? top + rows : h;
      const MLong sw = w - left, sh = bottom - top, cw = (sw + 1) / 2, ch = (sh + 1) / 2;
      std::vector<MByte> luma(static_cast<size_t>(sw) * sh * (planar ? 1 : 3)), u(planar ? cw * ch : 1), v(u.size());
      MByte *planes[3] = {luma.data(), planar ? u.data() : nullptr, planar ? v.data() : nullptr};
      MLong pitches[3] = {planar ? sw : 3 * sw, planar ? cw : 0, planar ? cw : 0};
      MLong r[4] = {left, top, w, bottom}, first = top, count = sh;
      if (MCodec_SetProp(dec, CODEC_PROP_ZOOM_REGION, r, 16) != QM_OK) break;
      MCodec_DecodeScanlines(dec, planes, pitches, &first, &count);
    }
  }
  MCodec_Destroy(dec);
}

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
      const MLong ow = bm.lWidth > 0 ? bm.lWidth : 64, oh = bm.lHeight > 0 ? bm.lHeight : 48;
      MdBitmapFree(&bm);
      // A few stripes per input, in one of the two formats.
      if (info[0] == FILETYPE_JPEG && (format == MPAF_YUV_PLANAR_420) == ((h & 1) != 0))
        Stripes(mgr, s, ow, oh, format, oh / 4 + 1 + w % 8);
    }
  }
  MStreamClose(s);
  QMCM_Destroy(mgr);
  return 0;
}
