/*
 * cascade_eval.cpp - the classifier: a window's inverse deviation, the
 * stage sums of its features and the stage loop.
 *
 * Everything is 32-bit integer arithmetic except the variance (64-bit).
 * Integral sums and the binning product wrap as 32-bit values; that is
 * done on unsigned words and cast back, so it is defined. The loader
 * bounds every stage's scores, so stage sums and their distance to the
 * threshold never wrap.
 */
#include "face/model/face_cascade.h"

#include "face/core/af_transform.h"

namespace {

/* Weight of the second rectangle (value = w * I(second) - I(whole)). */
const MUInt32 kSecondWeight[FACE_CASCADE_TYPES] = {2, 3, 2, 1, 3, 4};

// The offsets in c are relative to the window, so one corner table serves all positions at a
// scale.
inline MUInt32 RectSum(const MLong *base, const MLong *c) {
  return (MUInt32)base[c[0]] - (MUInt32)base[c[1]] - (MUInt32)base[c[2]] + (MUInt32)base[c[3]];
}

inline MLong BinScore(const FaceBinMap &map, const MLong *scores, MUInt32 value,
                      MLong invDeviation) {
  MLong t = (MLong)((MUInt32)map.offset + value * (MUInt32)invDeviation);
  // Rounds to the nearest bin: a product of 3 << 20 stands for 1.5 bins and gives 2. Values beyond
  // either end use the outermost bin.
  MLong bin = (map.scale * (t >> 14) + (1 << 20)) >> 21;
  if (bin < 0) bin = 0;
  if (bin > FACE_CASCADE_BINS - 1) bin = FACE_CASCADE_BINS - 1;
  return scores[bin];
}

/* The stage sum; `type2Sign` is 1 upright and (MUInt32)-1 in the turned
 * tables. */
MLong StageSum(const FaceCascadeStage *stage, const MLong *corners, MLong invDeviation,
               MLong position, MUInt32 type2Sign) {
  const MLong *base = stage->sumData + position;
  const FaceBinMap *maps = stage->binMaps;
  const MLong *scores = stage->scoreTables;
  MUInt32 sum = 0;
  // The three cursors run on across types, so the stage's tables must list features in type order,
  // 0 to 5, with 12 corner offsets for type 2 and 8 for the others.
  for (MLong ty = 0; ty < FACE_CASCADE_TYPES; ++ty) {
    MLong n = stage->typeCounts[ty];
    MUInt32 w = kSecondWeight[ty];
    if (ty == 2) {
      for (MLong i = 0; i < n; ++i, corners += 12, ++maps, scores += FACE_CASCADE_BINS) {
        // When the whole consists of four equal quarters, v is the pair at +4 and +8 minus the
        // other pair, so a sign of -1 exchanges the two diagonals.
        MUInt32 v = w * (RectSum(base, corners + 4) + RectSum(base, corners + 8)) -
                    RectSum(base, corners);
        sum += (MUInt32)BinScore(*maps, scores, v * type2Sign, invDeviation);
      }
    } else {
      for (MLong i = 0; i < n; ++i, corners += 8, ++maps, scores += FACE_CASCADE_BINS) {
        // The weights cancel even brightness: for type 1 with 50 in each third, 3 * 50 - 150 = 0.
        MUInt32 v = w * RectSum(base, corners + 4) - RectSum(base, corners);
        sum += (MUInt32)BinScore(*maps, scores, v, invDeviation);
      }
    }
  }
  return (MLong)sum;
}

// Returns 1 when the stages all pass and -i when stage i rejects. A rejection by stage 0 therefore
// gives 0, just like bad arguments or missing sums, and only a positive result means acceptance.
MLong RunStages(const FaceCascade *cascade, const WindowRecord *window, MLong k, MLong table,
                MLong *confidence) {
  MLong conf = 0;
  if (!cascade || !window || k < 0 || k >= cascade->scaleCount) {
    if (confidence) *confidence = 0;
    return 0;
  }
  MLong stages = cascade->stageCount;
  if (stages > cascade->loadedStageCount) stages = cascade->loadedStageCount;
  MUInt32 sign = table == 0 ? 1u : (MUInt32)-1;
  for (MLong i = 0; i < stages; ++i) {
    const FaceCascadeStage *st = &cascade->stages[i];
    if (!st->sumData) {
      conf = 0;
      if (confidence) *confidence = conf;
      return 0;
    }
    MLong margin = StageSum(st, st->cornerTables[table][k], window->invDeviation,
                            window->position, sign) - st->threshold;
    // Reaching the threshold exactly still rejects. The confidence keeps what the earlier stages
    // added.
    if (margin <= 0) {
      if (confidence) *confidence = conf;
      return -i;
    }
    // A margin of 5000 adds 4; one below 1024 adds nothing, so a window can pass with confidence
    // 0.
    conf += margin >> 10;
  }
  if (confidence) *confidence = conf;
  return 1;
}

}  // namespace

// Must run before the classifiers, which read invDeviation from the same records. An early return
// leaves the records as they were.
MVoid ComputeInvVar(const FaceCascade *cascade, MLong k, WindowRecord *windows, MLong count) {
  if (!cascade || !windows || count < 1 || k < 0 || k >= cascade->scaleCount) return;
  const MByte *const *vc = cascade->varianceCorners;
  if (!vc[0] || !vc[4]) return;
  bool sq64 = (cascade->sqSumHeader.type & AF_MAT_TYPE_MASK) == AF_64S;
  MInt64 n = cascade->windowArea[k];
  for (MLong i = 0; i < count; ++i) {
    MLong p = windows[i].position;
    MLong s = (MLong)((MUInt32)((const MLong *)vc[4])[p] - (MUInt32)((const MLong *)vc[5])[p] -
                      (MUInt32)((const MLong *)vc[6])[p] + (MUInt32)((const MLong *)vc[7])[p]);
    MInt64 q;
    if (sq64) {
      q = (MInt64)((MUInt64)((const MInt64 *)vc[0])[p] - (MUInt64)((const MInt64 *)vc[1])[p] -
                   (MUInt64)((const MInt64 *)vc[2])[p] + (MUInt64)((const MInt64 *)vc[3])[p]);
    } else {
      // The wrapped difference is exact while the window's true square sum fits 31 bits, which for
      // 8-bit pixels holds up to 33025 pixels.
      q = (MLong)((MUInt32)((const MLong *)vc[0])[p] - (MUInt32)((const MLong *)vc[1])[p] -
                  (MUInt32)((const MLong *)vc[2])[p] + (MUInt32)((const MLong *)vc[3])[p]);
    }
    // This is the variance times n squared. With 400 pixels, half 100 and half 110, s is 42000, q
    // 4420000 and d 4000000; a root of 2000 gives an inverse of 134217.
    MInt64 d = (MInt64)((MUInt64)n * (MUInt64)q - (MUInt64)((MInt64)s * s));
    MLong inv;
    if (d == 0) {
      // A flat window has no deviation to divide by; with 0, each feature's bin depends on its
      // map's offset alone.
      inv = 0;
    } else if (d > 0 && d < ((MInt64)1 << 31)) {
      inv = (MLong)((1 << 28) / affastSqrt((MLong)d));
    } else {
      inv = (MLong)((MUInt32)(1u << 28) / afSqrt64((MUInt64)d));
    }
    windows[i].invDeviation = inv;
  }
}

MLong afComputeStageSum(const FaceCascadeStage *stage, const MLong *cornerTable,
                        MLong invDeviation, MLong position) {
  return StageSum(stage, cornerTable, invDeviation, position, 1u);
}

MLong afComputeStageSum23(const FaceCascadeStage *stage, const MLong *cornerTable,
                          MLong invDeviation, MLong position) {
  return StageSum(stage, cornerTable, invDeviation, position, (MUInt32)-1);
}

MLong runClassifier(const FaceCascade *cascade, const WindowRecord *window, MLong k,
                    MLong *confidence) {
  return RunStages(cascade, window, k, 0, confidence);
}

MLong runClassifier23(const FaceCascade *cascade, const WindowRecord *window, MLong k,
                      MLong orientation, MLong *confidence) {
  // Orientations 2 and 3 use corner tables 1 and 2; table 0 is the upright one, which
  // runClassifier uses.
  if (orientation != 2 && orientation != 3) {
    if (confidence) *confidence = 0;
    return 0;
  }
  return RunStages(cascade, window, k, orientation - 1, confidence);
}
