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
#include <vector>

#include "tools/cascade_trainer/face_window_score.h"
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
  trainer::FaceSampleSet set(10);
  if (table.empty() || trainer::AddTileFile(trainer::ReadFileBytes(argv[2]), 1, &set) == 0) {
    fprintf(stderr, "cannot read the model or the tiles\n");
    return 2;
  }
  trainer::WindowShares w;
  if (!set.Finish() || !trainer::ScoreFaceWindows(table, set, &w)) {
    fprintf(stderr, "the library refuses the model or the tiles\n");
    return 1;
  }
  printf("windows %ld six-segment %.4f cascade %.4f both %.4f\n", w.windows,
         (double)w.sixSegment / w.windows, (double)w.cascade / w.windows,
         (double)w.both / w.windows);
  return 0;
}
