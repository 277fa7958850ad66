/*
 * face_detect_main.cpp - face_detect: the face engine's still-image
 * detection with a chosen model, for the face model report.
 *
 *   face_detect MODEL LIST OUT
 *
 * MODEL is a model table file or "builtin"; LIST names one PGM or PPM
 * image per line. Each image is searched by an engine made at the
 * image's own size with the largest face scale (the detection image is
 * the image itself), upright faces first, up to 16 faces; OUT gets one
 * line "IMAGE x y w h" per face found (x, y the top-left pixel).
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qmfpaf.h"
#include "face/engine/engine_internal.h"
#include "face/prep/layouts.h"
#include "tools/cascade_trainer/tool_files.h"


int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s MODEL|builtin LIST OUT\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> table;
  if (strcmp(argv[1], "builtin") != 0) {
    table = trainer::ReadFileBytes(argv[1]);
    if (table.empty()) {
      fprintf(stderr, "cannot read %s\n", argv[1]);
      return 2;
    }
  }
  FILE *list = fopen(argv[2], "r");
  FILE *out = fopen(argv[3], "w");
  if (!list || !out) {
    fprintf(stderr, "cannot open %s or %s\n", argv[2], argv[3]);
    return 2;
  }
  const MLong format = 17;
  const qm_face::PixelLayout *layout = qm_face::GetPixelLayout(format);
  char line[4096];
  int images = 0;
  while (fgets(line, sizeof line, list)) {
    std::string path = line;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty()) continue;
    trainer::Picture pic;
    if (!trainer::ReadPnm(path, &pic)) {
      fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    std::vector<MByte> bytes((size_t)pic.width * pic.height * 3);
    for (size_t i = 0; i < (size_t)pic.width * pic.height; ++i) {
      const uint8_t *s = &pic.px[i * pic.channels];
      bytes[3 * i + layout->rOff] = s[0];
      bytes[3 * i + layout->gOff] = s[pic.channels == 3 ? 1 : 0];
      bytes[3 * i + layout->bOff] = s[pic.channels == 3 ? 2 : 0];
    }
    FaceImageInfo info = {pic.width, pic.height, format, 3 * pic.width};
    FaceEngine *engine = nullptr;
    FaceResult result{};
    const MRESULT st = qm_face::InitialFaceEngineWithModel(
        nullptr, &info, &result, &engine, 3, 1000, 16, table.empty() ? nullptr : table.data(),
        (MDWord)table.size());
    if (st != QM_OK) {
      fprintf(stderr, "%s: engine refused (%d)\n", path.c_str(), (int)st);
      return 1;
    }
    QMFPAF_SetFaceOutPriority(engine, 2);
    if (QMFPAF_StillImageFaceDetection(nullptr, engine, bytes.data(), &result, &info, nullptr,
                                       nullptr, nullptr, nullptr) == 0)
      for (MLong i = 0; i < result.count; ++i) {
        const MLong *r = result.rects + 4 * i;
        fprintf(out, "%s %d %d %d %d\n", path.c_str(), (int)r[0], (int)r[1], (int)(r[2] + 1 - r[0]),
                (int)(r[3] + 1 - r[1]));
      }
    QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
    ++images;
  }
  fclose(list);
  fclose(out);
  fprintf(stderr, "%d images\n", images);
  return 0;
}
