// Bitmap allocation: pitches, rows and plane places per format, refusals, the
// oversize and short-pitch refusals, the old block kept on failure; release;
// the result filter.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "imaging/result_filter.h"
#include "support/hostile_fs.h"
#include "qmbitmap.h"

#if defined(__SANITIZE_ADDRESS__)
#define QM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_TEST_ASAN 1
#endif
#endif

#ifdef QM_TEST_ASAN
// Under ASan a block above 512 MB is refused with a null pointer, so the
// failed allocation below happens without a resource limit.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=512"; }
#endif

namespace {

MBITMAP Make(MDWord format, MLong w, MLong h, MLong p0 = 0, MLong p1 = 0, MLong p2 = 0) {
  MBITMAP bm;
  memset(&bm, 0, sizeof bm);
  bm.dwPixelArrayFormat = format;
  bm.lWidth = w;
  bm.lHeight = h;
  bm.lPitch[0] = p0;
  bm.lPitch[1] = p1;
  bm.lPitch[2] = p2;
  return bm;
}

bool AllZero(const MByte *p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST(BitmapAlloc, PitchesPlanesAndSizePerFormat) {
  struct Case {
    MDWord format;
    MLong w, h;
    MLong pitchIn[3];
    MLong pitch[3];
    long plane1, plane2;  // offsets from plane 0 (-1: not set)
    long size;            // bytes of the block
  };
  const Case cases[] = {
      {0x16000777u, 5, 7, {0, 0, 0}, {16, 0, 0}, -1, -1, 16 * 7},
      {0x16001555u, 5, 7, {0, 0, 0}, {16, 0, 0}, -1, -1, 16 * 7},
      {0x15000454u, 3, 2, {0, 0, 0}, {8, 0, 0}, -1, -1, 16},
      {0x15001454u, 4, 2, {0, 0, 0}, {8, 0, 0}, -1, -1, 16},
      {0x17000777u, 3, 3, {0, 0, 0}, {12, 0, 0}, -1, -1, 36},
      {0x37004777u, 3, 3, {0, 0, 0}, {12, 0, 0}, -1, -1, 36},
      {0x37005777u, 1, 1, {0, 0, 0}, {4, 0, 0}, -1, -1, 4},
      {0x44000000u, 5, 3, {0, 0, 0}, {8, 0, 0}, -1, -1, 24},
      {0x64000000u, 10, 10, {0, 0, 0}, {16, 0, 0}, -1, -1, 256},
      {0x64001000u, 17, 1, {0, 0, 0}, {32, 0, 0}, -1, -1, 32 * 16},
      // A caller's pitch on a one-plane format stays; the others are cleared.
      {0x16000777u, 10, 3, {200, 7, 9}, {200, 0, 0}, -1, -1, 600},
      {0x50000811u, 100, 50, {0, 0, 0}, {112, 56, 56}, 112 * 64, 112 * 64 + 56 * 32, 112 * 64 + 2 * 56 * 32},
      {0x50001811u, 100, 50, {0, 64, 64}, {112, 56, 56}, 112 * 64, 112 * 64 + 56 * 32, 112 * 64 + 2 * 56 * 32},
      {0x50000a11u, 16, 16, {0, 0, 0}, {16, 8, 8}, 256, 256 + 64, 256 + 128},
      {0x50000801u, 16, 16, {0, 0, 0}, {16, 16, 16}, 256, 256 + 128, 512},
      {0x50000810u, 16, 16, {0, 0, 0}, {16, 8, 8}, 256, 256 + 128, 512},
      {0x50001800u, 16, 16, {0, 0, 0}, {16, 16, 16}, 256, 512, 768},
      {0x50000830u, 16, 16, {0, 0, 0}, {16, 4, 4}, 256, 256 + 64, 384},
      {0x50001803u, 16, 16, {0, 0, 0}, {16, 16, 16}, 256, 256 + 64, 384},
      // All three given on a multi-plane format: they stay.
      {0x50000811u, 16, 16, {20, 12, 10}, {20, 12, 10}, 20 * 16, 20 * 16 + 12 * 8, 20 * 16 + 22 * 8},
      // Luma, then interleaved V,U: plane 2 at the V sample, plane 1 one byte on.
      {0x70000002u, 100, 50, {0, 0, 0}, {112, 112, 112}, 7168 + 1, 7168, 7168 + 112 * 32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.w << "x" << c.h);
    MBITMAP bm = Make(c.format, c.w, c.h, c.pitchIn[0], c.pitchIn[1], c.pitchIn[2]);
    ASSERT_EQ(MdBitmapAlloc(&bm), QM_OK);
    ASSERT_NE(bm.pPlane[0], nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bm.lPitch[i], c.pitch[i]) << "pitch " << i;
    if (c.plane1 < 0) {
      EXPECT_EQ(bm.pPlane[1], nullptr);
      EXPECT_EQ(bm.pPlane[2], nullptr);
    } else {
      EXPECT_EQ(bm.pPlane[1] - bm.pPlane[0], c.plane1);
      EXPECT_EQ(bm.pPlane[2] - bm.pPlane[0], c.plane2);
    }
    // The block is zeroed over its whole size (ASan checks the bound).
    EXPECT_TRUE(AllZero(bm.pPlane[0], static_cast<size_t>(c.size)));
    EXPECT_EQ(MdBitmapFree(&bm), QM_OK);
  }
}

TEST(BitmapAlloc, Refusals) {
  struct Case {
    MDWord format;
    MLong w, h;
    MLong pitch[3];
  };
  const Case refused[] = {
      {0x16000777u, 4, 0, {0, 0, 0}},   {0x16000777u, 0, 4, {0, 0, 0}},  {0x16000777u, -3, 4, {0, 0, 0}},
      {0x70000003u, 8, 8, {0, 0, 0}},   {0x50001a11u, 8, 8, {0, 0, 0}},  {0x50002811u, 8, 8, {0, 0, 0}},
      {0x50003811u, 8, 8, {0, 0, 0}},   {0x50000010u, 8, 8, {0, 0, 0}},  {0x15000444u, 8, 8, {0, 0, 0}},
      {0x15000333u, 8, 8, {0, 0, 0}},   {0x43000000u, 8, 8, {0, 0, 0}},  {0x64002000u, 8, 8, {0, 0, 0}},
      {0x61000000u, 8, 8, {0, 0, 0}},   {0u, 8, 8, {0, 0, 0}},
      // Above 2^31 - 1 bytes on every target.
      {0x17000777u, 65535, 65535, {0, 0, 0}},
      {0x64000000u, 0x7FFFFFFF, 1, {0, 0, 0}},
      {0x16000777u, 0x7FFFFFFF, 0x7FFFFFFF, {0, 0, 0}},
      {0x50000811u, 46341, 46341, {0, 0, 0}},
      {0x16000777u, 1, 3, {0x7FFFFFFF, 0, 0}},
      // A caller's pitch below a row's bytes.
      {0x16000777u, 10, 2, {29, 0, 0}},   {0x15000454u, 10, 2, {-20, 0, 0}},
      {0x64000000u, 10, 2, {9, 0, 0}},    {0x50000811u, 10, 2, {10, 4, 5}},
      {0x50000811u, 10, 2, {9, 5, 5}},    {0x70000002u, 11, 2, {11, 11, 11}},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.w << "x" << c.h);
    MBITMAP bm = Make(c.format, c.w, c.h, c.pitch[0], c.pitch[1], c.pitch[2]);
    const MBITMAP before = bm;
    EXPECT_EQ(MdBitmapAlloc(&bm), QM_ERR_UNSUPPORTED);
    EXPECT_EQ(memcmp(&bm, &before, sizeof bm), 0) << "nothing written";
  }
  // Right at a row's bytes is enough.
  MBITMAP bm = Make(0x70000002u, 11, 2, 11, 12, 12);
  EXPECT_EQ(MdBitmapAlloc(&bm), QM_OK);
  MdBitmapFree(&bm);
}

TEST(BitmapAlloc, ReallocationReplacesTheBlock) {
  MBITMAP bm = Make(0x16000777u, 8, 8);
  ASSERT_EQ(MdBitmapAlloc(&bm), QM_OK);
  memset(bm.pPlane[0], 0x5A, 8 * 24);
  bm.dwPixelArrayFormat = 0x50000811u;
  bm.lPitch[0] = 0;
  ASSERT_EQ(MdBitmapAlloc(&bm), QM_OK);  // the old block goes back to the heap (leak check)
  EXPECT_TRUE(AllZero(bm.pPlane[0], 16 * 16 + 2 * 8 * 8));
  EXPECT_EQ(MdBitmapFree(&bm), QM_OK);
}

// A block the heap cannot give (the child's memory cap; under ASan the
// allocator refuses it by its size): 4, the new pitches written, the old
// block and its pixels kept.
int FailedAllocationKeepsTheOldBlock() {
  MBITMAP bm = Make(0x16000777u, 4, 4);
  if (MdBitmapAlloc(&bm) != QM_OK) return 11;
  MByte *old = bm.pPlane[0];
  memset(old, 0x77, 12 * 4);
  bm.dwPixelArrayFormat = 0x64000000u;
  bm.lWidth = 32768;
  bm.lHeight = 32768;  // 1 GB
  bm.lPitch[0] = 0;
  if (MdBitmapAlloc(&bm) != QM_ERR_NO_MEMORY) return 12;
  if (bm.pPlane[0] != old || bm.lPitch[0] != 32768) return 13;
  for (int i = 0; i < 12 * 4; ++i)
    if (old[i] != 0x77) return 14;
  MdBitmapFree(&bm);
  return 0;
}

TEST(BitmapAlloc, FailedAllocationKeepsTheOldBlock) {
  EXPECT_EQ(hostilefs::RunWithMemoryCap(FailedAllocationKeepsTheOldBlock), 0);
}

TEST(BitmapFree, NullFreedAndSetRecords) {
  EXPECT_EQ(MdBitmapFree(nullptr), QM_ERR_BAD_ARG);
  MBITMAP bm = Make(0x70000002u, 6, 6);
  ASSERT_EQ(MdBitmapAlloc(&bm), QM_OK);
  EXPECT_EQ(MdBitmapFree(&bm), QM_OK);
  const MBITMAP zero = Make(0, 0, 0);
  EXPECT_EQ(memcmp(&bm, &zero, sizeof bm), 0);
  EXPECT_EQ(MdBitmapFree(&bm), QM_OK);
  EXPECT_EQ(memcmp(&bm, &zero, sizeof bm), 0);
  EXPECT_EQ(MdBitmapAlloc(nullptr), QM_ERR_BAD_ARG);
}

TEST(ResultFilter, KeepsListedCodesAndReplacesTheRest) {
  const MDWord list[] = {2, 4, 3};
  struct Case {
    MDWord code, count, expect;
  };
  const Case cases[] = {{0, 3, 0}, {0, 0, 0}, {4, 3, 4}, {3, 3, 3}, {2, 3, 2}, {3, 2, 2},
                        {5, 3, 2}, {0x1006, 3, 2}, {4, 0, 2}, {0xFFFFFFFFu, 3, 2}};
  for (const Case &c : cases)
    EXPECT_EQ(MdUtilConvertErrorCode(c.code, list, c.count), c.expect) << c.code << " count " << c.count;
  EXPECT_EQ(FilterResult(7, list), 2);
  EXPECT_EQ(FilterResult(4, list), 4);
}

}  // namespace
