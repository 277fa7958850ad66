// Zoom mode of the JPEG decoder's handle: stripes equal to one whole-region
// decode (with the row cache, after left/right changes, at odd origins, into
// buffers of exactly the stripe's size), the scale and sampling choices, the
// band blocks, progress and its early end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/codec_rig.h"
#include "imaging/codec_zoom.h"
#include "imaging/pixel_format.h"
#include "qmcodec.h"
#include "support/file_bytes.h"
#include "support/pp_images.h"

namespace {

using codectest::ReadStream;

std::string Fixture(const std::string &name) {
  std::vector<uint8_t> b;
  qmtest::ReadFileBytes(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/jpeg/" + name, &b);
  return std::string(b.begin(), b.end());
}

// A decoder handle in zoom mode, set up as the strip decoder sets it up.
struct ZoomHandle {
  ReadStream in;
  MHandle h = nullptr;
  MRESULT rc = -1;
  ZoomHandle(hQMCM mgr, const std::string &jpeg, MLong w, MLong hgt, MDWord format, MDWord mode = 2,
             MLong colourSpace = -1)
      : in(jpeg) {
    rc = MCodec_DecodeCreate(mgr, in.s, 0, &h);
    if (rc == QM_OK && colourSpace >= 0) rc = MCodec_SetProp(h, CODEC_PROP_COLOR_SPACE, &colourSpace, 4);
    MLong region[4] = {0, 0, w, hgt}, size[2] = {w, hgt};
    MDWord old = MdUtilsNewColorID2Old(format);
    if (rc == QM_OK) rc = MCodec_SetProp(h, CODEC_PROP_ZOOM_REGION, region, 16);
    if (rc == QM_OK) rc = MCodec_SetProp(h, CODEC_PROP_OUTPUT_SIZE, size, 8);
    if (rc == QM_OK) rc = MCodec_SetProp(h, CODEC_PROP_RESAMPLE_MODE, &mode, 4);
    if (rc == QM_OK) rc = MCodec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &old, 4);
  }
  ~ZoomHandle() { MCodec_Destroy(h); }
  MRESULT Decode(const MRECT &r, qmtest::PPImage *out) {
    MLong v[4] = {r.left, r.top, r.right, r.bottom};
    MRESULT res = MCodec_SetProp(h, CODEC_PROP_ZOOM_REGION, v, 16);
    MLong first = r.top, count = r.bottom - r.top;
    if (res == QM_OK) res = MCodec_DecodeScanlines(h, out->planes, out->pitches, &first, &count);
    if (res == QM_OK && count != r.bottom - r.top) res = QM_ERR_FAILED;
    return res;
  }
};

MLong BytesPerPixel(MDWord format) {
  MDWord bits = 8;
  MdUtilsFormatColorIDEx(format, MNull, MNull, &bits, MNull, MNull);
  return static_cast<MLong>(bits / 8);
}

// Differing bytes between a stripe at (left, top) and the whole picture:
// every luma or packed byte, and for planar 4:2:0 the stripe's own share of
// chroma, ceil(w / 2) by ceil(h / 2) samples from the picture's sample
// (left / 2, top / 2).
int Differences(const qmtest::PPImage &stripe, const qmtest::PPImage &whole, MLong left, MLong top) {
  const MLong bpp = BytesPerPixel(stripe.format), w = stripe.width, n = stripe.height;
  int wrong = 0;
  for (MLong y = 0; y < n; ++y)
    for (MLong x = 0; x < w * bpp; ++x)
      wrong += stripe.planes[0][y * stripe.pitches[0] + x] != whole.planes[0][(top + y) * whole.pitches[0] + left * bpp + x];
  if (stripe.format == MPAF_YUV_PLANAR_420)
    for (int p = 1; p < 3; ++p)
      for (MLong y = 0; y < (n + 1) / 2; ++y)
        for (MLong x = 0; x < (w + 1) / 2; ++x)
          wrong += stripe.planes[p][y * stripe.pitches[p] + x] !=
                   whole.planes[p][(top / 2 + y) * whole.pitches[p] + left / 2 + x];
  return wrong;
}

TEST(CodecZoom, StripesEqualOneWholeRegionDecode) {
  codectest::LibraryManager lib;
  const char *files[] = {"s420_101x75.jpg", "s444_101x75.jpg", "s422v_101x75.jpg", "grey_101x75.jpg",
                         "rgb_101x75.jpg",  "prog_101x75.jpg"};
  struct Out { MLong w, h; } outs[] = {{101, 75}, {50, 37}, {25, 19}, {13, 9}, {200, 150}, {64, 75}};
  const MDWord formats[] = {MPAF_RGB24_B8G8R8, MPAF_RGB16_R5G6B5, MPAF_GRAY8, MPAF_YUV_PLANAR_420, MPAF_RGB32_B8G8R8};
  for (const char *file : files) {
    const std::string jpeg = Fixture(file);
    ASSERT_FALSE(jpeg.empty()) << file;
    for (const Out &o : outs)
      for (MDWord format : formats) {
        SCOPED_TRACE(testing::Message() << file << " " << o.w << "x" << o.h << " " << qmtest::FormatName(format));
        ZoomHandle whole(lib.h, jpeg, o.w, o.h, format);
        ASSERT_EQ(whole.rc, QM_OK);
        qmtest::PPImage ref(format, o.w, o.h);
        ASSERT_EQ(whole.Decode(MRECT{0, 0, o.w, o.h}, &ref), QM_OK);
        // Full-width stripes (the row cache carries rows from one to the
        // next), then stripes whose left and right move (the cache drops).
        for (bool moving : {false, true})
          for (MLong rows : {16, 7}) {
            ZoomHandle h(lib.h, jpeg, o.w, o.h, format);
            for (MLong top = 0; top < o.h; top += rows) {
              const MLong left = moving ? (top * 7) % (o.w / 2 + 1) : 0;
              const MLong right = moving ? o.w - (top * 3) % (o.w / 3 + 1) : o.w;
              const MRECT r = {left, top, right > left ? right : left + 1, top + rows < o.h ? top + rows : o.h};
              qmtest::PPImage stripe(format, r.right - r.left, r.bottom - r.top, 0x5A);
              ASSERT_EQ(h.Decode(r, &stripe), QM_OK) << "stripe at " << left << "," << top;
              EXPECT_EQ(Differences(stripe, ref, left, top), 0) << "stripe " << r.left << "," << r.top << " " << rows
                                                                << (moving ? " moving" : "");
            }
          }
      }
  }
}

TEST(CodecZoom, DecodeScaleChoices) {
  struct Case { MSIZE image, source, output, decoded; MLong shift; } cases[] = {
      {{2592, 1944}, {2592, 1944}, {648, 486}, {648, 486}, 2},   // exactly 1/4
      {{2592, 1944}, {2592, 1944}, {500, 375}, {648, 486}, 2},   // between 1/8 and 1/4
      {{2592, 1944}, {2592, 1944}, {1296, 972}, {1296, 972}, 1}, // exactly 1/2
      {{2592, 1944}, {2592, 1944}, {300, 200}, {324, 243}, 3},   // below 1/8
      {{2592, 1944}, {2591, 1943}, {1000, 700}, {1296, 972}, 1}, // (source + 1) / 2
      {{2592, 1944}, {2592, 1944}, {2000, 1000}, {2592, 1944}, 0},
      {{12, 12}, {12, 12}, {3, 3}, {12, 12}, 0},                 // small images never scaled
  };
  for (const Case &c : cases) {
    MSIZE decoded = {0, 0};
    MLong shift = -1;
    GetDecodeScaleSize(c.image, c.source, c.output, &decoded, &shift);
    EXPECT_EQ(shift, c.shift) << c.output.cx;
    EXPECT_EQ(decoded.cx, c.decoded.cx) << c.output.cx;
    EXPECT_EQ(decoded.cy, c.decoded.cy) << c.output.cx;
  }
}

TEST(CodecZoom, BandBlocks) {
  struct Case { MDWord format; MLong w, h; MLong pitch0, pitchC; MRESULT rc; } cases[] = {
      {2, 10, 4, 32, 0, QM_OK},  {15, 10, 4, 16, 8, QM_OK}, {29, 17, 4, 32, 16, QM_OK}, {19, 10, 4, 16, 16, QM_OK},
      {20, 10, 4, 16, 8, QM_OK}, {21, 10, 4, 16, 16, QM_OK}, {42, 40, 4, 48, 12, QM_OK}, {43, 10, 8, 16, 16, QM_OK},
      {3, 10, 4, 0, 0, QM_ERR_UNSUPPORTED}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    MSIZE size = {c.w, c.h};
    MByte *planes[3] = {nullptr, nullptr, nullptr};
    MLong pitches[3] = {0, 0, 0}, rows = 0;
    ASSERT_EQ(AllocBlockBuffer(&size, nullptr, &rows, planes, pitches, c.format), c.rc);
    if (c.rc != QM_OK) continue;
    EXPECT_EQ(rows, c.h);
    EXPECT_EQ(pitches[0], c.pitch0);
    EXPECT_EQ(pitches[1], c.pitchC);
    EXPECT_EQ(planes[0][0], 0xFF);
    if (c.pitchC != 0) {
      EXPECT_EQ(planes[1], planes[0] + c.pitch0 * c.h);
    }
    FreeBlockBuffer(planes);
    EXPECT_EQ(planes[0], nullptr);
    EXPECT_EQ(planes[2], nullptr);
  }
}

struct Calls {
  std::vector<MLong> percents;
  MLong stopAt = 1000;
};

MLong Progress(MLong percent, MVoid *user) {
  Calls *c = static_cast<Calls *>(user);
  c->percents.push_back(percent);
  return percent >= c->stopAt ? 0x77 : 0;
}

TEST(CodecZoom, ProgressPerBandAndEarlyEnd) {
  codectest::LibraryManager lib;
  const std::string jpeg = Fixture("s420_101x75.jpg");
  for (MLong stopAt : {1000, 50}) {
    ZoomHandle h(lib.h, jpeg, 101, 75, MPAF_RGB24_B8G8R8);
    ASSERT_EQ(h.rc, QM_OK);
    Calls calls;
    calls.stopAt = stopAt;
    MCodecProgress pair = {Progress, &calls};
    ASSERT_EQ(MCodec_SetProp(h.h, CODEC_PROP_DEC_PROGRESS, &pair, sizeof pair), QM_OK);
    qmtest::PPImage out(MPAF_RGB24_B8G8R8, 101, 75);
    const MRESULT rc = h.Decode(MRECT{0, 0, 101, 75}, &out);
    if (stopAt == 1000) {
      EXPECT_EQ(rc, QM_OK);
      // Bands of 16 rows: 21, 42, 64, 85 and 100 percent.
      EXPECT_EQ(calls.percents, (std::vector<MLong>{21, 42, 64, 85, 100}));
    } else {
      EXPECT_EQ(rc, 0x77);
      EXPECT_EQ(calls.percents, (std::vector<MLong>{21, 42, 64}));
    }
  }
}

// Mode 8 samples bilinear when the output is well below the decoded picture
// and nearest otherwise: the pixels equal those of modes 2 and 1.
TEST(CodecZoom, ChosenSampling) {
  codectest::LibraryManager lib;
  const std::string jpeg = Fixture("s420_101x75.jpg");
  struct Case { MLong w, h; MDWord same; } cases[] = {
      {40, 30, 2},  // 1/2 decodes 50 x 37: 10 x 40 x 30 < 8 x 50 x 37
      {48, 36, 1},  // 10 x 48 x 36 is not below 8 x 50 x 37
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w);
    qmtest::PPImage chosen(MPAF_RGB24_B8G8R8, c.w, c.h), same(MPAF_RGB24_B8G8R8, c.w, c.h),
        other(MPAF_RGB24_B8G8R8, c.w, c.h);
    ZoomHandle a(lib.h, jpeg, c.w, c.h, MPAF_RGB24_B8G8R8, 8), b(lib.h, jpeg, c.w, c.h, MPAF_RGB24_B8G8R8, c.same),
        d(lib.h, jpeg, c.w, c.h, MPAF_RGB24_B8G8R8, 3 - c.same);
    const MRECT whole = {0, 0, c.w, c.h};
    ASSERT_EQ(a.Decode(whole, &chosen), QM_OK);
    ASSERT_EQ(b.Decode(whole, &same), QM_OK);
    ASSERT_EQ(d.Decode(whole, &other), QM_OK);
    EXPECT_TRUE(chosen.SameBytes(same));
    EXPECT_FALSE(chosen.SameBytes(other));
  }
}

// The colour-space bits of property 5 describe the decoder's samples: full
// range (the JPEG's own) changes nothing, studio range stretches the levels.
TEST(CodecZoom, ColourSpaceBitsReachTheSource) {
  codectest::LibraryManager lib;
  const std::string jpeg = Fixture("s420_101x75.jpg");
  qmtest::PPImage plain(MPAF_RGB24_B8G8R8, 50, 37), full(MPAF_RGB24_B8G8R8, 50, 37), studio(MPAF_RGB24_B8G8R8, 50, 37);
  ZoomHandle a(lib.h, jpeg, 50, 37, MPAF_RGB24_B8G8R8), b(lib.h, jpeg, 50, 37, MPAF_RGB24_B8G8R8, 2, 0x1000),
      c(lib.h, jpeg, 50, 37, MPAF_RGB24_B8G8R8, 2, 0);
  const MRECT whole = {0, 0, 50, 37};
  ASSERT_EQ(a.Decode(whole, &plain), QM_OK);
  ASSERT_EQ(b.Decode(whole, &full), QM_OK);
  ASSERT_EQ(c.Decode(whole, &studio), QM_OK);
  EXPECT_TRUE(plain.SameBytes(full));
  EXPECT_FALSE(plain.SameBytes(studio));
}

}  // namespace
