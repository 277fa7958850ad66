/*
 * engine_scenes.h - colour test frames for the face engine's end-to-end
 * tests: face-free scenes with GENKI-4K faces pasted in, written in any of
 * the engine's camera pixel layouts.
 *
 * The data is decoded into the build tree when the build is configured
 * (tests/face/engine_data/extra.cmake); the names come from
 * tests/face/fixtures/engine/data_picks.txt. The project holds no data.
 */
#ifndef TESTS_SUPPORT_ENGINE_SCENES_H
#define TESTS_SUPPORT_ENGINE_SCENES_H

#include <string>
#include <vector>

#include "qmcomdef.h"

namespace enginetest {

/* An RGB picture, three bytes per pixel, rows without padding. */
struct Rgb {
  MLong width = 0, height = 0;
  std::vector<MByte> px;
  MByte *At(MLong x, MLong y) { return &px[((size_t)y * width + x) * 3]; }
  const MByte *At(MLong x, MLong y) const { return &px[((size_t)y * width + x) * 3]; }
};

/* A square in picture pixels. */
struct Box {
  double x, y, side;
};

/* Intersection over union of an inclusive rectangle (left, top, right,
 * bottom) and a box. */
double Iou(const MLong rect[4], const Box &box);

/* The decoded data; `ok` is false (and `missing` says what is missing)
 * when the data or its decoding at configure time is absent. */
struct Data {
  bool ok = false;
  std::string missing;
  std::vector<std::string> scenes;  /* file stems in the decoded folder */
  std::vector<Rgb> faces;           /* 64 x 64 GENKI-4K tiles */
};
const Data &LoadData();

/* The face box of a GENKI tile: the set's framing, which is OpenCV's frontal
 * detector's box; on pasted tiles that detector frames the face at
 * (2.0, 1.6), side 60.0 (tools/face_engine/genki_framing.py). */
Box TileFaceBox();

/* A scene's centre cropped to the aspect of width x height and resized to
 * it by area averaging (grey in all three channels). */
Rgb SceneAt(const std::string &stem, MLong width, MLong height);

/* Reads a binary PPM (P6) or PGM (P5, returned as grey RGB). */
bool ReadPnm(const std::string &path, Rgb *out);

/* The decoded-data folder. */
std::string DecodedDir();

/* Pastes a face tile, turned by `quarterTurns` counter-clockwise quarter
 * turns (1: the head towards the picture's left edge, 2: upside down, 3:
 * towards the right edge), so that its face box covers `box` (bilinear
 * resampling, clipped to the picture). */
void PasteFace(Rgb *picture, const Rgb &tile, const Box &box, int quarterTurns);

/* The picture as a frame of the pixel-format code at `pitch` (0: the
 * tightest pitch of the layout): bytes of the whole frame, chroma planes
 * included. YUV layouts take full-range BT.601 YCbCr, chroma averaged over
 * the pixels it covers. */
std::vector<MByte> ToLayout(const Rgb &picture, MLong format, MLong pitch = 0);
/* The tightest pitch of a layout (bytes of one row, or the luma row). */
MLong TightPitch(MLong format, MLong width);

/* Quarter turns of the face for an engine orientation: 1 upright, 2 the
 * head towards the left edge, 3 towards the right edge, 4 upside down. */
int QuarterTurnsFor(MLong orientation);

}  // namespace enginetest

#endif /* TESTS_SUPPORT_ENGINE_SCENES_H */
