/*
 * face_window_score.h - how framed face windows fare with a model, window
 * by window, by the library's own code: the six-segment pre-filter, and
 * the cascade with the window's inverse deviation.
 */
#ifndef TOOLS_CASCADE_TRAINER_FACE_WINDOW_SCORE_H
#define TOOLS_CASCADE_TRAINER_FACE_WINDOW_SCORE_H

#include <cstdint>
#include <vector>

#include "tools/cascade_trainer/face_samples.h"

namespace trainer {

struct WindowShares {
  long windows = 0, sixSegment = 0, cascade = 0, both = 0;
};

/* The windows of `set` against the model table (loaded for the set's
 * scale count); false when the loader refuses the table. */
bool ScoreFaceWindows(const std::vector<uint8_t> &table, const FaceSampleSet &set,
                      WindowShares *out);

/* Adds the windows of a face_tiles.py tile file (FTL1) to `set` at the
 * scale index of their side (windows of other sides are skipped);
 * returns how many were added. */
int AddTileFile(const std::vector<uint8_t> &file, int label, FaceSampleSet *set);

}  // namespace trainer

#endif
