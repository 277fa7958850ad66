/*
 * blob_io.cpp - blob bytes both ways and the engines' blob shapes.
 */
#include "tools/cascade_trainer/blob_io.h"

#include <cstring>

namespace trainer {

namespace {

// Shifts on the unsigned value put the low byte first whatever the host's byte order, and negative
// words keep their two's complement bits for ReadBlob.
void PutWord(std::vector<uint8_t> &out, int32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back((uint8_t)((uint32_t)v >> (8 * k)));
}

// The header words and the counts in a row must agree: bytes per scale is 32 per feature plus 16
// per type-2 feature. cascEye has 364 features, 16 of them of type 2: 11648 + 256 = 11904.
const BlobShape kShapes[] = {
    {"cascEye", {193556, 10, 8, 11904, 19, 12}, {10, 20, 25, 30, 35, 40, 50, 60, 70, 24}, 16, 6},
    {"cascSmile26", {191824, 10, 4, 15936, 20, 14}, {10, 20, 25, 30, 40, 50, 60, 70, 80, 90}, 46, 5},
    {"cascSmile27", {145416, 9, 4, 12048, 20, 14}, {10, 20, 25, 30, 40, 50, 60, 70, 55}, 33, 5},
    {"cascSmile28", {121608, 8, 4, 10192, 20, 14}, {10, 20, 25, 30, 40, 50, 60, 64}, 39, 5},
    {"cascSmile30", {119832, 8, 4, 10016, 20, 14}, {10, 20, 25, 30, 40, 50, 60, 60}, 36, 5},
    {"cascKidSmileOnly32", {66572, 8, 4, 5344, 20, 14}, {8, 14, 17, 20, 26, 31, 33, 17}, 2, 5},
};

}  // namespace

// The pointer is into the static table, so the caller does not free it; the match is exact and
// case-sensitive.
const BlobShape *FindBlobShape(const char *name) {
  for (const BlobShape &s : kShapes)
    if (strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

// Only words 0 and 2 of `header` are copied; the stage count, bytes per scale and window size come
// from the cascade, so they match what is written even for a checkpoint with fewer stages than
// planned.
std::vector<uint8_t> WriteBlob(const TrainedCascade &c, const int32_t header[6]) {
  int features = 0, type2 = 0;
  for (const TrainedStage &st : c.stages)
    for (const TrainedFeature &tf : st.features) {
      ++features;
      type2 += tf.feature.type == 2;
    }
  std::vector<uint8_t> out;
  PutWord(out, header[0]);
  PutWord(out, (int32_t)c.stages.size());
  PutWord(out, header[2]);
  PutWord(out, 32 * features + 16 * type2);
  PutWord(out, c.windowWidth);
  PutWord(out, c.windowHeight);
  for (const TrainedStage &st : c.stages) {
    int32_t counts[kTypes] = {};
    for (const TrainedFeature &tf : st.features) counts[tf.feature.type]++;
    PutWord(out, (int32_t)st.features.size());
    for (int32_t n : counts) PutWord(out, n);
    PutWord(out, st.threshold);
    // A feature's type is not stored with it: the reader derives it from the per-type counts, so
    // the features must follow in type order. A cascade read back therefore has its features in
    // this grouped order, not in boosting order.
    for (int t = 0; t < kTypes; ++t)
      for (const TrainedFeature &tf : st.features) {
        if (tf.feature.type != t) continue;
        for (int k = 0; k < (t == 2 ? 3 : 2); ++k) {
          const uint8_t *r = tf.feature.rects[k];
          PutWord(out, (int32_t)((uint32_t)r[0] | (uint32_t)r[1] << 8 | (uint32_t)r[2] << 16 |
                                 (uint32_t)r[3] << 24));
        }
        for (int32_t v : tf.scores) PutWord(out, v);
        PutWord(out, tf.map.offset);
        PutWord(out, tf.map.scale);
      }
  }
  return out;
}

// Everything is read into a local cascade and copied to `out` only at the end, so a false return
// leaves `out` as it was.
bool ReadBlob(const std::vector<uint8_t> &blob, TrainedCascade *out) {
  size_t pos = 0;
  auto word = [&](int32_t *v) {
    if (pos + 4 > blob.size()) return false;
    *v = (int32_t)((uint32_t)blob[pos] | (uint32_t)blob[pos + 1] << 8 |
                   (uint32_t)blob[pos + 2] << 16 | (uint32_t)blob[pos + 3] << 24);
    pos += 4;
    return true;
  };
  int32_t h[6];
  for (int32_t &v : h)
    if (!word(&v)) return false;
  // Counts come from the bytes, so they are bounded before any loop relies on them: at most 64
  // stages here, and 4096 features of a type in a stage below.
  if (h[1] < 0 || h[1] > 64) return false;
  TrainedCascade c;
  c.windowWidth = h[4];
  c.windowHeight = h[5];
  for (int s = 0; s < h[1]; ++s) {
    // A stage opens with eight words: its feature count, the six per-type counts and the
    // threshold.
    int32_t sh[8];
    for (int32_t &v : sh)
      if (!word(&v)) return false;
    TrainedStage st;
    st.threshold = sh[7];
    for (int t = 0; t < kTypes; ++t) {
      if (sh[1 + t] < 0 || sh[1 + t] > 4096) return false;
      for (int j = 0; j < sh[1 + t]; ++j) {
        TrainedFeature tf;
        tf.feature.type = t;
        for (int k = 0; k < (t == 2 ? 3 : 2); ++k) {
          int32_t r;
          if (!word(&r)) return false;
          // Undoes the packing of WriteBlob, x in the low byte; the fifth byte is not stored and
          // keeps its zero.
          for (int b = 0; b < 4; ++b) tf.feature.rects[k][b] = (uint8_t)((uint32_t)r >> (8 * b));
        }
        for (int32_t &v : tf.scores)
          if (!word(&v)) return false;
        if (!word(&tf.map.offset) || !word(&tf.map.scale)) return false;
        st.features.push_back(tf);
      }
    }
    c.stages.push_back(st);
  }
  // Trailing bytes mean the counts and the data disagree, so the blob is refused even though every
  // read succeeded.
  if (pos != blob.size()) return false;
  *out = c;
  return true;
}

}  // namespace trainer
