/*
 * Loads the built shared library at run time and checks its dynamic symbol table from outside, as
 * an application would see it. Listed public names must resolve and listed internal helpers must
 * not. One resolved function is then called, which shows that the export leads to working code and
 * not just to a name.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string.h>

#include <string>

#include "qmcomdef.h"

namespace {

// The shared object a camera application loads, beside the tests folder.
const std::string kLibrary = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";

// Holds the library open for the length of a test; addresses obtained through handle are valid
// only until the destructor closes it.
struct Library {
  // RTLD_NOW resolves function references at load time, so a missing dependency fails here and not
  // at a first call. RTLD_LOCAL keeps the library's names out of the global scope.
  Library() : handle(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle != nullptr) dlclose(handle);
  }
  void *handle;
};

// The platform base's public entry points.
const char *const kPublic[] = {
    "MMemAlloc", "MMemFree", "MMemRealloc", "MMemMgrCreate", "MMemMgrDestroy",
    "MMemAllocStatic", "MMemFreeStatic", "MMemReallocStatic",
    "MMemSet", "MMemCpy", "MMemMove", "MMemCmp",
    "MHugeMemAlloc", "MHugeMemFree", "MHugeMemReAlloc", "MHugeMemLock", "MHugeMemUnlock",
    "MCodeAlloc", "MCodeLock", "MCodeUnlock", "MCodeFree",
    "MGetCurTimeStamp", "MMutexCreate", "MMutexLock", "MMutexUnlock", "MMutexDestroy",
    "QDK_DArrayCreate", "QDK_DArrayDestroy", "QDK_DArrayRemoveAll", "QDK_DArrayIsValidIndex",
    "QDK_DArrayGetBuffer", "QDK_DArrayGetUpperBound", "QDK_DArrayGetCount", "QDK_DArrayGetAt",
    "QDK_DArraySetAt", "QDK_DArrayAdd", "QDK_DArrayInsertAt", "QDK_DArrayRemoveAt",
    "QDK_DArrayMoveElement", "QDK_DArraySwapElement", "QDK_DArrayFind", "QDK_DArraySetSize",
    "QDK_DArrayFreeExtra", "QDK_DArrayGrow",
    "QDK_PointSet", "QDK_PointOffset", "QDK_PointIsEqual", "QDK_SetRect", "QDK_SetRectEmpty",
    "QDK_OffsetRect", "QDK_InflateRect", "QDK_NormalizeRect", "QDK_IsRectEmpty", "QDK_IsRectNull",
    "QDK_PtInRect", "QDK_GetRectWidth", "QDK_GetRectHeight", "QDK_GetRectSize", "QDK_RectTopLeft",
    "QDK_RectBottomRight", "QDK_RectCenterPoint", "QDK_IntersectRect", "QDK_UnionRect",
    "QDK_EqualRect", "QDK_GetFitinSize", "QDK_GetColorDepth", "QDK_GetPixelBytes",
    "QDK_GetFileExt", "QDK_SplitFullPath", "QDK_U2Str", "QDK_FormatVersionInfo",
    "QDKUTILS_GetVersionInfo",
    "MMgrInit", "MMgrUninit", "MMgrAlloc", "MMgrAllocFast", "MMgrFree", "MMgrSetIramMgr",
    "MMgrGetIramMgr", "MMgrGetMemContext",
};

// Internal helpers that must stay hidden (both pointer-size manglings).
const char *const kHidden[] = {
    "_ZN2qm21FlushInstructionCacheEPvm",
    "_ZN2qm21FlushInstructionCacheEPvj",
    "FlushInstructionCache",
    "AllocUnits",
    "FreeBlock",
};

} // namespace

TEST(Exports, PlatformBasePublicNamesOnly) {
  Library lib;
  // The test must stop on a null handle: with glibc, dlsym treats null as the default search scope
  // and could find names outside this library.
  ASSERT_NE(lib.handle, nullptr) << kLibrary << ": " << dlerror()
                                 << " (build the qmimaging target first)";
  for (const char *name : kPublic) EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
  // dlsym also searches the libraries this one depends on, so a hidden name must be absent there
  // too.
  for (const char *name : kHidden) EXPECT_EQ(dlsym(lib.handle, name), nullptr) << name;

  // The exported symbol is the working function.
  using Format = MRESULT (*)(MDWord, MDWord, MDWord, const MChar *, MChar *, MDWord);
  // dlsym returns an untyped address, so the compiler cannot check this signature; it has to be
  // kept in step with the function by hand.
  auto format = reinterpret_cast<Format>(dlsym(lib.handle, "QDK_FormatVersionInfo"));
  ASSERT_NE(format, nullptr);
  char text[32];
  // The three numbers and the string are joined by dots into 14 characters, which fit in the 32
  // bytes with their terminator.
  EXPECT_EQ(format(2, 0, 2, "01252007", text, sizeof(text)), QM_OK);
  EXPECT_STREQ(text, "2.0.2.01252007");
}
