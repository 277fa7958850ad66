// Fuzzes the PNG decoder: all rows of every pass at full size, then shrunk to
// fit 256 x 256. Images above 2^22 pixels are refused before any row is read.
#include <stdint.h>

#include <vector>

#include "qmpng.h"

namespace {

constexpr int64_t kMaxPixels = int64_t(1) << 22;

void Decode(const uint8_t *data, size_t size, bool shrink) {
  HMSTREAM s = MStreamOpenFromMemoryBlock((MVoid *)data, (MLong)size);
  if (s == nullptr) return;
  MDWord w0, h0, bits;
  // The values read here go unused; the call exercises the info parser, and the seek lets the
  // decoder start from the first byte again.
  PNG_GetInfoFromFile(s, &w0, &h0, &bits);
  MStreamSeek(s, STREAM_BEGIN, 0);
  MHandle h = nullptr;
  if (PNG_DecodeInit(s, &h) == QM_OK) {
    BmpInfoHeader bh;
    PNG_DecodeGetInfoHeader(h, &bh);
    // The limit applies to the full size, before any shrinking, and the cast makes the product
    // 64-bit.
    if ((int64_t)bh.biWidth * bh.biHeight <= kMaxPixels) {
      if (shrink) {
        MLong w = 256, hgt = 256;
        PNG_DecodeSetDimension(h, &w, &hgt);
        // The header is read again because the row buffer and the row loop below follow the shrunk
        // size.
        PNG_DecodeGetInfoHeader(h, &bh);
      }
      MDWord info[11];
      PNG_DecodeGetPngInfo(h, info);
      MDWord palSize = 0;
      // The null buffer asks for the size only; the second call fills the palette.
      PNG_DecodeGetColorTab(h, nullptr, &palSize);
      std::vector<MByte> pal(palSize + 4);
      PNG_DecodeGetColorTab(h, pal.data(), &palSize);
      // Room for 32 bits per pixel plus 8 bytes: width 5 gives 20 + 8 = 28.
      std::vector<MByte> row(((int64_t)bh.biWidth * 32 + 31) / 32 * 4 + 8);
      bool failed = false;
      // The first failed row ends all passes.
      for (MDWord pass = 0; pass < info[1] && !failed; ++pass)
        for (MLong y = 0; y < bh.biHeight && !failed; ++y) {
          MLong index, rows;
          failed = PNG_DecodeScanLines(h, row.data(), 1, &index, &rows) != QM_OK;
        }
    }
    PNG_DecodeUninit(h);
  }
  MStreamClose(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Decode(data, size, false);
  Decode(data, size, true);
  return 0;
}
