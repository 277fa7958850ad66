// The converter at 1:1 against libyuv (host; loaded at run time): layout
// conversions byte-exact, YUV to B,G,R,A within the measured maxima (4 in
// studio range, where libyuv caps the blue gain; 1 in full range).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "qmpp.h"
#include "support/libyuv_peer.h"
#include "support/pp_images.h"

namespace {

using qmtest::PPImage;

// Both sizes are even, so 4:2:0 chroma divides exactly into 48 x 32 and no rounding of odd edges
// enters the comparison.
const int kW = 96, kH = 64;

// Hands back the first failing code instead of asserting, so the caller's ASSERT_EQ ends the test
// itself. Processing is skipped when creation fails.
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

// The cast checks nothing: Fn must match the real signature of the named function. A missing
// symbol comes back as null, so callers assert on the pointer before calling it.
template <typename Fn>
Fn Peer(const char *name) {
  return reinterpret_cast<Fn>(qmtest::LibYuvFunction(name));
}

TEST(ConverterLibyuv, LayoutsByteExact) {
  // A host without the library skips the test rather than failing it, and does so before any
  // function is looked up.
  if (qmtest::LibYuv() == nullptr) GTEST_SKIP() << QM_LIBYUV_MISSING;
  PPImage i420(0x50000811u, kW, kH);
  i420.Randomise(21);

  {  // NV21 to I420
    auto fn = Peer<qmtest::BiplanarToI420Fn>("NV21ToI420");
    ASSERT_NE(fn, nullptr);
    PPImage nv21(0x70000002u, kW, kH), ours(0x50000811u, kW, kH), theirs(0x50000811u, kW, kH);
    nv21.Randomise(5);
    ASSERT_EQ(Convert(ours, nv21), 0);
    // The arguments are pointer and pitch pairs, source planes first, then destination planes,
    // then the size. The second NV21 plane holds both chroma components interleaved.
    fn(nv21.buf[0].data(), nv21.pitches[0], nv21.buf[1].data(), nv21.pitches[1], theirs.planes[0],
       theirs.pitches[0], theirs.planes[1], theirs.pitches[1], theirs.planes[2], theirs.pitches[2], kW, kH);
    EXPECT_TRUE(ours.SameBytes(theirs)) << "NV21ToI420: " << ours.FirstDifference(theirs);
  }
  struct Biplanar {
    const char *name;
    MDWord format;
  };
  // Both entries share one function type since only the order of the chroma bytes differs: U first
  // in NV12, V first in NV21. Name and format must therefore be changed together.
  for (const Biplanar &b : {Biplanar{"I420ToNV12", 0x70000003u}, Biplanar{"I420ToNV21", 0x70000002u}}) {
    auto fn = Peer<qmtest::I420ToBiplanarFn>(b.name);
    ASSERT_NE(fn, nullptr) << b.name;
    PPImage ours(b.format, kW, kH), theirs(b.format, kW, kH);
    ASSERT_EQ(Convert(ours, i420), 0);
    fn(i420.planes[0], i420.pitches[0], i420.planes[1], i420.pitches[1], i420.planes[2], i420.pitches[2],
       theirs.buf[0].data(), theirs.pitches[0], theirs.buf[1].data(), theirs.pitches[1], kW, kH);
    EXPECT_TRUE(ours.SameBytes(theirs)) << b.name << ": " << ours.FirstDifference(theirs);
  }
  {
    auto fn = Peer<qmtest::I420ToPackedFn>("I420ToYUY2");
    ASSERT_NE(fn, nullptr);
    // YUY2 is a single packed plane, so one pointer and pitch describe the destination.
    PPImage ours(0x50000010u, kW, kH), theirs(0x50000010u, kW, kH);
    ASSERT_EQ(Convert(ours, i420), 0);
    fn(i420.planes[0], i420.pitches[0], i420.planes[1], i420.pitches[1], i420.planes[2], i420.pitches[2],
       theirs.planes[0], theirs.pitches[0], kW, kH);
    EXPECT_TRUE(ours.SameBytes(theirs)) << "I420ToYUY2: " << ours.FirstDifference(theirs);
  }
}

TEST(ConverterLibyuv, YuvToArgbWithinMeasuredMaxima) {
  if (qmtest::LibYuv() == nullptr) GTEST_SKIP() << QM_LIBYUV_MISSING;
  struct Case {
    const char *name;
    MDWord source;
    int maxDiff;
  };
  // J420 is the full-range form of I420, so its source format carries the 0x1000 bit and its limit
  // is tighter. The libyuv name ARGB means B, G, R, A in memory, matching our destination.
  for (const Case &c : {Case{"I420ToARGB", 0x50000811u, 4}, Case{"J420ToARGB", 0x50001811u, 1}}) {
    auto fn = Peer<qmtest::I420ToPackedFn>(c.name);
    ASSERT_NE(fn, nullptr) << c.name;
    PPImage src(c.source, 256, 256), ours(0x17000777u, 256, 256), theirs(0x17000777u, 256, 256);
    // Every luma level against a spread of chroma pairs.
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) src.buf[0][y * 256 + x] = (uint8_t)x;
    // The chroma planes are 128 wide, so i >> 7 is the chroma row. Without that term the pairs
    // would repeat after 256 samples; with it, i = 0 gives (0, 0) and i = 256 gives (0, 2).
    for (size_t i = 0; i < src.buf[1].size(); ++i) {
      src.buf[1][i] = (uint8_t)(i * 37);
      src.buf[2][i] = (uint8_t)(i * 11 + (i >> 7));
    }
    ASSERT_EQ(Convert(ours, src), 0);
    fn(src.planes[0], src.pitches[0], src.planes[1], src.pitches[1], src.planes[2], src.pitches[2],
       theirs.planes[0], theirs.pitches[0], 256, 256);
    int worst = 0;
    // The fourth byte of a pixel is alpha and is left out, so only the colour bytes count towards
    // the maximum.
    for (size_t i = 0; i < ours.buf[0].size(); ++i)
      if (i % 4 != 3) worst = std::max(worst, abs(ours.buf[0][i] - theirs.buf[0][i]));
    EXPECT_LE(worst, c.maxDiff) << c.name;
  }
}

}  // namespace
