/*
 * face_table_edit_main.cpp - face_table_edit: a face model table cut to
 * its first stages, and stage thresholds raised, for models whose length
 * and last thresholds are chosen on validation pictures.
 *
 *   face_table_edit IN OUT [--stages N] [--raise S:D ...]
 *
 * --stages keeps the first N stages; each --raise S:D adds D to the
 * threshold of stage S (counted from 0 after the cut; negative D lowers
 * it), clamped to the stage's score bound. OUT must pass the validator.
 */
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/cascade_trainer/boost_rounds.h"
#include "tools/cascade_trainer/face_table.h"
#include "tools/cascade_trainer/model_check.h"
#include "tools/cascade_trainer/tool_files.h"

int main(int argc, char **argv) {
  if (argc < 3 || (argc - 3) % 2 != 0) {
    fprintf(stderr, "usage: %s IN OUT [--stages N] [--raise S:D ...]\n", argv[0]);
    return 2;
  }
  trainer::FaceModel m;
  if (!trainer::ReadFaceTable(trainer::ReadFileBytes(argv[1]), &m) || m.stages.empty()) {
    fprintf(stderr, "%s is not a face model table\n", argv[1]);
    return 1;
  }
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--stages") {
      const long n = strtol(v.c_str(), nullptr, 10);
      if (n < 1 || (size_t)n > m.stages.size()) {
        fprintf(stderr, "%s has %zu stages\n", argv[1], m.stages.size());
        return 2;
      }
      m.stages.resize((size_t)n);
    } else if (a == "--raise") {
      char *end = nullptr;
      const long s = strtol(v.c_str(), &end, 10);
      if (*end != ':' || s < 0 || (size_t)s >= m.stages.size()) {
        fprintf(stderr, "bad --raise %s\n", v.c_str());
        return 2;
      }
      trainer::FaceTrainedStage &st = m.stages[(size_t)s];
      const int f = (int)st.features.size();
      const int64_t bound = (int64_t)trainer::StageScoreLimit(f) * f;
      int64_t t = (int64_t)st.threshold + strtoll(end + 1, nullptr, 10);
      st.threshold = (int32_t)std::max(-bound, std::min(bound, t));
    } else {
      fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const std::vector<uint8_t> table = trainer::WriteFaceTable(m);
  const std::vector<std::string> problems = trainer::FaceTableProblems(table.data(), table.size(), 20);
  for (const std::string &p : problems) fprintf(stderr, "%s\n", p.c_str());
  if (!problems.empty() || !trainer::ReplaceFile(argv[2], table)) return 1;
  fprintf(stderr, "%s: %zu stages, %zu bytes\n", argv[2], m.stages.size(), table.size());
  return 0;
}
