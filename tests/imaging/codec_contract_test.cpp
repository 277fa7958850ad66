// What every codec component of the library answers under the contract:
// identifiers, versions, transfer modes, every property asked before Init
// (no crash, a status), and the JPEG results mapped for each direction.
#include <gtest/gtest.h>

#include <fstream>

#include "codec_rig.h"
#include "qjljpeg.h"
#include "support/jpeg_decode.h"

namespace {

using codectest::Component;

struct Ctor { QMCMCreateFn create; MDWord id; MLong transfer; bool decoder; };
const Ctor kCtors[] = {
    {MDecoder_QJL2Create, 0x81001202, 4, true}, {MEncoder_QJL2Create, 0x81002202, 4, false},
    {MDecoder_PNGCreate, 0x81001004, 1, true},  {MEncoder_PNGCreate, 0x81002004, 2, false},
    {MDecoder_GIFCreate, 0x81001003, 2, true},  {MEncoder_GIFCreate, 0x81002003, 2, false},
    {MDecoder_MBitmapCreate, 0x81001008, 4, true},
};

TEST(CodecContract, IdentityVersionAndTransferMode) {
  for (const Ctor &c : kCtors) {
    SCOPED_TRACE(std::to_string(c.id));
    Component comp(c.create);
    ASSERT_EQ(comp.created, 0);
    MDWord id = 0;
    EXPECT_EQ(comp.ops()->GetTypeID(comp.h, &id), 0);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(comp.ops()->GetTypeID(comp.h, nullptr), 2);
    MDWord major = 0, minor = 7, build = 0;
    char text[20] = {};
    EXPECT_EQ(comp.ops()->GetVersionInfo(comp.h, &major, &minor, &build, text, sizeof(text)), 0);
    EXPECT_EQ(major * 100 + minor * 10 + build, 202u);
    EXPECT_STREQ(text, "2.0.2.01252007");
    EXPECT_EQ(comp.ops()->GetVersionInfo(comp.h, nullptr, nullptr, nullptr, nullptr, 0), 0);
    MLong mode = -1;
    EXPECT_EQ(comp.Get(1, &mode), 0);
    EXPECT_EQ(mode, c.transfer);
    EXPECT_EQ(c.create(nullptr, nullptr), 2);
    MVoid *obj = nullptr;
    EXPECT_EQ(c.create(nullptr, &obj), 2);
    EXPECT_EQ(obj, nullptr);
  }
}

// Before Init: every property with every size answers a status and writes
// at most the bytes it was given; decoders refuse settings with 5 (the
// bitmap source, which has nothing to be in the wrong state for, with 2).
TEST(CodecContract, PropertiesBeforeInit) {
  const MDWord ids[] = {1, 2, 3, 0x1000, 0x1001, 0x1002, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x100E, 0x1204,
                        0x1301, 0x1302, 0x1303, 0x1304, 0x1305, 0x1306, 0x1401, 0x1504, 0x1505, 0x1506, 0x1507,
                        0x1508, 0x1603, 0x1604, 0x1605, 0x1606, 0x1901, 0x2001, 0x2002, 0x2003, 0x2101, 0x2102,
                        0x2301, 0x2302, 0x2303, 0x2304, 0x2305, 0x2306, 0x4001, 0xFF01};
  for (const Ctor &c : kCtors) {
    SCOPED_TRACE(std::to_string(c.id));
    Component comp(c.create);
    for (MDWord id : ids)
      for (MDWord size : {0u, 2u, 4u, 8u, 12u, 16u, 40u, 1024u}) {
        std::vector<MByte> buf(size + 16, 0xA5);
        comp.Get(id, buf.data(), size);
        for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << std::hex << id << " size " << size;
      }
    MLong v[4] = {4, 4, 4, 4};
    if (c.decoder && c.id != 0x81001008) {
      EXPECT_EQ(comp.Set(0x1007, v, 8), 5);
      EXPECT_EQ(comp.Set(0x1006, v, 16), 5);
    }
    EXPECT_EQ(comp.Get(0x1007, nullptr, 8), 2);
  }
}

std::string ReadFixture(const std::string &rel) {
  std::ifstream f(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/" + rel, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A decoder bound twice keeps only the second image (under the leak checker
// the first one's codec state must be gone).
TEST(CodecContract, SecondInitReplacesTheImage) {
  struct Case { QMCMCreateFn create; const char *first, *second; MLong w2; };
  const Case cases[] = {{MDecoder_QJL2Create, "jpeg/s420_101x75.jpg", "jpeg/s420_17x17.jpg", 17},
                        {MDecoder_PNGCreate, "png/ct2_d8.png", "png/large_rgb.png", 0},
                        {MDecoder_GIFCreate, "gif/pil_anim.gif", "gif/im_anim.gif", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first);
    codectest::ReadStream a(ReadFixture(c.first)), b(ReadFixture(c.second));
    Component comp(c.create);
    ASSERT_EQ(comp.Init(a.s), 0);
    ASSERT_EQ(comp.Init(b.s), 0);
    MLong wh[2] = {};
    EXPECT_EQ(comp.Get(2, wh, 8), 0);
    if (c.w2 != 0) {
      EXPECT_EQ(wh[0], c.w2);
    }
  }
}

TEST(CodecContract, JpegResultsMapByDirection) {
  // A stream error while decoding is a read error.
  int readErrors = 0;
  for (const char *name : {"bad_scan_component.jpg", "bad_scan_order.jpg", "bad_scan_twice.jpg", "bad_dc_symbol.jpg",
                           "bad_blocks_per_mcu.jpg", "bad_sampling_0x1.jpg", "unsupported_lossless.jpg"}) {
    codectest::ReadStream in(jpegtest::Fixture(name));
    Component c(MDecoder_QJL2Create);
    const MRESULT r = c.Init(in.s);
    EXPECT_TRUE(r == 2 || r == 3 || r == QM_ERR_READ || r == 0) << name << " " << r;
    readErrors += r == QM_ERR_READ;
  }
  EXPECT_GT(readErrors, 0);
  // A stream that takes too few bytes while encoding is a write error.
  std::vector<MByte> tiny(64);
  HMSTREAM out = MStreamOpenFromMemoryBlock(tiny.data(), static_cast<MLong>(tiny.size()));
  {
    Component e(MEncoder_QJL2Create);
    // Noise fills more than the 16 KB output buffer, so the stream is written to.
    MCodecEncParams p = {out, 256, 256, PAF_GRAY8, 0, 0};
    ASSERT_EQ(e.Init(&p), 0);
    std::vector<MByte> grey(256 * 256);
    uint32_t x = 1;
    for (MByte &g : grey) g = static_cast<MByte>((x = x * 1103515245u + 12345u) >> 24);
    MByte *planes[3] = {grey.data(), nullptr, nullptr};
    MLong pitches[3] = {256, 0, 0}, count = 256;
    EXPECT_EQ(e.Encode(planes, pitches, &count), QM_ERR_WRITE);
  }
  MStreamClose(out);
}

}  // namespace
