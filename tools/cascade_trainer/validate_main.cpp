/*
 * validate_main.cpp - cascade_validate: checks a trained model file.
 *
 *   cascade_validate blob FILE SLOTS    a smile or blink blob
 *   cascade_validate face FILE SCALES   a face model table
 *
 * Prints each problem; exit status 0 when valid, 1 when refused, 2 on
 * bad arguments or an unreadable file.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/cascade_trainer/model_check.h"

int main(int argc, char **argv) {
  if (argc != 4 || (strcmp(argv[1], "blob") != 0 && strcmp(argv[1], "face") != 0)) {
    fprintf(stderr, "usage: %s blob|face FILE SLOTS|SCALES\n", argv[0]);
    return 2;
  }
  FILE *f = fopen(argv[2], "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", argv[2]);
    return 2;
  }
  std::vector<uint8_t> bytes;
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
  fclose(f);
  const int count = atoi(argv[3]);
  const std::vector<std::string> problems =
      strcmp(argv[1], "blob") == 0 ? trainer::BlobProblems(bytes.data(), bytes.size(), count)
                                   : trainer::FaceTableProblems(bytes.data(), bytes.size(), count);
  for (const std::string &p : problems) printf("%s\n", p.c_str());
  printf(problems.empty() ? "valid\n" : "REFUSED: %zu problems\n", problems.size());
  return problems.empty() ? 0 : 1;
}
