/*
 * blob_bands.cpp - band sample files and the scans' window grids.
 */
#include "tools/cascade_trainer/blob_bands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "smileblink/engine/scan_common.h"

namespace trainer {

namespace {

const char kMagic[8] = {'Q', 'M', 'B', 'A', 'N', 'D', '0', '1'};

// Writes the low byte first whatever the host's byte order, so 72 becomes the bytes 48 00 00 00 in
// hex. Get32 is its exact inverse.
void Put32(FILE *f, uint32_t v) {
  const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  fwrite(b, 1, 4, f);
}

bool Get32(FILE *f, uint32_t *v) {
  uint8_t b[4];
  if (fread(b, 1, 4, f) != 4) return false;
  *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return true;
}

// Stores the float's bit pattern through memcpy, so GetFloat restores the value exactly.
void PutFloat(FILE *f, float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  Put32(f, u);
}

bool GetFloat(FILE *f, float *v) {
  uint32_t u;
  if (!Get32(f, &u)) return false;
  memcpy(v, &u, 4);
  return true;
}

}  // namespace

// Every record's pixels must hold width * height bytes, as that many are written whatever the
// vector's size.
bool WriteBandFile(const std::string &path, const BandFile &bf) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fwrite(kMagic, 1, 8, f);
  Put32(f, (uint32_t)bf.width);
  Put32(f, (uint32_t)bf.height);
  Put32(f, (uint32_t)bf.bands.size());
  for (const BandRecord &b : bf.bands) {
    // A record is 24 bytes (four single bytes, the index, four floats) followed by the pixels: a
    // 72 x 57 band takes 24 + 4104 = 4128 bytes. ReadBandFile relies on this same order.
    const uint8_t head[4] = {b.set, b.cls, b.split, b.side};
    fwrite(head, 1, 4, f);
    Put32(f, b.index);
    PutFloat(f, b.box.x), PutFloat(f, b.box.y), PutFloat(f, b.box.w), PutFloat(f, b.box.h);
    fwrite(b.pixels.data(), 1, (size_t)bf.width * bf.height, f);
  }
  return fclose(f) == 0;
}

bool ReadBandFile(const std::string &path, BandFile *bf) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char magic[8];
  uint32_t w = 0, h = 0, n = 0;
  // The checks run in order and stop at the first failure. The limits on width and height also
  // keep a record's pixel buffer to 72 * 128 = 9216 bytes.
  bool ok = fread(magic, 1, 8, f) == 8 && memcmp(magic, kMagic, 8) == 0 && Get32(f, &w) &&
            Get32(f, &h) && Get32(f, &n) && w == 72 && h > 0 && h <= 128;
  bf->width = (int)w;
  bf->height = (int)h;
  bf->bands.clear();
  for (uint32_t i = 0; ok && i < n; ++i) {
    BandRecord b;
    uint8_t head[4];
    ok = fread(head, 1, 4, f) == 4 && Get32(f, &b.index) && GetFloat(f, &b.box.x) &&
         GetFloat(f, &b.box.y) && GetFloat(f, &b.box.w) && GetFloat(f, &b.box.h);
    b.set = head[0], b.cls = head[1], b.split = head[2], b.side = head[3];
    b.pixels.resize((size_t)w * h);
    // A truncated record is not added, but the ones before it stay in bf although the result is
    // false, so callers must check the result.
    ok = ok && fread(b.pixels.data(), 1, b.pixels.size(), f) == b.pixels.size();
    if (ok) bf->bands.push_back(std::move(b));
  }
  fclose(f);
  return ok;
}

std::vector<GridWindow> SmileGridWindows() {
  std::vector<GridWindow> out;
  for (MLong slot = 0; slot < 5; ++slot) {
    // Grids are built for the 20 x 14 base window; rows are all visited, while columns advance by
    // the grid's own stride.
    const qsb::ScanGrid g = qsb::GridAt(slot, 20, 14, 72, 57);
    for (MLong j = 0; j < g.ny; ++j)
      for (MLong i = 0; i < g.nx; i += g.stride)
        out.push_back({(uint8_t)slot, (uint8_t)g.X(i), (uint8_t)g.Y(j), (uint8_t)g.ww, (uint8_t)g.wh});
  }
  return out;
}

std::vector<GridWindow> EyeGridWindows() {
  std::vector<GridWindow> out;
  // Pairs of a full pass slot and its second look slot, in the order the windows are listed.
  const MLong passes[3][2] = {{4, 5}, {2, 3}, {1, 0}};
  for (const auto &p : passes) {
    const qsb::ScanGrid full = qsb::GridAt(p[0], 19, 12, 72, 65);
    const qsb::ScanGrid second = qsb::GridAt(p[1], 19, 12, 72, 65);
    for (MLong j = 0; j < full.ny; ++j)
      for (MLong i = 0; i < full.nx; ++i) {
        out.push_back({(uint8_t)p[0], (uint8_t)full.X(i), (uint8_t)full.Y(j), (uint8_t)full.ww,
                       (uint8_t)full.wh});
        // The second look takes its size from its own slot but its origin from the full pass, so
        // the two windows at an origin are neighbours in the list.
        out.push_back({(uint8_t)p[1], (uint8_t)full.X(i), (uint8_t)full.Y(j), (uint8_t)second.ww,
                       (uint8_t)second.wh});
      }
  }
  return out;
}

// Intersection over union; a box without area gives 0. Two 20 x 14 windows shifted by 10 columns
// share 140 of 420 pixels, which is 0.33 and below the 0.5 WindowLabel asks for.
double WindowIou(const GridWindow &w, const WorkBox &b) {
  if (b.w <= 0 || b.h <= 0) return 0;
  const double iw = std::min<double>(w.x + w.w, b.x + b.w) - std::max<double>(w.x, b.x);
  const double ih = std::min<double>(w.y + w.h, b.y + b.h) - std::max<double>(w.y, b.y);
  if (iw <= 0 || ih <= 0) return 0;
  const double inter = iw * ih;
  return inter / ((double)w.w * w.h + (double)b.w * b.h - inter);
}

// The overlap is tested before the class, so a window away from the box is a negative even on a
// band of unknown class.
int WindowLabel(const BandRecord &band, const GridWindow &w) {
  if (WindowIou(w, band.box) < 0.5) return -1;
  return band.cls == kPositiveClass ? 1 : band.cls == kNegativeClass ? -1 : 0;
}

}  // namespace trainer
