/*
 * cascade_load.cpp - turning a model table into the in-memory cascade.
 *
 * The table is read word by word (little-endian, no casts of the buffer)
 * and checked whole before anything is allocated: counts that sum up,
 * rectangles inside the window at every scale the engine will use, bin
 * scales whose product cannot wrap and scores whose stage sums (and their
 * distance to the threshold) stay inside 32 bits. So a replaced model can
 * make the engine find nothing, but never read outside its tables.
 *
 * The cascade is one fpaf_afAlloc block sized from the table: header,
 * per-scale window areas, stage records, then per stage its scores, bin
 * maps, per-scale table pointers, the corner tables of the three
 * orientations and the rectangle entries.
 */
#include "face/model/face_cascade.h"

#include <string.h>

#include "face/core/af_memory.h"
#include "face/model/cascade_geometry.h"

namespace {

using facemodel::ScaleQ10;
using facemodel::ScaleSigmas;
using facemodel::WindowSide;

const MLong kHeaderWords = 4;
const MLong kStageHeaderWords = 8;

inline MLong WordAt(const MByte *t, MDWord i) {
  const MByte *p = t + (size_t)i * 4;
  return (MLong)((MUInt32)p[0] | ((MUInt32)p[1] << 8) | ((MUInt32)p[2] << 16) |
                 ((MUInt32)p[3] << 24));
}

inline MLong RectWords(MLong type) { return type == 2 ? 3 : 2; }
inline MLong RecordWords(MLong type) { return RectWords(type) + FACE_CASCADE_BINS + 2; }

struct StageInfo {
  MDWord firstWord; /* the stage header */
  MLong features;
  MLong type2;
};

struct TableInfo {
  MLong stages;
  MLong window;
  MDWord words;
  StageInfo stage[FACE_CASCADE_MAX_STAGES];
};

void UnpackRect(MLong word, MByte out[4]) {
  MUInt32 w = (MUInt32)word;
  out[0] = (MByte)(w & 0xFF);
  out[1] = (MByte)((w >> 8) & 0xFF);
  out[2] = (MByte)((w >> 16) & 0xFF);
  out[3] = (MByte)(w >> 24);
}

bool RectInside(const MByte r[4], MLong window) {
  return r[2] >= 1 && r[3] >= 1 && r[0] + r[2] <= window && r[1] + r[3] <= window;
}

/* One feature record at word `pos`: rectangles inside the window, a bin
 * scale that cannot wrap, a kept offset that fits 32 bits; adds its
 * largest score magnitude to *scoreBound. */
bool CheckRecord(const MByte *t, MDWord pos, MLong type, MLong window, MInt64 *scoreBound) {
  MLong nr = RectWords(type);
  for (MLong i = 0; i < nr; ++i) {
    MByte r[4];
    UnpackRect(WordAt(t, pos + (MDWord)i), r);
    if (!RectInside(r, window)) return false;
  }
  MInt64 largest = 0;
  for (MLong b = 0; b < FACE_CASCADE_BINS; ++b) {
    MInt64 v = WordAt(t, pos + (MDWord)(nr + b));
    if (v < 0) v = -v;
    if (v > largest) largest = v;
  }
  *scoreBound += largest;
  MInt64 kept = (MInt64)FACE_CASCADE_OFFSET_BASE - WordAt(t, pos + (MDWord)(nr + FACE_CASCADE_BINS));
  if (kept < INT32_MIN || kept > INT32_MAX) return false;
  MLong scale = WordAt(t, pos + (MDWord)(nr + FACE_CASCADE_BINS + 1));
  return scale >= 1 && scale <= FACE_CASCADE_MAX_BIN_SCALE;
}

bool ParseTable(const MByte *t, MDWord bytes, TableInfo *info) {
  if (!t || bytes % 4 != 0 || bytes / 4 < (MDWord)kHeaderWords) return false;
  MDWord words = bytes / 4;
  MLong stages = WordAt(t, 1), width = WordAt(t, 2), height = WordAt(t, 3);
  if (stages < 0 || stages > FACE_CASCADE_MAX_STAGES) return false;
  if (width != height || width < 4 || width > FACE_CASCADE_MAX_WINDOW) return false;
  MDWord pos = (MDWord)kHeaderWords;
  for (MLong s = 0; s < stages; ++s) {
    if (words - pos < (MDWord)kStageHeaderWords) return false;
    StageInfo &si = info->stage[s];
    si.firstWord = pos;
    si.features = WordAt(t, pos);
    if (si.features < 0 || si.features > FACE_CASCADE_MAX_FEATURES) return false;
    MLong sum = 0;
    for (MLong ty = 0; ty < FACE_CASCADE_TYPES; ++ty) {
      MLong c = WordAt(t, pos + 1 + (MDWord)ty);
      if (c < 0 || c > si.features) return false;
      sum += c;
    }
    if (sum != si.features) return false;
    si.type2 = WordAt(t, pos + 3);
    MInt64 threshold = (MInt64)WordAt(t, pos + 7) - FACE_CASCADE_THRESHOLD_BIAS;
    MInt64 scoreBound = 0;
    MDWord rec = pos + (MDWord)kStageHeaderWords;
    for (MLong ty = 0; ty < FACE_CASCADE_TYPES; ++ty) {
      MLong c = WordAt(t, pos + 1 + (MDWord)ty);
      for (MLong i = 0; i < c; ++i) {
        if (words - rec < (MDWord)RecordWords(ty)) return false;
        if (!CheckRecord(t, rec, ty, width, &scoreBound)) return false;
        rec += (MDWord)RecordWords(ty);
      }
    }
    /* Every stage sum, and its distance to the threshold, fits 32 bits. */
    MInt64 thr = threshold < 0 ? -threshold : threshold;
    if (scoreBound + thr > INT32_MAX) return false;
    pos = rec;
  }
  if (pos != words) return false;
  info->stages = stages;
  info->window = width;
  info->words = words;
  return true;
}

/* Bytes of the block's parts, each rounded to 8. */
inline MInt64 Align8(MInt64 v) { return (v + 7) & ~(MInt64)7; }

struct Carver {
  MByte *cursor;
  MByte *end;
  MVoid *Take(MInt64 bytes) {
    MInt64 need = Align8(bytes);
    if (need > end - cursor) return MNull;
    MVoid *p = cursor;
    cursor += need;
    return p;
  }
};

MInt64 StageBytes(const StageInfo &si, MLong scales) {
  MInt64 f = si.features, cornersPerScale = 8 * f + 4 * (MInt64)si.type2;
  return Align8(4 * FACE_CASCADE_BINS * f) + Align8(8 * f) +
         FACE_CASCADE_ORIENTATIONS * Align8((MInt64)sizeof(MLong *) * scales) +
         FACE_CASCADE_ORIENTATIONS * scales * Align8(4 * cornersPerScale) +
         Align8((MInt64)sizeof(FaceFeatureRects) * f);
}

/* Copies one stage's records and checks its rectangles at every scale. */
bool FillStage(const MByte *t, const StageInfo &si, MLong scales, const double *sigma,
               MLong window, FaceCascadeStage *st, Carver *c) {
  MDWord pos = si.firstWord;
  st->featureCount = si.features;
  for (MLong ty = 0; ty < FACE_CASCADE_TYPES; ++ty) st->typeCounts[ty] = WordAt(t, pos + 1 + (MDWord)ty);
  st->threshold = (MLong)((MInt64)WordAt(t, pos + 7) - FACE_CASCADE_THRESHOLD_BIAS);
  MInt64 f = si.features, cornersPerScale = 8 * f + 4 * (MInt64)si.type2;
  st->scoreTables = (MLong *)c->Take(4 * FACE_CASCADE_BINS * f);
  st->binMaps = (FaceBinMap *)c->Take(8 * f);
  for (MLong o = 0; o < FACE_CASCADE_ORIENTATIONS; ++o) {
    st->cornerTables[o] = (MLong **)c->Take((MInt64)sizeof(MLong *) * scales);
    if (!st->cornerTables[o]) return false;
  }
  for (MLong o = 0; o < FACE_CASCADE_ORIENTATIONS; ++o)
    for (MLong k = 0; k < scales; ++k) {
      st->cornerTables[o][k] = (MLong *)c->Take(4 * cornersPerScale);
      if (!st->cornerTables[o][k]) return false;
    }
  st->featureRects = (FaceFeatureRects *)c->Take((MInt64)sizeof(FaceFeatureRects) * f);
  if ((f > 0 && (!st->scoreTables || !st->binMaps || !st->featureRects))) return false;
  st->sumData = MNull;

  MDWord rec = pos + (MDWord)kStageHeaderWords;
  MLong i = 0;
  for (MLong ty = 0; ty < FACE_CASCADE_TYPES; ++ty) {
    for (MLong n = 0; n < st->typeCounts[ty]; ++n, ++i) {
      MLong nr = RectWords(ty);
      FaceFeatureRects &fr = st->featureRects[i];
      memset(&fr, 0, sizeof(fr));
      for (MLong r = 0; r < nr; ++r) UnpackRect(WordAt(t, rec + (MDWord)r), fr.rect[r]);
      for (MLong b = 0; b < FACE_CASCADE_BINS; ++b)
        st->scoreTables[i * FACE_CASCADE_BINS + b] = WordAt(t, rec + (MDWord)(nr + b));
      st->binMaps[i].offset =
          (MLong)((MInt64)FACE_CASCADE_OFFSET_BASE - WordAt(t, rec + (MDWord)(nr + FACE_CASCADE_BINS)));
      st->binMaps[i].scale = WordAt(t, rec + (MDWord)(nr + FACE_CASCADE_BINS + 1));
      for (MLong k = 0; k < scales; ++k)
        if (!facemodel::FeatureInsideWindow(ty, fr, ScaleQ10(sigma[k]), WindowSide(window, sigma[k])))
          return false;
      rec += (MDWord)RecordWords(ty);
    }
  }
  return true;
}

}  // namespace

MDWord fpaf_FaceModelTableWords(const MByte *table, MDWord tableBytes, MLong *stages) {
  TableInfo info;
  if (!ParseTable(table, tableBytes, &info)) return 0;
  if (stages) *stages = info.stages;
  return info.words;
}

FaceCascade *fpaf_LoadLUTHidCascade(MHandle mem, const MByte *table, MDWord tableBytes,
                                    MLong scaleCount, MRESULT *status) {
  MRESULT unused;
  if (!status) status = &unused;
  *status = QM_ERR_FAILED;
  TableInfo info;
  double sigma[FACE_CASCADE_MAX_SCALES];
  if (scaleCount < 1 || ScaleSigmas(scaleCount, sigma) != scaleCount) return MNull;
  if (!ParseTable(table, tableBytes, &info)) return MNull;
  MLong kept = info.stages < FACE_CASCADE_KEPT_STAGES ? info.stages : FACE_CASCADE_KEPT_STAGES;

  MInt64 total = Align8(sizeof(FaceCascade)) + Align8(8 * (MInt64)scaleCount) +
                 Align8((MInt64)sizeof(FaceCascadeStage) * kept);
  for (MLong s = 0; s < kept; ++s) total += StageBytes(info.stage[s], scaleCount);
  *status = QM_ERR_NO_MEMORY;
  if (total > (MInt64)AF_ALLOC_MAX) return MNull;

  MByte *block = (MByte *)fpaf_afAlloc((MDWord)total, mem);
  if (!block) return MNull;
  *status = QM_ERR_FAILED;
  memset(block, 0, (size_t)total);
  Carver c = {block, block + total};
  FaceCascade *fc = (FaceCascade *)c.Take(sizeof(FaceCascade));
  fc->windowArea = (MInt64 *)c.Take(8 * (MInt64)scaleCount);
  fc->stages = (FaceCascadeStage *)c.Take((MInt64)sizeof(FaceCascadeStage) * kept);
  fc->stageCount = kept;
  fc->loadedStageCount = kept;
  fc->scaleCount = scaleCount;
  fc->windowWidth = info.window;
  fc->windowHeight = info.window;
  fc->blockBytes = (MDWord)total;

  /* Variance area per scale: (window - 2) * 1.2^j pixels square, rounded,
   * for the scale 1.2^j at index scaleCount - 1 - j. */
  double f = 1.0;
  for (MLong j = 0; j < scaleCount; ++j) {
    MInt64 r = (MInt64)((fc->windowWidth - 2) * f + 0.5);
    fc->windowArea[scaleCount - 1 - j] = r * r;
    f *= 1.2;
  }
  for (MLong s = 0; s < kept; ++s) {
    if (!FillStage(table, info.stage[s], scaleCount, sigma, info.window, &fc->stages[s], &c)) {
      MVoid *p = block;
      fpaf_afFree(&p, mem);
      return MNull;
    }
  }
  *status = QM_OK;
  return fc;
}

MVoid fpaf_ReleaseLUTHidCascade(FaceCascade **cascade, MHandle mem) {
  if (!cascade || !*cascade) return;
  MVoid *p = *cascade;
  fpaf_afFree(&p, mem);
  *cascade = MNull;
}
