/*
 * face_table.h - a trained face cascade and its model table bytes (both
 * ways: checkpoints resume from tables), and the built-in model's shape:
 * 12 stages of 3 to 57 features, 49 of type 2, 22,197 words.
 */
#ifndef TOOLS_CASCADE_TRAINER_FACE_TABLE_H
#define TOOLS_CASCADE_TRAINER_FACE_TABLE_H

#include <cstdint>
#include <vector>

#include "tools/cascade_trainer/face_features.h"

namespace trainer {

struct FaceTrainedFeature {
  FaceFeature feature;
  FaceBinMap map; /* as the cascade keeps it */
  int32_t scores[kBins];
};

struct FaceTrainedStage {
  int32_t threshold = 0; /* as the cascade keeps it: passes when the sum exceeds it */
  std::vector<FaceTrainedFeature> features; /* in the order boosting chose them */
};

struct FaceModel {
  std::vector<FaceTrainedStage> stages;
};

/* Stage shape of the built-in model's format: feature counts and type-2
 * counts per stage. */
constexpr int kFaceStages = 12;
extern const int kFaceStageFeatures[kFaceStages];
extern const int kFaceStageType2[kFaceStages];

/* The model table: each stage's features grouped by type (in boosting
 * order within a type), thresholds stored plus 358, offsets stored as
 * 8192 minus the kept one. */
std::vector<uint8_t> WriteFaceTable(const FaceModel &m);
/* The cascade of a table (a checkpoint, or any table of the format);
 * false when the bytes are not a whole table. */
bool ReadFaceTable(const std::vector<uint8_t> &table, FaceModel *out);

}  // namespace trainer

#endif
