// test_bitmap.h - a bitmap from MdBitmapAlloc for tests and benchmarks,
// freed on scope exit, with byte access by plane and position.
#ifndef QM_TESTS_SUPPORT_TEST_BITMAP_H
#define QM_TESTS_SUPPORT_TEST_BITMAP_H

#include <string.h>

#include "qmbitmap.h"

namespace qmtest {

struct TestBitmap {
  MBITMAP bm = {};
  MRESULT status;  // of the allocation

  // fill: every byte of plane 0's lHeight rows (the allocator zeroes).
  TestBitmap(MDWord format, MLong w, MLong h, MByte fill = 0) {
    bm.dwPixelArrayFormat = format;
    bm.lWidth = w;
    bm.lHeight = h;
    status = MdBitmapAlloc(&bm);
    if (status == 0 && fill != 0) Fill(fill);
  }
  ~TestBitmap() { MdBitmapFree(&bm); }
  TestBitmap(const TestBitmap &) = delete;
  TestBitmap &operator=(const TestBitmap &) = delete;

  MBITMAP *operator&() { return &bm; }
  // Byte of sample x of row y in a plane of `bytes` bytes per sample.
  MByte *At(int plane, int x, int y, int bytes = 1) { return bm.pPlane[plane] + y * bm.lPitch[plane] + x * bytes; }
  void Fill(MByte value) { memset(bm.pPlane[0], value, static_cast<size_t>(bm.lPitch[0]) * bm.lHeight); }
  MRECT Whole() const { return MRECT{0, 0, bm.lWidth, bm.lHeight}; }
};

}  // namespace qmtest

#endif
