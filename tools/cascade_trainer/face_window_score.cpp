/*
 * face_window_score.cpp - framed windows scored by the library.
 */
#include "tools/cascade_trainer/face_window_score.h"

#include <cstring>

#include "face/model/window_prefilter.h"

namespace trainer {

// Counts how many windows of a finished sample set pass the six-segment test, the cascade, and
// both. Each atlas gets a freshly loaded cascade bound to its integral images and scale. Both
// tests run on every window, so neither count depends on the other, and totals are added to `out`
// without a reset. AddTileFile fills such a set from a packed tile file, and Finish must run
// before scoring.
bool ScoreFaceWindows(const std::vector<uint8_t> &table, const FaceSampleSet &set,
                      WindowShares *out) {
  for (size_t a = 0; a < set.atlases().size(); ++a) {
    const FaceAtlas &atlas = set.atlases()[a];
    FaceCascade *c =
        fpaf_LoadLUTHidCascade(MNull, table.data(), (MDWord)table.size(), set.scaleCount());
    if (!c) return false;
    fpaf_afInitialCascade(c, atlas.sum, atlas.sqSum);
    afSetImagesForHaarClassifierCascade(c, 0, set.Sigma(atlas.scale));
    MLong *points[SIXSEG_POINTS];
    PreCalculateSigFilter(points, set.Side(atlas.scale), atlas.sum);
    for (const FaceSample &s : set.samples()) {
      if (s.atlas != a) continue;
      WindowRecord w = {s.position, 0};
      ComputeInvVar(c, s.scale, &w, 1);
      MLong confidence = 0;
      const bool pass6 = afSixSeg1_feature(points, s.position) != 0;
      const bool accepted = runClassifier(c, &w, s.scale, &confidence) == 1;
      ++out->windows;
      out->sixSegment += pass6;
      out->cascade += accepted;
      out->both += pass6 && accepted;
    }
    fpaf_ReleaseLUTHidCascade(&c, MNull);
  }
  return true;
}

int AddTileFile(const std::vector<uint8_t> &file, int label, FaceSampleSet *set) {
  if (file.size() < 4 || memcmp(file.data(), "FTL1", 4) != 0) return 0;
  int added = 0;
  for (size_t p = 4; p + 3 <= file.size();) {
    const int side = file[p];
    // A record is 3 header bytes, the first being the side, then side * side pixels: 403 bytes for
    // side 20. A cut-off last record ends the reading.
    if (p + 3 + (size_t)side * side > file.size()) break;
    // A tile that fits no scale is skipped and not counted.
    for (int k = 0; k < set->scaleCount(); ++k)
      if (set->Side(k) == side) {
        set->Add(k, label, &file[p + 3]);
        ++added;
        break;
      }
    p += 3 + (size_t)side * side;
  }
  return added;
}

}  // namespace trainer
