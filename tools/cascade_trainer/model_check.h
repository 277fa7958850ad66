/*
 * model_check.h - the validator of trained models: the library's loader
 * must accept the model, and beyond that nothing in its arithmetic may
 * leave 32 bits at any scale the engine prepares.
 *
 * Both conventions (the face model's table and the smile and blink blobs)
 * are held to the same rules:
 *  - no stage can overflow: |threshold| + the sum of each feature's
 *    largest |score| < 2^31;
 *  - every rectangle inside the window and inside the variance window at
 *    every prepared scale, and weights small enough that |value x inverse
 *    deviation| < 2^29 (the weights sum to zero, so |value| <= |w|
 *    sqrt(n var), and the integer square root makes the inverse deviation
 *    at most sqrt(3 / var) x 2^27 for blobs, 2^28 for the face model);
 *  - bin offsets and scales for which the bin product cannot wrap for
 *    such values.
 */
#ifndef TOOLS_CASCADE_TRAINER_MODEL_CHECK_H
#define TOOLS_CASCADE_TRAINER_MODEL_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace trainer {

/* Problems of a blob at slots 0..slots-1 (empty: valid). */
std::vector<std::string> BlobProblems(const uint8_t *blob, size_t bytes, int slots);

/* Problems of a face model table at `scales` scales (empty: valid). */
std::vector<std::string> FaceTableProblems(const uint8_t *table, size_t bytes, int scales);

}  // namespace trainer

#endif
