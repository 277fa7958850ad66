// Reduced JPEG loads: against libjpeg-turbo's 1/4 decode resized by OpenCV
// (files of a host setup step), and a 12-megapixel baseline JPEG into a
// 640 x 480 B,G,R bitmap within a 4 MB static heap, the bitmap included.
// For the heap bound this program routes the process
// heap (malloc and friends) into the static heap while the load runs, so
// every byte the library and the JPEG decoder take is counted there; the
// library itself has no hook. Not under AddressSanitizer, which owns malloc.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <math.h>

#include <string>
#include <vector>

#include "imaging/codec_rig.h"
#include "qmbitmap.h"
#include "qmimgfile.h"
#include "qmmem.h"
#include "support/file_bytes.h"

#if defined(__SANITIZE_ADDRESS__)
#define QM_HEAP_ROUTED 0
#else
#define QM_HEAP_ROUTED 1
#endif

#if QM_HEAP_ROUTED
namespace {

constexpr MLong kHeapBytes = 4 << 20;
alignas(16) unsigned char g_block[kHeapBytes];
MHandle g_heap = nullptr;
bool g_routed = false;
bool g_failed = false;  // an allocation the heap could not give

bool Inside(const void *p) {
  const unsigned char *c = static_cast<const unsigned char *>(p);
  return c >= g_block && c < g_block + kHeapBytes;
}

}  // namespace

extern "C" {
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_realloc(void *, size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_memalign(size_t, size_t);

void *malloc(size_t n) {
  if (!g_routed) return __libc_malloc(n);
  void *p = n <= 0xFFFFFFFFu ? MMemAllocStatic(g_heap, static_cast<MDWord>(n)) : nullptr;
  if (p == nullptr) g_failed = true;
  return p;
}
void free(void *p) {
  if (p == nullptr) return;
  if (Inside(p)) {
    MMemFreeStatic(g_heap, p);
    return;
  }
  __libc_free(p);
}
void *calloc(size_t a, size_t b) {
  if (!g_routed) return __libc_calloc(a, b);
  if (b != 0 && a > SIZE_MAX / b) return nullptr;
  void *p = malloc(a * b);
  if (p != nullptr) memset(p, 0, a * b);
  return p;
}
void *realloc(void *p, size_t n) {
  if (p != nullptr && Inside(p)) {
    void *q = MMemReallocStatic(g_heap, p, static_cast<MDWord>(n));
    if (q == nullptr) g_failed = true;
    return q;
  }
  if (!g_routed || p != nullptr) return __libc_realloc(p, n);
  return malloc(n);
}
// The static heap aligns every block to 16 bytes.
void *memalign(size_t align, size_t n) { return g_routed && align <= 16 ? malloc(n) : __libc_memalign(align, n); }
void *aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void **out, size_t align, size_t n) {
  *out = memalign(align, n);
  return *out != nullptr ? 0 : 12;
}
}  // extern "C"
#endif

namespace {

std::string RefDir() { return std::string(QM_TEST_BINARY_DIR) + "/zoom_refs/"; }

// A binary PPM's R,G,B bytes (empty when unreadable).
std::vector<uint8_t> ReadPpm(const std::string &path, int w, int h) {
  std::vector<uint8_t> file;
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  if (!qmtest::ReadFileBytes(path, &file) || file.size() != header.size() + static_cast<size_t>(3 * w * h)) return {};
  if (std::string(file.begin(), file.begin() + header.size()) != header) return {};
  return std::vector<uint8_t>(file.begin() + header.size(), file.end());
}

TEST(ImageLoadReduced, QuarterDecodesAgainstDjpegAndResize) {
  struct Case { const char *jpeg, *ref; int w, h; double floor; } cases[] = {
      {"plasma_4000x3000_q90_baseline.jpg", "plasma_640x480.ppm", 640, 480, 35.0},
      // A small detailed photo: both decoders differ most in chroma (libjpeg-turbo
      // upsamples it with its triangle filter); measured 34.19 dB.
      {"photo.jpg", "photo_100x75.ppm", 100, 75, 34.0},
  };
  codectest::LibraryManager lib;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.jpeg);
    std::vector<uint8_t> file;
    const std::vector<uint8_t> ref = ReadPpm(RefDir() + c.ref, c.w, c.h);
    if (!qmtest::ReadFileBytes(RefDir() + c.jpeg, &file) || file.empty() || ref.empty()) {
      printf("[ skip ] %s: no reference files (host setup step, data directory)\n", c.jpeg);
      continue;
    }
    codectest::ReadStream in(std::string(file.begin(), file.end()));
    MBITMAP bm = {};
    bm.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
    bm.lWidth = c.w;
    bm.lHeight = c.h;
    ASSERT_EQ(MdBitmapLoad(lib.h, in.s, FILETYPE_JPEG, &bm), QM_OK);
    double sq = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < 3; ++k) {
          const double d = static_cast<double>(bm.pPlane[0][y * bm.lPitch[0] + 3 * x + k]) - ref[3 * (y * c.w + x) + 2 - k];
          sq += d * d;
        }
    const double psnr = 10 * log10(255.0 * 255.0 / (sq / (3.0 * c.w * c.h) + 1e-12));
    printf("[ psnr ] %s at %dx%d: %.2f dB\n", c.jpeg, c.w, c.h, psnr);
    EXPECT_GE(psnr, c.floor);
    MdBitmapFree(&bm);
  }
}

TEST(ImageLoadHeap, TwelveMegapixelsInto640x480WithinFourMegabytes) {
#if !QM_HEAP_ROUTED
  GTEST_SKIP() << "the process heap belongs to AddressSanitizer";
#else
  std::vector<uint8_t> file;
  const std::string path = RefDir() + "plasma_4000x3000_q90_baseline.jpg";
  if (!qmtest::ReadFileBytes(path, &file) || file.empty()) GTEST_SKIP() << "no " << path << " (host setup step)";
  codectest::LibraryManager lib;
  const std::string bytes(file.begin(), file.end());
  codectest::ReadStream in(bytes);
  g_heap = MMemMgrCreate(g_block, kHeapBytes);
  ASSERT_NE(g_heap, nullptr);
  MBITMAP bm = {};
  bm.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  bm.lWidth = 640;
  bm.lHeight = 480;
  g_failed = false;
  g_routed = true;
  const MRESULT rc = MdBitmapLoad(lib.h, in.s, FILETYPE_JPEG, &bm);
  g_routed = false;
  EXPECT_EQ(rc, QM_OK);
  EXPECT_FALSE(g_failed);
  EXPECT_TRUE(Inside(bm.pPlane[0]));  // the bitmap came from the heap too
  // A picture, not a fill: the plasma varies across the bitmap.
  int distinct = 0;
  for (int x = 1; x < 640; ++x) distinct += bm.pPlane[0][240 * bm.lPitch[0] + 3 * x] != bm.pPlane[0][240 * bm.lPitch[0]];
  EXPECT_GT(distinct, 100);
  MdBitmapFree(&bm);
  MMemMgrDestroy(g_heap);
  g_heap = nullptr;
#endif
}

}  // namespace
