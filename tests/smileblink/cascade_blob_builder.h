// cascade_blob_builder.h - cascade blobs written word by word for the
// smile and blink tests: given features, or random valid content of a
// given shape (the stage feature counts and the type-2 total of a blob).
#ifndef QM_TESTS_SMILEBLINK_CASCADE_BLOB_BUILDER_H
#define QM_TESTS_SMILEBLINK_CASCADE_BLOB_BUILDER_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_memory.h"

namespace sbtest {

struct Feature {
  int type = 0;
  uint8_t rects[3][4] = {};  // x, y, width, height
  int32_t scores[48] = {};
  int32_t binOffset = 0;
  int32_t binScale = 1;
};

struct Stage {
  int32_t threshold = 0;
  std::vector<Feature> features;  // grouped by type when written
};

struct Blob {
  int32_t sizeWord = 0, baseScales = 1, bytesPerScale = 0, width = 20, height = 14;
  std::vector<Stage> stages;
};

inline void PutWord(std::vector<uint8_t> &out, int32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back((uint8_t)((uint32_t)v >> (8 * k)));
}

// The blob's bytes, each stage's features ordered by type. A stage whose
// type counts should lie can be given through `countBias` (added to the
// type-0 count of stage 0).
inline std::vector<uint8_t> Write(const Blob &b, int32_t countBias = 0) {
  std::vector<uint8_t> out;
  for (int32_t v : {b.sizeWord, (int32_t)b.stages.size(), b.baseScales, b.bytesPerScale, b.width,
                    b.height})
    PutWord(out, v);
  for (size_t s = 0; s < b.stages.size(); ++s) {
    const Stage &st = b.stages[s];
    int32_t counts[6] = {};
    for (const Feature &f : st.features) counts[f.type]++;
    if (s == 0) counts[0] += countBias;
    PutWord(out, (int32_t)st.features.size());
    for (int32_t c : counts) PutWord(out, c);
    PutWord(out, st.threshold);
    for (int t = 0; t < 6; ++t)
      for (const Feature &f : st.features) {
        if (f.type != t) continue;
        for (int k = 0; k < (t == 2 ? 3 : 2); ++k)
          PutWord(out, (int32_t)(f.rects[k][0] | f.rects[k][1] << 8 | f.rects[k][2] << 16 |
                                 (uint32_t)f.rects[k][3] << 24));
        for (int32_t v : f.scores) PutWord(out, v);
        PutWord(out, f.binOffset);
        PutWord(out, f.binScale);
      }
  }
  return out;
}

// A feature of `type` whose whole stays two pixels inside a W x H window,
// so that it fits at every scale.
inline Feature RandomFeature(std::mt19937 &rng, int type, int W, int H, int32_t scoreRange) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int k = type == 0 || type == 2 ? 2 : type == 3 ? 1 : type == 5 ? 4 : 3;
  Feature f;
  f.type = type;
  for (;;) {
    const bool same = pick(0, 1) == 1;
    int w2 = pick(1, 3), h2 = pick(1, 3), w1 = same ? w2 : w2 + pick(1, 2);
    int x1 = pick(0, W - 3), y1 = pick(0, H - 3), x2 = pick(0, W - 3), y2 = pick(0, H - 3);
    int wx, wy, ww, wh;
    if (type == 1) {
      if (same) y2 = std::max(y2, h2); else x2 = std::max(x2, w2);
      wx = same ? x2 : x2 - w2, wy = same ? y2 - h2 : y2;
      ww = same ? w2 : 3 * w2, wh = same ? 3 * h2 : h2;
    } else if (type == 2) {
      wx = x2, wy = y2, ww = 2 * w2, wh = 2 * h2;
    } else if (type == 3) {
      wx = x1, wy = y1, ww = same ? w2 : h2, wh = same ? h2 : w2;
    } else {
      wx = x1, wy = y1, ww = same ? w2 : k * w2, wh = same ? k * h2 : h2;
    }
    if (wx + ww > W - 2 || wy + wh > H - 2 || x2 + w2 > W - 2 || y2 + h2 > H - 2) continue;
    const uint8_t r[3][4] = {{(uint8_t)x1, (uint8_t)y1, (uint8_t)w1, 2},
                             {(uint8_t)x2, (uint8_t)y2, (uint8_t)w2, (uint8_t)h2},
                             {0, 0, 0, 0}};
    memcpy(f.rects, r, sizeof r);
    break;
  }
  for (int32_t &s : f.scores) s = std::uniform_int_distribution<int32_t>(-scoreRange, scoreRange)(rng);
  f.binOffset = std::uniform_int_distribution<int32_t>(-255270441, -2677540)(rng);
  f.binScale = std::uniform_int_distribution<int32_t>(1704, 164071)(rng);
  return f;
}

// Random valid content of a shape: `counts` features per stage, `type2` of
// them of type 2 (spread from the last stage back), the others of types
// 0, 1, 3, 4, 5. Scores stay small enough that no stage sum can overflow.
inline Blob RandomBlob(uint32_t seed, int W, int H, const std::vector<int> &counts, int type2) {
  std::mt19937 rng(seed);
  Blob b;
  b.width = W;
  b.height = H;
  int left2 = type2;
  for (size_t s = counts.size(); s-- > 0;) {
    Stage st;
    st.threshold = std::uniform_int_distribution<int32_t>(-61225402, -1000000)(rng);
    const int32_t range = (int32_t)((2147483647 - 61225402) / (counts[s] + 1));
    for (int j = 0; j < counts[s]; ++j) {
      int t;
      if (left2 > 0 && j < (type2 + (int)counts.size() - 1) / (int)counts.size()) {
        t = 2;
        --left2;
      } else {
        static const int others[5] = {0, 1, 3, 4, 5};
        t = others[std::uniform_int_distribution<int>(0, 4)(rng)];
      }
      st.features.push_back(RandomFeature(rng, t, W, H, std::min<int32_t>(range, 35791394)));
    }
    b.stages.insert(b.stages.begin(), st);
  }
  int features = 0;
  for (int c : counts) features += c;
  b.bytesPerScale = 32 * features + 16 * type2;
  return b;
}

// A whole file (empty when missing), and a file of tests/smileblink/fixtures.
inline std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::vector<uint8_t> out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
  fclose(f);
  return out;
}

inline std::vector<uint8_t> ReadFixture(const std::string &name) {
  return ReadBytes(std::string(QM_TEST_SOURCE_DIR) + "/smileblink/fixtures/" + name);
}

// A loaded cascade prepared for `slots` slots (factor entries 3 onwards) on
// the integral images of a 72 x 57 work image that the test fills first.
struct PreparedCascade {
  PreparedCascade(const std::vector<uint8_t> &blob, MLong slots)
      : img(qsb::qafCreateImage(72, 57, AF_DEPTH_8U, 1, nullptr)),
        sum(qsb::qafCreateImage(73, 58, AF_DEPTH_32S, 1, nullptr)),
        sq(qsb::qafCreateImage(73, 58, AF_DEPTH_32S, 1, nullptr)),
        c(qsb::afLoadHidScaledHaarCascade(blob.data(), (MDWord)blob.size(), slots, nullptr)),
        slots(slots) {}
  ~PreparedCascade() {
    qsb::qafReleaseImage(&img, nullptr);
    qsb::qafReleaseImage(&sum, nullptr);
    qsb::qafReleaseImage(&sq, nullptr);
    MVoid *p = c;
    qsb::qafFree(&p, nullptr);
  }
  PreparedCascade(const PreparedCascade &) = delete;
  PreparedCascade &operator=(const PreparedCascade &) = delete;
  void Integrate() {
    qsb::qafIntegral(img, sum, sq);
    qsb::afInitialOneTimeForSetImages(c, sum, sq, 1.15f, slots, 3);
    qsb::afInitialSetImagesFix(c, sum, sq, qsb::factorTable115, slots, 3);
  }
  void Select(MLong slot) {
    qsb::afOneTimeForSetImages(c, slot);
    qsb::afSetImagesForHaarClassifierCascade(c, slot);
  }
  MByte &Px(MLong x, MLong y) { return img->data[(size_t)y * img->rowBytes + x]; }
  afImage *img, *sum, *sq;
  qsb::ScaledHaarCascade *c;
  MLong slots;
};

}  // namespace sbtest

#endif
