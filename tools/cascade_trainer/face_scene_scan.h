/*
 * face_scene_scan.h - the upright window walk of the face engine's scans
 * over a grey image, with the mask open: positions on the scans' grid
 * (rows 2 pixels apart, columns 3, both sigma pixels above sigma 2), the
 * six-segment and edge pre-filters, the inverse deviation and the
 * classifier, all the library's own, on a cascade loaded from a model
 * table and prepared on this image's integral images. The trainer mines
 * its negatives with it; the report counts pre-filter passes with it.
 */
#ifndef TOOLS_CASCADE_TRAINER_FACE_SCENE_SCAN_H
#define TOOLS_CASCADE_TRAINER_FACE_SCENE_SCAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "face/core/af_image.h"
#include "face/core/af_memory.h"
#include "face/core/face_context.h"
#include "face/model/face_cascade.h"

namespace trainer {

struct GreyImage {
  int width = 0, height = 0;
  std::vector<uint8_t> px;
};

/* Reads a binary PGM (P5, 8-bit); false when it is not one. */
bool ReadPgm(const std::string &path, GreyImage *out);
/* The image mirrored left to right. */
GreyImage Mirrored(const GreyImage &g);
/* The image turned a quarter clockwise. */
GreyImage Turned(const GreyImage &g);

struct WindowHit {
  int x, y; /* top-left pixel */
};

struct ScanCounts {
  int64_t positions = 0; /* grid positions visited */
  int64_t sixSegment = 0; /* passed the six-segment test */
  int64_t edge = 0;       /* then the edge test */
  int64_t accepted = 0;   /* then the cascade (not flat) */
};

class SceneScanner {
 public:
  /* `table` empty: no stages (every window past the pre-filters is
   * accepted). */
  SceneScanner(const std::vector<uint8_t> &table, int scaleCount);
  ~SceneScanner();
  SceneScanner(const SceneScanner &) = delete;
  SceneScanner &operator=(const SceneScanner &) = delete;

  bool ok() const { return cascade_ != nullptr; }
  /* Takes an image (integral images, edge map, the cascade's tables). */
  bool Set(const GreyImage &g);
  /* Accepted windows at scale index k; `pass` 0..5 shifts the grid by
   * whole pixels (0..2 columns, 0..1 rows) so passes find other windows. */
  void Scan(int k, int pass, std::vector<WindowHit> *hits, ScanCounts *counts);
  int WindowSideAt(int k) const;

 private:
  void Release();
  std::vector<uint8_t> table_;
  bool stages_;
  int scaleCount_;
  double sigma_[FACE_CASCADE_MAX_SCALES];
  FaceCascade *cascade_ = nullptr;
  afMemManager *arena_ = nullptr;
  FaceEngineContext *ctx_ = nullptr;
};

}  // namespace trainer

#endif
