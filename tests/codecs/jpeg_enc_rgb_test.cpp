// The RGB path's conversion (JpgEncRGB2YCbCr) against TurboJPEG's
// tjEncodeYUVPlanes of the same picture (reference files written by a host
// setup step): exact at 4:4:4 and grey, within 1 when subsampled (TurboJPEG's
// downsampler alternates its rounding bias); the converter's own cases.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "codecs/jpeg/enc_mcu.h"
#include "codecs/jpeg/enc_setup.h"
#include "support/jpeg_enc_rig.h"
#include "support/stream_scratch.h"

using namespace jpegrig;

namespace {

// Samples are packed without padding, so sample (x, y) is data[y * w + x].
struct RefPlane {
  int w = 0, h = 0;
  Bytes data;
};

// Reads a little-endian 32-bit value at *p and advances by 4: bytes 30 00 00 00 give 48. With
// fewer than 4 bytes left it returns 0 and leaves *p alone, so a cut header reads as a zero count
// or size.
uint32_t Get32(const std::string &s, size_t *p) {
  if (*p + 4 > s.size()) return 0;
  // The top byte is widened to uint32_t first, because a byte of 0x80 or more shifted by 24 would
  // not fit an int.
  const uint32_t v = uint8_t(s[*p]) | uint8_t(s[*p + 1]) << 8 | uint8_t(s[*p + 2]) << 16 | uint32_t(uint8_t(s[*p + 3])) << 24;
  *p += 4;
  return v;
}

// The file holds a plane count, then width, height and w * h bytes for each plane. A false return
// can leave the planes read so far in the vector.
bool LoadRef(const std::string &kind, std::vector<RefPlane> *planes) {
  const std::string s = streamscratch::ReadFile(std::string(QM_TEST_BINARY_DIR) + "/jpeg_enc_ref/rgb_48x34." + kind + ".yuv");
  if (s == "<missing>") return false;
  size_t p = 0;
  const uint32_t n = Get32(s, &p);
  for (uint32_t i = 0; i < n && i < 3; ++i) {
    RefPlane pl;
    pl.w = static_cast<int>(Get32(s, &p));
    pl.h = static_cast<int>(Get32(s, &p));
    if (p + size_t(pl.w) * pl.h > s.size()) return false;
    pl.data.assign(s.begin() + p, s.begin() + p + size_t(pl.w) * pl.h);
    p += pl.data.size();
    planes->push_back(pl);
  }
  return !planes->empty();
}

Bytes LoadPicture(int *w, int *h) {
  const std::string s = streamscratch::ReadFile(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/jpeg_enc/rgb_48x34.ppm");
  int maxval = 0, used = 0;
  // %n stores the characters consumed but does not add to sscanf's result, hence the comparison
  // with 3.
  if (sscanf(s.c_str(), "P6 %d %d %d%n", w, h, &maxval, &used) != 3) return {};
  // The + 1 steps over the single whitespace byte that ends a PPM header.
  return Bytes(s.begin() + used + 1, s.end());
}

TEST(JpegEncRgb, ConversionMatchesTurboJpeg) {
  int w = 0, h = 0;
  const Bytes rgb = LoadPicture(&w, &h);
  ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
  struct Case {
    int mode;
    const char *kind;
    int maxDiff;
  } cases[] = {{3, "444", 0}, {4, "grey", 0}, {0, "420", 1}, {1, "422", 1}, {2, "440", 1}};
  for (const Case &c : cases) {
    std::vector<RefPlane> ref;
    if (!LoadRef(c.kind, &ref)) GTEST_SKIP() << "TurboJPEG's reference planes are written on the host (jpeg_enc_reference)";
    Sink sink;
    JpgEncCreateParams p = SinkParams(&sink, w, h, 16, c.mode);
    JpgEncoder *enc = nullptr;
    ASSERT_EQ(JpgEncInit(&enc, &p, nullptr, 0), 0);
    // Interleaved RGB is presented as three pointers one byte apart, all sharing one pitch.
    enc->rgb[0] = rgb.data();
    enc->rgb[1] = rgb.data() + 1;
    enc->rgb[2] = rgb.data() + 2;
    enc->rgbPitch = w * 3;
    // The whole picture counts as one band, so my can run over every MCU row without moving the
    // pointers.
    enc->bandLines = h;
    const int mw = 8 * enc->maxH, mh = 8 * enc->maxV;
    int worst[3] = {0, 0, 0};
    long compared[3] = {0, 0, 0};
    for (int my = 0; my * mh < h; ++my)
      for (int mx = 0; mx * mw < w; ++mx) {
        JpgEncRGB2YCbCr(enc, mx, my);
        for (int k = 0; k < enc->compCount; ++k) {
          const JpgEncComp *cp = enc->comp[k];
          // Where this MCU starts in the component's own plane: for 4:2:0 chroma (h = v = 1), MCU
          // (2, 1) starts at (16, 8).
          const int ox = mx * 8 * cp->h, oy = my * 8 * cp->v;
          for (int y = 0; y < cp->visHeight; ++y)
            for (int x = 0; x < cp->visWidth; ++x) {
              const RefPlane &r = ref[k];
              // Samples outside the reference plane have nothing to be compared with.
              if (ox + x >= r.w || oy + y >= r.h) continue;
              const int d = abs(cp->samples[cp->pitch * y + x] - r.data[size_t(oy + y) * r.w + ox + x]);
              worst[k] = std::max(worst[k], d);
              ++compared[k];
            }
        }
      }
    for (int k = 0; k < enc->compCount; ++k) {
      // Without this count, a plane that was skipped or partly covered would still pass with worst
      // at 0.
      EXPECT_EQ(compared[k], long(ref[k].w) * ref[k].h) << c.kind << " plane " << k;
      // Luma must match exactly in every mode, since it is not subsampled.
      EXPECT_LE(worst[k], k == 0 ? 0 : c.maxDiff) << c.kind << " plane " << k;
    }
    JpgEncUninit(enc);
  }
}

// The JFIF equations at their corners, and the averages of a group.
TEST(JpegEncRgb, EquationsAndAverages) {
  struct Case {
    MByte r, g, b;
    // Pure red gives Y = 0.299 * 255 = 76.2, so 76, and Cr = 128 + 127.5, which is clamped to 255.
    int y, cb, cr;
  } colours[] = {{255, 255, 255, 255, 128, 128}, {255, 0, 0, 76, 85, 255}, {0, 0, 0, 0, 128, 128}, {0, 0, 255, 29, 255, 107}};
  for (const Case &c : colours) {
    Bytes px(2 * 2 * 3);
    for (int i = 0; i < 4; ++i) px[3 * i] = c.r, px[3 * i + 1] = c.g, px[3 * i + 2] = c.b;
    Sink sink;
    JpgEncCreateParams p = SinkParams(&sink, 2, 2, 16, 3);
    JpgEncoder *enc = nullptr;
    ASSERT_EQ(JpgEncInit(&enc, &p, nullptr, 0), 0);
    enc->rgb[0] = px.data();
    enc->rgb[1] = px.data() + 1;
    enc->rgb[2] = px.data() + 2;
    enc->rgbPitch = 6;
    enc->bandLines = 2;
    JpgEncRGB2YCbCr(enc, 0, 0);
    EXPECT_EQ(enc->comp[0]->samples[0], c.y);
    EXPECT_EQ(enc->comp[1]->samples[0], c.cb);
    EXPECT_EQ(enc->comp[2]->samples[0], c.cr);
    EXPECT_EQ(enc->comp[1]->width, 2);
    JpgEncUninit(enc);
  }
}

}  // namespace
