/*
 * face_boost.cpp - one boosted face stage at a time.
 */
#include "tools/cascade_trainer/face_boost.h"

#include <algorithm>

namespace trainer {

namespace {

/* A feature's corners at every scale of the set (atlases of one scale
 * share their stride). */
struct FacePlaced {
  // Indexed by scale index. A scale with no atlas in the set keeps zeroed corners.
  SlotCorners corners[FACE_CASCADE_MAX_SCALES];
};

// Takes the stride from the first atlas of each scale, so one set of corners serves every sample
// of that scale. ValueOn then only adds the sample's position.
FacePlaced Place(const FaceFeature &f, const FaceSampleSet &set) {
  FacePlaced p = {};
  for (int k = 0; k < set.scaleCount(); ++k)
    for (const FaceAtlas &a : set.atlases())
      if (a.scale == k) {
        p.corners[k] = FaceFeatureCorners(f, set.Sigma(k), a.SumStride());
        break;
      }
  return p;
}

inline uint32_t ValueOn(const FaceFeature &f, const FacePlaced &p, const FaceSampleSet &set,
                        const FaceSample &s) {
  return FaceFeatureValue(f.type, p.corners[s.scale], set.atlases()[s.atlas].SumCells() + s.position);
}

// Multiplies as unsigned so that overflow wraps, giving the same 32-bit product that FaceBin forms
// before it adds the offset.
inline int32_t Product(uint32_t value, int32_t invDev) {
  return (int32_t)(value * (uint32_t)invDev);
}

FaceBinMap MapFor(const std::vector<int32_t> &products) {
  int64_t lo, hi;
  ProductRange(products, &lo, &hi);
  return FaceBinMapFor(lo, hi);
}

}  // namespace

// Uses the same corner, value and bin functions as training, so a sample lands in the bin its
// score was fitted on. The threshold is not read, which lets TrainFaceStage call this before
// setting it.
int64_t FaceStageSum(const FaceTrainedStage &stage, const FaceSampleSet &set, const FaceSample &s) {
  int64_t sum = 0;
  for (const FaceTrainedFeature &tf : stage.features) {
    const SlotCorners c =
        FaceFeatureCorners(tf.feature, set.Sigma(s.scale), set.atlases()[s.atlas].SumStride());
    const uint32_t v = FaceFeatureValue(tf.feature.type, c, set.atlases()[s.atlas].SumCells() + s.position);
    sum += tf.scores[FaceBin(v, s.invDev, tf.map)];
  }
  return sum;
}

// A sum equal to the threshold is a rejection, and a model without stages accepts every sample.
bool FaceCascadeAccepts(const FaceModel &m, const FaceSampleSet &set, const FaceSample &s) {
  for (const FaceTrainedStage &st : m.stages)
    if (FaceStageSum(st, set, s) <= st.threshold) return false;
  return true;
}

FaceTrainedStage TrainFaceStage(const FaceSampleSet &train, const FaceSampleSet &validation,
                                int featureCount, int type2, int stageIndex, const BoostOptions &o) {
  // The stage index is part of the seed, so each stage draws its own pool and a resumed run draws
  // the same one.
  std::mt19937_64 rng(o.seed * 0x9E3779B97F4A7C15ull + 0x5FACEull + (uint64_t)stageIndex);
  const std::vector<FaceSample> &samples = train.samples();
  std::vector<int> usable;
  // With a zero inverse deviation every product is 0 whatever the feature, so such a window cannot
  // help to choose one.
  for (int i = 0; i < (int)samples.size(); ++i)
    if (samples[i].invDev != 0) usable.push_back(i);
  const int n = (int)usable.size();
  std::vector<int8_t> label(n);
  for (int i = 0; i < n; ++i) label[i] = samples[usable[i]].label;

  /* The pool, types in turn; drawn serially so the seed alone fixes it. */
  std::vector<FaceFeature> pool;
  for (int c = 0; c < o.candidates; ++c) pool.push_back(RandomFaceFeature(rng, c % kTypes));
  const int P = (int)pool.size();
  std::vector<int> poolType(P);
  for (int c = 0; c < P; ++c) poolType[c] = pool[c].type;
  std::vector<FaceBinMap> maps(P);
  // One row of n bins per candidate. The size is computed as size_t because 20000 candidates on
  // 200000 samples would already overflow an int.
  std::vector<uint8_t> bins((size_t)P * n);
  // Each task writes only its own map and its own row of bins, so no lock is needed and the thread
  // count cannot change the result.
  ParallelFor(P, o.threads, [&](int c) {
    const FacePlaced p = Place(pool[c], train);
    std::vector<int32_t> products(n);
    for (int i = 0; i < n; ++i) {
      const FaceSample &s = samples[usable[i]];
      products[i] = Product(ValueOn(pool[c], p, train, s), s.invDev);
    }
    // The map needs the range of all products, hence a second pass to assign the bins.
    maps[c] = MapFor(products);
    for (int i = 0; i < n; ++i) {
      const FaceSample &s = samples[usable[i]];
      bins[(size_t)c * n + i] = (uint8_t)FaceBin(ValueOn(pool[c], p, train, s), s.invDev, maps[c]);
    }
  });

  FaceTrainedStage stage;
  for (const ChosenFeature &cf : BoostOnBins(bins, n, label, poolType, featureCount, type2, o)) {
    FaceTrainedFeature tf;
    tf.feature = pool[cf.candidate];
    tf.map = maps[cf.candidate];
    std::copy(cf.scores, cf.scores + kBins, tf.scores);
    stage.features.push_back(tf);
  }

  std::vector<int64_t> sums;
  // Flat faces are not skipped here, since FaceCascadeAccepts runs them through the stage too.
  for (const FaceSample &s : validation.samples())
    if (s.label > 0) sums.push_back(FaceStageSum(stage, validation, s));
  stage.threshold =
      StageThreshold(sums, o.stageHitRate, (int64_t)StageScoreLimit(featureCount) * featureCount);
  return stage;
}

}  // namespace trainer
