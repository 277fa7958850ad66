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
 * and closed alike (SyntheticEyeBand), on the median eye band this run
 * measures again.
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
  printf("median eye box in the eye band: (%.9g, %.9g) %.9g x %.9g; the synthetic bands use "
         "(%.9g, %.9g) %.9g x %.9g\n",
         (float)(Median(eyeX) - w / 2), (float)(Median(eyeY) - h / 2), (float)w, (float)h,
         kMedianEyeBox.x, kMedianEyeBox.y, kMedianEyeBox.w, kMedianEyeBox.h);
  const std::vector<EyePatch> patches = ReadEyePatches(data, decoded);
  for (const EyePatch &p : patches) {
    if (p.split == kUnused) continue;
    BandRecord b;
    b.set = kCew;
    b.cls = p.open ? kPositiveClass : kNegativeClass;
    b.split = (uint8_t)p.split;
    b.side = p.personsLeft ? 1 : 0;
    b.index = (uint32_t)p.index;
    b.box = kMedianEyeBox;
    b.pixels = SyntheticEyeBand(p);
    eye.bands.push_back(std::move(b));
  }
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
