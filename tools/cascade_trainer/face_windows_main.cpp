/*
 * face_windows_main.cpp - face_windows: how framed face windows fare
 * with a model, window by window, for the face model report.
 *
 *   face_windows MODEL TILES
 *
 * MODEL is a model table file or "builtin"; TILES a face_tiles.py tile
 * file. Each window is evaluated at its own scale (window sides 20 to 41
 * of a 10-scale ladder) by the library: the six-segment pre-filter, and
 * the cascade with its inverse deviation. Prints the windows, the share
 * passing the six-segment test, the share the cascade accepts, and the
 * share passing both.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "face/model/window_prefilter.h"
#include "tools/cascade_trainer/face_samples.h"
#include "tools/cascade_trainer/tool_files.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s MODEL|builtin TILES\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> table;
  if (strcmp(argv[1], "builtin") == 0) {
    MDWord bytes = 0;
    const MByte *t = fpaf_BuiltinFaceModelTable(&bytes);
    table.assign(t, t + bytes);
  } else {
    table = trainer::ReadFileBytes(argv[1]);
  }
  const std::vector<uint8_t> tiles = trainer::ReadFileBytes(argv[2]);
  if (table.empty() || tiles.size() < 4 || memcmp(tiles.data(), "FTL1", 4) != 0) {
    fprintf(stderr, "cannot read the model or the tiles\n");
    return 2;
  }
  const int scales = 10;
  trainer::FaceSampleSet set(scales);
  for (size_t p = 4; p + 3 <= tiles.size();) {
    const int side = tiles[p];
    if (p + 3 + (size_t)side * side > tiles.size()) break;
    for (int k = 0; k < scales; ++k)
      if (set.Side(k) == side) set.Add(k, 1, &tiles[p + 3]);
    p += 3 + (size_t)side * side;
  }
  if (!set.Finish()) return 1;
  long n = 0, six = 0, cascade = 0, both = 0;
  for (size_t a = 0; a < set.atlases().size(); ++a) {
    const trainer::FaceAtlas &atlas = set.atlases()[a];
    FaceCascade *c = fpaf_LoadLUTHidCascade(MNull, table.data(), (MDWord)table.size(), scales);
    if (!c) {
      fprintf(stderr, "the loader refuses the model\n");
      return 1;
    }
    fpaf_afInitialCascade(c, atlas.sum, atlas.sqSum);
    afSetImagesForHaarClassifierCascade(c, 0, set.Sigma(atlas.scale));
    MLong *points[SIXSEG_POINTS];
    PreCalculateSigFilter(points, set.Side(atlas.scale), atlas.sum);
    for (const trainer::FaceSample &s : set.samples()) {
      if (s.atlas != a) continue;
      WindowRecord w = {s.position, 0};
      ComputeInvVar(c, s.scale, &w, 1);
      MLong confidence = 0;
      const bool pass6 = afSixSeg1_feature(points, s.position) != 0;
      const bool accepted = runClassifier(c, &w, s.scale, &confidence) == 1;
      ++n;
      six += pass6;
      cascade += accepted;
      both += pass6 && accepted;
    }
    fpaf_ReleaseLUTHidCascade(&c, MNull);
  }
  printf("windows %ld six-segment %.4f cascade %.4f both %.4f\n", n, (double)six / n,
         (double)cascade / n, (double)both / n);
  return 0;
}
