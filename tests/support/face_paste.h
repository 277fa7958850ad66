/*
 * face_paste.h - grey test scenes with faces of the face data pasted in,
 * made at test time (the data is never copied into the project).
 *
 * Faces come from the Caltech WebFaces tiles (36 x 36 grey, with hand-marked
 * eyes); a face's box is framed as the frontal cascade frames the faces it
 * finds: a square of 2.5 eye distances centred 0.29 eye distances below the
 * eyes' midpoint. Scenes are face-free photographs of the data's scene set,
 * converted to PGM when the build is configured (they need ffmpeg); they
 * are cropped and resized to the detection size.
 */
#ifndef TESTS_SUPPORT_FACE_PASTE_H
#define TESTS_SUPPORT_FACE_PASTE_H

#include <stdio.h>

#include <string>
#include <vector>

#include "qmcomdef.h"

namespace facepaste {

struct Grey {
  MLong width = 0, height = 0;
  std::vector<MByte> px;
  MByte &At(MLong x, MLong y) { return px[(size_t)y * width + x]; }
  MByte At(MLong x, MLong y) const { return px[(size_t)y * width + x]; }
};

/* Opens a binary PGM (P5) with maxval 255 (with `colour` given, a PPM, P6,
 * too: *colour says which) and reads its header, leaving the file at the
 * pixels; null when missing or not of that form. */
FILE *OpenPnm(const std::string &path, long *w, long *h, bool *colour);

/* A binary 8-bit PGM file; false when missing or not of that form. */
bool ReadPgm(const std::string &path, Grey *out);

/* The centre of `src` cropped to the aspect of width x height and resized
 * to it by area averaging. */
void CropResize(const Grey &src, MLong width, MLong height, Grey *out);

/* Pastes a tile of tw x th pixels of `channels` bytes each (rows without
 * padding) at z picture pixels per tile pixel with its top-left corner at
 * (ox, oy): bilinear resampling, clipped to the picture of pw x ph pixels
 * of the same form. */
void PasteTile(const MByte *tile, MLong tw, MLong th, int channels, double ox, double oy,
               double z, MByte *picture, MLong pw, MLong ph);

/* The face data folder (QM_DATA_DIR). */
std::string DataDir();

struct DataFace {
  Grey tile;
  double leftEyeX, leftEyeY, rightEyeX, rightEyeY;
  /* The face box in tile pixels: top-left corner and side. */
  double BoxX() const;
  double BoxY() const;
  double BoxSide() const;
};

/* Caltech tiles by index; empty when the data is absent. */
std::vector<DataFace> LoadCaltechFaces(const std::vector<MLong> &tiles);

/* A scene of the configured set (by file stem, e.g. "urban100/img_001"),
 * its centre cropped to the aspect of width x height and resized to it with
 * area averaging; false when it was not converted. */
bool LoadScene(const std::string &stem, MLong width, MLong height, Grey *out);
/* The text to skip a test with when the scenes or faces are missing. */
std::string MissingDataMessage();

/* Pastes the face so that its box covers the square at (x, y) of the given
 * side in the scene (bilinear resampling of the whole tile, clipped to the
 * scene). */
void PasteFace(Grey *scene, const DataFace &face, double x, double y, double side);

}  // namespace facepaste

#endif /* TESTS_SUPPORT_FACE_PASTE_H */
