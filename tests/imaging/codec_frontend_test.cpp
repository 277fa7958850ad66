// The front ends over the library's own components: a CMYK JPEG with the
// raw-bitmap decoder registered fails cleanly, an interlaced PNG converted
// row by row equals PIL's pixels (fill mode from the second pass), and the
// JPEG encoder writes the same file whether the rows come in one call or in
// splits of whole 16-row MCU rows; JPEG B,G,R rows against libjpeg's pixels
// with chroma repeated (djpeg -nosmooth) and Pillow's (fancy upsampling),
// written by tools/imaging/frontend_pil_refs.py on the host.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "codec_rig.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmgif.h"
#include "support/file_bytes.h"
#include "support/png_ref.h"

namespace {

using codectest::ReadStream;
using codectest::WriteStream;

// Returns the raw bytes of a fixture, zero bytes included, in the string form that ReadStream
// takes.
std::string Fixture(const std::string &rel) {
  std::vector<uint8_t> b;
  qmtest::ReadFileBytes(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/" + rel, &b);
  return std::string(b.begin(), b.end());
}

// A manager with the real components in place of fakes. The raw-bitmap decoder is registered for
// QMCM_SUBTYPE_ANY, so it is a candidate beside the decoder of each specific type, which is what
// the CMYK test relies on.
struct Library {
  hQMCM mgr = nullptr;
  Library() {
    QMCM_Create(nullptr, &mgr);
    QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, 2, 3, MDecoder_QJL2Create);
    QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, 2, 3, MEncoder_QJL2Create);
    QMCM_RegisterEx(mgr, QMCM_COMPONENT_PNG_DECODER, QMCM_MAINTYPE_DECODER, 4, 3, MDecoder_PNGCreate);
    QMCM_RegisterEx(mgr, QMCM_COMPONENT_GIF_DECODER, QMCM_MAINTYPE_DECODER, 3, 3, MDecoder_GIFCreate);
    QMCM_RegisterEx(mgr, QMCM_COMPONENT_RAW_DECODER, QMCM_MAINTYPE_DECODER, QMCM_SUBTYPE_ANY, 3,
                    MDecoder_MBitmapCreate);
  }
  ~Library() { QMCM_Destroy(mgr); }
};

TEST(FrontEndComponents, CmykJpegFailsCleanly) {
  Library lib;
  const std::string cmyk = Fixture("jpeg/unsupported_cmyk.jpg");
  ASSERT_FALSE(cmyk.empty());
  ReadStream in(cmyk);
  MHandle h = nullptr;
  const MRESULT res = MCodec_DecodeCreate(lib.mgr, in.s, 0, &h);
  EXPECT_NE(res, QM_OK);
  // A failed decoder creation leaves no handle, so there is nothing to destroy here.
  EXPECT_EQ(h, nullptr);
  EXPECT_NE(MCodec_CreateDecoderEx(lib.mgr, in.s, 0, 0, nullptr, 0, &h), QM_OK);
  MDWord type = 0, size[2], kind, depth;
  EXPECT_EQ(MImgGetFileInfo(lib.mgr, in.s, &type, size, &kind, &depth), QM_OK);  // the header is readable
  EXPECT_EQ(type, FILETYPE_JPEG);
  // The depth is reported as 24 although a CMYK image has four components.
  EXPECT_EQ(depth, 24u);
}

TEST(FrontEndComponents, InterlacedPngRowsMatchPil) {
  Library lib;
  // The plain file goes through the same loop as the interlaced one, so both must give their
  // reference pixels with no special handling by the caller.
  for (const char *name : {"ct2_d8_i", "ct2_d8"}) {
    SCOPED_TRACE(name);
    qmtest::PngRef ref;
    ASSERT_TRUE(qmtest::ReadPngRef(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/png/" + name + ".ref", &ref));
    ReadStream in(Fixture(std::string("png/") + name + ".png"));
    MHandle h = nullptr;
    ASSERT_EQ(MCodec_DecodeCreate(lib.mgr, in.s, 0, &h), QM_OK);
    MDWord rgb = PAF_R8G8B8;
    ASSERT_EQ(MCodec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &rgb, 4), QM_OK);
    const MLong w = ref.width, ht = ref.height, pitch = (3 * w + 3) / 4 * 4;
    // The 0x5A filling makes rows or pixels that the decoder never writes stand out in the
    // comparison.
    std::vector<MByte> image(static_cast<size_t>(pitch * ht), 0x5A);
    MLong row = 0, calls = 0;
    // Asks for one row at a time until the decoder stops returning QM_OK. An interlaced file
    // delivers the picture in several passes, so the loop cannot stop after ht rows; the limit of
    // 8 * ht lies above Adam7's seven passes and ends a decoder that never finishes.
    for (;; ++calls) {
      // Each pass goes into the same image, because a later pass adds its pixels to those the
      // earlier ones left in the row.
      MByte *planes[3] = {image.data() + row * pitch, nullptr, nullptr};
      MLong pitches[3] = {pitch, 0, 0}, first = -1, count = 1;
      if (MCodec_DecodeScanlines(h, planes, pitches, &first, &count) != QM_OK || calls > 8 * ht) break;
      // first starts at -1, so a match also proves that the decoder filled it in.
      ASSERT_EQ(first, row);
      // Wraps to the top after the last row, ready for the next pass.
      row = (row + 1) % ht;
    }
    EXPECT_GE(calls, ht);
    for (MLong y = 0; y < ht; ++y) {
      for (MLong x = 0; x < 3 * w; ++x) {
        // The image is stepped by its padded pitch, the reference by exactly 3 * w.
        ASSERT_EQ(image[static_cast<size_t>(y * pitch + x)], ref.samples[static_cast<size_t>(y * 3 * w + x)])
            << x << "," << y;
      }
    }
    MCodec_Destroy(h);
  }
}

// Encodes the picture through the front end in calls of the given row counts, which must add up to
// ht, and returns the finished file.
std::string EncodeJpeg(hQMCM mgr, const std::vector<MByte> &bgr, MLong w, MLong ht, MLong pitch,
                       const std::vector<MLong> &splits) {
  WriteStream out;
  MCodecEncParams p = {out.s, w, ht, PAF_B8G8R8, 1000, 1000};
  MHandle h = nullptr;
  EXPECT_EQ(MCodec_EncodeCreate(mgr, &p, FILETYPE_JPEG, 0, &h), QM_OK);
  // B,G,R was offered, and the encoder answers with the 4:2:0 format it takes. The source format
  // set below makes the front end convert the rows on the way.
  EXPECT_EQ(p.dwFormat, MDWord(PAF_YUV420PL));
  MDWord source = PAF_B8G8R8, quality = 85;
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_JPEG_QUALITY, &quality, 4), QM_OK);
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_ENC_FORMAT, &source, 4), QM_OK);
  MLong y0 = 0;
  for (MLong rows : splits) {
    MByte *planes[3] = {const_cast<MByte *>(bgr.data()) + y0 * pitch, nullptr, nullptr};
    MLong pitches[3] = {pitch, 0, 0}, n = rows;
    EXPECT_EQ(MCodec_EncodeScanlines(h, planes, pitches, &n), QM_OK);
    y0 += rows;
  }
  EXPECT_EQ(MCodec_Destroy(h), QM_OK);
  // Read only after the encoder is destroyed, so that bytes written while it closes are included.
  return out.Bytes();
}

TEST(FrontEndComponents, JpegFileIndependentOfRowSplits) {
  Library lib;
  // An even and an odd width; the odd one needs a chroma column for half a pixel pair and a padded
  // pitch.
  for (MLong w : {640, 641}) {
    SCOPED_TRACE(w);
    const MLong ht = 480, pitch = (3 * w + 3) / 4 * 4;
    std::vector<MByte> bgr(static_cast<size_t>(pitch * ht));
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<MByte>((i * 7) ^ (i >> 9));
    const std::string whole = EncodeJpeg(lib.mgr, bgr, w, ht, pitch, {ht});
    ASSERT_GT(whole.size(), 1000u);
    // A JPEG file opens with the marker FF D8 and ends with FF D9. The casts matter where char is
    // signed, since 0xFF would otherwise compare as -1.
    EXPECT_EQ(static_cast<MByte>(whole[0]), 0xFF);
    EXPECT_EQ(static_cast<MByte>(whole[whole.size() - 1]), 0xD9);
    // The counts add up to 480, and each is a multiple of 16, the height of a 4:2:0 MCU row.
    // Equality is byte for byte, so even a rounding difference at a band edge fails.
    EXPECT_EQ(EncodeJpeg(lib.mgr, bgr, w, ht, pitch, {16, 48, 96, 32, 288}), whole);
    // The file decodes back through the decoder front end at its size.
    ReadStream in(whole);
    MHandle h = nullptr;
    ASSERT_EQ(MCodec_DecodeCreate(lib.mgr, in.s, 0, &h), QM_OK);
    MLong size[2] = {};
    EXPECT_EQ(MCodec_GetProp(h, CODEC_PROP_IMAGE_SIZE, size, 8), QM_OK);
    EXPECT_EQ(size[0], w);
    EXPECT_EQ(size[1], ht);
    MCodec_Destroy(h);
  }
}

// Peak signal-to-noise ratio in dB between padded B,G,R rows and tightly packed R,G,B ones. A mean
// squared error of 6.5 gives 10 * log10(65025 / 6.5), about 40 dB.
double Psnr(const std::vector<MByte> &bgr, MLong pitch, const std::vector<uint8_t> &rgb, MLong w, MLong ht) {
  double se = 0;
  for (MLong y = 0; y < ht; ++y) {
    for (MLong x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        // The index 2 - c reverses the channel order: c = 0 is blue, the third byte of the
        // reference pixel.
        const double d = double(bgr[static_cast<size_t>(y * pitch + 3 * x + c)]) -
                         rgb[static_cast<size_t>((y * w + x) * 3 + 2 - c)];
        se += d * d;
      }
    }
  }
  const double mse = se / (double(w) * ht * 3);
  // Identical images would divide by zero, so they get a fixed 99, above the floors used here.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// B,G,R rows of whole JPEG images (one block call). The converter repeats
// chroma samples: against libjpeg doing the same the rows hold 40 dB; against
// Pillow's triangle-filtered chroma the floors are the measured figures
// (4:4:4 and grey above 40 dB; 33.0 and 35.5 dB for 4:2:0 and 4:2:2 on these
// chroma-rich fixtures) less a margin.
TEST(FrontEndComponents, JpegBgrRowsAgainstLibjpegAndPillow) {
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/frontend_pil_refs";
  std::ifstream manifest(dir + "/manifest.txt");
  std::string name;
  MLong w, ht;
  int seen = 0;
  Library lib;
  // Each entry holds a file name, a width and a height. Without a manifest the first read fails,
  // seen stays 0 and the test is skipped at the end.
  while (manifest >> name >> w >> ht) {
    SCOPED_TRACE(name);
    ++seen;
    std::vector<uint8_t> box, pil;
    ASSERT_TRUE(qmtest::ReadFileBytes(dir + "/" + name + ".nosmooth.rgb", &box));
    ASSERT_TRUE(qmtest::ReadFileBytes(dir + "/" + name + ".pil.rgb", &pil));
    // Psnr indexes the reference without bounds checks, so the size must agree with the manifest
    // first.
    ASSERT_EQ(box.size(), static_cast<size_t>(w * ht * 3));
    ReadStream in(Fixture("jpeg/" + name));
    MHandle h = nullptr;
    ASSERT_EQ(MCodec_DecodeCreate(lib.mgr, in.s, 0, &h), QM_OK);
    MDWord bgr = PAF_B8G8R8;
    ASSERT_EQ(MCodec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &bgr, 4), QM_OK);
    const MLong pitch = (3 * w + 3) / 4 * 4;
    std::vector<MByte> out(static_cast<size_t>(pitch * ht), 0);
    MByte *planes[3] = {out.data(), nullptr, nullptr};
    MLong pitches[3] = {pitch, 0, 0}, first = 0, count = ht;
    ASSERT_EQ(MCodec_DecodeScanlines(h, planes, pitches, &first, &count), QM_OK);
    MCodec_Destroy(h);
    const double toBox = Psnr(out, pitch, box, w, ht), toPil = Psnr(out, pitch, pil, w, ht);
    // rfind with position 0 tests for a prefix. Names starting with s444 or grey have no
    // subsampled chroma, so the upsampling method cannot matter and they must reach 40 dB against
    // Pillow too.
    const bool subsampled = name.rfind("s444", 0) != 0 && name.rfind("grey", 0) != 0;
    EXPECT_GE(toBox, 40.0);
    EXPECT_GE(toPil, subsampled ? 32.5 : 40.0);
    printf("%s: PSNR %.2f dB against djpeg -nosmooth, %.2f dB against Pillow\n", name.c_str(), toBox, toPil);
  }
  if (seen == 0) GTEST_SKIP() << "no references in " << dir << " (the host step writes them)";
}

// The first frame of interlaced GIFs, rows placed by the index the front end
// reports, through the frame's palette: exactly Pillow's pixels.
TEST(FrontEndComponents, GifFrameRowsMatchPillow) {
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/frontend_pil_refs";
  std::ifstream manifest(dir + "/gif_manifest.txt");
  std::string name;
  MLong sw, sh;
  int seen = 0;
  Library lib;
  while (manifest >> name >> sw >> sh) {
    SCOPED_TRACE(name);
    ++seen;
    std::vector<uint8_t> pil;
    ASSERT_TRUE(qmtest::ReadFileBytes(dir + "/" + name + ".pil.rgb", &pil));
    ReadStream in(Fixture("gif/" + name));
    MHandle h = nullptr;
    ASSERT_EQ(MCodec_DecodeCreate(lib.mgr, in.s, 0, &h), QM_OK);
    MDWord bgr = PAF_B8G8R8;
    ASSERT_EQ(MCodec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &bgr, 4), QM_OK);
    GifGlobalInfo g;
    ASSERT_EQ(MCodec_GetProp(h, CODEC_PROP_GIF_GLOBAL_INFO, &g, sizeof g), QM_OK);
    MLong index = 0;
    // The frame is selected before its info is read, because the pitch and the number of rows
    // below come from the frame's own rectangle, not from the screen size in the manifest.
    ASSERT_EQ(MCodec_SetProp(h, CODEC_PROP_GIF_FRAME_INDEX, &index, 4), QM_OK);
    GifFrameInfo f;
    ASSERT_EQ(MCodec_GetProp(h, CODEC_PROP_GIF_FRAME_INFO, &f, sizeof f), QM_OK);
    const MLong pitch = (3 * f.wWidth + 3) / 4 * 4;
    std::vector<MByte> row(static_cast<size_t>(pitch));
    std::vector<int> done(f.wHeight, 0);
    for (int k = 0; k < f.wHeight; ++k) {
      MByte *planes[3] = {row.data(), nullptr, nullptr};
      // One row buffer serves all calls. Interlaced rows do not arrive from top to bottom, so
      // first is the only word on where a row belongs.
      MLong pitches[3] = {pitch, 0, 0}, first = -1, count = 1;
      ASSERT_EQ(MCodec_DecodeScanlines(h, planes, pitches, &first, &count), QM_OK);
      // Checked before first is used as an index into done.
      ASSERT_TRUE(first >= 0 && first < f.wHeight);
      done[first]++;
      const MLong y = f.wTop + first;
      for (MLong x = 0; x < f.wWidth; ++x) {
        // Moves from the frame to the screen: with sw = 100, wTop = 2, wLeft = 4 and first = 3,
        // the pixel x = 0 lies at (5 * 100 + 4) * 3 = 1512 in the reference.
        const size_t at = static_cast<size_t>((y * sw + f.wLeft + x) * 3);
        ASSERT_EQ(row[3 * x + 2], pil[at]) << x << "," << y;
        ASSERT_EQ(row[3 * x + 1], pil[at + 1]);
        ASSERT_EQ(row[3 * x], pil[at + 2]);
      }
    }
    // Right pixels alone would not show a row delivered twice in place of another, so each row
    // must have come exactly once.
    for (int n : done) EXPECT_EQ(n, 1);
    MCodec_Destroy(h);
  }
  if (seen == 0) GTEST_SKIP() << "no references in " << dir << " (the host step writes them)";
}

}  // namespace
