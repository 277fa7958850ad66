/*
 * face_table.cpp - face model tables written and read word by word.
 */
#include "tools/cascade_trainer/face_table.h"

namespace trainer {

// Converts a face model to and from a table of little-endian 32-bit words. Four header words come
// first; each stage then has eight words (feature count, counts per type, biased threshold)
// followed by its features grouped by type. Writer and reader must change together, since the
// reader steps through the same order with fixed offsets. Reading returns features in type order,
// not the original boosting order.
const int kFaceStageFeatures[kFaceStages] = {3, 10, 15, 20, 30, 40, 45, 55, 57, 49, 45, 55};
// These are part of the counts above, not additions: stage 4 has 3 of type 2 among its 30.
const int kFaceStageType2[kFaceStages] = {0, 0, 0, 0, 3, 8, 7, 6, 8, 2, 7, 8};

namespace {

constexpr int32_t kIdentWord = 272824;

// Low byte first on any host: 358 becomes 102, 1, 0, 0.
void Put(std::vector<uint8_t> *out, int32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back((uint8_t)((uint32_t)v >> (8 * i)));
}

// Does no bounds check; ReadFaceTable checks the table's length before calling it.
int32_t Get(const std::vector<uint8_t> &b, size_t word) {
  const size_t p = 4 * word;
  return (int32_t)((uint32_t)b[p] | (uint32_t)b[p + 1] << 8 | (uint32_t)b[p + 2] << 16 |
                   (uint32_t)b[p + 3] << 24);
}

}  // namespace

std::vector<uint8_t> WriteFaceTable(const FaceModel &m) {
  std::vector<uint8_t> out;
  Put(&out, kIdentWord);
  Put(&out, (int32_t)m.stages.size());
  Put(&out, kFaceWindow);
  Put(&out, kFaceWindow);
  for (const FaceTrainedStage &st : m.stages) {
    int counts[kTypes] = {};
    for (const FaceTrainedFeature &f : st.features) ++counts[f.feature.type];
    Put(&out, (int32_t)st.features.size());
    for (int t = 0; t < kTypes; ++t) Put(&out, counts[t]);
    Put(&out, st.threshold + FACE_CASCADE_THRESHOLD_BIAS);
    // The table stores no type per feature. The reader infers it from the counts, so the groups
    // must follow in type order.
    for (int t = 0; t < kTypes; ++t)
      for (const FaceTrainedFeature &f : st.features) {
        if (f.feature.type != t) continue;
        for (int r = 0; r < (t == 2 ? 3 : 2); ++r) {
          const MByte *b = f.feature.rects.rect[r];
          Put(&out, (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 |
                              (uint32_t)b[3] << 24));
        }
        for (int k = 0; k < kBins; ++k) Put(&out, f.scores[k]);
        Put(&out, FACE_CASCADE_OFFSET_BASE - f.map.offset);
        Put(&out, f.map.scale);
      }
  }
  return out;
}

bool ReadFaceTable(const std::vector<uint8_t> &table, FaceModel *out) {
  MLong stages = 0;
  const MDWord words = fpaf_FaceModelTableWords(table.data(), (MDWord)table.size(), &stages);
  // The length must match exactly, so trailing bytes are refused as well.
  if (words == 0 || (size_t)words * 4 != table.size()) return false;
  FaceModel m;
  size_t w = 4;
  for (MLong s = 0; s < stages; ++s) {
    FaceTrainedStage st;
    int counts[kTypes];
    for (int t = 0; t < kTypes; ++t) counts[t] = Get(table, w + 1 + t);
    st.threshold = Get(table, w + 7) - FACE_CASCADE_THRESHOLD_BIAS;
    w += 8;
    for (int t = 0; t < kTypes; ++t)
      for (int i = 0; i < counts[t]; ++i) {
        FaceTrainedFeature f;
        f.feature.type = t;
        for (int r = 0; r < (t == 2 ? 3 : 2); ++r) {
          const uint32_t v = (uint32_t)Get(table, w++);
          for (int b = 0; b < 4; ++b) f.feature.rects.rect[r][b] = (MByte)(v >> (8 * b));
        }
        for (int k = 0; k < kBins; ++k) f.scores[k] = Get(table, w++);
        // Undoes the writer's subtraction: a kept offset of 0 is stored as the base itself and
        // comes back as 0.
        f.map.offset = FACE_CASCADE_OFFSET_BASE - Get(table, w++);
        f.map.scale = Get(table, w++);
        st.features.push_back(f);
      }
    m.stages.push_back(st);
  }
  *out = m;
  return true;
}

}  // namespace trainer
