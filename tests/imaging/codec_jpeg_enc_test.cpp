// The JPEG encoder component: the output-buffer rule, the format rewrite,
// the property table, and streams equal to the bare encoder's (the files are
// decoded by djpeg after the test on the host).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "codec_rig.h"
#include "imaging/codec_component.h"
#include "qjljpeg.h"

namespace {

using codectest::Component;
using codectest::WriteStream;

// Dimensions map to a size between 16384 and 65536 in these cases: 1x1 and 100x100 both get the
// smallest, 300x200 lands between. The last pair guards against overflow, since 65535 * 65535 is
// 4294836225, more than a signed 32-bit integer holds, and the result must still be 65536.
TEST(JpegEncComponent, OutputBufferRule) {
  struct Case { MLong w, h; MDWord want; };
  const Case cases[] = {{640, 480, 65536}, {100, 100, 16384}, {300, 200, 24576}, {1, 1, 16384},
                        {40000, 40000, 65536}, {65535, 65535, 65536}};
  for (const Case &c : cases) EXPECT_EQ(qmcomp::JpegEncBufferSize(c.w, c.h), c.want) << c.w << "x" << c.h;
}

// Takes one component through three states in order: before Init, after two refused Inits, and
// with a live encoder. The same property call answers differently in each, so the order of the
// blocks matters.
TEST(JpegEncComponent, FormatRewriteAndPropertyTable) {
  Component e(MEncoder_QJL2Create);
  ASSERT_EQ(e.created, 0);
  MDWord id = 0;
  EXPECT_EQ(e.ops()->GetTypeID(e.h, &id), 0);
  EXPECT_EQ(id, 0x81002202u);
  MDWord format = PAF_B8G8R8;
  EXPECT_EQ(e.Set(0x2002, &format, 4), 2) << "no encoder yet";
  EXPECT_EQ(format, static_cast<MDWord>(PAF_YUV420PL)) << "rewritten all the same";
  format = PAF_B8G8R8;
  EXPECT_EQ(e.Set(0x2002, &format, 8), 2);
  EXPECT_EQ(format, static_cast<MDWord>(PAF_B8G8R8)) << "a wrong size rewrites nothing";
  // Seeded with -1 so that a getter that wrote nothing would leave a sum of -2. Before Init the
  // picture size reads as zero, with a success code.
  MLong wh[2] = {-1, -1}, v = 0;
  EXPECT_EQ(e.Get(2, wh, 8), 0);
  EXPECT_EQ(wh[0] + wh[1], 0);
  MLong quality = 80;
  EXPECT_EQ(e.Set(0x2101, &quality), 2) << "forwarded before the encoder exists";

  WriteStream out;
  // Init does not rewrite the format as property 0x2002 does: packed BGR is refused with 3, a null
  // record with 2. Neither refusal spoils the component, because the same one is initialised
  // successfully just below.
  MCodecEncParams bad = {out.s, 32, 16, PAF_B8G8R8, 0, 0};
  EXPECT_EQ(e.Init(&bad), 3);
  EXPECT_EQ(e.Init(nullptr), 2);
  MCodecEncParams p = {out.s, 32, 16, PAF_GRAY8, 0, 0};
  ASSERT_EQ(e.Init(&p), 0);
  format = PAF_GRAY8;
  EXPECT_EQ(e.Set(0x2002, &format, 4), 0);
  EXPECT_EQ(e.Get(1, &v), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(e.Get(2, wh, 8), 0);
  EXPECT_EQ(wh[0] * 100 + wh[1], 3216);
  EXPECT_EQ(e.Get(2, wh, 4), 2);
  // These ids are known but cannot be read, which gives 3, even though 0x2002 and 0x2101 can be
  // set. An unknown id such as 0x7777 gives 2.
  for (MDWord wo : {0x2001u, 0x2002u, 0x2101u, 0x2102u}) EXPECT_EQ(e.Get(wo, &v), 3) << std::hex << wo;
  EXPECT_EQ(e.Get(0x1605, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(e.Get(0x1605, wh, 8), 2);
  EXPECT_EQ(e.Get(0x1604, wh, 8), 0);
  EXPECT_EQ(e.Get(0x7777, &v), 2);
  struct SetCase { MDWord id; MDWord size; MRESULT want; };
  MLong buf[4] = {50, 0, 0, 0};
  // The result depends on id and size together: 0x2101 takes 4 bytes and answers 2 to 8, while
  // 0x1606 takes 4 and answers 3 to 8.
  for (const SetCase &s : {SetCase{0x2101, 4, 0}, SetCase{0x2101, 8, 2}, SetCase{0x2003, 4, 3}, SetCase{0x2304, 8, 2},
                           SetCase{0x2306, 4, 2}, SetCase{0x1606, 4, 0}, SetCase{0x1606, 8, 3}, SetCase{0x2001, 4, 3},
                           SetCase{0x2305, 8, 3}, SetCase{0x4444, 4, 2}})
    EXPECT_EQ(e.Set(s.id, buf, s.size), s.want) << std::hex << s.id << " size " << s.size;
  EXPECT_EQ(e.Set(0x2101, nullptr, 4), 2);
  // The record carries its own address as the user pointer, a value that reads back equal only if
  // the setter kept it.
  MCodecProgress progress = {nullptr, &progress}, back = {};
  EXPECT_EQ(e.Set(0x2003, &progress, sizeof(progress)), 0);
  EXPECT_EQ(e.Get(0x2003, &back, sizeof(back)), 0);
  EXPECT_EQ(back.pUser, &progress);
}

// A test picture in each planar layout.
struct Picture {
  MLong w, h;
  std::vector<MByte> planes[3];
  MLong pitches[3];
  Picture(MLong w_, MLong h_, MLong hf, MLong vf, bool grey) : w(w_), h(h_) {
    // Chroma sizes round up so odd edges keep a sample: 67x45 with factors 2 and 2 gives 34x23,
    // where plain division would give 33x22.
    const MLong cw = (w + hf - 1) / hf, ch = (h + vf - 1) / vf;
    pitches[0] = w;
    pitches[1] = pitches[2] = grey ? 0 : cw;
    planes[0].resize(static_cast<size_t>(w * h));
    for (MLong y = 0; y < h; ++y)
      for (MLong x = 0; x < w; ++x) planes[0][y * w + x] = static_cast<MByte>((x * 5 + y * 3) ^ (x * y));
    if (!grey)
      for (int p = 1; p < 3; ++p) {
        planes[p].resize(static_cast<size_t>(cw * ch));
        // The two chroma planes use separate ranges, 148 to 164 and 168 to 184, so swapped planes
        // would change the stream.
        for (size_t i = 0; i < planes[p].size(); ++i) planes[p][i] = static_cast<MByte>(128 + p * 20 + (i % 17));
      }
  }
  // An absent plane must be passed as null; data() on an empty vector is not guaranteed to return
  // that.
  MByte *ptr(int p) { return planes[p].empty() ? nullptr : planes[p].data(); }
};

std::string OutDir() {
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/jpeg_component";
  // The result is ignored because the directory may already exist. Only the last level is created,
  // so the binary directory must be there.
  mkdir(dir.c_str(), 0755);
  return dir;
}

TEST(JpegEncComponent, StreamsEqualTheBareEncoders) {
  struct Layout { const char *name; MDWord format; MByte layout, mode; MLong hf, vf; };
  const Layout layouts[] = {{"yuv420", PAF_YUV420PL, QJL_JPGENC_YUV420, 0, 2, 2},
                            {"yuv422h", PAF_YUV422HPL, QJL_JPGENC_YUV422H, 1, 2, 1},
                            {"yuv422v", PAF_YUV422VPL, QJL_JPGENC_YUV422V, 2, 1, 2},
                            {"yuv444", PAF_YUV444PL, QJL_JPGENC_YUV444, 3, 1, 1},
                            {"grey", PAF_GRAY8, QJL_JPGENC_GREY, 4, 1, 1}};
  for (const Layout &l : layouts) {
    SCOPED_TRACE(l.name);
    Picture pic(67, 45, l.hf, l.vf, l.format == PAF_GRAY8);
    MByte *planes[3] = {pic.ptr(0), pic.ptr(1), pic.ptr(2)};
    WriteStream viaComponent, bare;
    {
      Component e(MEncoder_QJL2Create);
      MDWord format = l.format;
      // The result is not checked, since no encoder exists yet and the call answers 2. What counts
      // is the format it leaves behind, which goes into Init.
      e.Set(0x2002, &format, 4);
      MCodecEncParams p = {viaComponent.s, pic.w, pic.h, format, 0, 0};
      ASSERT_EQ(e.Init(&p), 0);
      EXPECT_EQ(e.Set(0x2002, &format, 4), 0);
      MLong quality = 75;
      ASSERT_EQ(e.Set(0x2101, &quality), 0);
      MLong count = pic.h;
      ASSERT_EQ(e.Encode(planes, pic.pitches, &count), 0);
      // Destroyed by hand so its result can be checked; the rig then clears its handle and its
      // destructor does not destroy it twice.
      ASSERT_EQ(e.Destroy(), 0);
    }
    {
      JpgEncCreateParams rec = {};
      rec.hStream = bare.s;
      rec.lWidth = pic.w;
      rec.lHeight = pic.h;
      // Both encoders must be given equal settings, buffer size included, for the byte comparison
      // to mean anything.
      rec.dwBufSize = qmcomp::JpegEncBufferSize(pic.w, pic.h);
      rec.byLayout = l.layout;
      rec.byColorMode = l.mode;
      QJLJPGENC enc = nullptr;
      ASSERT_EQ(qjlJpgEncoderCreate(&enc, &rec), 0);
      MLong quality = 75, start = 0, count = pic.h;
      ASSERT_EQ(qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_QUALITY, &quality, 4), 0);
      ASSERT_EQ(qjlJpgEncoderScanlines(enc, planes, pic.pitches, &start, &count), 0);
      ASSERT_EQ(qjlJpgEncoderDestroy(enc), 0);
    }
    const std::string a = viaComponent.Bytes(), b = bare.Bytes();
    // Without this check, two empty streams would compare equal and pass.
    ASSERT_GT(a.size(), 100u);
    EXPECT_TRUE(a == b);
    std::ofstream(OutDir() + "/" + l.name + ".jpg", std::ios::binary).write(a.data(), static_cast<std::streamsize>(a.size()));

    // And the decoder component reads it back at the picture's size.
    codectest::ReadStream in(a);
    Component d(MDecoder_QJL2Create);
    ASSERT_EQ(d.Init(in.s), 0);
    MLong wh[2];
    ASSERT_EQ(d.Get(2, wh, 8), 0);
    EXPECT_EQ(wh[0] * 100 + wh[1], pic.w * 100 + pic.h);
    MLong native = 0;
    // The native format must match the encoded one, which shows that the chroma subsampling was
    // written to the file and recognised again.
    ASSERT_EQ(d.Get(0x1008, &native), 0);
    EXPECT_EQ(native, static_cast<MLong>(l.format));
  }
}

}  // namespace
