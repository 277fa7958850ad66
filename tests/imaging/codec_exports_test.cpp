// The codec framework's public functions are exported from the shared
// object; the bodies and helpers behind them are not.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// dlsym compares symbol strings exactly, so these plain names are found only while the functions
// keep C linkage and default visibility.
const char *const kPublic[] = {
    "GetCodecSubType", "MdUtilsFindCodecComponents", "MdUtilsGetFileType", "MdUtilsGetImgInfoEx",
    "MdUtilsGetImgInfo", "MdUtilsGetThumbImgInfoEx", "MImgGetFileInfo", "MCodec_DecodeCreate",
    "MCodec_CreateDecoderEx", "MCodec_GetProp", "MCodec_SetProp", "MCodec_DecodeScanlines", "MCodec_Destroy",
    "MCodec_EncodeCreate", "MCodec_EncodeScanlines", "MCodec_EncodeData", "MIEnc_Create", "MIEnc_CreateEx",
    "MIEnc_SetProp", "MIEnc_GetProp", "MIEnc_Scanlines", "MIEnc_Destroy", "MIDec_Create", "MIDec_CreateEx",
    "MIDec_CreateWithCodec", "MIDec_SetProp", "MIDec_GetProp", "MIDec_Scanlines", "MIDec_Destroy",
};

// These are mangled C++ names, which carry the parameter types. When one of these functions
// changes its signature, its entry here has to change too, or the lookup no longer tests that
// function.
const char *const kHidden[] = {
    "_Z11DoQuickSortP17_tagComponentInfoii", "_Z12MOld_GetPropPvjS_j", "_Z12MOld_SetPropPvjS_i",
    "_Z12MOld_DestroyPv", "_Z17s_UtilsGetImgInfoPviPjS0_S0_S0_", "_Z17CodecMemoryHandlePv",
    "_Z20MIDecOrientationCodeii",
};

TEST(CodecExports, PublicNamesOnly) {
  const std::string lib = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";
  // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here with
  // dlerror's text instead of at a later call.
  void *handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << lib << ": " << dlerror();
  for (const char *name : kPublic) EXPECT_NE(dlsym(handle, name), nullptr) << name;
  for (const char *name : kHidden) EXPECT_EQ(dlsym(handle, name), nullptr) << name;
  dlclose(handle);
}

}  // namespace
