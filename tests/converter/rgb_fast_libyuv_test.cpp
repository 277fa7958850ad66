// The RGB-side fast families against libyuv (host; loaded at run time) on
// the same frames, within the largest differences the two arithmetics give:
// planar 4:2:0 and YUYV into B,G,R and B,G,R,spare (libyuv caps its blue
// gain: 4 in blue, 2 in green and red), planar 4:2:0 and NV21 into 5-6-5
// (one unit per field; NV12ToRGB565 reads the frame with its chroma pairs
// exchanged) and B,G,R into 4:2:0 on a frame constant over 2x2 blocks (libyuv
// averages with 8-bit coefficients, the members take the bottom-right
// pixel: luma within 2, chroma within 1).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "qmpp.h"
#include "support/libyuv_peer.h"
#include "support/pp_images.h"

namespace {

using qmtest::PPImage;
typedef unsigned char u8;

const MDWord kI420 = 0x50000811u, kYUYV = 0x50000010u, kNV21 = 0x70000002u, kR565 = 0x15000454u,
             kBGR24 = 0x16000777u, kBGR32 = 0x17000777u;

MRESULT Convert(PPImage &dst, PPImage &src) {
  MPPImageInfo d = {dst.format, dst.width, dst.height, nullptr}, s = {src.format, src.width, src.height, nullptr};
  MPPParam p = {};
  p.lBlockMode = 256;
  MPPHandle *h = nullptr;
  MRESULT rc = MPPCreate(&d, &s, &p, &h);
  if (rc == 0) rc = MPProcess(h, dst.planes, nullptr, dst.pitches, src.planes, src.pitches);
  MPPDestroy(h);
  return rc;
}

template <typename Fn>
Fn Peer(const char *name) {
  return reinterpret_cast<Fn>(qmtest::LibYuvFunction(name));
}

typedef int (*I420ToRgbFn)(const u8 *, int, const u8 *, int, const u8 *, int, u8 *, int, int, int);
typedef int (*BiplanarToRgbFn)(const u8 *, int, const u8 *, int, u8 *, int, int, int);
typedef int (*PackedToRgbFn)(const u8 *, int, u8 *, int, int, int);

const int kW = 100, kH = 62;  // border strips and vector leftovers on every side

// Largest difference per channel (blue, green, red) of `bytes`-byte pixels.
void MaxDiff(const PPImage &a, const std::vector<u8> &b, int bytes, int out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int k = 0; k < 3; ++k) {
        const int d = abs(a.buf[0][y * a.pitches[0] + bytes * x + k] - b[(size_t)(y * a.width + x) * bytes + k]);
        if (d > out[k]) out[k] = d;
      }
}

TEST(ConverterRgbFastLibyuv, YuvIntoByteRgbWithinTheMeasuredMaxima) {
  if (qmtest::LibYuv() == nullptr) GTEST_SKIP() << QM_LIBYUV_MISSING;
  struct Case {
    const char *peer;
    MDWord src, dst;
    int bytes;
  };
  const Case cases[] = {{"I420ToRGB24", kI420, kBGR24, 3}, {"I420ToARGB", kI420, kBGR32, 4},
                        {"YUY2ToARGB", kYUYV, kBGR32, 4}};
  for (const Case &c : cases) {
    PPImage src(c.src, kW, kH), ours(c.dst, kW, kH);
    src.Randomise(3);
    ASSERT_EQ(Convert(ours, src), 0);
    std::vector<u8> theirs((size_t)kW * kH * c.bytes);
    if (c.src == kYUYV) {
      auto fn = Peer<PackedToRgbFn>(c.peer);
      ASSERT_NE(fn, nullptr);
      fn(src.planes[0], src.pitches[0], theirs.data(), kW * c.bytes, kW, kH);
    } else {
      auto fn = Peer<I420ToRgbFn>(c.peer);
      ASSERT_NE(fn, nullptr);
      fn(src.planes[0], src.pitches[0], src.planes[1], src.pitches[1], src.planes[2], src.pitches[2], theirs.data(),
         kW * c.bytes, kW, kH);
    }
    int d[3];
    MaxDiff(ours, theirs, c.bytes, d);
    EXPECT_LE(d[0], 4) << c.peer << " blue";
    EXPECT_LE(d[1], 2) << c.peer << " green";
    EXPECT_LE(d[2], 2) << c.peer << " red";
  }
}

TEST(ConverterRgbFastLibyuv, YuvInto565WithinOneUnitPerField) {
  if (qmtest::LibYuv() == nullptr) GTEST_SKIP() << QM_LIBYUV_MISSING;
  auto planar = Peer<I420ToRgbFn>("I420ToRGB565");
  auto biplanar = Peer<BiplanarToRgbFn>("NV12ToRGB565");
  ASSERT_NE(planar, nullptr);
  ASSERT_NE(biplanar, nullptr);
  for (MDWord fmt : {kI420, kNV21}) {
    PPImage src(fmt, kW, kH), ours(kR565, kW, kH);
    src.Randomise(5);
    ASSERT_EQ(Convert(ours, src), 0);
    std::vector<u8> theirs((size_t)kW * kH * 2);
    if (fmt == kI420) {
      planar(src.planes[0], src.pitches[0], src.planes[1], src.pitches[1], src.planes[2], src.pitches[2],
             theirs.data(), 2 * kW, kW, kH);
    } else {
      std::vector<u8> uv(src.buf[1]);  // V,U pairs become U,V pairs
      for (size_t i = 0; i + 1 < uv.size(); i += 2) std::swap(uv[i], uv[i + 1]);
      biplanar(src.planes[0], src.pitches[0], uv.data(), src.pitches[1], theirs.data(), 2 * kW, kW, kH);
    }
    int worst[3] = {0, 0, 0};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int a = ours.buf[0][y * ours.pitches[0] + 2 * x] | ours.buf[0][y * ours.pitches[0] + 2 * x + 1] << 8;
        const int b = theirs[(size_t)(y * kW + x) * 2] | theirs[(size_t)(y * kW + x) * 2 + 1] << 8;
        const int fa[3] = {a & 31, (a >> 5) & 63, a >> 11}, fb[3] = {b & 31, (b >> 5) & 63, b >> 11};
        for (int k = 0; k < 3; ++k)
          if (abs(fa[k] - fb[k]) > worst[k]) worst[k] = abs(fa[k] - fb[k]);
      }
    for (int k = 0; k < 3; ++k) EXPECT_LE(worst[k], 1) << qmtest::FormatName(fmt) << " field " << k;
  }
}

TEST(ConverterRgbFastLibyuv, BgrInto420OnBlockConstantFrames) {
  if (qmtest::LibYuv() == nullptr) GTEST_SKIP() << QM_LIBYUV_MISSING;
  auto fn = Peer<qmtest::PackedToI420Fn>("RGB24ToI420");
  ASSERT_NE(fn, nullptr);
  const int w = 100, h = 64;
  PPImage src(kBGR24, w, h), ours(kI420, w, h), theirs(kI420, w, h);
  PPImage noise(kBGR24, w / 2, h / 2);
  noise.Randomise(9);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        src.buf[0][y * src.pitches[0] + 3 * x + k] = noise.buf[0][(y / 2) * noise.pitches[0] + 3 * (x / 2) + k];
  ASSERT_EQ(Convert(ours, src), 0);
  fn(src.planes[0], src.pitches[0], theirs.planes[0], theirs.pitches[0], theirs.planes[1], theirs.pitches[1],
     theirs.planes[2], theirs.pitches[2], w, h);
  for (int p = 0; p < 3; ++p) {
    int worst = 0;
    for (size_t i = 0; i < ours.buf[p].size(); ++i) worst = std::max(worst, abs(ours.buf[p][i] - theirs.buf[p][i]));
    EXPECT_LE(worst, p == 0 ? 2 : 1) << "plane " << p;
  }
}

}  // namespace
