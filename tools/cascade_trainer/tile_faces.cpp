/*
 * tile_faces.cpp - face tiles, their padded frames, face boxes and bands.
 */
#include "tools/cascade_trainer/tile_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "smileblink/core/qaf_image.h"
#include "smileblink/detect/band_crop.h"
#include "smileblink/engine/face_bands.h"

namespace trainer {

namespace {

/* A binary PNM stack: the whole image, its width and its channel count. */
bool ReadPnm(const std::string &path, int *width, int *height, int *channels,
             std::vector<uint8_t> *px) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char magic[3] = {};
  int maxval = 0;
  // A maximum of 255 guarantees one byte per sample. The closing fgetc steps over the single white
  // space before the pixels, which must not be skipped as a run, since a pixel byte may itself
  // look like white space.
  const bool ok = fscanf(f, "%2s %d %d %d", magic, width, height, &maxval) == 4 && maxval == 255 &&
                  (strcmp(magic, "P5") == 0 || strcmp(magic, "P6") == 0) && fgetc(f) != EOF;
  *channels = magic[1] == '6' ? 3 : 1;
  if (ok) {
    px->resize((size_t)*width * *height * *channels);
    // A short file empties the buffer, and the final test turns that into a failure; callers never
    // see part of an image.
    if (fread(px->data(), 1, px->size(), f) != px->size()) px->clear();
  }
  fclose(f);
  return ok && !px->empty();
}

// Splits on tabs alone, so a cell may contain spaces. An empty last cell is not stored, which is
// one reason callers check a row's length before indexing it.
std::vector<std::vector<std::string>> ReadTsv(const std::string &path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// An unknown split name becomes kUnused, so a misspelt one keeps its tile out of training and
// held-out sets alike.
int SplitOf(const std::string &s) {
  return s == "train" ? kTrain : s == "validation" ? kValidation : s == "heldout" ? kHeldOut : kUnused;
}

// The detector's corners are inclusive, hence the + 1. Box {0, 0, 59, 59} against a square of side
// 60 at (30, 0) overlaps in 30 x 60 = 1800 and gives 1800 / (3600 + 3600 - 1800) = 0.33.
double Iou(const MLong a[4], double bx, double by, double side) {
  const double ax0 = a[0], ay0 = a[1], ax1 = a[2] + 1.0, ay1 = a[3] + 1.0;
  const double iw = std::min(ax1, bx + side) - std::max(ax0, bx);
  const double ih = std::min(ay1, by + side) - std::max(ay0, by);
  if (iw <= 0 || ih <= 0) return 0;
  const double inter = iw * ih;
  return inter / ((ax1 - ax0) * (ay1 - ay0) + side * side - inter);
}

// Resamples the band into a work image and copies it out row by row, because the image's rows may
// be longer than its width. The geometry is stored with the pixels so that frame points can later
// be mapped into this band. `out` is untouched on failure.
bool Cut(const TileFrame &f, const qsb::BandGeometry &g, CutBand *out) {
  if (g.bw < 1 || g.bh < 1) return false;
  afImage *work = qsb::qafCreateImage(qsb::kWorkWidth, g.workHeight, AF_DEPTH_8U, 1, nullptr);
  if (!work) return false;
  qsb::afCvtSizeColor(work, g.x0, g.y0, g.bw, g.bh, &f.frame, g.mirrored, g.orientation);
  out->g = g;
  out->pixels.resize((size_t)qsb::kWorkWidth * g.workHeight);
  for (MLong y = 0; y < g.workHeight; ++y)
    memcpy(&out->pixels[(size_t)y * qsb::kWorkWidth], work->data + (size_t)y * work->rowBytes,
           (size_t)qsb::kWorkWidth);
  qsb::qafReleaseImage(&work, nullptr);
  return true;
}

WorkBox BoxAround(const CutBand &b, double fx, double fy, double width, double aspect) {
  double wx, wy;
  FrameToWork(b.g, fx, fy, &wx, &wy);
  // The width follows the band's horizontal scale, but the height comes from the aspect in work
  // pixels, so the box keeps its shape even where the band is scaled differently in y.
  const double w = width * qsb::kWorkWidth / (double)b.g.bw, h = w * aspect;
  return {(float)(wx - w / 2), (float)(wy - h / 2), (float)w, (float)h};
}

}  // namespace

std::vector<FaceTile> ReadFaceTiles(const std::string &dir, TileSetId set) {
  std::vector<FaceTile> tiles;
  int w = 0, h = 0, ch = 0;
  std::vector<uint8_t> px;
  const bool genki = set == kGenki;
  if (!ReadPnm(dir + (genki ? "/genki64.ppm" : "/lfw64.pgm"), &w, &h, &ch, &px) || w != kTileSide)
    return tiles;
  const auto rows = ReadTsv(dir + (genki ? "/genki.tsv" : "/lfw.tsv"));
  // Tile k sits k * kTileSide rows down the stack, so reading stops at whichever ends first, the
  // table or the image.
  for (size_t k = 0; k < rows.size() && (int)(k + 1) * kTileSide <= h; ++k) {
    const auto &r = rows[k];
    // A short row is dropped, but k still counts it, so later rows stay matched to their own
    // tiles.
    if (r.size() < 4) continue;
    FaceTile t;
    t.set = set;
    t.index = (int)k;
    t.split = SplitOf(r[3]);
    if (genki) {
      t.smile = r[2] == "1" ? kPositiveClass : kNegativeClass;
    } else {
      t.smile = r[2] == "happiness" ? kPositiveClass : kNegativeClass;
      t.eyes = r.size() > 4 && r[4] == "1" ? kPositiveClass : kUnknownClass;
    }
    t.rgb.resize((size_t)kTileSide * kTileSide * 3);
    const uint8_t *src = &px[(size_t)k * kTileSide * kTileSide * ch];
    // A grey source repeats its one channel three times; a colour source is copied channel by
    // channel.
    for (int i = 0; i < kTileSide * kTileSide; ++i)
      for (int c = 0; c < 3; ++c) t.rgb[(size_t)3 * i + c] = src[(size_t)ch * i + (ch == 3 ? c : 0)];
    tiles.push_back(std::move(t));
  }
  return tiles;
}

std::vector<EyePatch> ReadEyePatches(const std::string &dataDir, const std::string &decodedDir) {
  std::vector<EyePatch> patches;
  int w = 0, h = 0, ch = 0;
  std::vector<uint8_t> px;
  if (!ReadPnm(dataDir + "/eyes/cew/cew24.pgm", &w, &h, &ch, &px) || w != 24 || ch != 1)
    return patches;
  const auto rows = ReadTsv(decodedDir + "/cew.tsv");
  for (const auto &r : rows) {
    if (r.size() < 4) continue;
    EyePatch p;
    p.index = atoi(r[0].c_str());
    // The patch number comes from the row's first cell, not from the row's position. A patch has
    // 24 x 24 = 576 bytes, so number 2 covers bytes 1152 to 1727.
    if ((p.index + 1) * 24 > h) continue;
    p.open = r[1] == "open";
    p.personsLeft = r[2] == "left";
    p.split = SplitOf(r[3]);
    p.grey.assign(px.begin() + (size_t)p.index * 576, px.begin() + (size_t)(p.index + 1) * 576);
    patches.push_back(std::move(p));
  }
  return patches;
}

// Any set other than kLfw gets the GENKI framing. The positions are in tile pixels, so the callers
// add kTilePad to reach frame coordinates.
const TileFraming &FramingOf(TileSetId set) {
  static const TileFraming kGenkiFraming = {19.89, 25.00, 43.61, 24.67, 32.17, 50.17, 23.94};
  static const TileFraming kLfwFraming = {20.83, 25.83, 43.45, 25.55, 32.50, 51.58, 22.75};
  return set == kLfw ? kLfwFraming : kGenkiFraming;
}

void MakeTileFrame(const FaceTile &tile, TileFrame *out) {
  out->rgb.resize((size_t)kFrameSide * kFrameSide * 3);
  for (int y = 0; y < kFrameSide; ++y) {
    // Clamping repeats the tile's outermost pixels through the padding, which avoids a hard edge
    // around the face.
    const int sy = std::min(std::max(y - kTilePad, 0), kTileSide - 1);
    for (int x = 0; x < kFrameSide; ++x) {
      const int sx = std::min(std::max(x - kTilePad, 0), kTileSide - 1);
      memcpy(&out->rgb[((size_t)y * kFrameSide + x) * 3], &tile.rgb[((size_t)sy * kTileSide + sx) * 3], 3);
    }
  }
  // The frame points into `out->rgb` and does not own the pixels, so that vector must stay alive
  // and keep its size while the frame is in use.
  DetectorFrame &f = out->frame;
  memset(&f, 0, sizeof f);
  f.width = f.height = kFrameSide;
  f.pixelFormat = 17;
  f.pitch = 3 * kFrameSide;
  f.pixels = out->rgb.data();
}

// Starts a new engine per call, so no detection depends on the tiles before it. `box` is written
// only when the result is true.
bool TileFaceFinder::Find(const TileFrame &f, MLong box[4]) {
  FaceImageInfo info = {kFrameSide, kFrameSide, 17, 3 * kFrameSide};
  FaceEngine *engine = nullptr;
  FaceResult result{};
  if (QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 1, 1000, 16) != 0) return false;
  bool found = false;
  if (QMFPAF_StillImageFaceDetection(nullptr, engine, f.rgb.data(), &result, &info, nullptr,
                                     nullptr, nullptr, nullptr) == 0 &&
      result.orientation == 1) {
    /* The tile's face square: its framing is a frontal detector's box. */
    const double sx = kTilePad + 2.0, sy = kTilePad + 1.6, side = 60.0;
    // Also serves as the lowest overlap accepted: a face under 0.3 is taken as something other
    // than the tile's subject. On a tie the later face wins.
    double best = 0.3;
    for (MLong i = 0; i < result.count; ++i) {
      const MLong *r = result.rects + 4 * i;
      const double iou = Iou(r, sx, sy, side);
      if (iou >= best) {
        best = iou;
        memcpy(box, r, 4 * sizeof(MLong));
        found = true;
      }
    }
  }
  QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
  return found;
}

// The band is laid out from the widened box, not from the face box itself. The orientation is
// fixed at 1, matching what TileFaceFinder accepts.
bool CutMouthBand(const TileFrame &f, const MLong face[4], CutBand *out) {
  MLong box[4];
  qsb::WidenFaceBox(face, 40, f.frame.width, f.frame.height, box);
  return Cut(f, qsb::MouthBand(box, 1, f.frame.width, f.frame.height), out);
}

bool CutEyeBand(const TileFrame &f, const MLong face[4], bool second, CutBand *out) {
  MLong box[4];
  qsb::WidenFaceBox(face, 28, f.frame.width, f.frame.height, box);
  return Cut(f, qsb::EyeBand(box, 1, second), out);
}

void FrameToWork(const qsb::BandGeometry &g, double fx, double fy, double *wx, double *wy) {
  *wx = (fx - g.x0) * qsb::kWorkWidth / (double)g.bw;
  *wy = (fy - g.y0) * g.workHeight / (double)g.bh;
  // Coordinates are continuous, with pixel edges at whole numbers, so the flip has no - 1: the
  // band's left edge, at 0, lands on kWorkWidth.
  if (g.mirrored) *wx = qsb::kWorkWidth - *wx;
}

// The box width is a multiple of the set's eye distance, so it scales with the face and not with
// the tile.
WorkBox MouthBoxOf(const CutBand &b, TileSetId set) {
  const TileFraming &m = FramingOf(set);
  return BoxAround(b, kTilePad + m.mouthX, kTilePad + m.mouthY, kMouthBoxWidth * m.eyeDistance,
                   14.0 / 20.0);
}

WorkBox EyeBoxOf(const CutBand &b, TileSetId set, bool second) {
  const TileFraming &m = FramingOf(set);
  const double x = second ? m.rightEyeX : m.leftEyeX, y = second ? m.rightEyeY : m.leftEyeY;
  return BoxAround(b, kTilePad + x, kTilePad + y, kEyeBoxWidth * m.eyeDistance, 12.0 / 19.0);
}

// Places a patch in a 72 x 65 band so that its eye lands on the centre of the median eye box, at a
// matching size. Left eyes are mirrored, which gives both sides the same orientation.
std::vector<uint8_t> SyntheticEyeBand(const EyePatch &p) {
  const WorkBox &median = kMedianEyeBox;
  const double eyeDistance = median.w / kEyeBoxWidth;
  const double s = 0.68 * eyeDistance / 24.0; /* work pixels per patch pixel */
  /* The patch's eye centre (data README), after mirroring a left eye. */
  const double ex = p.personsLeft ? 24.0 - 10.9 : 11.8, ey = p.personsLeft ? 12.7 : 12.5;
  const double cx = median.x + median.w / 2, cy = median.y + median.h / 2;
  std::vector<uint8_t> band((size_t)72 * 65);
  auto at = [&](int x, int y) {
    x = std::min(std::max(x, 0), 23);
    y = std::min(std::max(y, 0), 23);
    // The mirroring happens after the clamp, so the column is already within 0 to 23 when 23 - x
    // is taken.
    return (double)p.grey[(size_t)y * 24 + (p.personsLeft ? 23 - x : x)];
  };
  for (int v = 0; v < 65; ++v)
    for (int u = 0; u < 72; ++u) {
      // Maps backwards from band pixel to patch position, so no band pixel is left unfilled. The
      // half pixels convert between pixel centres and indices. One work pixel right of the centre,
      // with s = 0.5, moves two patch pixels.
      const double px = ex + (u + 0.5 - cx) / s - 0.5, py = ey + (v + 0.5 - cy) / s - 0.5;
      const int x0 = (int)std::floor(px), y0 = (int)std::floor(py);
      const double fx = px - x0, fy = py - y0;
      const double val = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                         fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
      band[(size_t)v * 72 + u] = (uint8_t)std::lround(std::min(255.0, std::max(0.0, val)));
    }
  return band;
}

// Item i goes to worker i % threads: with 5 items and 2 threads, worker 0 takes 0, 2 and 4. The
// worker number stays below the requested count, or below 1 when that was lower, so callers can
// index per-worker state by it without locks. An exception leaving `fn` ends the program.
void ForEachWorker(int n, int threads, const std::function<void(int, int)> &fn) {
  threads = std::max(1, std::min(threads, std::max(n, 1)));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = t; i < n; i += threads) fn(i, t);
    });
  // Joining before the return is required, since the threads hold references to `fn`, `n` and
  // `threads`; it also makes their results ready for the caller to read.
  for (std::thread &th : pool) th.join();
}

}  // namespace trainer
