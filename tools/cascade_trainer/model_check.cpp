/*
 * model_check.cpp - the loaders' acceptance plus the 32-bit bounds, for
 * blobs and face model tables.
 */
#include "tools/cascade_trainer/model_check.h"

#include <algorithm>
#include <cstdio>

#include "face/model/cascade_geometry.h"
#include "face/model/face_cascade.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/core/qaf_memory.h"
#include "tools/cascade_trainer/blob_io.h"
#include "tools/cascade_trainer/face_features.h"

namespace trainer {

namespace {

// A feature or scale of -1 means the finding belongs to the whole stage or does not depend on
// scale. Text beyond the buffer is cut by snprintf.
std::string Where(const char *what, int stage, int feature, int scale) {
  char buf[160];
  snprintf(buf, sizeof buf, "stage %d feature %d scale %d: %s", stage, feature, scale, what);
  return buf;
}

// Builds the word from little-endian bytes whatever the host order. The bytes are widened to
// unsigned first, so that shifting the top one cannot run into a sign bit; FF FF FF FF comes out
// as -1.
int32_t Word(const uint8_t *p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// Works in 64 bits because the magnitude of the lowest 32-bit value, 2^31, does not fit in 32.
int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

std::vector<std::string> BlobProblems(const uint8_t *blob, size_t bytes, int slots) {
  std::vector<std::string> out;
  // The cascade is built just to learn whether the loader accepts the blob, then released at once.
  qsb::ScaledHaarCascade *c = qsb::afLoadHidScaledHaarCascade(blob, (MDWord)bytes, slots, nullptr);
  if (!c) out.push_back("the library's loader refuses it");
  MVoid *p = c;
  qsb::qafFree(&p, nullptr);
  /* The reasons too, when the words can be read. */
  TrainedCascade tc;
  // A refusal by the loader does not end the check: the blob is parsed again here so that the
  // findings below can say why. Only an unreadable blob stops early.
  if (!ReadBlob(std::vector<uint8_t>(blob, blob + bytes), &tc)) {
    out.push_back("not a whole blob");
    return out;
  }
  int features = 0, type2 = 0;
  for (size_t s = 0; s < tc.stages.size(); ++s) {
    const TrainedStage &st = tc.stages[s];
    // Collects the largest magnitude the stage sum can reach, since a feature contributes one of
    // its scores. With threshold -100 and scores {-30, 20} and {5, -7}, reach is 100 + 30 + 7 =
    // 137.
    int64_t reach = Abs(st.threshold);
    for (size_t j = 0; j < st.features.size(); ++j) {
      const TrainedFeature &tf = st.features[j];
      ++features;
      type2 += tf.feature.type == 2;
      int64_t largest = 0;
      for (int32_t v : tf.scores) largest = std::max(largest, Abs(v));
      reach += largest;
      for (int slot = 0; slot < slots; ++slot)
        if (const char *why = BlobFeatureProblem(tf.feature, tc.windowWidth, tc.windowHeight, slot))
          out.push_back(Where(why, (int)s, (int)j, slot));
      // The offset is judged first because the limit on the scale is computed from it; a feature
      // gets at most one of the two messages.
      if (Abs(tf.map.offset) > kBlobOffsetBound)
        out.push_back(Where("bin offset too large", (int)s, (int)j, -1));
      else if (tf.map.scale < 1 || tf.map.scale > MaxBlobBinScale(tf.map.offset))
        out.push_back(Where("bin scale can wrap the bin product", (int)s, (int)j, -1));
    }
    if (reach >= (int64_t(1) << 31)) out.push_back(Where("the stage sum can overflow", (int)s, -1, -1));
  }
  // A feature takes 32 bytes per scale and one of type 2 takes 16 more, so 10 features with 3 of
  // type 2 need 320 + 48 = 368. The size test guards the read of bytes 12 to 15.
  if (bytes >= 16 && Word(blob + 12) != 32 * features + 16 * type2)
    out.push_back("bytes per scale does not match the features");
  return out;
}

std::vector<std::string> FaceTableProblems(const uint8_t *table, size_t bytes, int scales) {
  std::vector<std::string> out;
  MLong stages = 0;
  // Returning here is essential: the walk below takes counts and positions from the table without
  // checking them against `bytes`, and relies on the loader having accepted the layout.
  if (fpaf_FaceModelTableWords(table, (MDWord)bytes, &stages) == 0) {
    out.push_back("the library's loader refuses it");
    return out;
  }
  double sigma[FACE_CASCADE_MAX_SCALES];
  const int n = (int)facemodel::ScaleSigmas(scales, sigma);
  const int window = Word(table + 8);
  size_t pos = 16;
  for (int s = 0; s < stages; ++s) {
    int32_t head[8];
    for (int k = 0; k < 8; ++k) head[k] = Word(table + pos + 4 * k);
    pos += 32;
    // Widened before the bias comes off, so the subtraction itself cannot overflow.
    int64_t reach = Abs((int64_t)head[7] - FACE_CASCADE_THRESHOLD_BIAS);
    int j = 0;
    for (int type = 0; type < kTypes; ++type)
      for (int i = 0; i < head[1 + type]; ++i, ++j) {
        const int nr = type == 2 ? 3 : 2;
        FaceFeatureRects fr = {};
        for (int r = 0; r < nr; ++r)
          for (int b = 0; b < 4; ++b) fr.rect[r][b] = table[pos + 4 * r + b];
        int64_t largest = 0;
        for (int b = 0; b < kBins; ++b) largest = std::max(largest, Abs(Word(table + pos + 4 * (nr + b))));
        reach += largest;
        // The table stores the base minus the offset, so the same subtraction recovers the offset.
        const int64_t offset = (int64_t)FACE_CASCADE_OFFSET_BASE - Word(table + pos + 4 * (nr + kBins));
        if (Abs(offset) > kBlobOffsetBound) out.push_back(Where("bin offset too large", s, j, -1));
        for (int k = 0; k < n; ++k)
          if (const char *why = FaceFeatureProblem(type, fr, window, sigma[k]))
            out.push_back(Where(why, s, j, k));
        // A record is nr rectangle words, kBins scores and two more words. Features of different
        // types differ in length, so the position must advance by this feature's nr.
        pos += 4 * (nr + kBins + 2);
      }
    if (reach >= (int64_t(1) << 31)) out.push_back(Where("the stage sum can overflow", s, -1, -1));
  }
  return out;
}

}  // namespace trainer
