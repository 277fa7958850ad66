// Fuzzes the smile and blink cascade loader: the first byte picks the
// number of scale slots (0 to 9, so refused counts are reached too), the
// rest is the blob. A cascade that loads is prepared on the integral
// images of a 72 x 57 work image and every window that fits is evaluated
// at every slot, one by one and in a batch; nothing may read outside the
// blob or the images.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/cascade_geometry.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_memory.h"

using namespace qsb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const MLong scales = data[0] % 10;
  // An exact copy, so that a read past the blob's end meets the sanitizer.
  std::vector<uint8_t> blob(data + 1, data + size);
  ScaledHaarCascade *c =
      afLoadHidScaledHaarCascade(blob.data(), (MDWord)blob.size(), scales, nullptr);
  if (!c) return 0;
  afImage *img = qafCreateImage(72, 57, AF_DEPTH_8U, 1, nullptr);
  afImage *sum = qafCreateImage(73, 58, AF_DEPTH_32S, 1, nullptr);
  afImage *sq = qafCreateImage(73, 58, AF_DEPTH_32S, 1, nullptr);
  if (img && sum && sq) {
    for (int i = 0; i < 72 * 57; ++i) img->data[i] = (uint8_t)((i * 37) ^ (i >> 5));
    qafIntegral(img, sum, sq);
    afInitialOneTimeForSetImages(c, sum, sq, 1.15f, scales, 3);
    afInitialSetImagesFix(c, sum, sq, factorTable115, scales, 3);
    std::vector<MLong> pos, inv, scores;
    for (MLong slot = 0; slot < scales; ++slot) {
      afOneTimeForSetImages(c, slot);
      afSetImagesForHaarClassifierCascade(c, slot);
      const int64_t f = factorTable115[3 + slot];
      /* The scaled window and the rounding slack the loader allows. */
      const MLong ww = (MLong)((f * c->windowWidth + 0x800000) >> 24) + kScaledWindowSlack;
      const MLong wh = (MLong)((f * c->windowHeight + 0x800000) >> 24) + kScaledWindowSlack;
      pos.clear();
      inv.clear();
      for (MLong y = 0; y + wh <= 57; y += 5)
        for (MLong x = 0; x + ww <= 72; x += 5) {
          MInt64 margin = 0;
          afRunHaarClassifierCascade(c, x, y, &margin);
          MLong d;
          if (afRunPositionTb(c, x + 73 * y, &d)) {
            pos.push_back(x + 73 * y);
            inv.push_back(d);
          }
        }
      MLong count = (MLong)pos.size(), survivors = 0;
      scores.assign(pos.size() + 1, 0);
      std::vector<MInt64> margins(pos.size() + 1, 0);
      afRunLookTbOrigin(c, margins.data(), nullptr, pos.data(), inv.data(), scores.data(),
                        &survivors, &count, nullptr, nullptr);
    }
  }
  qafReleaseImage(&img, nullptr);
  qafReleaseImage(&sum, nullptr);
  qafReleaseImage(&sq, nullptr);
  MVoid *p = c;
  qafFree(&p, nullptr);
  return 0;
}
