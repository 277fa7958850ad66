// The bitmap functions are exported from the shared object; their internal
// helpers are not.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// Looked up as exact strings in the dynamic symbol table, so each entry has to resolve under its
// plain, unmangled name.
const char *const kPublic[] = {
    "MdBitmapAlloc",
    "MdBitmapFree",
    "MdBitmapCropRotFlipResample",
    "MdBitmapCropResample",
    "MdBitmapCrop",
    "MdBitmapResample",
    "MdBitmapRotate",
    "MdBitmapFlip",
    "MdBitmapColorConvert",
    "MdBitmapCropRotFlipResampleEx",
    "MdBitmapCropRotFlipResampleEx_Dither",
    "MdBitmapResampleEx",
    "MdBitmapColorConvertEx",
    "MdBitmapFillColor",
    "MdUtilsCalcFitinSize",
    "MdUtilsCalcFitoutSize",
    "MdUtilsCalcZoomSize",
    "MdUtilsCalcZoomRegion",
};

// Two helpers are listed in mangled form as well, because a function with C++ linkage would be
// exported as _Z22MdUtilConvertErrorCodejPKjj (22 is the name's length) and the plain lookup would
// miss it.
const char *const kHidden[] = {
    "MdUtilConvertErrorCode",
    "_Z22MdUtilConvertErrorCodejPKjj",
    "_CalcFitImageSize",
    "MdUtilInitPPPara",
    "MdUtilIsRectValid",
    "MdUtilFlipUpDownRect",
    "MdGetMaskBuffer",
    "BitmapOrientation",
    "BitmapRectPlanes",
    "MdUtilRGB2YUV",
    "MdUtilRGB2YUV_YCbCr",
    "_Z17_CalcFitImageSizeiiPiS_Pdi",
};

TEST(BitmapExports, PublicNamesOnly) {
  const std::string lib = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";
  // RTLD_NOW binds undefined functions at load, so a missing dependency fails here and not at a
  // later call.
  void *handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Stops the test, since dlsym on a null handle could search the whole process instead.
  ASSERT_NE(handle, nullptr) << lib << ": " << dlerror();
  for (const char *name : kPublic) EXPECT_NE(dlsym(handle, name), nullptr) << name;
  for (const char *name : kHidden) EXPECT_EQ(dlsym(handle, name), nullptr) << name;
  dlclose(handle);
}

}  // namespace
