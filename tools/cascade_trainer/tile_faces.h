/*
 * tile_faces.h - the face tiles the smile and eye cascades learn from and
 * are measured on, as the engines meet them: each 64 x 64 tile padded by
 * edge replication into a frame, boxed by the face engine's built-in
 * model (a tile without a face box is skipped), and its mouth or eye
 * bands cut from that box as the smile and blink engines cut them.
 *
 * The tiles come from decode_sets.py's stacks (genki64.ppm, lfw64.pgm,
 * cew24.pgm) and label files, which carry each tile's split.
 */
#ifndef TOOLS_CASCADE_TRAINER_TILE_FACES_H
#define TOOLS_CASCADE_TRAINER_TILE_FACES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qmfpaf.h"
#include "qmsmileblink.h"
#include "smileblink/detect/detector_records.h"

namespace trainer {

enum TileSetId { kGenki = 0, kLfw = 1, kCew = 2 };
enum Split { kTrain = 0, kValidation = 1, kHeldOut = 2, kUnused = 3 };
/* A tile's class: smile / open eyes, neutral / closed eyes, not known. */
enum TileClass { kNegativeClass = 0, kPositiveClass = 1, kUnknownClass = 2 };

struct FaceTile {
  int set = kGenki;
  int index = 0;         /* tile number in its stack */
  int split = kUnused;
  int smile = kUnknownClass;
  int eyes = kUnknownClass;
  std::vector<uint8_t> rgb; /* 64 x 64 x 3 (grey sets in all channels) */
};

/* Reads a set's tiles from decode_sets.py's output folder; empty when the
 * files are missing. */
std::vector<FaceTile> ReadFaceTiles(const std::string &decodedDir, TileSetId set);

/* One CEW patch: 24 x 24 grey, the person's own eye side. */
struct EyePatch {
  int index = 0;
  int split = kUnused;
  int open = 0;
  bool personsLeft = false;
  std::vector<uint8_t> grey;
};
std::vector<EyePatch> ReadEyePatches(const std::string &dataDir, const std::string &decodedDir);

/* Where the set's median face lies in its tile (the data's framing table). */
struct TileFraming {
  double leftEyeX, leftEyeY, rightEyeX, rightEyeY; /* image left / right */
  double mouthX, mouthY;
  double eyeDistance;
};
const TileFraming &FramingOf(TileSetId set);

constexpr int kTileSide = 64;
constexpr int kTilePad = 48; /* the still search wants a 160-pixel side */
constexpr int kFrameSide = kTileSide + 2 * kTilePad;

/* A tile padded by edge replication into an R,G,B frame (code 17). */
struct TileFrame {
  std::vector<uint8_t> rgb;
  DetectorFrame frame;
};
void MakeTileFrame(const FaceTile &tile, TileFrame *out);

/* The face engine on tile frames. Each search runs on an engine of its
 * own: on one engine, a still search's rectangles are smoothed towards
 * the previous photo's, which would make a tile's box depend on the tiles
 * searched before it (and so on the thread count). */
class TileFaceFinder {
 public:
  /* The face box (inclusive l, t, r, b in frame pixels) the engine finds
   * over the tile: of its upright faces, the one overlapping the tile's
   * face square most (IoU at least 0.3). False: no face there. */
  bool Find(const TileFrame &f, MLong box[4]);
};

/* Band geometry and work pixels, cut as the engines cut them. */
struct CutBand {
  qsb::BandGeometry g;
  std::vector<uint8_t> pixels; /* 72 x workHeight */
};
bool CutMouthBand(const TileFrame &f, const MLong face[4], CutBand *out);
bool CutEyeBand(const TileFrame &f, const MLong face[4], bool second, CutBand *out);

/* A frame point in a band's work pixels (mirrored bands mirrored). */
void FrameToWork(const qsb::BandGeometry &g, double fx, double fy, double *wx, double *wy);

/* Object boxes in work pixels, from the set's median face: the mouth box
 * 1.4 eye distances wide (20 : 14), the eye box 0.5 wide (19 : 12). */
constexpr double kMouthBoxWidth = 1.4;
constexpr double kEyeBoxWidth = 0.5;
struct WorkBox {
  float x, y, w, h;
};
WorkBox MouthBoxOf(const CutBand &b, TileSetId set);
/* The eye that band A (second = false) or mirrored band B shows. */
WorkBox EyeBoxOf(const CutBand &b, TileSetId set, bool second);

/* The eye box of the median real eye band (blob_extract measured it on
 * the GENKI-4K and lfw-expressions bands and prints it again). */
constexpr WorkBox kMedianEyeBox = {6.84000015f, 13.2633333f, 47.8800011f, 30.2399998f};

/* A CEW patch as a 72 x 65 eye band by the one synthetic rule, open and
 * closed alike: the patch, mirrored when it shows the person's left eye,
 * scaled so that it spans 0.68 eye distances of the median band, its eye
 * on the median band's eye, the rest of the band repeating its edges. */
std::vector<uint8_t> SyntheticEyeBand(const EyePatch &p);

/* Runs fn(item, worker) for items 0..n-1 over `threads` workers; worker w
 * takes items w, w + threads, ... (results stored by item stay in item
 * order whatever the thread count). */
void ForEachWorker(int n, int threads, const std::function<void(int, int)> &fn);

}  // namespace trainer

#endif
