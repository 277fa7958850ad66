/*
 * cascade_load.cpp - reading a cascade blob into one block.
 *
 * The blob is checked whole before anything is allocated: every word read
 * lies inside the given length, the stage and feature counts agree, every
 * rectangle stays inside the window at each slot the engines prepare, and
 * no stage's score sum can leave 32 bits. The block is then sized from its
 * real records (pointers are pointer-sized on every target).
 */
#include <stdint.h>
#include <string.h>

#include "face/core/af_memory.h"
#include "smileblink/cascade/cascade_geometry.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/core/qaf_memory.h"

namespace qsb {

namespace {

constexpr MLong kHeaderWords = 6;
constexpr MLong kStageWords = 8;
constexpr MLong kFeatureWords = 52;  /* 53 for type 2 */

/* Little-endian words read byte by byte from a bounded buffer. */
struct BlobReader {
  const MByte *data;
  MInt64 length;
  MInt64 pos;  /* byte offset of the next word */

  bool Has(MInt64 words) const { return pos + 4 * words <= length; }
  MLong Word() {
    const MByte *p = data + pos;
    pos += 4;
    return (MLong)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
  }
};

inline void UnpackRect(MLong word, MByte out[5]) {
  for (int k = 0; k < 4; ++k) out[k] = (MByte)((uint32_t)word >> (8 * k));
  out[4] = 0;
}

/* Features of the type at position j of a stage whose type counts are
 * `counts`. */
MLong TypeOf(const MLong counts[kFeatureTypes], MLong j) {
  for (MLong t = 0; t < kFeatureTypes; ++t) {
    if (j < counts[t]) return t;
    j -= counts[t];
  }
  return kFeatureTypes - 1;
}

struct BlobShape {
  MLong stages;
  MLong windowWidth, windowHeight;
  MLong features;      /* all stages */
  MLong type2Features;
};

/* Walks the whole blob once and accepts it or not. */
bool CheckBlob(const MByte *blob, MDWord length, MLong scaleCount, BlobShape *shape) {
  BlobReader r = {blob, (MInt64)length, 0};
  if (!r.Has(kHeaderWords)) return false;
  r.Word();  /* size word: the block is sized from its parts */
  const MLong stages = r.Word();
  r.Word();  /* base scale count */
  r.Word();  /* bytes per scale */
  const MLong ww = r.Word(), wh = r.Word();
  /* Each stage takes at least its header: a count beyond the blob is a
   * truncated blob. */
  if (stages < 0 || (MInt64)stages * kStageWords * 4 > r.length) return false;
  if (ww < 1 || ww > 255 || wh < 1 || wh > 255) return false;
  shape->stages = stages;
  shape->windowWidth = ww;
  shape->windowHeight = wh;
  shape->features = shape->type2Features = 0;
  for (MLong s = 0; s < stages; ++s) {
    if (!r.Has(kStageWords)) return false;
    const MLong count = r.Word();
    MLong counts[kFeatureTypes];
    MInt64 sum = 0;
    for (MLong t = 0; t < kFeatureTypes; ++t) {
      counts[t] = r.Word();
      if (counts[t] < 0) return false;
      sum += counts[t];
    }
    const MLong threshold = r.Word();
    if (count < 0 || sum != count) return false;
    MInt64 reach = threshold < 0 ? -(MInt64)threshold : (MInt64)threshold;
    for (MLong j = 0; j < count; ++j) {
      const MLong type = TypeOf(counts, j);
      const MLong rectWords = type == 2 ? 3 : 2;
      if (!r.Has(kFeatureWords + (type == 2 ? 1 : 0))) return false;
      MByte rects[3][5] = {};
      for (MLong k = 0; k < rectWords; ++k) UnpackRect(r.Word(), rects[k]);
      MInt64 largest = 0;
      for (MLong b = 0; b < kBins; ++b) {
        MInt64 v = r.Word();
        if (v < 0) v = -v;
        if (v > largest) largest = v;
      }
      reach += largest;
      r.Word();  /* bin offset */
      r.Word();  /* bin scale */
      if (reach >= ((MInt64)1 << 31)) return false;
      for (MLong i = 0; i < scaleCount; ++i) {
        FeatureScale fs = FixedScale(factorTable115[kFirstScaleEntry + i]);
        if (!FeatureFits(rects, type, fs, ww, wh)) return false;
      }
      if (type == 2) ++shape->type2Features;
    }
    shape->features += count;
  }
  return true;
}

template <typename T>
inline MInt64 Bytes(MInt64 n) {
  return n * (MInt64)sizeof(T);
}

}  // namespace

MInt64 CascadeSizeWordBytes(MLong sizeWord, MLong baseScales, MLong bytesPerScale,
                            MLong scaleCount) {
  return (MInt64)sizeWord + ((MInt64)scaleCount - baseScales) * bytesPerScale;
}

ScaledHaarCascade *afLoadHidScaledHaarCascade(const MByte *blob, MDWord length, MLong scaleCount,
                                              MHandle mem) {
  if (!blob || scaleCount < 1 || scaleCount > kMaxScaleSlots) return MNull;
  BlobShape shape;
  if (!CheckBlob(blob, length, scaleCount, &shape)) return MNull;

  const MInt64 cells = 8 * (MInt64)shape.features + 4 * (MInt64)shape.type2Features;
  const MInt64 recordBytes = (Bytes<ScaledHaarCascade>(1) + 7) & ~(MInt64)7;
  const MInt64 stageBytes = Bytes<ScaledHaarStage>(shape.stages);
  const MInt64 classifierBytes = Bytes<ScaledHaarClassifier>(shape.features);
  const MInt64 cornerBytes = Bytes<MLong *>(12 * (MInt64)shape.features);
  const MInt64 tableBytes = Bytes<MLong *>(cells * scaleCount);
  const MInt64 total = recordBytes + stageBytes + classifierBytes + cornerBytes + tableBytes;
  if (total > (MInt64)AF_ALLOC_MAX) return MNull;
  MByte *block = (MByte *)qafAlloc((MDWord)total, mem);
  if (!block) return MNull;
  memset(block, 0, (size_t)total);

  ScaledHaarCascade *c = (ScaledHaarCascade *)block;
  BlobReader r = {blob, (MInt64)length, 0};
  r.Word();
  c->stageCount = r.Word();
  r.Word();
  c->bytesPerScale = r.Word();
  c->windowWidth = r.Word();
  c->windowHeight = r.Word();
  c->scaleCount = scaleCount;
  c->loadedStages = shape.stages;
  c->featureTotal = shape.features;
  c->tableCells = (MLong)cells;
  c->stages = (ScaledHaarStage *)(block + recordBytes);
  ScaledHaarClassifier *next = (ScaledHaarClassifier *)(block + recordBytes + stageBytes);
  MLong **corners = (MLong **)(block + recordBytes + stageBytes + classifierBytes);
  c->scaleTables = (MLong **)(block + total - tableBytes);

  for (MLong s = 0; s < shape.stages; ++s) {
    ScaledHaarStage *st = &c->stages[s];
    st->classifiers = next;
    st->featureCount = r.Word();
    for (MLong t = 0; t < kFeatureTypes; ++t) st->typeCounts[t] = r.Word();
    st->threshold = r.Word();
    for (MLong j = 0; j < st->featureCount; ++j, ++next) {
      const MLong rectWords = TypeOf(st->typeCounts, j) == 2 ? 3 : 2;
      for (MLong k = 0; k < rectWords; ++k) UnpackRect(r.Word(), next->rects[k]);
      for (MLong b = 0; b < kBins; ++b) next->scores[b] = r.Word();
      next->binOffset = r.Word();
      next->binScale = r.Word();
      next->corners = corners;
      corners += 12;
    }
  }
  return c;
}

}  // namespace qsb
