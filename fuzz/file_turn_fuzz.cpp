// Fuzzes the JPEG file operations that write a new file: the turn and
// mirror (on the compressed blocks through the transform component when
// the picture is a whole number of MCUs, else decoded and encoded again,
// with the EXIF thumbnail turned too), the resize within a byte budget and
// the JPEG crop into a JPEG, PNG or BMP file, all into growing memory
// streams. The last three bytes pick the operation, its code, sizes and
// rectangle. Pictures and thumbnails above 2^16 pixels are only typed, so
// that each run stays within a few milliseconds (a resize tries up to six
// encodes).
#include <stdint.h>

#include "component_driver.h"
#include "qmcodec.h"
#include "qmimgfile.h"

extern "C" MRESULT QPL_RegisterComponents(hQMCM manager);

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 16;
const MLong kTurns[][2] = {{90, 0}, {180, 0}, {270, 0}, {0, 1}, {0, 2}, {90, 1}, {90, 2}, {270, 1}};
const MDWord kCropTypes[] = {FILETYPE_JPEG, FILETYPE_PNG, FILETYPE_BMP, FILETYPE_JPEG};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const uint8_t *p = data + size - 3;
  hQMCM mgr = nullptr;
  if (QMCM_Create(nullptr, &mgr) != QM_OK) return 0;
  fuzzdrv::RegisterLibraryDecoders(mgr);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, MEncoder_QJL2Create);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_PNG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_PNG, 3, MEncoder_PNGCreate);
  QPL_RegisterComponents(mgr);
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), static_cast<MLong>(size - 3));
  HMSTREAM t = MStreamOpenFromMemoryBlock(nullptr, 0);
  MDWord info[5] = {};
  MDWord tw = 0, th = 0;
  MdImgGetJPEGThumbSize(mgr, s, &tw, &th);
  if (s != nullptr && t != nullptr && MdGetImgFileInfo(mgr, s, info) == QM_OK &&
      static_cast<uint64_t>(info[2]) * info[3] <= kMaxPixels && static_cast<uint64_t>(tw) * th <= kMaxPixels) {
    const MLong w = 1 + (p[1] & 63), h = 1 + (p[2] & 63);
    switch (p[0] & 3) {
      case 0:
      case 1: MdFileRotateFlip(mgr, s, t, kTurns[p[0] >> 2 & 7][0], kTurns[p[0] >> 2 & 7][1]); break;
      case 2: MdFileResizeStream(mgr, s, w, h, (p[0] >> 2) * 64, t); break;
      default: {
        const MLong l = (p[1] >> 6) * w / 4, top = (p[2] >> 6) * h / 4;
        MRECT r = {l, top, w, h};
        MdBitmapJpgFileCrop(mgr, s, w, h, &r, kCropTypes[p[0] >> 2 & 3], t);
        break;
      }
    }
  }
  if (t != nullptr) MStreamClose(t);
  if (s != nullptr) MStreamClose(s);
  QMCM_Destroy(mgr);
  return 0;
}
