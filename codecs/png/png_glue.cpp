// libpng callbacks of the PNG glue (see png_glue.h).
#include "codecs/png/png_glue.h"

#include "qmmem.h"
#include "qmstream.h"

namespace qm {
namespace png {

// Errors leave libpng by a long jump, so nothing after the failing call runs, while warnings are
// dropped and work goes on. The stream callbacks fetch their stream from the io pointer and raise
// a short transfer through png_error, which does not return.
void _user_png_err_d(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void _user_png_err_e(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void _user_png_warning_d(png_structp, png_const_charp) {}
void _user_png_warning_e(png_structp, png_const_charp) {}

png_voidp HeapAlloc(png_structp, png_alloc_size_t size) {
  // Null tells libpng that the allocation failed; the upper bound keeps the MDWord cast from
  // dropping high bits.
  if (size == 0 || size > 0x7FFFFFFFu) return nullptr;
  return MMemAlloc(0, (MDWord)size);
}

void HeapFree(png_structp, png_voidp block) {
  if (block) MMemFree(0, block);
}

void StreamRead(png_structp png, png_bytep data, size_t length) {
  HMSTREAM s = (HMSTREAM)png_get_io_ptr(png);
  // The length test comes first, so the MLong cast cannot change the value.
  if (length > 0x7FFFFFFFu || MStreamRead(s, data, (MLong)length) != (MLong)length)
    png_error(png, "short read");
}

void StreamWrite(png_structp png, png_bytep data, size_t length) {
  HMSTREAM s = (HMSTREAM)png_get_io_ptr(png);
  if (length > 0x7FFFFFFFu || MStreamWrite(s, data, (MLong)length) != (MLong)length)
    png_error(png, "short write");
}

void StreamFlush(png_structp) {}

}  // namespace png
}  // namespace qm
