// Code-page conversion through ICU's converter "windows-936-2000".
//
// This is the only file of the library that calls ICU.
#include "qmstring.h"

#include <unicode/ucnv.h>

namespace {

// Code pages 0 and 1 are the only ones accepted; both select the same converter.
bool ArgumentsUsable(MDWord codePage, const void *src, const void *dst) {
  return src && dst && src != dst && codePage <= 1;
}

// An ICU error, or the warning that the output fills the destination with no
// room for a terminator, is a failure.
bool Failed(UErrorCode status) { return U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING; }

const char kConverterName[] = "windows-936-2000";

// Opens the converter, runs one conversion on it and closes it again; gives
// the conversion's count, or 0 when opening or converting fails.
template <typename Conversion>
MLong Convert(Conversion conversion) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter *cnv = ucnv_open(kConverterName, &status);
  if (Failed(status)) {
    if (cnv) ucnv_close(cnv);
    return 0;
  }
  int32_t n = conversion(cnv, &status);
  ucnv_close(cnv);
  return Failed(status) ? 0 : n;
}

}  // namespace

MLong MWideCharToMultiByte(MDWord codePage, const MWord *src, MLong srcLen, MChar *dst,
                           MLong dstCapacity) {
  if (!ArgumentsUsable(codePage, src, dst)) return 0;
  return Convert([&](UConverter *cnv, UErrorCode *status) {
    return ucnv_fromUChars(cnv, dst, dstCapacity, reinterpret_cast<const UChar *>(src), srcLen, status);
  });
}

MLong MMultiByteToWideChar(MDWord codePage, const MChar *src, MLong srcLen, MWord *dst,
                           MLong dstCapacity) {
  if (!ArgumentsUsable(codePage, src, dst)) return 0;
  return Convert([&](UConverter *cnv, UErrorCode *status) {
    return ucnv_toUChars(cnv, reinterpret_cast<UChar *>(dst), dstCapacity, src, srcLen, status);
  });
}
