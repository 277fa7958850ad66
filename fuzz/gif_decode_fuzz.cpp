// Fuzzes the GIF decoder: every frame (at most 8) at full size, one row and
// several rows per call, then again shrunk to fit 256 x 256. Screens above
// 2^22 pixels are refused before any row is asked for.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "qmgif.h"

namespace {

constexpr int64_t kMaxPixels = int64_t(1) << 22;

void DecodeFrames(const uint8_t *data, size_t size, bool shrink) {
  HMSTREAM s = MStreamOpenFromMemoryBlock((MVoid *)data, (MLong)size);
  if (s == nullptr) return;
  MHandle h = nullptr;
  if (GIF_DecodeInit(s, &h) == QM_OK) {
    GifGlobalInfo g;
    GIF_DecodeGetGlobInfo(h, &g);
    MLong w = g.wWidth, hgt = g.wHeight;
    if ((int64_t)w * hgt <= kMaxPixels) {
      MRESULT st = QM_OK;
      if (shrink) {
        w = hgt = 256;
        st = GIF_DecodeSetDimension(h, &w, &hgt);
      }
      const MLong stride = (w * 8 + 31) / 32 * 4 + 4;
      std::vector<MByte> rows((size_t)stride * 4);
      for (MLong f = 0; f < 8 && st == QM_OK; ++f) {
        GifFrameInfo fi;
        if (GIF_DecodeGetFrameInfo(h, &fi, f) != QM_OK) break;
        if (fi.wWidth > w || fi.wHeight > hgt) abort();  // clipped to the screen
        MDWord size = 0;
        GIF_DecodeGetColorTab(h, nullptr, &size);
        std::vector<MByte> pal(size);
        GIF_DecodeGetColorTab(h, pal.data(), &size);
        for (MLong delivered = 0; delivered <= fi.wHeight;) {
          MDWord index = 0, n = 0;
          MLong want = (!shrink && (delivered & 1)) ? 4 : 1;
          if (GIF_DecodeScanLines(h, rows.data(), want, &index, &n) != QM_OK || n == 0) break;
          if (index + n > (MDWord)fi.wHeight) abort();
          delivered += (MLong)n;
        }
      }
    }
    GIF_DecodeUninit(h);
  }
  MStreamClose(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DecodeFrames(data, size, false);
  DecodeFrames(data, size, true);
  HMSTREAM s = MStreamOpenFromMemoryBlock((MVoid *)data, (MLong)size);
  if (s) {
    MDWord count;
    GIF_GetFrameCount(s, &count);
    MStreamSeek(s, STREAM_BEGIN, 0);
    GifLoopInfo loop;
    GIF_GetGifInfo(s, &loop);
    MStreamClose(s);
  }
  return 0;
}
