// Re-encoding a decoder's image: an encoder built from the decoder and fed
// its blocks gives back the source's quantised coefficients exactly, in
// every Huffman mode, restarts included (read back through our decoder's
// coefficient output, which equals libjpeg's).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/jpeg/jpg_tables.h"
#include "qjljpeg.h"
#include "qmstream.h"
#include "support/jpeg_decode.h"
#include "support/jpeg_enc_rig.h"

using namespace jpegrig;

namespace {

std::string Str(const Bytes &b) { return std::string(b.begin(), b.end()); }

void ExpectSameCoefficients(const std::string &a, const std::string &b, const std::string &what) {
  std::vector<jpegtest::CoefPlane> ca, cb;
  ASSERT_EQ(jpegtest::DecodeCoefficients(a, &ca), 0) << what;
  ASSERT_EQ(jpegtest::DecodeCoefficients(b, &cb), 0) << what;
  ASSERT_EQ(ca.size(), cb.size()) << what;
  for (size_t c = 0; c < ca.size(); ++c) EXPECT_EQ(ca[c].coef, cb[c].coef) << what << " component " << c;
}

TEST(JpegEncTranscode, GivesBackTheSourceCoefficients) {
  const int w = 61, h = 45;
  const Planes444 pic = ToYCbCr(Picture(w, h, 31), w, h);
  struct Case {
    int layout, restart;
    MLong mode, run;
  } cases[] = {{1, 0, 0, 5}, {1, 3, 1, 7}, {2, 2, 0, 1}, {3, 0, 1, 100}, {4, 5, 1, 3}, {0, 4, 0, 11}, {0, 0, 1, 2}};
  for (const Case &c : cases) {
    const std::string what = "layout " + std::to_string(c.layout) + " mode " + std::to_string(c.mode);
    EncodeOptions o;
    o.width = w;
    o.height = h;
    o.layout = c.layout;
    o.quality = 75;
    o.restart = c.restart;
    const Bytes src = Encode(o, MakeLayout(pic, c.layout, 0)).jpeg;
    MRESULT r = -1;
    const Bytes out = Transcode(Str(src), c.mode, c.run, &r);
    ASSERT_EQ(r, 0) << what;
    ExpectSameCoefficients(Str(src), Str(out), what);
    // Mode 1 keeps the source's own tables and restart interval: the same file.
    if (c.mode == 1) {
      EXPECT_EQ(out, src) << what;
    }
  }
}

// The reduced AC tables code a quality-100 noise picture (runs of zeros stay
// short); a block with a longer run needs a code they lack: 0x8004.
TEST(JpegEncTranscode, ReducedTablesAtQuality100) {
  const int w = 48, h = 32;
  const Bytes noise = Noise(w, h, 3, 4);
  const Planes444 pic = ToYCbCr(noise, w, h);
  EncodeOptions o;
  o.width = w;
  o.height = h;
  o.layout = 4;
  o.quality = 100;
  o.restart = 2;
  const EncodeResult made = Encode(o, MakeLayout(pic, 4, 0));
  ASSERT_EQ(made.bands, 0);
  const Bytes src = made.jpeg;
  MRESULT r = -1;
  const Bytes out = Transcode(Str(src), 2, 4, &r);
  ASSERT_EQ(r, 0);
  ExpectSameCoefficients(Str(src), Str(out), "mode 2");

  // A block with a run of six zeros (zig-zag 1, then 8).
  std::vector<int16_t> coef(64);
  coef[0] = 10;
  coef[jpg_natural_order[1]] = 3;
  coef[jpg_natural_order[8]] = -2;
  LayoutPlanes in;
  in.planes = {reinterpret_cast<MByte *>(coef.data())};
  in.pitches = {128};
  EncodeOptions c;
  c.width = c.height = 8;
  c.layout = 6;
  c.colorMode = 4;
  const Bytes runs = Encode(c, in).jpeg;
  Transcode(Str(runs), 2, 1, &r);
  EXPECT_EQ(r, 0x8004);
}

TEST(JpegEncTranscode, RefusedArguments) {
  QJLJPGENC enc = nullptr;
  EXPECT_EQ(qjlJpgEncoderCreateFromDecoder(&enc, nullptr, nullptr, 0), 0x8001);
  EXPECT_EQ(qjlJpgEncoderCreateFromDecoder(nullptr, reinterpret_cast<QJLJPGDEC>(&enc), nullptr, 0), 0x8001);
  const Planes444 pic = ToYCbCr(Picture(16, 16), 16, 16);
  EncodeOptions o;
  o.width = o.height = 16;
  const Bytes src = Encode(o, MakeLayout(pic, 0, 0)).jpeg;
  jpegtest::Decoder d(Str(src));
  ASSERT_EQ(d.created, 0);
  HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_EQ(qjlJpgEncoderCreateFromDecoder(&enc, d.h, out, 0), 0);
  JpgMCUWriteParams wp = {QJL_JPGENC_SOURCE_DECODER, 1, 0, 0, nullptr};
  EXPECT_EQ(qjlJpgEncoderWriteMCUs(enc, &wp), 0x8001);
  wp.pSource = d.h;
  wp.dwMCUX = 1;
  EXPECT_EQ(qjlJpgEncoderWriteMCUs(enc, &wp), 0x8010);
  qjlJpgEncoderDestroy(enc);
  MStreamClose(out);
}

}  // namespace
