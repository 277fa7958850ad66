/*
 * blob_io.h - a trained cascade as blob bytes, and the shapes of the
 * engines' six blobs (header words, stage feature counts, type-2 total).
 */
#ifndef TOOLS_CASCADE_TRAINER_BLOB_IO_H
#define TOOLS_CASCADE_TRAINER_BLOB_IO_H

#include <cstdint>
#include <vector>

#include "tools/cascade_trainer/blob_boost.h"

namespace trainer {

struct BlobShape {
  const char *name;
  int32_t header[6]; /* size word, stages, base scales, bytes per scale, width, height */
  std::vector<int> stageFeatures;
  int type2;
  int slots; /* slots the engine prepares */
};

/* The shape of a named blob (cascEye, cascSmile26, ...), or null. */
const BlobShape *FindBlobShape(const char *name);

/* The blob of a cascade: header words as given (bytes per scale is
 * recomputed from the features), each stage's features grouped by type
 * in the order boosting chose them. */
std::vector<uint8_t> WriteBlob(const TrainedCascade &c, const int32_t header[6]);
/* The cascade of a blob this writer made (a checkpoint); false when the
 * bytes are not a whole blob. */
bool ReadBlob(const std::vector<uint8_t> &blob, TrainedCascade *out);

}  // namespace trainer

#endif
