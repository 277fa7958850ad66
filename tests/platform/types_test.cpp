#include <gtest/gtest.h>

#include <dlfcn.h>

#include "qmcomdef.h"
#include "qmdisplay.h"
#include "qmmem.h"

// Record layouts that files and hosts rely on are the same on both targets.
TEST(PlatformTypes, RecordLayouts) {
  EXPECT_EQ(sizeof(MRECT), 16u);
  EXPECT_EQ(sizeof(MPOINT), 8u);
  EXPECT_EQ(sizeof(MSIZE), 8u);
  EXPECT_EQ(offsetof(MBITMAP, lPitch), 12u);
  EXPECT_EQ(offsetof(MBITMAP, pPlane), 24u);
}

TEST(PlatformTypes, NoOpEntryPointsReturn) {
  MGetCurTimeStamp();
  MMutexCreate();
  MMutexLock();
  MMutexUnlock();
  MMutexDestroy();
}
