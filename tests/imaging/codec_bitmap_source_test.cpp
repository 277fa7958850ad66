// The bitmap source component: region and band copies, the property table,
// and copies at every edge of bitmaps that end at a guard page.
#include <gtest/gtest.h>

#include "codec_rig.h"
#include "qmmem.h"
#include "support/guard_page.h"
#include "support/heap_probe.h"

namespace {

using codectest::Component;

// A bitmap over caller memory: plane p of rows[p] rows of pitch[p] bytes,
// byte value (plane, row, column) = p * 64 + row * 7 + column (mod 256).
struct TestBitmap {
  MBITMAP bmp = {};
  // Owns the bytes that bmp.pPlane points into. A copied MBITMAP, as in the band arrays below,
  // still points here, so the TestBitmap must outlive such copies.
  std::vector<uint8_t> planes[3];
  // The seed shifts the row term, so two bitmaps of one size can hold different bytes: with seed
  // 100, row 0 of plane 0 starts at 700 mod 256 = 188 instead of 0.
  TestBitmap(MDWord format, MLong w, MLong h, MLong pitch0, MLong chromaPitch = 0, MLong chromaRows = 0, int seed = 0) {
    bmp.dwPixelArrayFormat = format;
    bmp.lWidth = w;
    bmp.lHeight = h;
    const MLong pitches[3] = {pitch0, chromaPitch, chromaPitch};
    const MLong rows[3] = {h, chromaRows, chromaRows};
    for (int p = 0; p < 3; ++p) {
      bmp.lPitch[p] = pitches[p];
      planes[p].resize(static_cast<size_t>(pitches[p] * rows[p]));
      for (MLong y = 0; y < rows[p]; ++y)
        for (MLong x = 0; x < pitches[p]; ++x) planes[p][y * pitches[p] + x] = static_cast<uint8_t>(p * 64 + (y + seed) * 7 + x);
      // An empty vector's data() need not be null, so a plane without rows is set to null
      // explicitly.
      bmp.pPlane[p] = planes[p].empty() ? nullptr : planes[p].data();
    }
  }
};

TEST(BitmapSource, PropertiesBeforeAndAfterInit) {
  Component c(MDecoder_MBitmapCreate);
  ASSERT_EQ(c.created, 0);
  MDWord id = 0;
  EXPECT_EQ(c.ops()->GetTypeID(c.h, &id), 0);
  EXPECT_EQ(id, 0x81001008u);

  TestBitmap t(MPAF_RGB24_B8G8R8, 10, 4, 32);
  ASSERT_EQ(c.Init(&t.bmp), 0);
  // After Init the answers come from the 10 x 4 bitmap. Pairs are checked as one number, width *
  // 100 + height, so 10 and 4 read as 1004.
  MLong v = 0, wh[2] = {0, 0}, region[4] = {};
  EXPECT_EQ(c.Get(1, &v), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(c.Get(2, wh, 8), 0);
  EXPECT_EQ(wh[0] * 100 + wh[1], 1004);
  EXPECT_EQ(c.Get(0x1007, wh, 8), 0);
  EXPECT_EQ(c.Get(0x1005, &v), 0);
  EXPECT_EQ(v, 24);
  EXPECT_EQ(c.Get(0x1008, &v), 0);
  EXPECT_EQ(v, PAF_B8G8R8);
  // No region has been set yet, so the default must be the whole picture: right 10, bottom 4.
  EXPECT_EQ(c.Get(0x1006, region, 16), 0);
  EXPECT_EQ(region[2] * 100 + region[3], 1004);
  EXPECT_EQ(c.Get(2, wh, 4), 2);  // wrong size
  EXPECT_EQ(c.Get(0x1234, &v), 2);

  // value has room for the largest setting, 16 bytes; shorter ones use its first size bytes and
  // the rest stay 0.
  struct SetCase { MDWord id; MLong value[4]; MDWord size; MRESULT want; };
  // Two refusals are told apart: 3 for a well-formed setting the source does not take, 2 for a
  // wrong size, a bad region or an unknown id. Property 0x1007 takes just the bitmap's own 10 x 4,
  // since 5 x 2 answers 3. Region ends are exclusive, so right 11 and bottom 5 are each one too
  // far.
  const SetCase sets[] = {
      {1, {4}, 4, 3}, {2, {10, 4}, 8, 3}, {0x1005, {8}, 4, 3},
      {0x1007, {10, 4}, 8, 0}, {0x1007, {5, 2}, 8, 3}, {0x1007, {10, 4}, 12, 2},
      {0x1006, {0, 0, 11, 4}, 16, 2}, {0x1006, {-1, 0, 5, 4}, 16, 2}, {0x1006, {0, 0, 5, 5}, 16, 2},
      {0x1006, {5, 0, 4, 4}, 16, 2}, {0x1006, {0, 3, 5, 2}, 16, 2},  // inverted
      {0x1006, {0, 0, 5, 4}, 12, 2}, {0x1006, {0, 0, 5, 4}, 2, 2}, {0x4444, {0}, 4, 2},
  };
  for (const SetCase &sc : sets) {
    // The table is const and Set takes a non-const pointer, so each case is passed through a copy.
    SetCase copy = sc;
    EXPECT_EQ(c.Set(sc.id, copy.value, sc.size), sc.want) << std::hex << sc.id;
  }
  EXPECT_EQ(c.Get(0x1006, region, 16), 0);
  EXPECT_EQ(region[2] * 100 + region[3], 1004) << "refused regions keep the old one";

  TestBitmap pal(MPAF_INDEX8, 4, 4, 4);
  // One component serves both refusals: an indexed bitmap is an unsupported format (3), a null
  // bitmap a bad argument (2).
  Component c2(MDecoder_MBitmapCreate);
  EXPECT_EQ(c2.Init(&pal.bmp), 3);
  EXPECT_EQ(c2.Init(nullptr), 2);
  EXPECT_EQ(MDecoder_MBitmapCreate(nullptr, nullptr), 2);
}

TEST(BitmapSource, CopiesRegionRowsRoundedToFourBytes) {
  // 4:2:0 64 x 32, region 8, 8, 24, 24: 16 rows of 16 luma bytes, 8 rows of 8 chroma bytes.
  TestBitmap t(MPAF_YUV_PLANAR_420, 64, 32, 64, 32, 16);
  Component c(MDecoder_MBitmapCreate);
  ASSERT_EQ(c.Init(&t.bmp), 0);
  // Left, top, right, bottom with exclusive ends, in luma pixels. Chroma halves each of them to 4,
  // 4, 12, 12, hence the 8 x 8 samples checked below.
  MLong region[4] = {8, 8, 24, 24};
  ASSERT_EQ(c.Set(0x1006, region, 16), 0);
  // The outputs are wider and taller than the region and start as 0xEE, so a byte written past
  // column 16 or row 16 (8 for chroma) shows up.
  std::vector<uint8_t> out[3] = {std::vector<uint8_t>(40 * 20, 0xEE), std::vector<uint8_t>(20 * 10, 0xEE),
                                 std::vector<uint8_t>(20 * 10, 0xEE)};
  MByte *planes[3] = {out[0].data(), out[1].data(), out[2].data()};
  MLong pitches[3] = {40, 20, 20};
  // A count of 1 does not limit the copy: the 16 region rows still arrive in one call.
  MLong first = -5, count = 1;
  ASSERT_EQ(c.Decode(planes, pitches, &first, &count), 0);
  EXPECT_EQ(first, -5);
  EXPECT_EQ(count, 1) << "the line arguments are left alone";
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = y < 16 && x < 16;
      // Output pixel 0, 0 is source row 8, column 8, which holds 8 * 7 + 8 = 64.
      ASSERT_EQ(out[0][y * 40 + x], inside ? t.planes[0][(8 + y) * 64 + 8 + x] : 0xEE) << x << "," << y;
    }
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = y < 8 && x < 8;
        ASSERT_EQ(out[p][y * 20 + x], inside ? t.planes[p][(4 + y) * 32 + 4 + x] : 0xEE) << p << ":" << x << "," << y;
      }

  // 24-bit of width 10, region 0, 0, 5, 1: 15 bytes rounded up to 16.
  TestBitmap rgb(MPAF_RGB24_B8G8R8, 10, 2, 32);
  Component c2(MDecoder_MBitmapCreate);
  ASSERT_EQ(c2.Init(&rgb.bmp), 0);
  MLong r2[4] = {0, 0, 5, 1};
  ASSERT_EQ(c2.Set(0x1006, r2, 16), 0);
  std::vector<uint8_t> row(32, 0xEE);
  MByte *p2[3] = {row.data(), nullptr, nullptr};
  MLong pt2[3] = {32, 0, 0};
  ASSERT_EQ(c2.Decode(p2, pt2, nullptr, nullptr), 0);
  // The sixteenth byte is source byte 15, the first byte of the pixel right of the region, so a
  // destination row needs room for the rounded length.
  for (int x = 0; x < 32; ++x) EXPECT_EQ(row[x], x < 16 ? rgb.planes[0][x] : 0xEE) << x;
}

TEST(BitmapSource, BandsServeRowsAcrossTheirSeams) {
  TestBitmap whole(MPAF_GRAY8, 64, 32, 64);
  // b0 holds the same bytes as the top half of whole, so the rows after the seam are what prove
  // the bands are used: there b1 starts at 188 where whole has 16 * 7 = 112.
  TestBitmap b0(MPAF_GRAY8, 64, 16, 64, 0, 0, 0), b1(MPAF_GRAY8, 64, 16, 64, 0, 0, 100);
  MBITMAP bands[2] = {b0.bmp, b1.bmp};
  Component c(MDecoder_MBitmapCreate);
  ASSERT_EQ(c.Init(&whole.bmp), 0);
  // Init comes first because the bands must add up to the bound picture's size, here 16 + 16 = 32
  // rows.
  ASSERT_EQ(c.Set(0x1901, bands, sizeof(bands)), 0);
  // Rows 12 to 19 cross the seam at 16: four come from the end of b0 and four from the start of
  // b1.
  MLong region[4] = {4, 12, 20, 20};
  ASSERT_EQ(c.Set(0x1006, region, 16), 0);
  std::vector<uint8_t> out(16 * 8);
  MByte *planes[3] = {out.data(), nullptr, nullptr};
  MLong pitches[3] = {16, 0, 0};
  ASSERT_EQ(c.Decode(planes, pitches, nullptr, nullptr), 0);
  for (int y = 0; y < 8; ++y) {
    const TestBitmap &src = y < 4 ? b0 : b1;
    const int srcRow = y < 4 ? 12 + y : y - 4;
    for (int x = 0; x < 16; ++x) ASSERT_EQ(out[y * 16 + x], src.planes[0][srcRow * 64 + 4 + x]) << x << "," << y;
  }

  // Stacks that do not form the picture are refused and change nothing.
  TestBitmap narrow(MPAF_GRAY8, 60, 16, 64), rgb(MPAF_RGB24_B8G8R8, 64, 16, 192), tall(MPAF_GRAY8, 64, 20, 64),
      shortB(MPAF_GRAY8, 64, 12, 64);
  // In turn: a width of 60 against 64, another pixel format, heights adding up to 36, and heights
  // of 20 and 12. The last pair does add up to 32, so a right total alone is not enough.
  const MBITMAP bad[][2] = {{b0.bmp, narrow.bmp}, {rgb.bmp, rgb.bmp}, {b0.bmp, tall.bmp}, {tall.bmp, shortB.bmp}};
  for (const auto &pair : bad) EXPECT_EQ(c.Set(0x1901, const_cast<MBITMAP *>(pair), sizeof(pair)), 2);
  EXPECT_EQ(c.Set(0x1901, bands, 40), 2);  // not a whole number of records
  MBITMAP three[3] = {b0.bmp, b0.bmp, b0.bmp};
  EXPECT_EQ(c.Set(0x1901, three, sizeof(three)), 2);  // heights add up to 48
}

// Regions touching every edge of bitmaps whose planes end at a guard page,
// with pitches equal to the row bytes: nothing is read past a plane.
TEST(BitmapSource, RegionsAtEveryEdgeStayInsideThePlanes) {
  struct Fmt { MDWord format; MLong w, h, pitch0, chromaPitch, chromaRows; };
  // Each pitch is exactly the row's bytes, such as 13 * 3 = 39. That is no multiple of four, so
  // rounding the last row up to 40 without a limit would read one byte beyond the plane.
  const Fmt fmts[] = {
      {MPAF_RGB24_B8G8R8, 13, 9, 39, 0, 0},
      {MPAF_GRAY8, 13, 9, 13, 0, 0},
      {MPAF_YUV_PLANAR_420, 14, 10, 14, 7, 5},
      {MPAF_RGB16_R5G6B5, 7, 5, 14, 0, 0},
  };
  for (const Fmt &f : fmts) {
    qmtest::GuardedBuffer g0(static_cast<size_t>(f.pitch0 * f.h));
    // The extra byte keeps the size above zero for the one-plane formats, whose chroma size is 0.
    qmtest::GuardedBuffer g1(static_cast<size_t>(f.chromaPitch * f.chromaRows) + 1);
    qmtest::GuardedBuffer g2(static_cast<size_t>(f.chromaPitch * f.chromaRows) + 1);
    ASSERT_NE(g0.data(), nullptr);
    memset(g0.data(), 0x5A, g0.size());
    MBITMAP bmp = {f.format, f.w, f.h, {f.pitch0, f.chromaPitch, f.chromaPitch}, {g0.data(), g1.data(), g2.data()}};
    Component c(MDecoder_MBitmapCreate);
    ASSERT_EQ(c.Init(&bmp), 0);
    // The one-pixel region in the last corner is the tightest. For 13 x 9 grey it starts at byte 8
    // * 13 + 12 = 116 of 117, so a full four-byte copy would run three bytes over.
    const MLong regions[][4] = {{0, 0, f.w, f.h}, {f.w - 1, f.h - 1, f.w, f.h}, {f.w - 3, 0, f.w, f.h},
                                {1, f.h - 2, f.w, f.h}, {0, 0, 1, 1}, {f.w / 2, f.h / 2, f.w, f.h}};
    for (const auto &r : regions) {
      MLong region[4] = {r[0], r[1], r[2], r[3]};
      ASSERT_EQ(c.Set(0x1006, region, 16), 0);
      std::vector<uint8_t> out[3] = {std::vector<uint8_t>(4096), std::vector<uint8_t>(4096), std::vector<uint8_t>(4096)};
      MByte *planes[3] = {out[0].data(), out[1].data(), out[2].data()};
      MLong pitches[3] = {64, 32, 32};
      ASSERT_EQ(c.Decode(planes, pitches, nullptr, nullptr), 0);
      // The output starts as zeros, so 0x5A shows that a copy took place. An over-read is caught
      // by the guard page, not by this check.
      EXPECT_EQ(out[0][0], 0x5A) << std::hex << f.format;
    }
  }
}

}  // namespace

namespace {

// Every constructor on static heaps of growing size: it fails (4) until both
// its state and its memory context fit, and a failed create gives back all
// it took.
TEST(CodecComponents, CreateFailsCleanlyWithoutMemory) {
  const QMCMCreateFn creators[] = {MDecoder_QJL2Create, MEncoder_QJL2Create, MDecoder_PNGCreate,
                                   MEncoder_PNGCreate,  MDecoder_GIFCreate,  MEncoder_GIFCreate,
                                   MDecoder_MBitmapCreate};
  alignas(16) static MByte block[8192];
  for (QMCMCreateFn create : creators) {
    bool succeeded = false;
    // Growing by 8 bytes a time visits the sizes where a first allocation fits and a later one
    // fails, which is where a partly built component has to be undone.
    for (MLong n = 256; n <= 8192 && !succeeded; n += 8) {
      MHandle heap = MMemMgrCreate(block, n);
      if (heap == nullptr) continue;
      codectest::Manager mgr;
      // Must come before create, so that the component allocates from the small heap and not from
      // elsewhere.
      ASSERT_EQ(QMCM_SetGlobalData(mgr.h, QMCM_GLOBAL_MEMORY_HANDLE, &heap, sizeof(heap)), 0);
      // Measured after the manager has its heap and before create, so the later comparisons see
      // the component's memory alone.
      const MDWord before = qmtest::LargestHeapBlock(heap, 8192);
      MVoid *obj = nullptr;
      const MRESULT r = create(mgr.h, &obj);
      if (r == 0) {
        succeeded = true;
        EXPECT_LT(qmtest::LargestHeapBlock(heap, 8192), before);
        EXPECT_EQ(static_cast<QMCMCodecComponent *>(obj)->pOps->Destroy(obj), 0);
      } else {
        EXPECT_EQ(r, 4);
        EXPECT_EQ(obj, nullptr);
      }
      // Holds on both paths, after Destroy and after a failed create: the largest block is back to
      // its earlier size.
      EXPECT_EQ(qmtest::LargestHeapBlock(heap, 8192), before) << "heap of " << n;
      MMemMgrDestroy(heap);
    }
    // Without this, a constructor that failed at each size up to 8192 would pass the loop
    // unnoticed.
    EXPECT_TRUE(succeeded);
  }
}

}  // namespace
