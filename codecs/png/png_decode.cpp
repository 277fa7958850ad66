// The PNG decoder over libpng: header as a bitmap info header, palette with
// its tRNS alpha, rows in the file's layout (16-bit samples stripped to 8,
// colour as B, G, R unless RGB-invert), optionally shrunk by index maps.
#include <setjmp.h>

#include "codecs/png/png_glue.h"
#include "codecs/png/png_shrink.h"
#include "qmmem.h"

namespace qm {
namespace png {
namespace {

// Decodes a PNG stream row by row through libpng. PNG_DecodeInit reads everything up to the image
// data and creates the Decoder that the other entry points share as their handle. Colour order and
// output size are chosen next, before the first row is read. Rows then go straight into the
// caller's buffer at full size, or through rowBuffer and the two index maps when shrinking. A
// libpng error jumps back to the setjmp of the entry point in progress, so each function that may
// raise one while reading sets its own.
struct Decoder {
  png_structp png;
  png_infop info;
  HMSTREAM stream;
  MLong xPelsPerMeter, yPelsPerMeter;
  // Output size over source size, the same for both axes; 1.0 selects the path without maps.
  double scale;
  MLong outputRow;         // output rows delivered in the current pass (shrinking)
  MLong sourceStride;
  MByte *rowBuffer;
  // Source column for each output column; rowMap does the same for rows. Both are set or both are
  // null.
  MWord *columnMap;
  MWord *rowMap;
  MDWord rgbInvert;
  // Set at the first row, when the colour order is passed to libpng once for the whole image.
  MDWord colorOrderDecided;
  MLong outWidth, outHeight;
  // Read once after the header.
  MLong width, height;
  MLong pixelDepth, bitDepth;
  MLong interlaced, passes;
  // Shrinking: where the reading stands.
  MLong pass;              // passes finished
  MLong passRowsRead;      // source rows of the current pass read
  MDWord failed;           // libpng reported an error while reading rows
};

// Clears the pointers too, so that it can run again and a null rowMap sends PNG_DecodeScanLines
// down its full-size path.
void FreeMaps(Decoder *d) {
  if (d->columnMap) MMemFree(0, d->columnMap);
  if (d->rowMap) MMemFree(0, d->rowMap);
  d->columnMap = nullptr;
  d->rowMap = nullptr;
}

// Takes a half-built decoder as well, since the zeroed struct marks what was never made. The
// libpng structs go first because they were created with d as their error and memory pointer.
void DestroyDecoder(Decoder *d) {
  if (d->png) png_destroy_read_struct(&d->png, d->info ? &d->info : nullptr, nullptr);
  FreeMaps(d);
  if (d->rowBuffer) MMemFree(0, d->rowBuffer);
  MMemFree(0, d);
}

// Rounds sizes of zero or more to the nearest whole number: 266.67 becomes 267 and 266.4 becomes
// 266.
MLong TruncHalfUp(double x) { return (MLong)(x + 0.5); }

// Reads one source row of the current pass into the cleared row buffer.
void ReadSourceRow(Decoder *d) {
  // In an interlaced pass libpng stores just the pixels of that pass, so without the clear those
  // of an earlier row would remain between them.
  MMemSet(d->rowBuffer, 0, (MDWord)d->sourceStride);
  png_read_row(d->png, d->rowBuffer, nullptr);
  // With interlace handling on, a pass has as many row reads as the image has rows, so the count
  // returns to 0 at height and the next pass begins.
  if (++d->passRowsRead == d->height) {
    d->passRowsRead = 0;
    ++d->pass;
  }
}

}  // namespace
}  // namespace png
}  // namespace qm

using qm::png::Decoder;

extern "C" {

// Leaves *handle null on failures after the argument check, so a caller gets either a complete
// decoder or none.
QM_API MRESULT PNG_DecodeInit(HMSTREAM stream, MHandle *handle) {
  if (stream == nullptr || handle == nullptr) return QM_ERR_BAD_ARG;
  *handle = nullptr;
  Decoder *d = (Decoder *)MMemAlloc(0, sizeof(Decoder));
  if (d == nullptr) return QM_ERR_NO_MEMORY;
  MMemSet(d, 0, sizeof(Decoder));
  d->stream = stream;
  png_byte signature[4];
  // Half of the 8-byte PNG signature is enough to turn away other formats before libpng is set up;
  // png_set_sig_bytes below tells libpng that these 4 bytes are gone, and it checks the rest.
  if (MStreamRead(stream, signature, 4) != 4 || png_sig_cmp(signature, 0, 4) != 0) {
    MMemFree(0, d);
    return QM_ERR_UNSUPPORTED;
  }
  d->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, d, qm::png::_user_png_err_d,
                                    qm::png::_user_png_warning_d, d, qm::png::HeapAlloc,
                                    qm::png::HeapFree);
  if (d->png) d->info = png_create_info_struct(d->png);
  if (d->png == nullptr || d->info == nullptr) {
    qm::png::DestroyDecoder(d);
    return QM_ERR_NO_MEMORY;
  }
  // Errors in the libpng calls below land here. The pointer d is not changed after this point, so
  // it is still valid for the cleanup.
  if (setjmp(png_jmpbuf(d->png))) {
    qm::png::DestroyDecoder(d);
    return QM_ERR_FAILED;
  }
  png_set_read_fn(d->png, stream, qm::png::StreamRead);
  // A crafted ancillary chunk (a compressed profile or text, a suggested
  // palette) may claim any length: the chunks the decoder never reads are
  // skipped unread, and no other chunk needs more than this.
  static const png_byte kUnread[] = {'s', 'P', 'L', 'T', 0, 'i', 'C', 'C', 'P', 0, 't', 'E', 'X', 't', 0,
                                     'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0, 'e', 'X', 'I', 'f', 0};
  png_set_keep_unknown_chunks(d->png, PNG_HANDLE_CHUNK_NEVER, kUnread, 6);
  // 8u << 20 is 8388608 bytes, the most that libpng may allocate for one chunk.
  png_set_chunk_malloc_max(d->png, 8u << 20);
  png_set_sig_bytes(d->png, 4);
  png_read_info(d->png, d->info);
  png_uint_32 width, height;
  int bitDepth, colorType, interlace;
  png_get_IHDR(d->png, d->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
               nullptr);
  png_uint_32 xppm, yppm;
  int unit;
  if (png_get_pHYs(d->png, d->info, &xppm, &yppm, &unit)) {
    // Unit 1 is the metre. Unit 0 means unknown in PNG, so the two numbers then give just the
    // pixel's aspect ratio.
    if (unit == 0 || unit == 1) {
      d->xPelsPerMeter = (MLong)xppm;
      d->yPelsPerMeter = (MLong)yppm;
    } else if (unit == 2) {
      d->xPelsPerMeter = d->yPelsPerMeter = 72;
    }
  }
  if (bitDepth == 16) png_set_strip_16(d->png);
  int intent;
  if (png_get_sRGB(d->png, d->info, &intent)) png_set_sRGB(d->png, d->info, intent);
  // Returns 7 for an interlaced image and 1 otherwise, and makes libpng expand the passes to full
  // rows.
  d->passes = png_set_interlace_handling(d->png);
  // Transformations that change the row layout must be set before this call, since the depth and
  // channels read below describe the result: 16-bit RGB gives bitDepth 8 and pixelDepth 24.
  png_read_update_info(d->png, d->info);
  d->width = (MLong)width;
  d->height = (MLong)height;
  d->interlaced = interlace != PNG_INTERLACE_NONE;
  d->bitDepth = png_get_bit_depth(d->png, d->info);
  d->pixelDepth = d->bitDepth * png_get_channels(d->png, d->info);
  d->outWidth = d->width;
  d->outHeight = d->height;
  d->scale = 1.0;
  *handle = d;
  return QM_OK;
}

// Describes the output rather than the file, so after PNG_DecodeSetDimension it has to be asked
// again.
QM_API MRESULT PNG_DecodeGetInfoHeader(MHandle handle, BmpInfoHeader *header) {
  if (handle == nullptr || header == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  header->biSize = 40;
  header->biWidth = d->outWidth > 0 ? d->outWidth : 1;
  header->biHeight = d->outHeight > 0 ? d->outHeight : 1;
  header->biPlanes = 1;
  header->biBitCount = (MWord)d->pixelDepth;
  header->biCompression = 0;
  // Multiplied in 64 bits, then cut to the 32 bits of the field.
  header->biSizeImage =
      (MDWord)((MInt64)qm::png::RowStride(header->biWidth, d->pixelDepth) * header->biHeight);
  header->biXPelsPerMeter = d->xPelsPerMeter;
  header->biYPelsPerMeter = d->yPelsPerMeter;
  header->biClrUsed = 0;
  header->biClrImportant = 0;
  return QM_OK;
}

// Can be called twice: with null entries it gives just the size in bytes, 4 for each colour, so
// 256 colours need 1024. An image without a palette gives 0 and QM_OK.
QM_API MRESULT PNG_DecodeGetColorTab(MHandle handle, MByte *entries, MDWord *size) {
  if (handle == nullptr || size == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  png_colorp palette = nullptr;
  int count = 0;
  if (!png_get_PLTE(d->png, d->info, &palette, &count) || palette == nullptr) count = 0;
  *size = (MDWord)count * 4;
  if (count == 0 || entries == nullptr) return QM_OK;
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  if (!png_get_tRNS(d->png, d->info, &alpha, &alphaCount, nullptr) || alpha == nullptr)
    alphaCount = 0;
  for (int i = 0; i < count; ++i) {
    MByte *e = entries + 4 * i;
    e[0] = d->rgbInvert ? palette[i].red : palette[i].blue;
    e[1] = palette[i].green;
    e[2] = d->rgbInvert ? palette[i].blue : palette[i].red;
    // tRNS may be shorter than the palette, and colours past its end are opaque: with 3 alpha
    // values, colour 3 gets 255.
    e[3] = i < alphaCount ? alpha[i] : 255;
  }
  return QM_OK;
}

// Must come before the palette is fetched and before the first row, or the two may differ in
// colour order.
QM_API MRESULT PNG_DecodeSetRGBInvert(MHandle handle) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  ((Decoder *)handle)->rgbInvert = 1;
  return QM_OK;
}

// Fits the image into the box given and writes back the size chosen. It shrinks but does not
// enlarge, and it leaves the reading position alone, so it belongs before the first row.
QM_API MRESULT PNG_DecodeSetDimension(MHandle handle, MLong *width, MLong *height) {
  if (handle == nullptr || width == nullptr || height == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  const MLong W = d->width, H = d->height;
  if (*width == 0 || *height == 0) {
    *width = W;
    *height = H;
    return QM_OK;
  }
  MLong w = *width < W ? *width : W, h = *height < H ? *height : H;
  double sx = (double)w / W, sy = (double)h / H;
  // The smaller ratio keeps the proportions inside the box: 800x600 into 400x200 has ratios 0.5
  // and 0.333, so the result is 267x200.
  d->scale = sx < sy ? sx : sy;
  w = qm::png::TruncHalfUp(d->scale * W);
  h = qm::png::TruncHalfUp(d->scale * H);
  // A thin image can round to nothing: a height of 2 at scale 0.1 gives 0, which is raised to 1.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  *width = w;
  *height = h;
  qm::png::FreeMaps(d);
  d->columnMap = (MWord *)MMemAlloc(0, (MDWord)w * 2);
  d->rowMap = (MWord *)MMemAlloc(0, (MDWord)h * 2);
  if (d->columnMap == nullptr || d->rowMap == nullptr) {
    qm::png::FreeMaps(d);
    return QM_ERR_NO_MEMORY;
  }
  // Nearest lower source index: at scale 0.5, output column 3 takes source column 6.
  for (MLong i = 0; i < w; ++i) d->columnMap[i] = (MWord)(MLong)(i / d->scale);
  for (MLong j = 0; j < h; ++j) d->rowMap[j] = (MWord)(MLong)(j / d->scale);
  d->sourceStride = qm::png::RowStride(W, d->pixelDepth);
  if (d->rowBuffer) MMemFree(0, d->rowBuffer);
  d->rowBuffer = (MByte *)MMemAlloc(0, (MDWord)d->sourceStride);
  if (d->rowBuffer == nullptr) {
    qm::png::FreeMaps(d);
    return QM_ERR_NO_MEMORY;
  }
  MMemSet(d->rowBuffer, 0, (MDWord)d->sourceStride);
  d->outWidth = w;
  d->outHeight = h;
  return QM_OK;
}

QM_API MRESULT PNG_DecodeGetPngInfo(MHandle handle, MDWord info[11]) {
  if (handle == nullptr || info == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  png_colorp palette = nullptr;
  int count = 0;
  if (!png_get_PLTE(d->png, d->info, &palette, &count)) count = 0;
  info[0] = (MDWord)d->interlaced;
  info[1] = (MDWord)d->passes;
  info[2] = (MDWord)qm::png::TruncHalfUp(d->height * d->scale);
  info[3] = (MDWord)qm::png::TruncHalfUp(d->width * d->scale);
  info[4] = (MDWord)d->pixelDepth;
  info[5] = (MDWord)d->bitDepth;
  info[6] = (MDWord)count;
  // Bytes of a full-size row after the transformations, whatever the scale.
  info[7] = (MDWord)png_get_rowbytes(d->png, d->info);
  info[8] = (MDWord)d->xPelsPerMeter;
  info[9] = (MDWord)d->yPelsPerMeter;
  info[10] = png_get_valid(d->png, d->info, PNG_INFO_tRNS) ? 1 : 0;
  return QM_OK;
}

// Delivers the next row in libpng's order and reports its index in rowIndex. An interlaced image
// runs through its rows once per pass, so the same index comes back in later passes.
QM_API MRESULT PNG_DecodeScanLines(MHandle handle, MByte *row, MLong rowCount, MLong *rowIndex,
                                   MLong *rows) {
  if (handle == nullptr || row == nullptr || rowIndex == nullptr || rows == nullptr)
    return QM_ERR_BAD_ARG;
  // libpng is handed one row pointer: one row per call.
  if (rowCount != 1) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  // After a libpng error its reading state is not trusted again: the rest
  // of the rows fail without calling it.
  if (d->failed) return QM_ERR_FAILED;
  if (setjmp(png_jmpbuf(d->png))) {
    d->failed = 1;
    return QM_ERR_FAILED;
  }
  // Put off until now so that PNG_DecodeSetRGBInvert can still be called after the header is read.
  // Swapping bytes alters neither depth nor row size.
  if (!d->colorOrderDecided) {
    if (!d->rgbInvert) png_set_bgr(d->png);
    d->colorOrderDecided = 1;
  }
  if (d->scale >= 1.0 || d->rowMap == nullptr) {
    png_uint_32 before = png_get_current_row_number(d->png);
    png_read_row(d->png, row, nullptr);
    // The row number falls back to 0 at the end of an interlaced pass, where after - before would
    // be wrong: at height 100 the last row goes from 99 to 0 and still counts as one.
    png_uint_32 after = png_get_current_row_number(d->png);
    *rowIndex = (MLong)before;
    *rows = after == 0 ? rowCount : (MLong)(after - before);
    return QM_OK;
  }
  *rows = 0;
  // QM_OK with *rows at 0 tells the caller that the image is finished.
  if (d->pass >= d->passes) return QM_OK;  // every pass is out
  MLong wanted = d->rowMap[d->outputRow];
  MLong pass = d->pass;
  while (d->passRowsRead <= wanted) qm::png::ReadSourceRow(d);
  qm::png::ShrinkRow(d->rowBuffer, row, d->columnMap, d->outWidth, d->pixelDepth);
  *rowIndex = d->outputRow;
  *rows = 1;
  if (++d->outputRow == d->outHeight) {
    // The pass's last output row: the rest of its source rows are dropped.
    while (d->pass == pass) qm::png::ReadSourceRow(d);
    d->outputRow = 0;
  }
  return QM_OK;
}

QM_API MRESULT PNG_DecodeUninit(MHandle handle) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  // Reads the chunks after the image data. An error, for instance when rows were left unread, just
  // ends this step and the release goes on.
  if (!d->failed && setjmp(png_jmpbuf(d->png)) == 0) png_read_end(d->png, nullptr);
  // Needs a jump point of its own, because the line above skips its setjmp after a failure and the
  // stored one would belong to a call that has returned.
  if (setjmp(png_jmpbuf(d->png)) == 0) {
    png_destroy_read_struct(&d->png, &d->info, nullptr);
  }
  // Keeps DestroyDecoder from releasing the libpng structs a second time if the call above was cut
  // short by an error.
  d->png = nullptr;
  qm::png::DestroyDecoder(d);
  return QM_OK;
}

}  // extern "C"
