// What the PNG decoder and encoder share: libpng's error, warning, memory and
// stream callbacks over the platform heap and streams.
//
// Every entry point that calls libpng sets a recovery point first with
// setjmp(png_jmpbuf(...)); the error callbacks jump back to it with 1. Those
// functions hold no object with a destructor, and locals they change after
// the recovery point are volatile.
#ifndef QM_CODECS_PNG_GLUE_H
#define QM_CODECS_PNG_GLUE_H

#include <png.h>

#include "qmpng.h"

namespace qm {
namespace png {

[[noreturn]] void _user_png_err_d(png_structp png, png_const_charp message);
[[noreturn]] void _user_png_err_e(png_structp png, png_const_charp message);
void _user_png_warning_d(png_structp png, png_const_charp message);
void _user_png_warning_e(png_structp png, png_const_charp message);

// libpng's memory comes from the process heap.
png_voidp HeapAlloc(png_structp png, png_alloc_size_t size);
void HeapFree(png_structp png, png_voidp block);

// libpng reads and writes through a platform stream (its io pointer); a
// short read or write is a libpng error.
void StreamRead(png_structp png, png_bytep data, size_t length);
void StreamWrite(png_structp png, png_bytep data, size_t length);
void StreamFlush(png_structp png);

inline MLong RowStride(MInt64 width, MInt64 bits) { return (MLong)((width * bits + 31) / 32 * 4); }

}  // namespace png
}  // namespace qm

#endif  // QM_CODECS_PNG_GLUE_H
