// The YUV fast families at 1:1 against libyuv (host; loaded at run time),
// byte-exact: quarter and half turns of I420, NV12 and NV21 turned into
// I420, I422 to YUYV, YUYV to I420 (luma exact, and chroma on a fixture
// whose chroma is equal across each row pair: libyuv averages the pair, the
// member takes the lower row), and the layout changes at a size whose
// rectangle leaves border strips and vector tails.
#include <gtest/gtest.h>

#include "qmpp.h"
#include "support/libyuv_peer.h"
#include "support/pp_images.h"

namespace {

using qmtest::PPImage;

const MDWord kI420 = 0x50000811u, kI422H = 0x50000810u, kYUYV = 0x50000010u, kNV21 = 0x70000002u,
             kNV12 = 0x70000003u;

MRESULT Convert(PPImage &dst, PPImage &src, MLong orientation) {
  MPPImageInfo d = {dst.format, dst.width, dst.height, nullptr}, s = {src.format, src.width, src.height, nullptr};
  MPPParam p = {};
  p.lBlockMode = 256;
  p.dwOrientation = orientation;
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

// libyuv's degrees and our orientation codes for the same turn.
struct Turn {
  int degrees;
  MLong orientation;
};
const Turn kTurns[] = {{90, 3}, {180, 6}, {270, 5}};
const int kSizes[][2] = {{64, 48}, {100, 62}};

TEST(ConverterYuvFastLibyuv, TurnsByteExact) {
  if (qmtest::LibYuv() == nullptr) GTEST_SKIP() << QM_LIBYUV_MISSING;
  auto rotate = Peer<qmtest::I420RotateFn>("I420Rotate");
  auto biRotate = Peer<qmtest::BiplanarRotateFn>("NV12ToI420Rotate");
  ASSERT_NE(rotate, nullptr);
  ASSERT_NE(biRotate, nullptr);
  for (const auto &sz : kSizes)
    for (const Turn &t : kTurns) {
      const int w = sz[0], h = sz[1], dw = t.degrees == 180 ? w : h, dh = t.degrees == 180 ? h : w;
      PPImage src(kI420, w, h), ours(kI420, dw, dh), theirs(kI420, dw, dh);
      src.Randomise(w + t.degrees);
      ASSERT_EQ(Convert(ours, src, t.orientation), 0);
      rotate(src.planes[0], src.pitches[0], src.planes[1], src.pitches[1], src.planes[2], src.pitches[2],
             theirs.planes[0], theirs.pitches[0], theirs.planes[1], theirs.pitches[1], theirs.planes[2],
             theirs.pitches[2], w, h, t.degrees);
      EXPECT_TRUE(ours.SameBytes(theirs)) << "I420Rotate " << t.degrees << " " << w << "x" << h << ": "
                                          << ours.FirstDifference(theirs);
      if (t.degrees == 180) continue;
      // NV12 as it is, and NV21 with the chroma outputs exchanged.
      for (MDWord fmt : {kNV12, kNV21}) {
        PPImage semi(fmt, w, h), ours2(kI420, dw, dh), theirs2(kI420, dw, dh);
        semi.Randomise(w * 3 + t.degrees);
        ASSERT_EQ(Convert(ours2, semi, t.orientation), 0);
        const bool vu = fmt == kNV21;
        biRotate(semi.planes[0], semi.pitches[0], semi.buf[1].data(), semi.pitches[1], theirs2.planes[0],
                 theirs2.pitches[0], theirs2.planes[vu ? 2 : 1], theirs2.pitches[1], theirs2.planes[vu ? 1 : 2],
                 theirs2.pitches[2], w, h, t.degrees);
        EXPECT_TRUE(ours2.SameBytes(theirs2)) << qmtest::FormatName(fmt) << " turned " << t.degrees << " " << w
                                              << "x" << h << ": " << ours2.FirstDifference(theirs2);
      }
    }
}

TEST(ConverterYuvFastLibyuv, LayoutsByteExact) {
  if (qmtest::LibYuv() == nullptr) GTEST_SKIP() << QM_LIBYUV_MISSING;
  for (const auto &sz : kSizes) {
    const int w = sz[0], h = sz[1];
    {  // I420 and I422 to YUYV.
      auto fn = Peer<qmtest::I420ToPackedFn>("I420ToYUY2");
      auto fn422 = Peer<qmtest::I420ToPackedFn>("I422ToYUY2");
      ASSERT_NE(fn, nullptr);
      ASSERT_NE(fn422, nullptr);
      for (MDWord fmt : {kI420, kI422H}) {
        PPImage src(fmt, w, h), ours(kYUYV, w, h), theirs(kYUYV, w, h);
        src.Randomise(w + fmt);
        ASSERT_EQ(Convert(ours, src, 0), 0);
        (fmt == kI420 ? fn : fn422)(src.planes[0], src.pitches[0], src.planes[1], src.pitches[1], src.planes[2],
                                    src.pitches[2], theirs.planes[0], theirs.pitches[0], w, h);
        EXPECT_TRUE(ours.SameBytes(theirs)) << qmtest::FormatName(fmt) << " to YUYV " << w << "x" << h << ": "
                                            << ours.FirstDifference(theirs);
      }
    }
    {  // NV21 to I420; I420 to NV12 and NV21.
      auto toI420 = Peer<qmtest::BiplanarToI420Fn>("NV21ToI420");
      ASSERT_NE(toI420, nullptr);
      PPImage nv21(kNV21, w, h), ours(kI420, w, h), theirs(kI420, w, h);
      nv21.Randomise(w * 5);
      ASSERT_EQ(Convert(ours, nv21, 0), 0);
      toI420(nv21.planes[0], nv21.pitches[0], nv21.buf[1].data(), nv21.pitches[1], theirs.planes[0],
             theirs.pitches[0], theirs.planes[1], theirs.pitches[1], theirs.planes[2], theirs.pitches[2], w, h);
      EXPECT_TRUE(ours.SameBytes(theirs)) << "NV21ToI420 " << w << "x" << h << ": " << ours.FirstDifference(theirs);
      for (MDWord fmt : {kNV12, kNV21}) {
        auto fn = Peer<qmtest::I420ToBiplanarFn>(fmt == kNV12 ? "I420ToNV12" : "I420ToNV21");
        ASSERT_NE(fn, nullptr);
        PPImage oursSemi(fmt, w, h), theirsSemi(fmt, w, h);
        ASSERT_EQ(Convert(oursSemi, theirs, 0), 0);
        fn(theirs.planes[0], theirs.pitches[0], theirs.planes[1], theirs.pitches[1], theirs.planes[2],
           theirs.pitches[2], theirsSemi.planes[0], theirsSemi.pitches[0], theirsSemi.buf[1].data(),
           theirsSemi.pitches[1], w, h);
        EXPECT_TRUE(oursSemi.SameBytes(theirsSemi))
            << "I420 to " << qmtest::FormatName(fmt) << " " << w << "x" << h << ": "
            << oursSemi.FirstDifference(theirsSemi);
      }
    }
    {  // YUYV to I420: luma exact; chroma where each row pair carries the same chroma.
      auto fn = Peer<qmtest::PackedToI420Fn>("YUY2ToI420");
      ASSERT_NE(fn, nullptr);
      PPImage yuyv(kYUYV, w, h), ours(kI420, w, h), theirs(kI420, w, h);
      yuyv.Randomise(w * 7);
      for (int r = 1; r < h; r += 2)
        for (long x = 1; x < yuyv.pitches[0]; x += 2)
          yuyv.buf[0][r * yuyv.pitches[0] + x] = yuyv.buf[0][(r - 1) * yuyv.pitches[0] + x];
      ASSERT_EQ(Convert(ours, yuyv, 0), 0);
      fn(yuyv.planes[0], yuyv.pitches[0], theirs.planes[0], theirs.pitches[0], theirs.planes[1], theirs.pitches[1],
         theirs.planes[2], theirs.pitches[2], w, h);
      EXPECT_TRUE(ours.SameBytes(theirs)) << "YUY2ToI420 " << w << "x" << h << ": " << ours.FirstDifference(theirs);
    }
  }
}

}  // namespace
