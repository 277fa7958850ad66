// The PNG encoder over libpng: header from a bitmap info header, text and
// pHYs chunks, an optional palette, rows one row stride apart.
#include <setjmp.h>

#include <zlib.h>

#include "codecs/png/png_glue.h"
#include "qmmem.h"

namespace qm {
namespace png {
namespace {

// Encodes rows into a PNG stream through libpng. PNG_EncodeInit takes size and depth from a bitmap
// header and prepares the header chunks, but nothing is written until the first call of
// PNG_EncodeScanLines. RGB invert and the palette must therefore be set in between, invert first
// because the palette is converted as it is stored. PNG_EncodeUninit writes the end of the file
// and frees the Encoder. libpng errors jump to the setjmp of the entry point in progress, and one
// raised while writing rows also sets failed, which stops further rows.
struct Encoder {
  png_structp png;
  png_infop info;
  MLong interlace;      // 0
  MLong passes;         // 1
  HMSTREAM stream;
  MWord bitCount;
  // 0 means the full palette of the depth.
  MDWord colorsUsed;
  MDWord headerWritten;
  MDWord rgbInvert;
  MLong width, height;
  png_colorp palette;   // from libpng's allocator
  MByte *swapRow;       // private copy of a row whose colour bytes are exchanged
  MDWord failed;        // libpng reported an error while writing rows
};

// The compressed, empty "Description" text. libpng stores an empty text as
// uncompressed, so this one chunk is assembled here and written by libpng.
void WriteEmptyDescription(png_structp png) {
  static const char kKey[] = "Description";
  // Keyword with terminator, 12 bytes, then one method byte and 32 bytes for the zlib stream,
  // which is far shorter for empty input.
  png_byte chunk[sizeof(kKey) + 1 + 32];
  MMemCpy(chunk, kKey, sizeof(kKey));  // keyword and its terminator
  chunk[sizeof(kKey)] = 0;             // compression method: deflate
  // Capacity going into compress2, actual length coming out.
  uLongf packed = 32;
  static const Bytef kNothing[1] = {0};
  if (compress2(chunk + sizeof(kKey) + 1, &packed, kNothing, 0, Z_DEFAULT_COMPRESSION) != Z_OK)
    png_error(png, "zTXt");
  static const png_byte kName[5] = {'z', 'T', 'X', 't', 0};
  png_write_chunk(png, kName, chunk, sizeof(kKey) + 1 + packed);
}

// The palette came from png_malloc, so it is freed while the write struct still exists. Parts that
// were never made are null and skipped.
void DestroyEncoder(Encoder *e) {
  if (e->png) {
    if (e->palette) png_free(e->png, e->palette);
    png_destroy_write_struct(&e->png, e->info ? &e->info : nullptr);
  }
  if (e->swapRow) MMemFree(0, e->swapRow);
  MMemFree(0, e);
}

}  // namespace
}  // namespace png
}  // namespace qm

using qm::png::Encoder;

extern "C" {

QM_API MRESULT PNG_EncodeInit(HMSTREAM stream, const BmpInfoHeader *header, MHandle *handle) {
  if (stream == nullptr || header == nullptr || handle == nullptr) return QM_ERR_BAD_ARG;
  *handle = nullptr;
  Encoder *e = (Encoder *)MMemAlloc(0, sizeof(Encoder));
  if (e == nullptr) return QM_ERR_NO_MEMORY;
  MMemSet(e, 0, sizeof(Encoder));
  e->bitCount = header->biBitCount;
  e->colorsUsed = header->biClrUsed;
  e->stream = stream;
  e->width = header->biWidth;
  e->height = header->biHeight;
  e->passes = 1;
  e->png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, e, qm::png::_user_png_err_e,
                                     qm::png::_user_png_warning_e, e, qm::png::HeapAlloc,
                                     qm::png::HeapFree);
  if (e->png) e->info = png_create_info_struct(e->png);
  if (e->png == nullptr || e->info == nullptr) {
    qm::png::DestroyEncoder(e);
    return QM_ERR_NO_MEMORY;
  }
  // Header values that libpng refuses, such as a depth of 12, end up here through png_set_IHDR.
  if (setjmp(png_jmpbuf(e->png))) {
    qm::png::DestroyEncoder(e);
    return QM_ERR_FAILED;
  }
  png_set_write_fn(e->png, stream, qm::png::StreamWrite, qm::png::StreamFlush);
  int colorType, depth;
  // 32 bits carry alpha and 24 do not. Lower depths start as grey with the bit count as sample
  // depth, and PNG_EncodeSetColorTab turns them into palette images.
  if (e->bitCount >= 24) {
    colorType = e->bitCount == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    depth = 8;
  } else {
    colorType = PNG_COLOR_TYPE_GRAY;
    depth = e->bitCount;
  }
  png_set_IHDR(e->png, e->info, (png_uint_32)header->biWidth, (png_uint_32)header->biHeight,
               depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Writable arrays, because the png_text fields are not pointers to const.
  static char kTitle[] = "Title", kNone[] = "None", kAuthor[] = "Author", kUnknown[] = "Unknown";
  png_text text[2];
  MMemSet(text, 0, sizeof(text));
  text[0].compression = PNG_TEXT_COMPRESSION_NONE;
  text[0].key = kTitle;
  text[0].text = kNone;
  text[1].compression = PNG_TEXT_COMPRESSION_NONE;
  text[1].key = kAuthor;
  text[1].text = kUnknown;
  png_set_text(e->png, e->info, text, 2);
  png_set_pHYs(e->png, e->info, (png_uint_32)header->biXPelsPerMeter,
               (png_uint_32)header->biYPelsPerMeter, PNG_RESOLUTION_METER);
  // Lets libpng choose a filter for each row; it has to be set before the first row.
  png_set_filter(e->png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  // Rows are taken as B, G, R and swapped by libpng into the R, G, B that PNG stores.
  if (e->bitCount >= 24) png_set_bgr(e->png);
  *handle = e;
  return QM_OK;
}

// Answers through format alone: a code outside the accepted ones is replaced by 2, so 29 stays and
// 30 becomes 2.
QM_API MRESULT PNG_EncodeSetPixelFormat(MHandle handle, MDWord *format) {
  if (format == nullptr) return QM_ERR_BAD_ARG;
  MDWord f = *format;
  if (!(f == 2 || (f >= 22 && f <= 29) || f == 37)) *format = 2;
  return QM_OK;
}

// Must precede the first row, since it replaces the grey header set by PNG_EncodeInit. A failure
// leaves the encoder alive for the caller to release.
QM_API MRESULT PNG_EncodeSetColorTab(MHandle handle, const MByte *entries) {
  if (handle == nullptr || entries == nullptr) return QM_ERR_BAD_ARG;
  Encoder *e = (Encoder *)handle;
  if (setjmp(png_jmpbuf(e->png))) return QM_ERR_FAILED;
  MDWord n = e->colorsUsed;
  // A depth of 8 gives 1 << 8 = 256 colours. The bound keeps the shift within 32 bits, and 0 is
  // refused below.
  if (n == 0) n = e->bitCount < 31 ? 1u << e->bitCount : 0;
  // Jumps to the setjmp above, as for a 16-bit image, whose 65536 colours exceed the limit of 256.
  if (n == 0 || n > PNG_MAX_PALETTE_LENGTH) png_error(e->png, "palette size");
  if (e->palette) {
    png_free(e->png, e->palette);
    // Cleared before the new allocation: if png_malloc jumps out, DestroyEncoder must not free the
    // old palette again.
    e->palette = nullptr;
  }
  e->palette = (png_colorp)png_malloc(e->png, sizeof(png_color) * n);
  for (MDWord i = 0; i < n; ++i) {
    const MByte *s = entries + 4 * i;
    // Entries are 4 bytes, B, G, R and an unused one, or R, G, B after PNG_EncodeSetRGBInvert.
    e->palette[i].red = e->rgbInvert ? s[0] : s[2];
    e->palette[i].green = s[1];
    e->palette[i].blue = e->rgbInvert ? s[2] : s[0];
  }
  // Comes before png_set_PLTE because libpng checks the palette's length against the colour type
  // and depth.
  png_set_IHDR(e->png, e->info, (png_uint_32)e->width, (png_uint_32)e->height, e->bitCount,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(e->png, e->info, e->palette, (int)n);
  return QM_OK;
}

QM_API MRESULT PNG_EncodeSetRGBInvert(MHandle handle) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  ((Encoder *)handle)->rgbInvert = 1;
  return QM_OK;
}

// Appends rowCount rows after those already written, so callers must go from top to bottom.
QM_API MRESULT PNG_EncodeScanLines(MHandle handle, MLong startLine, MLong rowCount,
                                   const MByte *rows, MDWord *written) {
  if (handle == nullptr || rows == nullptr || written == nullptr || rowCount < 1 ||
      startLine < 0)
    return QM_ERR_BAD_ARG;
  Encoder *e = (Encoder *)handle;
  *written = 0;
  const MLong stride = qm::png::RowStride(e->width, e->bitCount);
  // Colour given R, G, B: exchanged into B, G, R in a private row, never in
  // the caller's buffer.
  volatile const MLong swapBytes = (e->rgbInvert && e->bitCount >= 24) ? e->bitCount / 8 : 0;
  // Made at the first row that needs it and kept until DestroyEncoder.
  if (swapBytes && e->swapRow == nullptr) {
    e->swapRow = (MByte *)MMemAlloc(0, (MDWord)stride);
    if (e->swapRow == nullptr) return QM_ERR_NO_MEMORY;
  }
  // After a libpng error its writing state is not trusted again.
  if (e->failed) return QM_ERR_FAILED;
  if (setjmp(png_jmpbuf(e->png))) {
    e->failed = 1;
    return QM_ERR_FAILED;
  }
  // The text chunk has to go between the header chunks and the image data, so both are written
  // here, once, ahead of the first row.
  if (!e->headerWritten) {
    png_write_info(e->png, e->info);
    qm::png::WriteEmptyDescription(e->png);
    // 16-bit grey is given little-endian; libpng takes the swap only once
    // the header (and with it the depth) is written.
    if (e->bitCount == 16) png_set_swap(e->png);
    e->headerWritten = 1;
  }
  for (MLong i = 0; i < rowCount; ++i) {
    const MByte *row = rows + (MInt64)i * stride;
    if (swapBytes) {
      MMemCpy(e->swapRow, row, (MDWord)stride);
      // Exchanges bytes 0 and 2 and leaves alpha alone. The png_set_bgr from PNG_EncodeInit
      // exchanges them back, so R, G, B input reaches the file as R, G, B.
      for (MLong x = 0; x < e->width; ++x) {
        MByte *p = e->swapRow + x * swapBytes;
        MByte t = p[0];
        p[0] = p[2];
        p[2] = t;
      }
      row = e->swapRow;
    }
    png_write_row(e->png, row);
    // Counts finished rows, so after an error the caller sees how many went through.
    ++*written;
  }
  return QM_OK;
}

QM_API MRESULT PNG_EncodeUninit(MHandle handle) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  Encoder *e = (Encoder *)handle;
  // Skipped after a failed row. If libpng raises an error here, for instance because no row was
  // written, control returns to this setjmp and the release below still runs.
  if (!e->failed && setjmp(png_jmpbuf(e->png)) == 0) png_write_end(e->png, e->info);
  if (setjmp(png_jmpbuf(e->png)) == 0) qm::png::DestroyEncoder(e);
  return QM_OK;
}

}  // extern "C"
