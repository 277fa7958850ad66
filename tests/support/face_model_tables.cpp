/*
 * Builds binary face model tables in memory and integral images for tests to run them on. A
 * ModelWriter collects 32-bit words stage by stage, and Bytes turns them into a little-endian
 * table; StructuralFixture drives it with fixed counts and mostly placeholder features, while
 * ConvertedModelTable loads a ready table from disk. TestIntegral stands apart: its constructor
 * lays out the buffers and headers, and Build must then fill them from a grey image before the
 * sums mean anything.
 */
#include "support/face_model_tables.h"

#include <string.h>

#include <string>

#include "support/file_bytes.h"

namespace facetest {

// One byte per value, x lowest and h highest: (2, 2, 8, 4) gives 0x04080202. Each argument must
// lie in 0..255, or it spills into its neighbour.
uint32_t RectWord(int x, int y, int w, int h) {
  return (uint32_t)x | ((uint32_t)y << 8) | ((uint32_t)w << 16) | ((uint32_t)h << 24);
}

Feature PlaceholderFeature(int type) {
  Feature f;
  f.type = type;
  switch (type) {
    case 0: f.rects[0] = RectWord(2, 2, 8, 4); f.rects[1] = RectWord(2, 2, 4, 4); break;
    case 1: f.rects[0] = RectWord(3, 3, 9, 3); f.rects[1] = RectWord(6, 3, 3, 3); break;
    case 2:
      f.rects[0] = RectWord(4, 4, 8, 8);
      f.rects[1] = RectWord(4, 4, 4, 4);
      f.rects[2] = RectWord(8, 8, 4, 4);
      break;
    case 3: f.rects[0] = RectWord(2, 2, 4, 4); f.rects[1] = RectWord(6, 2, 4, 4); break;
    case 4: f.rects[0] = RectWord(2, 10, 9, 4); f.rects[1] = RectWord(5, 10, 3, 4); break;
    default: f.rects[0] = RectWord(2, 10, 8, 4); f.rects[1] = RectWord(4, 10, 2, 4); break;
  }
  return f;
}

void ModelWriter::Stage(int32_t storedThreshold, const std::vector<Feature> &features) {
  // The four header words are added with the first stage, so a writer without stages yields an
  // empty table. Word 1 is the stage count, still 0 here.
  if (words_.empty()) words_ = {272824, 0, window_, window_};
  // Types index this array directly, so each must be 0 to 5.
  int counts[6] = {};
  for (const Feature &f : features) counts[f.type]++;
  words_.push_back((int32_t)features.size());
  for (int t = 0; t < 6; ++t) words_.push_back(counts[t]);
  words_.push_back(storedThreshold);
  // One pass per type groups the features to match the counts just written, keeping the caller's
  // order within a type.
  for (int t = 0; t < 6; ++t) {
    for (const Feature &f : features) {
      if (f.type != t) continue;
      // Type 2 has three rectangles and the rest two, so a feature takes 53 or 52 words.
      for (int r = 0; r < (t == 2 ? 3 : 2); ++r) words_.push_back((int32_t)f.rects[r]);
      for (int b = 0; b < 48; ++b) words_.push_back(f.scores[b]);
      words_.push_back(f.storedOffset);
      words_.push_back(f.scale);
    }
  }
  // Updates the count in the header after each stage, so the table is complete whenever Bytes is
  // called.
  words_[1] = ++stages_;
}

std::vector<uint8_t> ModelWriter::Bytes() const {
  std::vector<uint8_t> out;
  for (int32_t w : words_) {
    // Shifting the unsigned value fixes the byte order whatever the host's: 0x04080202 becomes 02
    // 02 08 04.
    uint32_t u = (uint32_t)w;
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(u >> (8 * i)));
  }
  return out;
}

std::vector<uint8_t> ConvertedModelTable() {
  std::vector<uint8_t> t;
  // Clearing on failure keeps a partly read table from reaching the caller.
  if (!qmtest::ReadFileBytes(std::string(QM_TEST_SOURCE_DIR) + "/face/fixtures/model/converted_face_model.bin", &t))
    t.clear();
  return t;
}

std::vector<uint8_t> StructuralFixture() {
  struct Row { int counts[6]; int32_t threshold; };
  static const Row rows[12] = {
      {{0, 2, 0, 1, 0, 0}, -70252206}, {{0, 4, 0, 4, 1, 1}, -66937028},
      {{1, 7, 0, 6, 0, 1}, -49795242}, {{4, 12, 0, 4, 0, 0}, -43736831},
      {{1, 16, 3, 7, 1, 2}, -34366412}, {{2, 20, 8, 10, 0, 0}, -27324085},
      {{2, 24, 7, 10, 2, 0}, -28016586}, {{7, 24, 6, 15, 2, 1}, -29743507},
      {{5, 27, 8, 14, 1, 2}, -27398903}, {{7, 16, 2, 15, 7, 2}, -27976765},
      {{3, 15, 7, 17, 2, 1}, -31063003}, {{5, 23, 8, 14, 2, 3}, -27756208},
  };
  ModelWriter w;
  for (int s = 0; s < 12; ++s) {
    std::vector<Feature> feats;
    for (int t = 0; t < 6; ++t)
      for (int i = 0; i < rows[s].counts[t]; ++i) feats.push_back(PlaceholderFeature(t));
    if (s == 0) {
      // Stage 0 has no type-0 features, which is why index 0 is of type 1. Its words decode as (1,
      // 0, 18, 4) and (7, 0, 6, 4), the second being the middle third of the first.
      Feature &first = feats[0];  // the first type-1 feature
      first.rects[0] = 0x04120001u;
      first.rects[1] = 0x04060007u;
      first.storedOffset = -84027736;
      first.scale = 8499;
      for (int b = 0; b < 48; ++b) first.scores[b] = b < 16 ? -35791394 : b < 32 ? 0 : 35791394;
    }
    w.Stage(rows[s].threshold, feats);
  }
  return w.Bytes();
}

namespace {
afImage Header(int w, int h, uint32_t depth, uint8_t *data) {
  afImage im;
  memset(&im, 0, sizeof(im));
  im.headerTag = AF_IMAGE_TAG;
  im.width = w;
  im.height = h;
  im.depth = depth;
  im.channels = 1;
  // Takes the low byte of the depth code as bits per sample; rows have no padding.
  im.rowBytes = w * (int)((depth & 0xFF) / 8);
  im.data = data;
  return im;
}
}  // namespace

TestIntegral::TestIntegral(int width, int height, bool squares64)
    : width_(width), height_(height), sq64_(squares64) {
  size_t cells = (size_t)(width + 1) * (height + 1);
  // Two full rows plus two entries in front of the image, counted in entries and not bytes.
  size_t guard = 2 * (size_t)(width + 1) + 2;
  // The store is of 64-bit items but holds 32-bit sums, hence the halving; the extra 2 covers
  // rounding. At 4 x 3 there are 20 cells and 12 guard entries, so 18 items give room for 36 sums.
  sumStore_.assign((cells + guard) / 2 + 2, 0);
  sqStore_.assign(cells + guard + 1, 0);
  // The headers point into this object's own vectors, so a copy of the object would still refer to
  // the first one's buffers.
  sum_ = Header(width + 1, height + 1, AF_DEPTH_32S, (uint8_t *)((int32_t *)sumStore_.data() + guard));
  sq_ = Header(width + 1, height + 1, squares64 ? AF_DEPTH_64S : AF_DEPTH_32S,
               squares64 ? (uint8_t *)(sqStore_.data() + guard)
                         : (uint8_t *)((int32_t *)sqStore_.data() + guard));
}

void TestIntegral::Build(const uint8_t *grey, int stride) {
  int32_t *s = (int32_t *)sum_.data;
  int W = width_ + 1;
  for (int y = 0; y <= height_; ++y) {
    uint32_t run = 0;
    uint64_t runSq = 0;
    for (int x = 0; x <= width_; ++x) {
      // Row 0 and column 0 stay 0. Each other cell is its row's running sum plus the cell above:
      // for the pixels 1 2 / 3 4 the last cell is 7 + 3 = 10.
      if (x > 0 && y > 0) {
        uint32_t p = grey[(y - 1) * stride + (x - 1)];
        run += p;
        runSq += p * p;
      }
      size_t i = (size_t)y * W + x;
      uint32_t above = y > 0 ? (uint32_t)s[i - W] : 0;
      s[i] = (int32_t)(run + above);
      if (sq64_) {
        int64_t *q = (int64_t *)sq_.data;
        q[i] = (int64_t)runSq + (y > 0 ? q[i - W] : 0);
      } else {
        int32_t *q = (int32_t *)sq_.data;
        // Adds as unsigned, so a large image wraps instead of overflowing a signed value.
        // Differences taken modulo 2^32 still give the right sum for a window whose true total
        // fits in 32 bits.
        q[i] = (int32_t)((uint32_t)runSq + (y > 0 ? (uint32_t)q[i - W] : 0));
      }
    }
  }
}

}  // namespace facetest
