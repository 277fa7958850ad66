// component_driver.h - drives a decoder component over arbitrary bytes the
// way the front ends do: Init, every property it answers, a region and a
// scale, then its rows or its block. Images declared above 2^22 pixels are
// not decoded.
#ifndef QM_FUZZ_COMPONENT_DRIVER_H
#define QM_FUZZ_COMPONENT_DRIVER_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "qmcodec.h"
#include "qmcodeccomp.h"

namespace fuzzdrv {

constexpr int64_t kMaxPixels = int64_t(1) << 22;

// Every decoder component of the library, as a host registers them.
inline void RegisterLibraryDecoders(hQMCM mgr) {
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, 2, 3, MDecoder_QJL2Create);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_PNG_DECODER, QMCM_MAINTYPE_DECODER, 4, 3, MDecoder_PNGCreate);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_GIF_DECODER, QMCM_MAINTYPE_DECODER, 3, 3, MDecoder_GIFCreate);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_RAW_DECODER, QMCM_MAINTYPE_DECODER, QMCM_SUBTYPE_ANY, 3,
                  MDecoder_MBitmapCreate);
}

struct Comp {
  hQMCM mgr = nullptr;
  MHandle h = nullptr;
  const QMCMCodecOps *ops() const { return static_cast<QMCMCodecComponent *>(h)->pOps; }
  explicit Comp(QMCMCreateFn create) {
    if (QMCM_Create(nullptr, &mgr) != 0) return;
    if (create(mgr, &h) != 0) h = nullptr;
  }
  ~Comp() {
    if (h != nullptr) ops()->Destroy(h);
    QMCM_Destroy(mgr);
  }
  MRESULT Get(MDWord id, void *buf, MDWord size) { return ops()->GetProp(h, id, buf, size); }
  MRESULT Set(MDWord id, void *buf, MDWord size) { return ops()->SetProp(h, id, buf, size); }
};

// Every property id the components answer, asked with a large buffer and
// with 4 bytes.
inline void AskAll(Comp &c) {
  static const MDWord kIds[] = {1, 2, 0x1000, 0x1001, 0x1002, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x100E,
                                0x1204, 0x1301, 0x1302, 0x1303, 0x1304, 0x1305, 0x1306, 0x1401, 0x1503,
                                0x1504, 0x1505, 0x1506, 0x1507, 0x1508, 0x1604, 0x1605, 0xFF01};
  MByte buf[1024];
  for (MDWord id : kIds) {
    c.Get(id, buf, sizeof(buf));
    c.Get(id, buf, 4);
  }
}

// Rows of at most kMaxPixels, wanted one at a time or in runs at the stride.
inline void DecodeRows(Comp &c, MLong bitsPerPixel, MLong passes, MLong run) {
  MLong wh[2] = {0, 0};
  if (c.Get(0x1007, wh, 8) != 0 || wh[0] < 1 || wh[1] < 1 || int64_t(wh[0]) * wh[1] > kMaxPixels) return;
  const int64_t stride = (int64_t(wh[0]) * bitsPerPixel + 31) / 32 * 4;
  std::vector<MByte> rows(static_cast<size_t>(stride * run) + 16);
  MByte *planes[3] = {rows.data(), nullptr, nullptr};
  MLong pitches[3] = {static_cast<MLong>(stride), 0, 0};
  for (MLong pass = 0; pass < passes; ++pass)
    for (MLong y = 0; y < wh[1]; y += run) {
      MLong first = 0, count = run;
      if (c.ops()->Scanlines.Decode(c.h, planes, pitches, &first, &count) != 0) return;
    }
}

// A row decoder over the bytes after a choice byte: Init, every property,
// and, for images of at most kMaxPixels, a shrink to a small size when the
// choice's bit 0 is set; then body(component, choice).
template <class Body>
int WithRowDecoder(QMCMCreateFn create, const uint8_t *data, size_t size, Body body) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data + 1), static_cast<MLong>(size - 1));
  if (s == nullptr) return 0;
  {
    Comp c(create);
    if (c.h != nullptr && c.ops()->Init(c.h, s) == 0) {
      AskAll(c);
      MLong wh[2] = {0, 0};
      c.Get(2, wh, 8);
      if (int64_t(wh[0]) * wh[1] <= kMaxPixels) {
        if (choice & 1) {
          MLong small[2] = {1 + (choice >> 1) % 64, 1 + (choice >> 3) % 64};
          c.Set(0x1007, small, 8);
        }
        body(c, choice);
      }
    }
  }
  MStreamClose(s);
  return 0;
}

}  // namespace fuzzdrv

#endif
