/*
 * blob_bands.h - the sample files of the smile and eye cascades: work
 * images (mouth bands 72 x 57, eye bands 72 x 65) as the engines cut them
 * from found faces, each with its tile's class, split and the object box
 * in work pixels; and the windows the engines' scans evaluate on such a
 * band at every scale slot.
 *
 * A window whose IoU with the band's object box is at least 0.5 shows the
 * object (a smiling mouth, an open eye) when the band's class is
 * positive, and is a negative on a negative-class band (a neutral mouth,
 * a closed eye); every other window of any band is a negative. Windows
 * near the box of a band of unknown class are not used.
 */
#ifndef TOOLS_CASCADE_TRAINER_BLOB_BANDS_H
#define TOOLS_CASCADE_TRAINER_BLOB_BANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cascade_trainer/tile_faces.h"

namespace trainer {

struct BandRecord {
  uint8_t set = 0, cls = kUnknownClass, split = kUnused, side = 0; /* side 1: band B */
  uint32_t index = 0;                                               /* tile or patch */
  WorkBox box = {0, 0, 0, 0};
  std::vector<uint8_t> pixels;
};

struct BandFile {
  int width = 72, height = 0;
  std::vector<BandRecord> bands;
};

bool WriteBandFile(const std::string &path, const BandFile &f);
bool ReadBandFile(const std::string &path, BandFile *f);

/* One window of a scan grid: slot, origin, scaled size. */
struct GridWindow {
  uint8_t slot, x, y, w, h;
};
/* The still smile scan's windows at slots 0..4 on a 72 x 57 band. */
std::vector<GridWindow> SmileGridWindows();
/* The eye search's windows on a 72 x 65 band: full passes at slots 4, 2,
 * 1 (every column), second looks at 5, 3, 0 on the origins of the full
 * pass before them. */
std::vector<GridWindow> EyeGridWindows();

double WindowIou(const GridWindow &w, const WorkBox &b);

/* What a window of a band is for training: 1 object, -1 negative, 0
 * unused. */
int WindowLabel(const BandRecord &band, const GridWindow &w);

}  // namespace trainer

#endif
