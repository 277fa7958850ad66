// The animated GIF writer: the files it leaves (read back after the test by
// Pillow and giftext against the manifest and the expected R,G,B frames it
// writes beside them) and the frames and arguments it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/palette_quantize.h"
#include "qmagif.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "codec_rig.h"

namespace {

using codectest::WriteStream;

struct Manager : codectest::ManagerWith {
  Manager() : ManagerWith(QMCM_COMPONENT_GIF_ENCODER, QMCM_MAINTYPE_ENCODER, FILETYPE_GIF, MEncoder_GIFCreate) {}
};

constexpr MLong kW = 10, kH = 6;  // rows of 30 bytes, padded to 32

std::string OutDir() {
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/agif_writer";
  mkdir(dir.c_str(), 0755);
  return dir;
}

// A frame of a few flat colours at the given pitch (B,G,R bytes).
struct Frame {
  std::vector<MByte> bytes;
  MBITMAP bmp = {};
  Frame(MLong pitch, int seed) : bytes(static_cast<size_t>(pitch * kH), 0xEE) {
    for (MLong y = 0; y < kH; ++y)
      for (MLong x = 0; x < kW; ++x) {
        MByte *p = &bytes[static_cast<size_t>(y * pitch + 3 * x)];
        const int k = (x / 2 + y + seed) % 5;
        p[0] = static_cast<MByte>(k * 50);
        p[1] = static_cast<MByte>(255 - k * 40);
        p[2] = static_cast<MByte>((seed * 70 + k * 20) & 0xFF);
      }
    bmp.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
    bmp.lWidth = kW;
    bmp.lHeight = kH;
    bmp.lPitch[0] = pitch;
    bmp.pPlane[0] = bytes.data();
  }
  // What the GIF should show: the quantiser's palette entries of its indices,
  // as R,G,B rows without padding.
  std::vector<MByte> Expected() const {
    const MLong stride = (kW * 3 + 3) & ~3;
    std::vector<MByte> packed(static_cast<size_t>(stride * kH)), indices(static_cast<size_t>(12 * kH));
    for (MLong y = 0; y < kH; ++y) memcpy(&packed[y * stride], &bytes[y * bmp.lPitch[0]], kW * 3);
    std::vector<MByte> palette(1024);
    EXPECT_EQ(convert_RGB24_to_palette(packed.data(), indices.data(), kW, kH, 128, palette.data()), 0);
    std::vector<MByte> rgb;
    for (MLong y = 0; y < kH; ++y)
      for (MLong x = 0; x < kW; ++x) {
        const MByte *e = &palette[4 * indices[static_cast<size_t>(y * 12 + x)]];
        rgb.insert(rgb.end(), {e[2], e[1], e[0]});
      }
    return rgb;
  }
};

struct FileCase {
  const char *name;
  MLong loopBefore;   // set before the first frame; 1000: not set
  MLong loopAfter;    // set after the first frame; 1000: not set
  std::vector<MLong> durationsMs;  // before each frame; -1: not set
  MLong pillowLoop;   // -1: no looping block
  std::vector<MLong> pillowDurations;
};

TEST(AGifEncode, FilesForThePeers) {
  const std::vector<FileCase> cases = {
      {"default", 1000, 1000, {-1, -1, -1}, 0, {100, 100, 100}},
      {"timing", 1000, 3, {125, 5}, 0, {120, 0}},
      {"loop3", 3, 1000, {-1, -1}, 3, {100, 100}},
      {"noloop", 0, 1000, {-1}, -1, {100}},
  };
  const std::string dir = OutDir();
  std::ofstream manifest(dir + "/manifest.txt");
  // Pitches: the padded row, a wider one and the bare row bytes.
  const MLong pitches[3] = {32, 48, 30};
  for (const FileCase &c : cases) {
    SCOPED_TRACE(c.name);
    Manager mgr;
    WriteStream out;
    MHandle h = nullptr;
    ASSERT_EQ(MdUtilsAGIFEncode_Create(mgr.h, out.s, kW, kH, &h), 0);
    ASSERT_NE(h, nullptr);
    if (c.loopBefore != 1000) {
      EXPECT_EQ(MdUtilsAGIFEncode_SetLoopNum(h, c.loopBefore), 0);
    }
    std::ofstream rgb(dir + "/" + c.name + ".rgb", std::ios::binary);
    for (size_t i = 0; i < c.durationsMs.size(); ++i) {
      if (c.durationsMs[i] >= 0) {
        EXPECT_EQ(MdUtilsAGIFEncode_SetDurationTime(h, c.durationsMs[i]), 0);
      }
      Frame f(pitches[i % 3], static_cast<int>(i));
      EXPECT_EQ(MdUtilsAGIFEncode_AddFrame(h, &f.bmp), 0);
      EXPECT_EQ(f.bmp.lHeight, kH);
      if (i == 0 && c.loopAfter != 1000) {
        EXPECT_EQ(MdUtilsAGIFEncode_SetLoopNum(h, c.loopAfter), 0);
      }
      const std::vector<MByte> want = f.Expected();
      rgb.write(reinterpret_cast<const char *>(want.data()), static_cast<std::streamsize>(want.size()));
    }
    EXPECT_EQ(MdUtilsAGIFEncode_Destroy(h), 0);
    const std::string bytes = out.Bytes();
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    std::ofstream(dir + "/" + c.name + ".gif", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    manifest << c.name << ' ' << kW << ' ' << kH << ' ' << c.pillowLoop;
    for (MLong d : c.pillowDurations) manifest << ' ' << d;
    manifest << '\n';
  }
}

TEST(AGifEncode, RefusedArgumentsAndFrames) {
  Manager mgr;
  WriteStream out;
  MHandle h = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MdUtilsAGIFEncode_Create(nullptr, out.s, kW, kH, &h), 2);
  EXPECT_EQ(h, nullptr);
  h = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MdUtilsAGIFEncode_Create(mgr.h, nullptr, kW, kH, &h), 2);
  EXPECT_EQ(h, nullptr);
  h = reinterpret_cast<MHandle>(1);
  EXPECT_NE(MdUtilsAGIFEncode_Create(mgr.h, out.s, 0, kH, &h), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MdUtilsAGIFEncode_SetDurationTime(nullptr, 10), 2);
  EXPECT_EQ(MdUtilsAGIFEncode_SetLoopNum(nullptr, 1), 2);
  Frame good(32, 0);
  EXPECT_EQ(MdUtilsAGIFEncode_AddFrame(nullptr, &good.bmp), 2);
  EXPECT_EQ(MdUtilsAGIFEncode_Destroy(nullptr), 0);

  ASSERT_EQ(MdUtilsAGIFEncode_Create(mgr.h, out.s, kW, kH, &h), 0);
  EXPECT_EQ(MdUtilsAGIFEncode_AddFrame(h, nullptr), 2);
  struct Bad { const char *what; MDWord format; MLong w, h, pitch; bool nullPlane; };
  for (const Bad &b : {Bad{"32-bit", 0x37000777u, kW, kH, 48, false}, Bad{"grey", 0x64000000u, kW, kH, 32, false},
                       Bad{"narrower", MPAF_RGB24_B8G8R8, kW - 1, kH, 32, false},
                       Bad{"taller", MPAF_RGB24_B8G8R8, kW, kH + 1, 32, false},
                       Bad{"shorter", MPAF_RGB24_B8G8R8, kW, kH - 1, 32, false},
                       Bad{"pitch below the row", MPAF_RGB24_B8G8R8, kW, kH, 29, false},
                       Bad{"no plane", MPAF_RGB24_B8G8R8, kW, kH, 32, true}}) {
    Frame f(48, 1);
    f.bytes.resize(48 * (kH + 1));
    f.bmp.pPlane[0] = b.nullPlane ? nullptr : f.bytes.data();
    f.bmp.dwPixelArrayFormat = b.format;
    f.bmp.lWidth = b.w;
    f.bmp.lHeight = b.h;
    f.bmp.lPitch[0] = b.pitch;
    EXPECT_EQ(MdUtilsAGIFEncode_AddFrame(h, &f.bmp), 2) << b.what;
  }
  // The refusals left the writer usable: a good frame still goes in.
  EXPECT_EQ(MdUtilsAGIFEncode_AddFrame(h, &good.bmp), 0);
  EXPECT_EQ(MdUtilsAGIFEncode_Destroy(h), 0);
}

}  // namespace
