// Bitmap transforms: turns and mirrors against numpy, odd-origin chroma,
// nearest and bilinear sampling, OpenCV's bilinear downscales, the dithered
// paths of 5-6-5 destinations, argument checks and the converter set-up.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "imaging/bitmap_transform.h"
#include "qmcm.h"
#include "support/file_bytes.h"
#include "support/test_bitmap.h"

namespace {

struct OrientMap {
  int w, h, rotation, flip, outW, outH;
  std::vector<int> from;  // source index (y * w + x) of each destination pixel
};
const OrientMap kMaps[] = {
#include "fixtures/bitmap_orient_maps.inc"
};

using Bitmap = qmtest::TestBitmap;

// Random bytes over the picture area: plane 0's width x bytes per row, and
// cw x ch samples of planes 1 and 2 when planes is 3.
void Randomise(Bitmap &b, unsigned seed, int planes, int cw, int ch, int bytes) {
  for (int p = 0; p < planes; ++p) {
    const int w = p == 0 ? b.bm.lWidth * bytes : cw, h = p == 0 ? b.bm.lHeight : ch;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1103515245u + 12345u;
        *b.At(p, x, y) = static_cast<MByte>(seed >> 16);
      }
  }
}

MRECT Whole(const Bitmap &b) { return b.Whole(); }

TEST(BitmapOrientation, FlipBitsThenRotationToggles) {
  const MLong flipBits[4] = {0, 2, 4, 6};
  const MLong rotations[4] = {0, 90, 180, 270};
  const MLong rotationBits[4] = {0, 3, 6, 5};
  for (int r = 0; r < 4; ++r)
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(BitmapOrientation(rotations[r], f), flipBits[f] ^ rotationBits[r]) << rotations[r] << " " << f;
  EXPECT_EQ(BitmapOrientation(180, 3), 0);  // both mirrors undo the half turn
}

// Every rotation and flip at unit scale equals numpy's rot90 then flips,
// byte for byte, in interleaved and planar formats.
TEST(BitmapTransform, TurnsAndMirrorsMatchNumpy) {
  struct Format {
    MDWord code;
    int bytes;     // compared bytes per pixel of plane 0
    int stride;    // bytes per pixel of plane 0
    bool planar;   // 4:2:0 chroma planes too
  };
  const Format formats[] = {{0x16000777u, 3, 3, false}, {0x17000777u, 3, 4, false}, {0x37000777u, 3, 4, false},
                            {0x64000000u, 1, 1, false}, {0x50000811u, 1, 1, true}};
  for (const Format &f : formats) {
    for (const OrientMap &m : kMaps) {
      if (m.w != 6 || m.flip < 0) continue;
      SCOPED_TRACE(testing::Message() << std::hex << f.code << std::dec << " rotation " << m.rotation << " flip "
                                      << m.flip);
      Bitmap src(f.code, m.w, m.h), dst(f.code, m.outW, m.outH);
      Randomise(src, m.rotation * 7 + m.flip, f.planar ? 3 : 1, m.w / 2, m.h / 2, f.stride);
      const MRECT sr = Whole(src), dr = Whole(dst);
      ASSERT_EQ(MdBitmapCropRotFlipResample(MNull, &src, &dst, &sr, &dr, m.rotation, m.flip), QM_OK);
      for (int i = 0; i < m.outW * m.outH; ++i) {
        const int sx = m.from[i] % m.w, sy = m.from[i] / m.w;
        EXPECT_EQ(memcmp(dst.At(0, i % m.outW, i / m.outW, f.stride), src.At(0, sx, sy, f.stride), f.bytes), 0)
            << "pixel " << i % m.outW << "," << i / m.outW;
      }
      if (!f.planar) continue;
      for (const OrientMap &c : kMaps) {
        if (c.w != 3 || c.rotation != m.rotation || c.flip != m.flip) continue;
        for (int p = 1; p < 3; ++p)
          for (int i = 0; i < c.outW * c.outH; ++i)
            EXPECT_EQ(*dst.At(p, i % c.outW, i / c.outW), *src.At(p, c.from[i] % c.w, c.from[i] / c.w))
                << "plane " << p << " sample " << i;
      }
    }
  }
}

// A quarter turn is clockwise, as OpenCV's ROTATE_90_CLOCKWISE.
TEST(BitmapTransform, QuarterTurnIsClockwise) {
  const OrientMap *cw = nullptr;
  for (const OrientMap &m : kMaps)
    if (m.flip < 0) cw = &m;
  ASSERT_NE(cw, nullptr);
  Bitmap src(0x64000000u, 3, 2), dst(0x64000000u, 2, 3);
  for (int i = 0; i < 6; ++i) *src.At(0, i % 3, i / 3) = static_cast<MByte>(10 + i);
  ASSERT_EQ(MdBitmapRotate(MNull, &src, &dst, 90), QM_OK);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(*dst.At(0, i % 2, i / 2), 10 + cw->from[i]) << i;
}

// A crop at an odd origin takes chroma from sample (left / 2, top / 2); in
// the V,U-interleaved layout the V and U pointers move together.
TEST(BitmapTransform, OddOriginCropsTakeTheirChromaSample) {
  const MRECT rect = {3, 1, 7, 5};
  for (MDWord srcFormat : {0x50000811u, 0x70000002u}) {
    for (MDWord dstFormat : {0x50000811u, 0x70000002u}) {
      SCOPED_TRACE(testing::Message() << std::hex << srcFormat << " to " << dstFormat);
      Bitmap src(srcFormat, 8, 8), dst(dstFormat, 4, 4);
      const bool srcVu = srcFormat == 0x70000002u, dstVu = dstFormat == 0x70000002u;
      Randomise(src, 5, 1, 0, 0, 1);
      // Chroma sample (x, y): U = 100 + 10 y + x, V = 200 + 10 y + x.
      auto u = [](int x, int y) { return 100 + 10 * y + x; };
      auto v = [](int x, int y) { return 200 + 10 * y + x; };
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          *src.At(1, x, y, srcVu ? 2 : 1) = static_cast<MByte>(u(x, y));
          *src.At(2, x, y, srcVu ? 2 : 1) = static_cast<MByte>(v(x, y));
        }
      if (srcVu) {
        ASSERT_EQ(src.bm.pPlane[1], src.bm.pPlane[2] + 1);
      }
      ASSERT_EQ(MdBitmapCrop(MNull, &src, &dst, &rect), QM_OK);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(*dst.At(0, x, y), *src.At(0, 3 + x, 1 + y));
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
          EXPECT_EQ(*dst.At(1, x, y, dstVu ? 2 : 1), u(1 + x, y)) << "U " << x << "," << y;
          EXPECT_EQ(*dst.At(2, x, y, dstVu ? 2 : 1), v(1 + x, y)) << "V " << x << "," << y;
        }
    }
  }
}

// Between YUV formats of different colour-space selectors the samples are
// copied as they are (no level change between studio and full range).
TEST(BitmapTransform, YuvBetweenColourSpacesCopiesSamples) {
  Bitmap src(0x50000811u, 16, 8), dst(0x50001811u, 16, 8);
  Randomise(src, 9, 3, 8, 4, 1);
  ASSERT_EQ(MdBitmapColorConvert(MNull, &src, &dst), QM_OK);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < (p ? 4 : 8); ++y)
      for (int x = 0; x < (p ? 8 : 16); ++x) EXPECT_EQ(*dst.At(p, x, y), *src.At(p, x, y)) << p << " " << x << "," << y;
}

// A 0x37000777 side samples nearest: a doubled picture repeats each pixel.
// Other RGB sides sample bilinearly: levels between the source's appear.
TEST(BitmapTransform, AlphaSidesSampleNearestOthersBilinear) {
  struct Case {
    MDWord src, dst;
    int srcBytes, dstBytes;
    bool nearest;
  };
  const Case cases[] = {{0x37000777u, 0x37000777u, 4, 4, true}, {0x37000777u, 0x16000777u, 4, 3, true},
                        {0x16000777u, 0x37000777u, 3, 4, true}, {0x17000777u, 0x17000777u, 4, 4, false},
                        {0x16000777u, 0x16000777u, 3, 3, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.src << " to " << c.dst);
    Bitmap src(c.src, 4, 4), dst(c.dst, 8, 8);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) memset(src.At(0, x, y, c.srcBytes), (x + y) % 2 ? 200 : 0, 3);
    ASSERT_EQ(MdBitmapResample(MNull, &src, &dst), QM_OK);
    bool between = false, replicated = true;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const MByte *d = dst.At(0, x, y, c.dstBytes);
        const MByte *s = src.At(0, x / 2, y / 2, c.srcBytes);
        if (memcmp(d, s, 3) != 0) replicated = false;
        for (int k = 0; k < 3; ++k) between |= d[k] != 0 && d[k] != 200;
      }
    EXPECT_EQ(replicated, c.nearest);
    EXPECT_EQ(between, !c.nearest);
  }
}

double Psnr(const std::vector<MByte> &a, const std::vector<MByte> &b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return se == 0 ? 99 : 10 * log10(255.0 * 255.0 * a.size() / se);
}

// Bilinear downscales of 24-bit B,G,R and of 4:2:0 agree with OpenCV's
// INTER_LINEAR resize (480 x 360 to 296 x 222) within 35 dB.
TEST(BitmapTransform, BilinearDownscalesAgreeWithOpenCV) {
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/bitmap_resize_refs/";
  const int W = 480, H = 360, DW = 296, DH = 222;
  for (const char *name : {"synthetic", "photo"}) {
    std::vector<MByte> bgr, bgrSmall, i420, i420Small;
    const std::string base = dir + name;
    if (!qmtest::ReadFileBytes(base + "_bgr.bin", &bgr) || !qmtest::ReadFileBytes(base + "_bgr_small.bin", &bgrSmall) ||
        !qmtest::ReadFileBytes(base + "_i420.bin", &i420) ||
        !qmtest::ReadFileBytes(base + "_i420_small.bin", &i420Small)) {
      printf("[  SKIPPED ] %s: no OpenCV references in %s (the photo needs eval/voc9 in QM_DATA_DIR)\n", name,
             dir.c_str());
      continue;
    }
    SCOPED_TRACE(name);
    ASSERT_EQ(bgr.size(), size_t(W * H * 3));
    ASSERT_EQ(i420.size(), size_t(W * H * 3 / 2));
    {
      Bitmap src(0x16000777u, W, H), dst(0x16000777u, DW, DH);
      for (int y = 0; y < H; ++y) memcpy(src.At(0, 0, y), &bgr[y * W * 3], W * 3);
      ASSERT_EQ(MdBitmapResample(MNull, &src, &dst), QM_OK);
      std::vector<MByte> out;
      for (int y = 0; y < DH; ++y) out.insert(out.end(), dst.At(0, 0, y), dst.At(0, 0, y) + DW * 3);
      const double psnr = Psnr(out, bgrSmall);
      printf("%s B,G,R: %.1f dB\n", name, psnr);
      EXPECT_GE(psnr, 35.0);
    }
    {
      Bitmap src(0x50000811u, W, H), dst(0x50000811u, DW, DH);
      const MByte *p = i420.data();
      const MByte *ref = i420Small.data();
      for (int pl = 0; pl < 3; ++pl) {
        const int w = pl ? W / 2 : W, h = pl ? H / 2 : H;
        for (int y = 0; y < h; ++y, p += w) memcpy(src.At(pl, 0, y), p, w);
      }
      ASSERT_EQ(MdBitmapResample(MNull, &src, &dst), QM_OK);
      for (int pl = 0; pl < 3; ++pl) {
        const int w = pl ? DW / 2 : DW, h = pl ? DH / 2 : DH;
        std::vector<MByte> out, expect(ref, ref + w * h);
        ref += w * h;
        for (int y = 0; y < h; ++y) out.insert(out.end(), dst.At(pl, 0, y), dst.At(pl, 0, y) + w);
        const double psnr = Psnr(out, expect);
        printf("%s 4:2:0 plane %d: %.1f dB\n", name, pl, psnr);
        EXPECT_GE(psnr, 35.0) << "plane " << pl;
      }
    }
  }
}

// 16-bit 5-6-5 destinations with an option: one dithered pass from planar
// YUV (same bottom rows, no turn), two through 4:2:0 from anything else; the
// second pass rewrites the whole destination.
TEST(BitmapTransform, DitheredPathsOfRgb565) {
  const MRECT sr = {0, 2, 12, 10}, dr = {2, 2, 10, 10};
  // From 4:2:0: the one-pass dither path leaves pixels outside the rectangle.
  {
    Bitmap src(0x50000811u, 16, 12), dst(0x15000454u, 16, 12), ref(0x15000454u, 16, 12);
    Randomise(src, 3, 3, 8, 6, 1);
    dst.Fill(0xAB);
    ref.Fill(0xAB);
    ASSERT_EQ(MdBitmapCropRotFlipResampleEx(MNull, &src, &dst, &sr, &dr, 0, 0, 1), QM_OK);
    ASSERT_EQ(MdBitmapCropRotFlipResampleEx_Dither(MNull, &src, &ref, &sr, &dr, 0, 0, 1), QM_OK);
    EXPECT_EQ(memcmp(dst.bm.pPlane[0], ref.bm.pPlane[0], dst.bm.lPitch[0] * 12), 0);
    EXPECT_EQ(*dst.At(0, 0, 0, 2), 0xAB);
  }
  // From B,G,R: engine into 4:2:0 of the destination's size, then the
  // dithered conversion of the whole temporary.
  {
    Bitmap src(0x16000777u, 16, 12), dst(0x15000454u, 16, 12);
    Bitmap temp(0x50000811u, 16, 12), ref(0x15000454u, 16, 12), zero(0x15000454u, 16, 12);
    Bitmap zeroYuv(0x50000811u, 16, 12);
    Randomise(src, 4, 1, 0, 0, 3);
    dst.Fill(0xAB);
    ASSERT_EQ(MdBitmapCropRotFlipResampleEx(MNull, &src, &dst, &sr, &dr, 0, 0, 1), QM_OK);
    ASSERT_EQ(MdBitmapCropRotFlipResample(MNull, &src, &temp, &sr, &dr, 0, 0), QM_OK);
    const MRECT whole = Whole(dst);
    ASSERT_EQ(MdBitmapCropRotFlipResampleEx_Dither(MNull, &temp, &ref, &whole, &whole, 0, 0, 1), QM_OK);
    EXPECT_EQ(memcmp(dst.bm.pPlane[0], ref.bm.pPlane[0], dst.bm.lPitch[0] * 12), 0);
    // Outside the rectangle: the colour of Y, U, V all 0.
    ASSERT_EQ(MdBitmapCropRotFlipResampleEx_Dither(MNull, &zeroYuv, &zero, &whole, &whole, 0, 0, 1), QM_OK);
    EXPECT_EQ(memcmp(dst.At(0, 0, 0, 2), zero.At(0, 0, 0, 2), 2), 0);
    EXPECT_EQ(memcmp(dst.At(0, 15, 11, 2), zero.At(0, 15, 11, 2), 2), 0);
    EXPECT_NE(*dst.At(0, 0, 0, 2), 0xAB);
  }
  // Without an option, or to another format: the plain engine.
  {
    Bitmap src(0x16000777u, 8, 8), a(0x15000454u, 8, 8), b(0x15000454u, 8, 8), c(0x16001777u, 8, 8),
        d(0x16001777u, 8, 8);
    Randomise(src, 6, 1, 0, 0, 3);
    ASSERT_EQ(MdBitmapColorConvertEx(MNull, &src, &a, 0), QM_OK);
    ASSERT_EQ(MdBitmapColorConvert(MNull, &src, &b), QM_OK);
    EXPECT_EQ(memcmp(a.bm.pPlane[0], b.bm.pPlane[0], 16 * 8), 0);
    ASSERT_EQ(MdBitmapResampleEx(MNull, &src, &c, 1), QM_OK);
    ASSERT_EQ(MdBitmapResample(MNull, &src, &d), QM_OK);
    EXPECT_EQ(memcmp(c.bm.pPlane[0], d.bm.pPlane[0], 24 * 8), 0);
  }
}

// The memory handle is not a heap: a component manager handle, as the frame
// filter passes, gives the same pixels as 0.
TEST(BitmapTransform, MemoryHandleIsNotUsed) {
  hQMCM manager = MNull;
  ASSERT_EQ(QMCM_Create(MNull, &manager), QM_OK);
  Bitmap src(0x16000777u, 40, 30), a(0x50000811u, 22, 18), b(0x50000811u, 22, 18);
  Randomise(src, 8, 1, 0, 0, 3);
  ASSERT_EQ(MdBitmapResample(MNull, &src, &a), QM_OK);
  ASSERT_EQ(MdBitmapResample(manager, &src, &b), QM_OK);
  EXPECT_EQ(memcmp(a.bm.pPlane[0], b.bm.pPlane[0], 32 * 32 * 3 / 2), 0);
  QMCM_Destroy(manager);
}

TEST(BitmapTransform, ArgumentChecks) {
  Bitmap src(0x16000777u, 10, 8), dst(0x16000777u, 10, 8), small(0x16000777u, 4, 4);
  const MRECT whole = {0, 0, 10, 8};
  struct Case {
    MRECT srcRect;
    MLong rotation;
    MRESULT rc;
  };
  const Case cases[] = {
      {{0, 0, 10, 8}, 0, QM_OK},  {{0, 0, 10, 8}, 45, QM_ERR_BAD_ARG}, {{0, 0, 10, 8}, -90, QM_ERR_BAD_ARG},
      {{0, 0, 11, 8}, 0, QM_ERR_BAD_ARG}, {{0, 0, 10, 9}, 0, QM_ERR_BAD_ARG}, {{3, 0, 3, 8}, 0, QM_ERR_BAD_ARG},
      {{-1, 0, 9, 8}, 0, QM_ERR_BAD_ARG}, {{0, 5, 10, 4}, 0, QM_ERR_BAD_ARG},
      {{INT32_MIN, 0, INT32_MAX, 8}, 0, QM_ERR_BAD_ARG},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MdBitmapCropRotFlipResample(MNull, &src, &dst, &c.srcRect, &whole, c.rotation, 0), c.rc)
        << c.srcRect.left << "," << c.srcRect.top << "," << c.srcRect.right << "," << c.srcRect.bottom << " r"
        << c.rotation;
  EXPECT_EQ(MdBitmapCropRotFlipResample(MNull, nullptr, &dst, &whole, &whole, 0, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapCropRotFlipResample(MNull, &src, &dst, nullptr, &whole, 0, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapCropRotFlipResampleEx(MNull, &src, &dst, &whole, nullptr, 0, 0, 1), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapResample(MNull, &src, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapRotate(MNull, nullptr, &dst, 90), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapRotate(MNull, &src, &dst, 45), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapFlip(MNull, &src, nullptr, 1), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapCrop(MNull, &src, &dst, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapCropResample(MNull, &src, &dst, &whole, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapResampleEx(MNull, nullptr, &dst, 0), QM_ERR_BAD_ARG);
  // The crop's rectangle must fit the destination's corner.
  const MRECT big = {1, 1, 6, 5};
  EXPECT_EQ(MdBitmapCrop(MNull, &src, &small, &big), QM_ERR_BAD_ARG);
  // A bitmap without area: 3.
  MBITMAP empty = src.bm;
  empty.lHeight = 0;
  EXPECT_EQ(MdBitmapCropRotFlipResample(MNull, &empty, &dst, &whole, &whole, 0, 0), QM_ERR_UNSUPPORTED);
  // Formats the converter does not take: 3; a palette without its palette: 2.
  Bitmap index(0x44000000u, 10, 8);
  EXPECT_EQ(MdBitmapResample(MNull, &src, &index), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(MdBitmapResample(MNull, &index, &dst), QM_ERR_BAD_ARG);
  // Colour conversion of unequal sizes: 3, destination untouched.
  small.Fill(0x5C);
  for (MRESULT rc : {MdBitmapColorConvert(MNull, &src, &small), MdBitmapColorConvertEx(MNull, &src, &small, 1)})
    EXPECT_EQ(rc, QM_ERR_UNSUPPORTED);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(*small.At(0, x, y), 0x5C);
}

TEST(BitmapTransform, ConverterSetUp) {
  struct Case {
    MDWord src, dst;
    MLong srcH, dstH;
    MRESULT rc;
    MDWord srcSeen, dstSeen;
    MLong resample;
  };
  const Case cases[] = {
      {0x16000777u, 0x50000811u, 8, 6, QM_OK, 0x16000777u, 0x50000811u, 2},
      {0x37000777u, 0x16000777u, 8, 6, QM_OK, 0x17000777u, 0x16000777u, 1},
      {0x16000777u, 0x37000777u, 8, 6, QM_OK, 0x16000777u, 0x17000777u, 1},
      {0x37001777u, 0x17000777u, 8, 6, QM_OK, 0x37001777u, 0x17000777u, 2},  // only B,G,R,A is re-described
      {0x16000777u, 0x16000777u, -8, -6, QM_OK, 0x16000777u, 0x16000777u, 2},
      {0x16000777u, 0x16000777u, 8, -6, QM_ERR_BAD_ARG, 0, 0, 0},
      {0x16000777u, 0x16000777u, -8, 6, QM_ERR_BAD_ARG, 0, 0, 0},
      {0x16000777u, 0x16000777u, 0, 6, QM_ERR_BAD_ARG, 0, 0, 0},
  };
  for (const Case &c : cases) {
    MBITMAP src = {c.src, 10, c.srcH, {0, 0, 0}, {nullptr, nullptr, nullptr}};
    MBITMAP dst = {c.dst, 12, c.dstH, {0, 0, 0}, {nullptr, nullptr, nullptr}};
    MPPParam param = {};
    MPPImageInfo si = {}, di = {};
    ASSERT_EQ(MdUtilInitPPPara(&src, &dst, nullptr, nullptr, &param, &si, &di), c.rc) << std::hex << c.src;
    if (c.rc != QM_OK) continue;
    EXPECT_EQ(si.dwPixelArrayFormat, c.srcSeen);
    EXPECT_EQ(di.dwPixelArrayFormat, c.dstSeen);
    EXPECT_EQ(si.lWidth, 10);
    EXPECT_EQ(si.lHeight, 8);  // the absolute height
    EXPECT_EQ(di.lWidth, 12);
    EXPECT_EQ(di.lHeight, 6);
    EXPECT_EQ(param.lResample, c.resample);
    EXPECT_EQ(param.lBlockMode, 256);
    EXPECT_EQ(param.dwOrientation, 0);
  }
  MBITMAP src = {0x16000777u, 10, 8, {0, 0, 0}, {nullptr, nullptr, nullptr}};
  const MRECT sr = {2, 1, 7, 4}, dr = {0, 0, 3, 9};
  MPPParam param = {};
  MPPImageInfo si = {}, di = {};
  ASSERT_EQ(MdUtilInitPPPara(&src, &src, &sr, &dr, &param, &si, &di), QM_OK);
  EXPECT_EQ(si.lWidth, 5);
  EXPECT_EQ(si.lHeight, 3);
  EXPECT_EQ(di.lWidth, 3);
  EXPECT_EQ(di.lHeight, 9);
}

TEST(BitmapRects, ValidityAndVerticalMirror) {
  struct Case {
    MRECT r;
    MLong valid;
  };
  const Case cases[] = {{{0, 0, 10, 8}, 1}, {{9, 7, 10, 8}, 1}, {{0, 0, 11, 8}, 0}, {{0, 0, 10, 9}, 0},
                        {{5, 0, 5, 8}, 0},  {{0, 4, 10, 4}, 0}, {{-1, 0, 3, 3}, 0}, {{6, 0, 2, 3}, 0}};
  for (const Case &c : cases) EXPECT_EQ(MdUtilIsRectValid(&c.r, 10, 8), c.valid) << c.r.left << "," << c.r.right;
  EXPECT_EQ(MdUtilIsRectValid(nullptr, 10, 8), 0);
  MRECT r = {4, 10, 9, 30};
  EXPECT_EQ(MdUtilFlipUpDownRect(100, &r), 90);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.bottom, 90);
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.right, 9);
}

}  // namespace
