// Integral images: bit-exact agreement with OpenCV's integral (fixtures made
// by tools/face_core/make_integral_fixtures.py), the worked examples, the
// rectangle rebuild and the zeroed guard in front of each image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "face/core/af_integral.h"
#include "face/core/af_memory.h"

namespace {

// Builds integral images in an arena and checks the full integral and the rectangle rebuild
// against stored digests, small hand-made tables and each other. A source of w x h pixels gets
// tables of (w + 1) x (h + 1) entries, which the small readers fetch by row and column. Seeded
// pixels make runs repeatable, so two image sets filled from one seed can be compared directly.
// Tables are often filled with a junk pattern first, so that entries left unwritten show up. The
// arena owns the memory of its images and must outlive them.
struct Arena {
  explicit Arena(MLong capacity) : a(fpaf_afCreateMemManager(capacity, MNull)) {}
  ~Arena() { fpaf_afDestroyMemManager(&a); }
  afMemManager *a;
};

// The running hash is passed in and returned, so successive calls digest their bytes as one
// stream.
uint64_t Fnv(uint64_t h, const void *p, size_t n) {
  const unsigned char *b = (const unsigned char *)p;
  for (size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

// Digest of an integral image's entries, each widened (or not) to `outBytes`
// little-endian bytes, as the fixture tool writes them.
uint64_t Digest(const afImage *img, int outBytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (MLong y = 0; y < img->height; ++y) {
    const MByte *row = img->data + (size_t)y * img->rowBytes;
    for (MLong x = 0; x < img->width; ++x) {
      int64_t v;
      if (img->depth == AF_DEPTH_64S) {
        // The entry is copied out bytewise, so the read needs no aligned pointer of the entry's
        // type.
        memcpy(&v, row + 8 * x, 8);
      } else {
        int32_t v32;
        memcpy(&v32, row + 4 * x, 4);
        // Widening keeps the sign, so a 32-bit entry below 2^31 gives the same eight bytes as its
        // 64-bit twin.
        v = v32;
      }
      unsigned char bytes[8];
      // Shifting fixes the byte order whatever the host's own is: 260 becomes 4, 1, 0, 0 and so
      // on.
      for (int k = 0; k < 8; ++k) bytes[k] = (unsigned char)((uint64_t)v >> (8 * k));
      h = Fnv(h, bytes, (size_t)outBytes);
    }
  }
  return h;
}

// Steps a 32-bit generator once per pixel and keeps its top byte, as the low bits of such a
// generator repeat quickly. Row padding is skipped without a step, so the pixels depend on seed
// and size but not on rowBytes. Seed 0 gives 60 as its first pixel.
void FillLcg(afImage *img, uint32_t seed) {
  uint32_t x = seed;
  for (MLong y = 0; y < img->height; ++y)
    for (MLong c = 0; c < img->width; ++c) {
      x = x * 1664525u + 1013904223u;
      img->data[(size_t)y * img->rowBytes + c] = (MByte)(x >> 24);
    }
}

// Row comes before column here, while Rect takes x before y.
int32_t At32(const afImage *img, MLong y, MLong x) {
  int32_t v;
  memcpy(&v, img->data + (size_t)y * img->rowBytes + 4 * x, 4);
  return v;
}
int64_t At64(const afImage *img, MLong y, MLong x) {
  int64_t v;
  memcpy(&v, img->data + (size_t)y * img->rowBytes + 8 * x, 8);
  return v;
}
// Chooses the entry width from the image's depth, so one expected table serves both kinds of
// squares.
int64_t AtQ(const afImage *q, MLong y, MLong x) {
  return q->depth == AF_DEPTH_64S ? At64(q, y, x) : At32(q, y, x);
}

// One source with its sum and squares tables, each a column and a row larger than the source for
// the leading zeros.
struct Images {
  Images(MLong w, MLong h, MDWord sqDepth)
      : arena(4 * 1024 * 1024),
        src(fpaf_afCreateImage(w, h, AF_DEPTH_8U, 1, arena.a)),
        sum(fpaf_afCreateIntegralImage(w + 1, h + 1, AF_DEPTH_32S, arena.a)),
        sq(fpaf_afCreateIntegralImage(w + 1, h + 1, sqDepth, arena.a)) {}
  // Must stay declared before the image pointers: members are initialised in declaration order,
  // and the images are created from this arena.
  Arena arena;
  afImage *src, *sum, *sq;
};

TEST(IntegralImage, MatchesOpenCvOnRandomImages) {
  std::string path = std::string(QM_TEST_SOURCE_DIR) + "/face/fixtures/core/integral_cv2.txt";
  FILE *f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << path;
  char line[256];
  int cases = 0;
  while (fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    int w, h;
    unsigned seed;
    char sum32[32], sq32[32], sq64[32];
    // The width 31 leaves room for the terminator in each 32-byte buffer. The digests are read as
    // text because the 32-bit squares column may hold "-" for a size without one.
    ASSERT_EQ(sscanf(line, "%d %d %u %31s %31s %31s", &w, &h, &seed, sum32, sq32, sq64), 6);
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const uint64_t wantSum = strtoull(sum32, nullptr, 16);
    const uint64_t wantSq64 = strtoull(sq64, nullptr, 16);
    // 64-bit squares.
    {
      Images im(w, h, AF_DEPTH_64S);
      FillLcg(im.src, seed);
      fpaf_afIntegral(im.src, im.sum, im.sq);
      EXPECT_EQ(Digest(im.sum, 4), wantSum);
      EXPECT_EQ(Digest(im.sq, 8), wantSq64);
    }
    // 32-bit squares, where they stay below 2^31, and the sum alone.
    if (strcmp(sq32, "-") != 0) {
      Images im(w, h, AF_DEPTH_32S);
      FillLcg(im.src, seed);
      fpaf_afIntegral(im.src, im.sum, im.sq);
      EXPECT_EQ(Digest(im.sum, 4), wantSum);
      EXPECT_EQ(Digest(im.sq, 4), strtoull(sq32, nullptr, 16));
      // The same 32-bit table, widened to eight bytes an entry, must also give the 64-bit digest.
      EXPECT_EQ(Digest(im.sq, 8), wantSq64);
      // Overwrites the sums of the previous call, which would otherwise let a call without squares
      // pass even if it wrote nothing.
      memset(im.sum->data, 0x5A, (size_t)im.sum->rowBytes * im.sum->height);
      fpaf_afIntegral(im.src, im.sum, nullptr);
      EXPECT_EQ(Digest(im.sum, 4), wantSum);
    }
    ++cases;
  }
  fclose(f);
  // Without this, an empty or cut-off fixture file would pass with few or no comparisons made.
  EXPECT_GE(cases, 10);
}

TEST(IntegralImage, WorkedExampleOnBothPaths) {
  for (MDWord depth : {AF_DEPTH_32S, AF_DEPTH_64S}) {
    Images im(2, 2, depth);
    const MByte px[4] = {1, 2, 3, 4};
    im.src->data[0] = px[0];
    im.src->data[1] = px[1];
    // The second row starts at rowBytes, which may be more than the two pixels of the first.
    im.src->data[im.src->rowBytes] = px[2];
    im.src->data[im.src->rowBytes + 1] = px[3];
    // The junk makes sure that the zero row and zero column are really written by the integral.
    memset(im.sum->data, 0x77, (size_t)im.sum->rowBytes * 3);
    memset(im.sq->data, 0x77, (size_t)im.sq->rowBytes * 3);
    fpaf_afIntegral(im.src, im.sum, im.sq);
    // Entry (y, x) sums the pixels above and to the left of it. The last sum is 1 + 2 + 3 + 4 = 10
    // and the last square sum 1 + 4 + 9 + 16 = 30.
    const int32_t S[3][3] = {{0, 0, 0}, {0, 1, 3}, {0, 4, 10}};
    const int64_t Q[3][3] = {{0, 0, 0}, {0, 1, 5}, {0, 10, 30}};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(At32(im.sum, y, x), S[y][x]) << y << "," << x;
        EXPECT_EQ(AtQ(im.sq, y, x), Q[y][x]) << y << "," << x;
      }
  }
}

TEST(IntegralImage, SixtyFourBitSquaresOfAFullWhiteImage) {
  Images im(400, 300, AF_DEPTH_64S);
  for (MLong y = 0; y < 300; ++y) memset(im.src->data + (size_t)y * im.src->rowBytes, 255, 400);
  fpaf_afIntegral(im.src, im.sum, im.sq);
  // 120000 pixels of 255 squared, 65025 each, give 7803000000, which is beyond even an unsigned
  // 32-bit entry.
  EXPECT_EQ(At64(im.sq, 300, 400), 7803000000LL);
  EXPECT_EQ(At32(im.sum, 300, 400), 400 * 300 * 255);
}

TEST(IntegralImage, ThirtyTwoBitSumsWrapLikeUnsignedWords) {
  // The squares of a 200x200 white image sum to 2.6e9: past 2^31, kept
  // modulo 2^32 without signed overflow.
  Images im(200, 200, AF_DEPTH_32S);
  for (MLong y = 0; y < 200; ++y) memset(im.src->data + (size_t)y * im.src->rowBytes, 255, 200);
  fpaf_afIntegral(im.src, im.sum, im.sq);
  // The product 2601000000 is still below 2^32, so the cast loses nothing. As a signed entry it
  // reads -1693967296, hence the cast back before comparing.
  const uint32_t want = (uint32_t)(40000ull * 65025ull);
  EXPECT_EQ((uint32_t)At32(im.sq, 200, 200), want);
}

TEST(IntegralImage, RefusesImagesThatDoNotFit) {
  Arena arena(1 << 20);
  afImage *src = fpaf_afCreateImage(10, 8, AF_DEPTH_8U, 1, arena.a);
  // A 10x8 source needs 11x9 tables, so this one is a row and a column short.
  afImage *sameSize = fpaf_afCreateImage(10, 8, AF_DEPTH_32S, 1, arena.a);
  afImage *sum = fpaf_afCreateIntegralImage(11, 9, AF_DEPTH_32S, arena.a);
  afImage *sqSmall = fpaf_afCreateIntegralImage(10, 9, AF_DEPTH_32S, arena.a);
  // The size is right here and only the depth is wrong.
  afImage *sq8 = fpaf_afCreateImage(11, 9, AF_DEPTH_8U, 1, arena.a);
  afImage *src32 = fpaf_afCreateImage(10, 8, AF_DEPTH_32S, 1, arena.a);
  ASSERT_TRUE(src && sameSize && sum && sqSmall && sq8 && src32);
  memset(src->data, 9, (size_t)src->rowBytes * 8);
  struct Case {
    const char *what;
    afImage *src, *sum, *sq;
  } cases[] = {
      {"sum of the source's own size", src, sameSize, nullptr},
      {"squares of another size", src, sum, sqSmall},
      {"8-bit squares", src, sum, sq8},
      {"32-bit source", src32, sum, nullptr},
      {"null source", nullptr, sum, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both possible sum tables are copied before the calls, because a refusal is reported only by
    // leaving them untouched.
    std::vector<MByte> before(sum->data, sum->data + sum->rowBytes * sum->height);
    std::vector<MByte> sameBefore(sameSize->data, sameSize->data + sameSize->rowBytes * 8);
    fpaf_afIntegral(c.src, c.sum, c.sq);
    // A case without squares hands over sqSmall instead, whose width does not fit either, so each
    // rebuild call has at least one reason to be refused.
    fpaf_afIntegral_RECT(c.src, 0, 0, 3, 3, c.sum, c.sq ? c.sq : sqSmall);
    EXPECT_EQ(0, memcmp(before.data(), sum->data, before.size()));
    EXPECT_EQ(0, memcmp(sameBefore.data(), sameSize->data, sameBefore.size()));
  }
}

// Corner-formula sum of [x0, x1) x [y0, y1) from integral entries.
int64_t Rect(const afImage *s, MLong x0, MLong y0, MLong x1, MLong y1) {
  if (s->depth == AF_DEPTH_64S)
    return At64(s, y1, x1) - At64(s, y0, x1) - At64(s, y1, x0) + At64(s, y0, x0);
  // Unsigned arithmetic lets wrapped entries cancel out, so the result is exact as long as the
  // rectangle's own sum fits in 31 bits. In the 2x2 example the last pixel is 10 - 3 - 4 + 1 = 4.
  return (int64_t)(int32_t)((uint32_t)At32(s, y1, x1) - (uint32_t)At32(s, y0, x1) -
                            (uint32_t)At32(s, y1, x0) + (uint32_t)At32(s, y0, x0));
}

TEST(IntegralImage, RectangleRebuildGivesExactSumsInsideItsBlock) {
  const MLong W = 48, H = 40;
  Images old(W, H, AF_DEPTH_32S), fresh(W, H, AF_DEPTH_32S);
  FillLcg(old.src, 100);
  fpaf_afIntegral(old.src, old.sum, old.sq);  // the previous frame
  FillLcg(old.src, 200);                      // the new frame, in place
  FillLcg(fresh.src, 200);
  fpaf_afIntegral(fresh.src, fresh.sum, fresh.sq);
  // Both corners are inclusive pixel positions: columns 8 to 40 and rows 4 to 36. The matching
  // table entries therefore reach column 41 and row 37.
  fpaf_afIntegral_RECT(old.src, 8, 4, 40, 36, old.sum, old.sq);
  // Corners in rows 4..37 and columns 9..41, or rows 5..37 and columns 8..41.
  struct Block {
    MLong r0, r1, c0, c1;
  } blocks[] = {{4, 37, 9, 41}, {5, 37, 8, 41}};
  for (const Block &b : blocks)
    for (MLong ya = b.r0; ya <= b.r1; ya += 3)
      for (MLong yb = ya; yb <= b.r1; yb += 4)
        for (MLong xa = b.c0; xa <= b.c1; xa += 3)
          for (MLong xb = xa; xb <= b.c1; xb += 5) {
            // Sums are compared and not the entries themselves, which may differ from a full
            // integral because the tables outside the rectangle still belong to the previous
            // frame. Equal corners give empty rectangles, which must sum to zero.
            ASSERT_EQ(Rect(old.sum, xa, ya, xb, yb), Rect(fresh.sum, xa, ya, xb, yb))
                << xa << "," << ya << " " << xb << "," << yb;
            ASSERT_EQ(Rect(old.sq, xa, ya, xb, yb), Rect(fresh.sq, xa, ya, xb, yb));
          }
}

TEST(IntegralImage, RectangleRebuildReachesTheLastRowAndColumn) {
  const MLong W = 30, H = 22;
  Images im(W, H, AF_DEPTH_32S), ref(W, H, AF_DEPTH_32S);
  // Zeroed tables settle the leading row and column, whether or not the rebuild writes them.
  memset(im.sum->data, 0, (size_t)im.sum->rowBytes * (H + 1));
  memset(im.sq->data, 0, (size_t)im.sq->rowBytes * (H + 1));
  FillLcg(im.src, 7);
  FillLcg(ref.src, 7);
  fpaf_afIntegral(ref.src, ref.sum, ref.sq);
  // From the origin the rebuild equals a full integral.
  fpaf_afIntegral_RECT(im.src, 0, 0, W - 1, H - 1, im.sum, im.sq);
  EXPECT_EQ(0, memcmp(im.sum->data, ref.sum->data, (size_t)im.sum->rowBytes * (H + 1)));
  EXPECT_EQ(0, memcmp(im.sq->data, ref.sq->data, (size_t)im.sq->rowBytes * (H + 1)));
  // A rectangle out of the source changes nothing.
  std::vector<MByte> before(im.sum->data, im.sum->data + im.sum->rowBytes * (H + 1));
  // The last valid column is W - 1, so W lies one past the source. The next call has its left
  // edge, 6, beyond its right edge, 5.
  fpaf_afIntegral_RECT(im.src, 5, 5, W, H - 1, im.sum, im.sq);
  fpaf_afIntegral_RECT(im.src, 6, 5, 5, 9, im.sum, im.sq);
  EXPECT_EQ(0, memcmp(before.data(), im.sum->data, before.size()));
}

TEST(IntegralImage, RectangleRebuildWithWideSquaresRebuildsEverything) {
  Images im(33, 21, AF_DEPTH_64S), ref(33, 21, AF_DEPTH_64S);
  FillLcg(im.src, 3);
  FillLcg(ref.src, 3);
  memset(im.sum->data, 0x11, (size_t)im.sum->rowBytes * 22);
  // The rectangle covers only 3x3 pixels, yet the whole tables are compared below: with 64-bit
  // squares the request is widened to a full integral, which also clears the junk.
  fpaf_afIntegral_RECT(im.src, 10, 10, 12, 12, im.sum, im.sq);
  fpaf_afIntegral(ref.src, ref.sum, ref.sq);
  EXPECT_EQ(0, memcmp(im.sum->data, ref.sum->data, (size_t)im.sum->rowBytes * 22));
  EXPECT_EQ(0, memcmp(im.sq->data, ref.sq->data, (size_t)im.sq->rowBytes * 22));
}

TEST(IntegralImage, GuardInFrontOfTheFirstEntryIsZero) {
  Arena arena(1 << 16);
  for (MDWord depth : {AF_DEPTH_32S, AF_DEPTH_64S}) {
    afImage *img = fpaf_afCreateIntegralImage(41, 31, depth, arena.a);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->rowBytes, depth == AF_DEPTH_64S ? 41 * 8 : 41 * 4);
    EXPECT_EQ((uintptr_t)img->data % 8, 0u);
    const MLong guard = fpaf_afIntegralGuardBytes(img->rowBytes, depth);
    // Two rows and two entries: 2 * 164 + 8 = 336 bytes for 32-bit entries and 2 * 328 + 16 = 672
    // for 64-bit ones.
    EXPECT_EQ(guard, 2 * img->rowBytes + 2 * (depth == AF_DEPTH_64S ? 8 : 4));
    const MByte *g = img->data - guard;
    for (MLong i = 0; i < guard; ++i) ASSERT_EQ(g[i], 0) << i;
    // The whole block, guard included, lies in the arena.
    EXPECT_TRUE(fpaf_afArenaOwns(arena.a, g));
    EXPECT_TRUE(fpaf_afArenaOwns(arena.a, img->data + img->rowBytes * img->height - 1));
  }
  EXPECT_LE((MDWord)arena.a->used, (MDWord)arena.a->capacity);
  // Holds only because the two images of the loop are all that this arena has handed out.
  EXPECT_EQ(fpaf_afIntegralImageArenaBytes(41, 31, AF_DEPTH_32S) +
                fpaf_afIntegralImageArenaBytes(41, 31, AF_DEPTH_64S),
            (MDWord)arena.a->used);
  // An 8-bit depth is refused with a null result, so callers must check the pointer.
  EXPECT_EQ(fpaf_afCreateIntegralImage(4, 4, AF_DEPTH_8U, arena.a), nullptr);
}

}  // namespace
