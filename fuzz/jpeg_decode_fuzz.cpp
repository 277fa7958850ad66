// Fuzzes the JPEG decoder: create on a memory stream (with a random-access
// index), decode bands at 1/8 and one other scale and MCU requests of both output
// kinds in a jumping order. Images above 2^22 pixels are refused (the
// decoder itself needs a few MB at most: one MCU row of coefficients and a
// bounded index); bands render into at most 256 x 256 samples.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "qjljpeg.h"
#include "qmstream.h"

namespace {

constexpr int64_t kMaxPixels = int64_t(1) << 22;
constexpr int kMaxSide = 256;
constexpr int64_t kMaxRequestBytes = int64_t(4) << 20;  // one MCU row of every plane

struct Session {
  HMSTREAM stream = nullptr;
  QJLJPGDEC h = nullptr;
  Session(const uint8_t *data, size_t size, MLong interval) {
    stream = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), static_cast<MLong>(size));
    JpgDecCreateParams p = {};
    p.hStream = stream;
    p.lIndexInterval = interval;
    p.dwBufSize = 512;
    if (stream != nullptr && qjlJpgDecoderCreate(&h, &p) != 0) h = nullptr;
  }
  ~Session() {
    if (h) qjlJpgDecoderDestroy(h);
    if (stream) MStreamClose(stream);
  }
  MLong Get(MDWord id, int i) const {
    MLong v[2] = {0, 0};
    qjlJpgDecoderGetProp(h, id, v, (id == QJL_JPGDEC_PROP_MCU_BLOCKS || id == QJL_JPGDEC_PROP_COMPONENTS) ? 4 : 8);
    return v[i];
  }
};

// Bands at one scale into planes of the component sizes (every factor 1 to 4).
void Bands(const uint8_t *data, size_t size, MLong scale) {
  Session s(data, size, 0);
  if (s.h == nullptr) return;
  if (qjlJpgDecoderSetProp(s.h, QJL_JPGDEC_PROP_SCALE, &scale, 4) != 0) return;
  const MLong w = s.Get(QJL_JPGDEC_PROP_SCALED_SIZE, 0), h = s.Get(QJL_JPGDEC_PROP_SCALED_SIZE, 1);
  if (w > kMaxSide || h > kMaxSide) return;
  // Every component fits a plane of the scaled image size.
  std::vector<std::vector<MByte>> buf(3, std::vector<MByte>(static_cast<size_t>(w) * h));
  MByte *planes[3] = {buf[0].data(), buf[1].data(), buf[2].data()};
  MLong pitches[3] = {w, w, w};
  MLong lines = s.Get(QJL_JPGDEC_PROP_SIZE, 1);
  qjlJpgDecoderScanlines(s.h, planes, pitches, 0, &lines);
}

void Requests(const uint8_t *data, size_t size) {
  Session s(data, size, 1 + static_cast<MLong>(size % 4));
  if (s.h == nullptr) return;
  const MLong across = s.Get(QJL_JPGDEC_PROP_MCU_COUNT, 0), down = s.Get(QJL_JPGDEC_PROP_MCU_COUNT, 1);
  const MLong blocks = s.Get(QJL_JPGDEC_PROP_MCU_BLOCKS, 0);
  const MLong mcuW = s.Get(QJL_JPGDEC_PROP_MCU_SIZE, 0), mcuH = s.Get(QJL_JPGDEC_PROP_MCU_SIZE, 1);
  // A row-wide buffer per plane, one MCU row high (requests stay in one row).
  const int64_t pitch = int64_t(across) * mcuW;
  if (pitch * mcuH * 3 + int64_t(across) * blocks * 128 > kMaxRequestBytes) return;
  std::vector<std::vector<MByte>> pix(3, std::vector<MByte>(static_cast<size_t>(pitch * mcuH)));
  std::vector<int16_t> coef(static_cast<size_t>(across) * blocks * 64);
  MByte *planes[3] = {pix[0].data(), pix[1].data(), pix[2].data()};
  MLong pitches[3] = {static_cast<MLong>(pitch), static_cast<MLong>(pitch), static_cast<MLong>(pitch)};
  MByte *coefPlane[1] = {reinterpret_cast<MByte *>(coef.data())};
  MLong coefPitch[1] = {across * blocks * 64};
  JpgMCUTarget pixels = {planes, pitches}, coefs = {coefPlane, coefPitch};
  const MLong total = across * down;
  const MLong order[6] = {total - 1, 0, total / 2, total / 3, 1, total - 2};
  for (int i = 0; i < 6; ++i) {
    if (order[i] < 0 || order[i] >= total) continue;
    const MLong x = order[i] % across, y = order[i] / across;
    JpgMCUReadParams req = {static_cast<MByte>(i % 2 == 0 ? QJL_JPG_MCU_PIXELS : QJL_JPG_MCU_COEF),
                            across - x, x, y, i % 2 == 0 ? &pixels : &coefs};
    if (qjlJpgDecoderReadMCUs(s.h, &req) != 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  {
    Session probe(data, size, 0);
    if (probe.h == nullptr) return 0;
    const int64_t w = probe.Get(QJL_JPGDEC_PROP_SIZE, 0), h = probe.Get(QJL_JPGDEC_PROP_SIZE, 1);
    if (w * h > kMaxPixels) return 0;
  }
  // 1/8 always, one other scale by the input's size.
  Bands(data, size, 8);
  Bands(data, size, 1 << (size % 3));
  Requests(data, size);
  return 0;
}
