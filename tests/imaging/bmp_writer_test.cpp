// BMP writer: header layouts per bit depth, refused sizes, replacing a file
// only when the new one is complete, and files for the Pillow/ImageMagick
// read-back step (tools/imaging/bmp_readback.py).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qmimgutils.h"
#include "support/stream_scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;
using streamscratch::ReadFile;
using streamscratch::WriteFile;

uint32_t U32(const std::string &f, size_t at) {
  return uint8_t(f[at]) | uint8_t(f[at + 1]) << 8 | uint8_t(f[at + 2]) << 16 | uint32_t(uint8_t(f[at + 3])) << 24;
}
uint32_t U16(const std::string &f, size_t at) { return uint8_t(f[at]) | uint8_t(f[at + 1]) << 8; }

size_t RowBytes(int w, int bits) { return (size_t(w) * bits + 31) / 32 * 4; }

Bytes Pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto &v : b) v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  return b;
}

class BmpWriter : public streamscratch::ScratchDirTest {
 protected:
  BmpWriter() : ScratchDirTest("bmp_") {}
  std::string Path(const char *name) const { return dir_ + "/" + name; }
};

}  // namespace

// (bits, width, height): data offset, compression, what sits between the
// headers and the pixels, and the pixel bytes at the offset.
TEST_F(BmpWriter, HeaderLayoutPerDepth) {
  const struct {
    int bits, w, h;
    uint32_t offset, compression;
  } cases[] = {
      {24, 3, 2, 54, 0}, {16, 10, 10, 70, 3}, {8, 5, 3, 1078, 0},
      {1, 9, 2, 62, 0},  {2, 5, 2, 70, 0},    {4, 3, 3, 118, 0}, {32, 2, 2, 54, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bits);
    const Bytes px = Pattern(RowBytes(c.w, c.bits) * c.h, c.bits);
    const std::string path = Path("h.bmp");
    ASSERT_EQ(MdUtilsSaveAsBmp(path.c_str(), px.data(), c.w, c.h, c.bits), 1);
    const std::string f = ReadFile(path);
    ASSERT_EQ(f.size(), c.offset + px.size());
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(U32(f, 2), f.size());
    EXPECT_EQ(U32(f, 6), 0u);
    EXPECT_EQ(U32(f, 10), c.offset);
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(U32(f, 18), uint32_t(c.w));
    EXPECT_EQ(U32(f, 22), uint32_t(c.h));
    EXPECT_EQ(U16(f, 26), 1u);
    EXPECT_EQ(U16(f, 28), uint32_t(c.bits));
    EXPECT_EQ(U32(f, 30), c.compression);
    for (size_t at = 34; at < 54; at += 4) EXPECT_EQ(U32(f, at), 0u) << at;
    if (c.bits == 16) {
      EXPECT_EQ(U32(f, 54), 0xF800u);
      EXPECT_EQ(U32(f, 58), 0x07E0u);
      EXPECT_EQ(U32(f, 62), 0x001Fu);
      EXPECT_EQ(U32(f, 66), 0u);
    } else if (c.bits <= 8) {
      const uint32_t n = 1u << c.bits;
      ASSERT_EQ(c.offset, 54 + 4 * n);
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t g = i * 255 / (n - 1);  // black and white for 1 bit, i for 8
        EXPECT_EQ(U32(f, 54 + 4 * i), g | g << 8 | g << 16) << i;
      }
    }
    EXPECT_EQ(f.substr(c.offset), std::string(px.begin(), px.end()));
  }
}

TEST_F(BmpWriter, RefusedArgumentsCreateNoFile) {
  const Bytes px(64, 1);
  const std::string path = Path("r.bmp");
  const struct {
    const char *why;
    const char *path;
    const uint8_t *pixels;
    MLong w, h, bits;
  } cases[] = {
      {"null path", nullptr, px.data(), 2, 2, 24},
      {"null pixels", path.c_str(), nullptr, 2, 2, 24},
      {"width 0", path.c_str(), px.data(), 0, 2, 24},
      {"negative height", path.c_str(), px.data(), 2, -2, 24},
      {"3 bits", path.c_str(), px.data(), 2, 2, 3},
      {"64 bits", path.c_str(), px.data(), 2, 2, 64},
      // 4 x 0x7FFFFFFF x 0x7FFFFFFF bytes: the size field cannot hold it
      {"too large", path.c_str(), px.data(), 0x7FFFFFFF, 0x7FFFFFFF, 32},
      {"just over 4 GB", path.c_str(), px.data(), 0x4000000, 16, 32},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(MdUtilsSaveAsBmp(c.path, c.pixels, c.w, c.h, c.bits), 0);
    EXPECT_EQ(ReadFile(path), "<missing>");
  }
  const std::string noFolder = Path("missing/x.bmp");
  EXPECT_EQ(MdUtilsSaveAsBmp(noFolder.c_str(), px.data(), 2, 2, 24), 0);
}

// A write that fails (file-size limit) returns 0, keeps the older file as it
// was and leaves no temporary file; a new file gets the default mode.
TEST_F(BmpWriter, FailedWriteKeepsTheOldFile) {
  const std::string path = Path("keep.bmp");
  WriteFile(path, "older content");
  const Bytes px = Pattern(RowBytes(100, 24) * 100, 7);

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit low = saved;
  low.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  const MLong written = MdUtilsSaveAsBmp(path.c_str(), px.data(), 100, 100, 24);
  const std::string never = Path("never.bmp");
  const MLong writtenNew = MdUtilsSaveAsBmp(never.c_str(), px.data(), 100, 100, 24);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(written, 0);
  EXPECT_EQ(ReadFile(path), "older content");
  EXPECT_EQ(ReadFile(path + "_tmp"), "<missing>");
  EXPECT_EQ(writtenNew, 0);  // and no file is created
  EXPECT_EQ(ReadFile(never), "<missing>");
  EXPECT_EQ(ReadFile(never + "_tmp"), "<missing>");

  ASSERT_EQ(MdUtilsSaveAsBmp(path.c_str(), px.data(), 100, 100, 24), 1);
  EXPECT_EQ(ReadFile(path).size(), 54 + px.size());

  const std::string fresh = Path("fresh.bmp");
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(MdUtilsSaveAsBmp(fresh.c_str(), px.data(), 10, 10, 24), 1);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// Files of 1, 4, 8, 16, 24 and 32 bits (with their raw rows) for the host
// step that reads them back with Pillow and ImageMagick. 16-bit fields are 0
// or full so that every reader's widening agrees.
TEST(BmpWriterFiles, WritesTheReadBackSet) {
  const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/bmp_readback";
  mkdir(dir.c_str(), 0755);
  const struct {
    int bits, w, h;
  } cases[] = {{1, 13, 5}, {4, 7, 4}, {8, 6, 3}, {16, 5, 4}, {24, 7, 3}, {32, 4, 3}};
  for (const auto &c : cases) {
    Bytes px = Pattern(RowBytes(c.w, c.bits) * c.h, uint32_t(c.bits * 31));
    if (c.bits == 16) {
      const uint16_t extremes[] = {0x0000, 0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F, 0xFFFF};
      for (size_t i = 0; i + 1 < px.size(); i += 2) {
        const uint16_t w = extremes[px[i] & 7];
        px[i] = uint8_t(w), px[i + 1] = uint8_t(w >> 8);
      }
    }
    const std::string base = dir + "/" + std::to_string(c.w) + "_" + std::to_string(c.h) + "_" +
                             std::to_string(c.bits);
    ASSERT_EQ(MdUtilsSaveAsBmp((base + ".bmp").c_str(), px.data(), c.w, c.h, c.bits), 1);
    WriteFile(base + ".raw", std::string(px.begin(), px.end()));
  }
}

// The writer is part of the shared object's public API.
TEST(BmpWriterFiles, ExportedFromTheSharedObject) {
  const std::string lib = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";
  void *handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "MdUtilsSaveAsBmp"), nullptr);
  dlclose(handle);
}
