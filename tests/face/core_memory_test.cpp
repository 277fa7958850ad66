// Aligned heap blocks, the work arena, image headers and matrix views.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "face/core/af_image.h"
#include "face/core/af_memory.h"
#include "qmmem.h"

namespace {

// The raw size is the request plus a margin that depends on the size: 40 bytes below 4096 (4095
// gives 4135) and 72 bytes from 4096 up (4096 gives 4168). Requests above 0x40000000 yield 0,
// which marks them as refused.
TEST(AlignedBlock, SizesAlignmentAndRawPointer) {
  struct Case {
    MDWord size, raw;
  } cases[] = {{0, 40}, {100, 140}, {4095, 4135}, {4096, 4168}, {0x40000000u, 0x40000048u},
               {0x40000001u, 0}, {0xFFFFFFFFu, 0}};
  for (const Case &c : cases) EXPECT_EQ(fpaf_afAllocRawSize(c.size), c.raw) << c.size;
  // The first size past the limit must fail in the allocator too, not just in the size
  // calculation.
  EXPECT_EQ(fpaf_afAlloc(0x40000001u, MNull), nullptr);

  // The sizes fall on both sides of the 4096 step, so both margins are exercised with real blocks.
  for (MDWord size : {1u, 31u, 100u, 4096u, 10000u}) {
    MVoid *p = fpaf_afAlloc(size, MNull);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 32, 0u);
    memset(p, 0xA5, size);  // the whole block is usable (ASan checks the end)
    // The raw heap address sits in the bytes directly in front of the aligned block. It is read
    // with memcpy, so no assumption is made about the alignment of that spot.
    MByte *raw;
    memcpy(&raw, (MByte *)p - sizeof(raw), sizeof(raw));
    // The gap has to hold the stored pointer, and it may not exceed the 40-byte margin. A larger
    // gap would push the end of a small block past its raw allocation.
    EXPECT_GE((MByte *)p - raw, 9);
    EXPECT_LE((MByte *)p - raw, 40);
    fpaf_afFree(&p, MNull);
    EXPECT_EQ(p, nullptr);
  }
}

TEST(AlignedBlock, FreeIgnoresNullAndMisalignedPointers) {
  MVoid *p = fpaf_afAlloc(64, MNull);
  ASSERT_NE(p, nullptr);
  // Four bytes into a 32-byte aligned block can't be an address the allocator returned, so the
  // free call can recognise it by alignment alone.
  MVoid *odd = (MByte *)p + 4;
  fpaf_afFree(&odd, MNull);  // neither frees nor clears
  EXPECT_EQ(odd, (MByte *)p + 4);
  fpaf_afFree(nullptr, MNull);
  MVoid *null = nullptr;
  fpaf_afFree(&null, MNull);
  // The block is still owned through p, because the misaligned call left it alone. This is the
  // release that really frees it.
  fpaf_afFree(&p, MNull);
  EXPECT_EQ(p, nullptr);
}

TEST(AlignedBlock, WorksOnAStaticHeap) {
  // A vector of 64-bit words gives the heap 8-byte aligned backing memory: 8192 words, or 65536
  // bytes. It has to outlive the heap built on top of it.
  std::vector<uint64_t> block(64 * 1024 / 8);
  MHandle heap = MMemMgrCreate(block.data(), (MLong)(block.size() * 8));
  ASSERT_NE(heap, nullptr);
  MVoid *a = fpaf_afAlloc(1000, heap);
  MVoid *b = fpaf_afAlloc(5000, heap);
  ASSERT_TRUE(a && b);
  // The backing memory promises less than 32-byte alignment, so the allocator must produce it
  // itself on this heap as well.
  EXPECT_EQ((uintptr_t)a % 32, 0u);
  EXPECT_EQ((uintptr_t)b % 32, 0u);
  // Blocks go back to the same heap they came from, and before that heap is destroyed.
  fpaf_afFree(&a, heap);
  fpaf_afFree(&b, heap);
  MMemMgrDestroy(heap);
}

TEST(WorkArena, CarvesEightByteBlocksAndFallsBackToTheHeap) {
  // A zero or negative capacity gives no arena at all, rather than an empty one.
  EXPECT_EQ(fpaf_afCreateMemManager(0, MNull), nullptr);
  EXPECT_EQ(fpaf_afCreateMemManager(-5, MNull), nullptr);
  afMemManager *arena = fpaf_afCreateMemManager(100, MNull);
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->used, 0);
  // The capacity stays as asked and is not rounded to a multiple of 8.
  EXPECT_EQ(arena->capacity, 100);
  EXPECT_EQ((uintptr_t)arena->base % 8, 0u);
  MVoid *a = fpaf_afAllocMem(50, arena);  // 56 bytes of the arena
  EXPECT_EQ(a, arena->base);
  EXPECT_EQ(arena->used, 56);
  MVoid *b = fpaf_afAllocMem(48, arena);  // 44 left: from the heap
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(fpaf_afArenaOwns(arena, b));
  EXPECT_EQ((uintptr_t)b % 32, 0u);
  // A request that went to the heap must not move the arena position, otherwise the space that is
  // left would be lost to later small requests.
  EXPECT_EQ(arena->used, 56);
  // One byte is rounded up to 8, so the position goes from 56 to 64.
  MVoid *c = fpaf_afAllocMem(1, arena);  // fits again
  EXPECT_EQ(c, arena->base + 56);
  EXPECT_EQ(arena->used, 64);
  EXPECT_TRUE(fpaf_afArenaOwns(arena, c));
  // Releasing through the arena frees heap blocks only.
  fpaf_afFreeMem(&c, arena);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(arena->used, 64);
  // This block lies outside the arena, so here the release really returns memory to the heap.
  fpaf_afFreeMem(&b, arena);
  EXPECT_EQ(b, nullptr);
  // Without an arena there is no fallback to the heap; the result is null.
  EXPECT_EQ(fpaf_afAllocMem(8, nullptr), nullptr);
  fpaf_afDestroyMemManager(&arena);
  EXPECT_EQ(arena, nullptr);
  // The first call cleared the pointer, so a repeated destroy is harmless, as is a null address.
  fpaf_afDestroyMemManager(&arena);
  fpaf_afDestroyMemManager(nullptr);
}

// Row bytes are width times channels times element size, rounded up to a multiple of 4: 7 pixels
// of 2 channels take 14 bytes and become 16, while 161 32-bit values take 644 and stay.
TEST(ImageHeader, RowBytesOfTheDepths) {
  struct Case {
    MLong width;
    MDWord depth;
    MLong channels, rowBytes;
  } cases[] = {{5, AF_DEPTH_8U, 1, 8},     {161, AF_DEPTH_32S, 1, 644}, {161, AF_DEPTH_64S, 1, 1288},
               {160, AF_DEPTH_8U, 1, 160}, {7, AF_DEPTH_8U, 2, 16},     {0, AF_DEPTH_8U, 1, 0},
               {3, AF_DEPTH_8U, 4, 12}};
  afMemManager *arena = fpaf_afCreateMemManager(1 << 20, MNull);
  for (const Case &c : cases) {
    EXPECT_EQ(fpaf_afRowBytes(c.width, c.depth, c.channels), c.rowBytes) << c.width;
    afImage *img = fpaf_afCreateImage(c.width, 3, c.depth, c.channels, arena);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->headerTag, AF_IMAGE_TAG);
    EXPECT_EQ(img->rowBytes, c.rowBytes);
    EXPECT_EQ((uintptr_t)img->data % 8, 0u);
    EXPECT_GE(img->data, (MByte *)(img + 1));
    // The last pixel byte must still lie in the arena, which shows header and pixels were carved
    // together. A zero-width image has no last byte and is exempt.
    EXPECT_TRUE(fpaf_afArenaOwns(arena, img->data + 3 * c.rowBytes - 1) || c.rowBytes == 0);
  }
  // Negative and oversized images are refused, never short-allocated.
  EXPECT_EQ(fpaf_afCreateImage(-1, 3, AF_DEPTH_8U, 1, arena), nullptr);
  EXPECT_EQ(fpaf_afCreateImage(3, -1, AF_DEPTH_8U, 1, arena), nullptr);
  // One row alone would need 0x40000000 * 4 * 8 bytes, or 2 to the power 35, which no longer fits
  // in 32 bits.
  EXPECT_EQ(fpaf_afCreateImage(0x40000000, 0x40000000, AF_DEPTH_64S, 4, arena), nullptr);
  EXPECT_EQ(fpaf_afCreateImage(3, 3, 12, 1, arena), nullptr);
  // Four channels are the most accepted, as the last table row above shows; five are refused.
  EXPECT_EQ(fpaf_afCreateImage(3, 3, AF_DEPTH_8U, 5, arena), nullptr);
  // A header over foreign pixels.
  MByte pixels[64];
  afImage *h = fpaf_afCreateImageHeader(8, 4, AF_DEPTH_8U, 2, pixels, arena);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->data, pixels);
  EXPECT_EQ(h->rowBytes, 16);
  // The budget functions account for exactly what the creators take.
  MLong before = arena->used;
  // Both creations have to fit in the arena, since a fallback to the heap would leave the position
  // unchanged and break the comparison. The pixels here take 644 * 121 = 77924 bytes.
  fpaf_afCreateImage(161, 121, AF_DEPTH_32S, 1, arena);
  fpaf_afCreateImageHeader(640, 480, AF_DEPTH_8U, 2, nullptr, arena);
  EXPECT_EQ((MDWord)(arena->used - before),
            fpaf_afImageArenaBytes(161, 121, AF_DEPTH_32S, 1) + fpaf_afImageHeaderArenaBytes());
  fpaf_afDestroyMemManager(&arena);
}

TEST(MatrixView, ViewsOfImages) {
  MByte pixels[200 * 120];
  afImage img{AF_IMAGE_TAG, 160, 120, AF_DEPTH_8U, 1, 160, pixels};
  afMat view;
  // The garbage fill exposes a field that the conversion forgets to write.
  memset(&view, 0xCC, sizeof view);
  MLong err = 7;
  ASSERT_EQ(fpaf_afGetMat(&img, &view, &err), &view);
  EXPECT_EQ(err, 0);
  // The 0x200 bit is set because the rows are tight: 160 pixels of one byte equal the row bytes of
  // 160.
  EXPECT_EQ(view.type, 0x42420000u + 0x200u);
  EXPECT_EQ(view.step, 160);
  EXPECT_EQ(view.refCount, 0);
  EXPECT_EQ(view.rows, 120);
  EXPECT_EQ(view.cols, 160);
  EXPECT_EQ(view.data, pixels);

  // In the type, 0x200 marks rows without gaps, the lowest bits carry the depth code and the
  // channel count less one is added from bit 3 on, so two 8-bit channels give 8. A single row gets
  // step 0. For refused rows the last two columns are unused.
  struct Case {
    const char *what;
    MLong width, height;
    MDWord depth;
    MLong channels, rowBytes;
    bool ok;
    MDWord type;
    MLong step;
  } cases[] = {
      {"padded rows", 160, 120, AF_DEPTH_8U, 1, 164, true, 0x42420000u, 164},
      {"one row", 160, 1, AF_DEPTH_8U, 1, 160, true, 0x42420200u, 0},
      {"row bytes 0 means tight", 10, 4, AF_DEPTH_32S, 1, 0, true, 0x42420203u, 40},
      {"row bytes 0x7FFFFFFF", 10, 4, AF_DEPTH_64S, 1, 0x7FFFFFFF, true, 0x42420206u, 80},
      {"two channels", 8, 4, AF_DEPTH_8U, 2, 16, true, 0x42420208u, 16},
      {"32-bit sums", 161, 121, AF_DEPTH_32S, 1, 644, true, 0x42420203u, 644},
      {"rows shorter than pixels", 160, 120, AF_DEPTH_8U, 1, 100, false, 0, 0},
      {"unsigned 16-bit has no code", 8, 4, 16, 1, 16, false, 0, 0},
      {"five channels", 8, 4, AF_DEPTH_8U, 5, 40, false, 0, 0},
      {"empty", 0, 4, AF_DEPTH_8U, 1, 0, false, 0, 0},
      {"depth beyond the table", 8, 4, 0xFC, 1, 8, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    afImage im{AF_IMAGE_TAG, c.width, c.height, c.depth, c.channels, c.rowBytes, pixels};
    afMat v;
    // The error pointer is optional.
    afMat *r = fpaf_afGetMat(&im, &v, nullptr);
    if (!c.ok) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_EQ(r, &v);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.step, c.step);
  }
}

TEST(MatrixView, ViewsPassThroughAndOtherHeadersAreRefused) {
  MByte pixels[16];
  afMat m{0x42420203u, 16, 0, pixels, 1, 4};
  afMat storage;
  // A header that already is a matrix view is returned itself, and the storage is not used.
  EXPECT_EQ(fpaf_afGetMat(&m, &storage, nullptr), &m);
  m.data = nullptr;
  EXPECT_EQ(fpaf_afGetMat(&m, &storage, nullptr), nullptr);
  afImage noPixels{AF_IMAGE_TAG, 4, 4, AF_DEPTH_8U, 1, 4, nullptr};
  EXPECT_EQ(fpaf_afGetMat(&noPixels, &storage, nullptr), nullptr);
  // The first word decides what kind of header this is, and 27 matches neither an image nor a
  // matrix.
  MLong other[8] = {27, 4, 4, 8, 1, 4, 0, 0};
  MLong err = 5;
  EXPECT_EQ(fpaf_afGetMat(other, &storage, &err), nullptr);
  EXPECT_EQ(fpaf_afGetMat(nullptr, &storage, &err), nullptr);
  EXPECT_EQ(fpaf_afGetMat(&m, nullptr, &err), nullptr);
  EXPECT_EQ(err, 5);  // not written for unrecognised or null arguments

  afSizeRec size;
  afSize(&size, 3, 9);
  EXPECT_EQ(size.width, 3);
  EXPECT_EQ(size.height, 9);
  afMat view{0x42420000u, 8, 0, pixels, 58, 73};
  // Width comes from the columns and height from the rows, so 58 by 73 turns around.
  icvGetMatSize(&size, &view);
  EXPECT_EQ(size.width, 73);
  EXPECT_EQ(size.height, 58);
  afPointRec pt;
  afPoint(&pt, -4, 11);
  EXPECT_EQ(pt.x, -4);
  EXPECT_EQ(pt.y, 11);
}

// Source pixels are 98 + x + 10 * y, at most 143, so they fit in a byte. The comparison is strict:
// 100 stays below the threshold of 100 and 101 passes.
TEST(ImageUtilities, ThresholdAndRegionCopy) {
  afMemManager *arena = fpaf_afCreateMemManager(1 << 16, MNull);
  afImage *src = fpaf_afCreateImage(6, 5, AF_DEPTH_8U, 1, arena);
  afImage *dst = fpaf_afCreateImage(6, 5, AF_DEPTH_8U, 1, arena);
  ASSERT_TRUE(src && dst);
  for (MLong y = 0; y < 5; ++y)
    for (MLong x = 0; x < 6; ++x) src->data[y * src->rowBytes + x] = (MByte)(98 + x + y * 10);
  fpaf_afThreshold(src, dst, 100, 255);
  EXPECT_EQ(dst->data[0], 0);    // 98
  EXPECT_EQ(dst->data[2], 0);    // 100
  EXPECT_EQ(dst->data[3], 255);  // 101
  EXPECT_EQ(dst->data[4 * dst->rowBytes + 5], 255);
  fpaf_afThreshold(src, dst, 100, 7);
  EXPECT_EQ(dst->data[3], 7);
  afImage *small = fpaf_afCreateImage(5, 5, AF_DEPTH_8U, 1, arena);
  memset(small->data, 1, (size_t)small->rowBytes * 5);
  fpaf_afThreshold(src, small, 100, 255);  // too small: untouched
  // The source pixel here is 101, so any write would have changed the 1.
  EXPECT_EQ(small->data[3], 1);

  // The right and bottom edges are inclusive: columns 2 to 5 and rows 3 to 4 make 4 by 2 pixels.
  MRECT r = {2, 3, 5, 4};
  afImage *roi = fpaf_afGetImageROI(src, &r, arena);
  ASSERT_NE(roi, nullptr);
  EXPECT_EQ(roi->width, 4);
  EXPECT_EQ(roi->height, 2);
  for (MLong y = 0; y < 2; ++y)
    for (MLong x = 0; x < 4; ++x)
      EXPECT_EQ(roi->data[y * roi->rowBytes + x], src->data[(3 + y) * src->rowBytes + 2 + x]);
  afImage *wide = fpaf_afCreateImage(4, 3, AF_DEPTH_32S, 1, arena);
  // Four 32-bit values fill a 16-byte row without padding, so a plain running index reaches each
  // pixel.
  for (int i = 0; i < 12; ++i) ((int32_t *)wide->data)[i] = i * 1000;
  MRECT r2 = {1, 1, 2, 2};
  afImage *roi2 = fpaf_afGetImageROI(wide, &r2, arena);
  ASSERT_NE(roi2, nullptr);
  // Row 1, column 1 of the source is index 5; the opposite corner at row 2, column 2 is index 10.
  // Offsets must therefore be scaled by the element size.
  EXPECT_EQ(((int32_t *)roi2->data)[0], 5000);
  EXPECT_EQ(((int32_t *)(roi2->data + roi2->rowBytes))[1], 10000);
  // In turn: a negative left edge, a right edge equal to the width, a bottom edge equal to the
  // height, then left beyond right and top beyond bottom. Such rectangles are refused, not
  // clipped.
  MRECT bad[] = {{-1, 0, 2, 2}, {0, 0, 6, 2}, {0, 0, 2, 5}, {3, 0, 2, 2}, {0, 3, 2, 2}};
  for (const MRECT &b : bad) EXPECT_EQ(fpaf_afGetImageROI(src, &b, arena), nullptr);
  fpaf_afDestroyMemManager(&arena);
}

}  // namespace
