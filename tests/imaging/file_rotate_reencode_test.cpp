// The JPEG file turn of pictures off the MCU grid (42 x 26: even, so that
// 4:2:0 chroma keeps its pairs when mirrored), decoded, turned and encoded
// again band by band. Outputs against numpy's turn of djpeg's decode
// (reference files of the host step, which also decodes the outputs with
// djpeg -strict after the test and wants 35 dB), sampling exchanged when
// turned, EXIF in step, and a decoder or encoder failing midway leaving the
// photo as it was.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_reader.h"
#include "imaging/jpeg_transform_rig.h"
#include "qjljpeg.h"
#include "qmbitmap.h"
#include "qmimgfile.h"
#include "support/engine_scenes.h"
#include "support/file_bytes.h"
#include "support/wrapped_codec.h"

namespace {

using transformtest::Exists;
using transformtest::ExifWord;
using transformtest::Out;
using transformtest::Ref;

// Rotation and flip of each transform code.
const MLong kTurn[8][2] = {{0, 3}, {0, 1}, {0, 2}, {90, 0}, {180, 0}, {270, 0}, {90, 1}, {90, 2}};
bool Turned(int code) { return code == 3 || code == 5 || code == 6 || code == 7; }

#define SKIP_WITHOUT_REFS()                                                                      \
  if (!Exists(Ref("usrc_420.jpg"))) GTEST_SKIP() << "no reference files in " << transformtest::kRefs \
                                                 << " (written by the host setup step)"

// PSNR of a JPEG loaded as R,G,B against a reference picture; -1 when the
// sizes differ or it does not load.
double Psnr(hQMCM mgr, const std::string &jpeg, const enginetest::Rgb &ref) {
  MBITMAP bm = {};
  bm.dwPixelArrayFormat = 0x16001777u;  // R, G, B bytes
  if (MdBitmapLoad2(mgr, jpeg.c_str(), FILETYPE_JPEG, &bm) != QM_OK) return -1;
  double se = 0;
  bool same = bm.lWidth == ref.width && bm.lHeight == ref.height;
  for (MLong y = 0; same && y < bm.lHeight; ++y)
    for (MLong x = 0; x < bm.lWidth * 3; ++x) {
      const double d = bm.pPlane[0][y * bm.lPitch[0] + x] - ref.px[(y * ref.width) * 3 + x];
      se += d * d;
    }
  const double n = 3.0 * bm.lWidth * bm.lHeight;
  MdBitmapFree(&bm);
  if (!same) return -1;
  return se == 0 ? 99 : 10 * log10(255.0 * 255.0 * n / se);
}

MByte ColorType(const std::string &path) {
  HMSTREAM s = MStreamOpenFromFileS(path.c_str(), 1);
  JpgDecCreateParams p = {};
  p.hStream = s;
  QJLJPGDEC dec = MNull;
  MByte type = 0xFF;
  if (s != MNull && qjlJpgDecoderCreate(&dec, &p) == QJL_JPG_OK)
    qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_COLOR_TYPE, &type, 1);
  if (dec != MNull) qjlJpgDecoderDestroy(dec);
  if (s != MNull) MStreamClose(s);
  return type;
}

// Every code on every sampling: the turned picture near numpy's turn (our
// loader's chroma upsampling is not djpeg's, so the floor here is 30 dB; the
// host check holds djpeg's decode to 35), 4:2:2 and 4:4:0 exchanged when
// turned. The outputs stay for djpeg.
TEST(FileRotateFlipReencoded, EveryCodeOnEverySamplingMatchesTheTurnedDecode) {
  SKIP_WITHOUT_REFS();
  transformtest::PluginManager m;
  ASSERT_TRUE(m.h != MNull);
  const char *kSources[] = {"420", "422", "440", "444", "grey", "420p", "420r"};
  const MByte kTurnedType[5] = {0, 2, 1, 3, 4};
  double worst = 99;
  for (const char *name : kSources) {
    const std::string src = Ref(std::string("usrc_") + name + ".jpg");
    const MByte type = ColorType(src);
    for (int code = 0; code < 8; ++code) {
      SCOPED_TRACE(std::string(name) + " code " + std::to_string(code));
      const std::string out = Out(std::string("uout_") + name + "_" + std::to_string(code) + ".jpg");
      ASSERT_EQ(MdFileRotateFlip2(m.h, src.c_str(), out.c_str(), kTurn[code][0], kTurn[code][1]), QM_OK);
      enginetest::Rgb ref;
      ASSERT_TRUE(enginetest::ReadPnm(Ref(std::string("uref_") + name + "_" + std::to_string(code) + ".ppm"), &ref));
      EXPECT_EQ(ref.width, Turned(code) ? 26 : 42);
      const double psnr = Psnr(m.h, out, ref);
      EXPECT_GE(psnr, 30.0);
      worst = psnr < worst ? psnr : worst;
      ASSERT_LT(type, 5);
      EXPECT_EQ(ColorType(out), Turned(code) ? kTurnedType[type] : type);
    }
  }
  printf("lowest PSNR of the re-encoded turns: %.1f dB\n", worst);
}

// EXIF dimensions of the turned picture and its thumbnail turned with it;
// in place by path.
TEST(FileRotateFlipReencoded, KeepsExifInStepInPlace) {
  SKIP_WITHOUT_REFS();
  transformtest::PluginManager m;
  ASSERT_TRUE(m.h != MNull);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(qmtest::ReadFileBytes(Ref("uexif_thumb.jpg"), &bytes));
  const std::string photo = Out("uexif_out.jpg");
  FILE *f = fopen(photo.c_str(), "wb");
  ASSERT_TRUE(f != MNull);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  ASSERT_EQ(MdFileRotateFlip2(m.h, photo.c_str(), photo.c_str(), 270, 0), QM_OK);
  HMSTREAM s = MStreamOpenFromFileS(photo.c_str(), 1);
  ASSERT_TRUE(s != MNull);
  MeExifInfo *info = MNull;
  ASSERT_EQ(MeGetExifInfo(s, &info, 1), 0);
  EXPECT_EQ(ExifWord(info, 0xA002), 26);
  EXPECT_EQ(ExifWord(info, 0xA003), 42);
  MeFreeExifInfo(info);
  MStreamSeek(s, STREAM_BEGIN, 0);
  MDWord type = 0, size[2] = {0, 0};
  EXPECT_EQ(MdUtilsGetThumbImgInfoEx(s, &type, size, MNull, MNull), QM_OK);
  EXPECT_EQ(size[0], 12u);
  EXPECT_EQ(size[1], 16u);
  MStreamSeek(s, STREAM_BEGIN, 0);
  EXPECT_EQ(MdUtilsGetImgInfoEx(s, &type, size, MNull, MNull), QM_OK);
  EXPECT_EQ(size[0], 26u);
  EXPECT_EQ(size[1], 42u);
  MStreamClose(s);
}

// A turn by 180 (two bands) whose decoder fails on its second band, whose
// decoder delivers a short second band, or whose encoder fails on its second
// (last) band, and an R,G,B-coded source: the photo replaced in place stays
// byte for byte, no temporary behind.
TEST(FileRotateFlipReencoded, AFailureMidwayLeavesThePhoto) {
  SKIP_WITHOUT_REFS();
  std::vector<uint8_t> original, after;
  ASSERT_TRUE(qmtest::ReadFileBytes(Ref("usrc_420.jpg"), &original));
  struct Case { bool encoder; long failAt, shortAt; MRESULT want; } cases[] = {
      {false, 1, -1, QM_ERR_FAILED}, {false, -1, 1, QM_ERR_FAILED}, {true, 1, -1, QM_ERR_WRITE}};
  // An R,G,B-coded JPEG off the grid is refused (its decoder hands out B,G,R
  // rows, not planes); the photo stays.
  {
    transformtest::PluginManager m;
    ASSERT_TRUE(m.h != MNull);
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(qmtest::ReadFileBytes(Ref("usrc_rgb.jpg"), &rgb));
    const std::string photo = Out("urgb.jpg");
    FILE *f = fopen(photo.c_str(), "wb");
    ASSERT_TRUE(f != MNull);
    fwrite(rgb.data(), 1, rgb.size(), f);
    fclose(f);
    EXPECT_EQ(MdFileRotateFlip2(m.h, photo.c_str(), photo.c_str(), 90, 0), QM_ERR_UNSUPPORTED);
    ASSERT_TRUE(qmtest::ReadFileBytes(photo, &after));
    EXPECT_TRUE(after == rgb);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.encoder ? "encoder" : "decoder") + " " + std::to_string(c.failAt));
    transformtest::PluginManager m(c.encoder, !c.encoder);
    ASSERT_TRUE(m.h != MNull);
    qmtest::WrapPlan plan;
    plan.create = c.encoder ? MEncoder_QJL2Create : MDecoder_QJL2Create;
    plan.failScanAt = c.failAt;
    plan.failResult = c.want;
    plan.shortScanAt = c.shortAt;
    ASSERT_EQ(qmtest::RegisterWrapped(m.h, 0, c.encoder ? QMCM_COMPONENT_JPEG_ENCODER : QMCM_COMPONENT_JPEG_DECODER,
                                      c.encoder ? QMCM_MAINTYPE_ENCODER : QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG,
                                      9, &plan),
              QM_OK);
    const std::string photo = Out("ufailing.jpg");
    FILE *f = fopen(photo.c_str(), "wb");
    ASSERT_TRUE(f != MNull);
    fwrite(original.data(), 1, original.size(), f);
    fclose(f);
    EXPECT_EQ(MdFileRotateFlip2(m.h, photo.c_str(), photo.c_str(), 180, 0), c.want);
    EXPECT_EQ(plan.created, 1);
    EXPECT_EQ(plan.scanRows.size(), 2u);
    ASSERT_TRUE(qmtest::ReadFileBytes(photo, &after));
    EXPECT_TRUE(after == original);
    EXPECT_FALSE(Exists(photo + "_tmp"));
  }
}

}  // namespace
