/*
 * extract_main.cpp - blob_extract: the sample files of the smile and eye
 * cascades.
 *
 *   blob_extract DATA_DIR DECODED_DIR OUT_DIR [THREADS]
 *
 * DECODED_DIR is decode_sets.py's output. Every GENKI-4K and
 * lfw-expressions tile is padded into a frame and boxed by the face
 * engine (tiles without a face box are skipped); its mouth band goes to
 * OUT_DIR/smile_bands.bin with the mouth box of the set's median face,
 * and its two eye bands (B mirrored) to OUT_DIR/eye_bands.bin with the eye
 * box. CEW patches enter the eye file by one synthetic-band rule, open
 * and closed alike: the patch, mirrored when it shows the person's left
 * eye, is scaled so that it spans 0.68 eye distances of the median band
 * and its eye lands on the median band's eye, the rest of the band
 * repeating the patch's edges.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/cascade_trainer/blob_bands.h"
#include "tools/cascade_trainer/tile_faces.h"

namespace {

using namespace trainer;

struct TileBands {
  bool found = false;
  CutBand mouth, eyeA, eyeB;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

/* The CEW patch's eye centre (image coordinates after mirroring a
 * person's-left patch): data README's measurement. */
void PatchEye(bool personsLeft, double *x, double *y) {
  *x = personsLeft ? 24.0 - 10.9 : 11.8;
  *y = personsLeft ? 12.7 : 12.5;
}

BandRecord SyntheticEyeBand(const EyePatch &p, const WorkBox &median) {
  BandRecord b;
  b.set = kCew;
  b.cls = p.open ? kPositiveClass : kNegativeClass;
  b.split = (uint8_t)p.split;
  b.side = p.personsLeft ? 1 : 0;
  b.index = (uint32_t)p.index;
  b.box = median;
  const double eyeDistance = median.w / kEyeBoxWidth;
  const double s = 0.68 * eyeDistance / 24.0; /* work pixels per patch pixel */
  double ex, ey;
  PatchEye(p.personsLeft, &ex, &ey);
  const double cx = median.x + median.w / 2, cy = median.y + median.h / 2;
  b.pixels.resize((size_t)72 * 65);
  auto at = [&](int x, int y) {
    x = std::min(std::max(x, 0), 23);
    y = std::min(std::max(y, 0), 23);
    return (double)p.grey[(size_t)y * 24 + (p.personsLeft ? 23 - x : x)];
  };
  for (int v = 0; v < 65; ++v)
    for (int u = 0; u < 72; ++u) {
      const double px = ex + (u + 0.5 - cx) / s - 0.5, py = ey + (v + 0.5 - cy) / s - 0.5;
      const int x0 = (int)std::floor(px), y0 = (int)std::floor(py);
      const double fx = px - x0, fy = py - y0;
      const double val = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                         fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
      b.pixels[(size_t)v * 72 + u] = (uint8_t)std::lround(std::min(255.0, std::max(0.0, val)));
    }
  return b;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s DATA_DIR DECODED_DIR OUT_DIR [THREADS]\n", argv[0]);
    return 2;
  }
  const std::string data = argv[1], decoded = argv[2], out = argv[3];
  const int threads = argc > 4 ? std::max(1, atoi(argv[4])) : 1;
  BandFile smile, eye;
  smile.height = 57;
  eye.height = 65;
  std::vector<double> eyeX, eyeY, eyeW;
  for (TileSetId set : {kGenki, kLfw}) {
    const std::vector<FaceTile> tiles = ReadFaceTiles(decoded, set);
    if (tiles.empty()) {
      fprintf(stderr, "no tiles of set %d in %s (run decode_sets.py)\n", (int)set, decoded.c_str());
      return 1;
    }
    std::vector<TileBands> cut(tiles.size());
    std::vector<TileFaceFinder> finders(threads);
    ForEachWorker((int)tiles.size(), threads, [&](int i, int w) {
      if (tiles[i].split == kUnused) return;
      TileFrame f;
      MakeTileFrame(tiles[i], &f);
      MLong face[4];
      if (!finders[w].Find(f, face)) return;
      TileBands &b = cut[i];
      b.found = CutMouthBand(f, face, &b.mouth) && CutEyeBand(f, face, false, &b.eyeA) &&
                CutEyeBand(f, face, true, &b.eyeB);
    });
    int found = 0, used = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
      const FaceTile &t = tiles[i];
      if (t.split == kUnused) continue;
      ++used;
      if (!cut[i].found) continue;
      ++found;
      BandRecord m;
      m.set = (uint8_t)set, m.cls = (uint8_t)t.smile, m.split = (uint8_t)t.split;
      m.index = (uint32_t)t.index;
      m.box = MouthBoxOf(cut[i].mouth, set);
      m.pixels = cut[i].mouth.pixels;
      smile.bands.push_back(std::move(m));
      for (int side = 0; side < 2; ++side) {
        const CutBand &c = side ? cut[i].eyeB : cut[i].eyeA;
        BandRecord e;
        e.set = (uint8_t)set, e.cls = (uint8_t)t.eyes, e.split = (uint8_t)t.split;
        e.side = (uint8_t)side;
        e.index = (uint32_t)t.index;
        e.box = EyeBoxOf(c, set, side == 1);
        e.pixels = c.pixels;
        eyeX.push_back(e.box.x + e.box.w / 2);
        eyeY.push_back(e.box.y + e.box.h / 2);
        eyeW.push_back(e.box.w);
        eye.bands.push_back(std::move(e));
      }
    }
    printf("set %s: %d tiles in splits, %d boxed by the face engine (%.1f %%)\n",
           set == kGenki ? "genki4k" : "lfw-expressions", used, found, 100.0 * found / std::max(used, 1));
  }
  const double w = Median(eyeW), h = w * 12.0 / 19.0;
  const WorkBox median = {(float)(Median(eyeX) - w / 2), (float)(Median(eyeY) - h / 2), (float)w,
                          (float)h};
  printf("median eye box in the eye band: centre (%.2f, %.2f), %.2f x %.2f\n", Median(eyeX),
         Median(eyeY), w, h);
  const std::vector<EyePatch> patches = ReadEyePatches(data, decoded);
  for (const EyePatch &p : patches)
    if (p.split != kUnused) eye.bands.push_back(SyntheticEyeBand(p, median));
  printf("cew: %zu patches as synthetic bands\n", patches.size());
  for (const BandFile *f : {&smile, &eye}) {
    int counts[3][3] = {};
    for (const BandRecord &b : f->bands) counts[b.split][b.cls]++;
    printf("%s bands: train %d/%d/%d, validation %d/%d/%d, held out %d/%d/%d (positive/negative/unknown class)\n",
           f == &smile ? "smile" : "eye", counts[0][1], counts[0][0], counts[0][2], counts[1][1],
           counts[1][0], counts[1][2], counts[2][1], counts[2][0], counts[2][2]);
  }
  if (!WriteBandFile(out + "/smile_bands.bin", smile) || !WriteBandFile(out + "/eye_bands.bin", eye)) {
    fprintf(stderr, "cannot write the band files in %s\n", out.c_str());
    return 1;
  }
  return 0;
}
