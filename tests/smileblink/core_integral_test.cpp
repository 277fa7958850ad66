// The smile and blink engines' integral images: bit-exact agreement with
// OpenCV's integral2 on the work-image sizes (fixtures made by
// tools/face_core/make_integral_fixtures.py), the squares table, and the
// combinations it refuses; the vector rows equal the plain ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_integral_rows.h"

namespace {

using namespace qsb;

// FNV-1a over the rows from top to bottom. It takes width * 4 bytes of each row, so it suits
// 32-bit tables and leaves out any row padding.
uint64_t Digest(const afImage *img) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (MLong y = 0; y < img->height; ++y)
    for (MLong x = 0; x < img->width * 4; ++x) {
      h ^= img->data[(size_t)y * img->rowBytes + x];
      h *= 0x100000001B3ull;
    }
  return h;
}

struct Work {
  // Both tables get one more column and row than the source, for the leading zeros of an integral
  // image.
  Work(MLong w, MLong h)
      : src(qafCreateImage(w, h, AF_DEPTH_8U, 1, nullptr)),
        sum(qafCreateImage(w + 1, h + 1, AF_DEPTH_32S, 1, nullptr)),
        sq(qafCreateImage(w + 1, h + 1, AF_DEPTH_32S, 1, nullptr)) {}
  // Work owns its three images through plain pointers, so a copy would release them twice.
  ~Work() {
    qafReleaseImage(&src, nullptr);
    qafReleaseImage(&sum, nullptr);
    qafReleaseImage(&sq, nullptr);
  }
  afImage *src, *sum, *sq;
};

TEST(QafIntegral, MatchesOpenCvOnTheWorkImageSizes) {
  std::string path = std::string(QM_TEST_SOURCE_DIR) + "/face/fixtures/core/integral_cv2.txt";
  FILE *f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << path;
  char line[256];
  int cases = 0;
  while (fgets(line, sizeof line, f)) {
    int w, h;
    unsigned seed;
    char sum32[32], sq32[32], sq64[32];
    // Comment lines and lines without all six fields are passed over; the count at the end notices
    // if the work sizes went missing that way.
    if (line[0] == '#' || sscanf(line, "%d %d %u %31s %31s %31s", &w, &h, &seed, sum32, sq32, sq64) != 6)
      continue;
    if (strcmp(sq32, "-") == 0) continue;  // squares past 2^31: not this layer's
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Work im(w, h);
    uint32_t x = seed;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        // These steps must match the generator behind the fixture digests: advance x first, then
        // take its top byte as the pixel, row by row.
        x = x * 1664525u + 1013904223u;
        im.src->data[(size_t)r * im.src->rowBytes + c] = (MByte)(x >> 24);
      }
    // Prefilled with a pattern so that the digest also fails if the leading zero row or column is
    // not written.
    memset(im.sum->data, 0x5A, (size_t)im.sum->rowBytes * im.sum->height);
    memset(im.sq->data, 0x5A, (size_t)im.sq->rowBytes * im.sq->height);
    qafIntegral(im.src, im.sum, im.sq);
    EXPECT_EQ(Digest(im.sum), strtoull(sum32, nullptr, 16));
    EXPECT_EQ(Digest(im.sq), strtoull(sq32, nullptr, 16));
    memset(im.sum->data, 0x5A, (size_t)im.sum->rowBytes * im.sum->height);
    // The sum must come out the same when no squares are asked for.
    qafIntegral(im.src, im.sum, nullptr);
    EXPECT_EQ(Digest(im.sum), strtoull(sum32, nullptr, 16));
    if ((w == 72 && h == 57) || (w == 72 && h == 65)) ++cases;
  }
  fclose(f);
  EXPECT_EQ(cases, 2);
}

TEST(QafIntegral, SquaresTableAndWhiteWorkImage) {
  for (int i = 0; i < 256; ++i) ASSERT_EQ(jaf8x32fSqrTab[i], (MUInt32)(i * i));
  Work im(72, 65);
  memset(im.src->data, 255, (size_t)im.src->rowBytes * 65);
  qafIntegral(im.src, im.sum, im.sq);
  int32_t s, q;
  // The last cell, row 65 and column 72, holds the total over the whole image. memcpy reads it
  // from the byte buffer without a pointer cast.
  memcpy(&s, im.sum->data + (size_t)65 * im.sum->rowBytes + 4 * 72, 4);
  memcpy(&q, im.sq->data + (size_t)65 * im.sq->rowBytes + 4 * 72, 4);
  EXPECT_EQ(s, 72 * 65 * 255);
  // 72 * 65 * 255 * 255, which is 4680 * 65025.
  EXPECT_EQ(q, 304317000);  // the largest squared sum of a work image, below 2^31
}

TEST(QafIntegral, VectorRowsEqualThePlainRows) {
  const IntegralRowFn rows = ChooseIntegralRow(qm::ReadCpuFeatures());
  // Without vector rows the test would compare the plain ones with themselves.
  if (rows == IntegralRowPlain) GTEST_SKIP() << "no vector integral rows on this processor";
  std::mt19937 rng(15);
  // Widths around the eight-pixel groups, random and saturated pixels.
  for (int n = 0; n < 300; ++n) {
    // Widths from 1 to 90 leave remainders after whole groups of eight. At 90 x 70 white pixels
    // the squares reach 409657500, still below 2^31.
    const MLong w = 1 + (MLong)(rng() % 90), h = 1 + (MLong)(rng() % 70);
    Work plain(w, h), fast(w, h);
    const bool white = n % 10 == 0;
    // One assignment writes the same pixel into both sources, so a differing digest can come from
    // the row function alone.
    for (MLong y = 0; y < h; ++y)
      for (MLong x = 0; x < w; ++x)
        plain.src->data[(size_t)y * plain.src->rowBytes + x] =
            fast.src->data[(size_t)y * fast.src->rowBytes + x] = white ? 255 : (MByte)rng();
    // Every third round passes no squares table, which exercises the sum-only path.
    const bool squares = n % 3 != 0;
    IntegralWith(IntegralRowPlain, plain.src, plain.sum, squares ? plain.sq : nullptr);
    IntegralWith(rows, fast.src, fast.sum, squares ? fast.sq : nullptr);
    ASSERT_EQ(Digest(fast.sum), Digest(plain.sum)) << w << "x" << h;
    if (squares) {
      ASSERT_EQ(Digest(fast.sq), Digest(plain.sq)) << w << "x" << h;
    }
  }
}

TEST(QafIntegral, RefusesArraysThatDoNotFit) {
  Work im(72, 57);
  // An integral of a 72 x 57 source needs 73 x 58, so this one is a column and a row short.
  afImage *same = qafCreateImage(72, 57, AF_DEPTH_32S, 1, nullptr);
  afImage *sq8 = qafCreateImage(73, 58, AF_DEPTH_8U, 1, nullptr);
  afImage *sq64 = qafCreateImage(73, 58, AF_DEPTH_64S, 1, nullptr);
  ASSERT_TRUE(same && sq8 && sq64);
  memset(im.src->data, 9, (size_t)im.src->rowBytes * 57);
  memset(im.sum->data, 0x33, (size_t)im.sum->rowBytes * 58);
  memset(same->data, 0x33, (size_t)same->rowBytes * 57);
  // Copies of the whole buffers, taken after the fill: a refused call must not even write part of
  // the sum before it turns down the squares table.
  std::vector<MByte> sumBefore(im.sum->data, im.sum->data + im.sum->rowBytes * 58);
  std::vector<MByte> sameBefore(same->data, same->data + same->rowBytes * 57);
  qafIntegral(im.src, same, nullptr);  // sum of the source's own size
  qafIntegral(im.src, im.sum, sq8);
  qafIntegral(im.src, im.sum, sq64);   // no 64-bit squares here
  // A 32-bit image is no valid source.
  qafIntegral(im.sum, im.sum, nullptr);
  qafIntegral(nullptr, im.sum, nullptr);
  EXPECT_EQ(0, memcmp(sumBefore.data(), im.sum->data, sumBefore.size()));
  EXPECT_EQ(0, memcmp(sameBefore.data(), same->data, sameBefore.size()));
  qafReleaseImage(&same, nullptr);
  qafReleaseImage(&sq8, nullptr);
  qafReleaseImage(&sq64, nullptr);
}

}  // namespace
