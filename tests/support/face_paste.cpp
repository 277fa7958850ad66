/*
 * face_paste.cpp - test scenes with data faces pasted in.
 */
#include "support/face_paste.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>

namespace facepaste {

namespace {

const double kSidePerEye = 2.5;
const double kDropPerEye = 0.29;
// The tile side the strip file must have as its width; it also sets the byte offset of each tile.
const MLong kTile = 36;

// Reads one decimal number of a PNM header, skipping white space and # comments before it. End of
// file or any other character fails the digit test below.
bool ReadToken(FILE *f, long *v) {
  int c = fgetc(f);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
    if (c == '#')
      while (c != '\n' && c != EOF) c = fgetc(f);
    c = fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  long n = 0;
  while (c >= '0' && c <= '9') {
    n = n * 10 + (c - '0');
    // Stops long digit runs before n can overflow.
    if (n > 1000000) return false;
    c = fgetc(f);
  }
  *v = n;
  return true; /* the one whitespace byte after the number is consumed */
}

std::string SceneDir() { return std::string(QM_TEST_BINARY_DIR) + "/face_search_scenes"; }

}  // namespace

// On success the caller owns the file and must close it; on failure it is closed here. *colour is
// set before the checks, so it means nothing when null is returned.
FILE *OpenPnm(const std::string &path, long *w, long *h, bool *colour) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  long maxval = 0;
  const int magic0 = fgetc(f), magic1 = fgetc(f);
  if (colour) *colour = magic1 == '6';
  // The order of the tests matters: each ReadToken moves the file on, taking width, height and
  // maxval in turn. Without a colour pointer a P6 file is refused.
  if (magic0 != 'P' || (magic1 != '5' && !(colour && magic1 == '6')) || !ReadToken(f, w) ||
      !ReadToken(f, h) || !ReadToken(f, &maxval) || maxval != 255 || *w < 1 || *h < 1) {
    fclose(f);
    return nullptr;
  }
  return f;
}

bool ReadPgm(const std::string &path, Grey *out) {
  long w, h;
  FILE *f = OpenPnm(path, &w, &h, nullptr);
  if (!f) return false;
  out->width = w;
  out->height = h;
  // The size and buffer are set before the read, so after a short file *out holds a partly filled
  // picture; use it only when true is returned.
  out->px.assign((size_t)w * h, 0);
  const bool ok = fread(out->px.data(), 1, out->px.size(), f) == out->px.size();
  fclose(f);
  return ok;
}

std::string DataDir() {
  const char *env = getenv("QM_DATA_DIR");
  // The environment variable wins over the path built in; an empty one counts as unset.
  return env && *env ? env : QM_DATA_DIR;
}

// Scales with the eye distance, so the two eyes must not coincide. Eyes at (13, 14) and (23, 14)
// are 10 apart: the side is 25, BoxX is 18 - 12.5 = 5.5 and BoxY is 14 + 2.9 - 12.5 = 4.4.
double DataFace::BoxSide() const {
  return kSidePerEye * hypot(rightEyeX - leftEyeX, rightEyeY - leftEyeY);
}
double DataFace::BoxX() const { return (leftEyeX + rightEyeX) / 2 - BoxSide() / 2; }
double DataFace::BoxY() const {
  const double ed = hypot(rightEyeX - leftEyeX, rightEyeY - leftEyeY);
  return (leftEyeY + rightEyeY) / 2 + kDropPerEye * ed - BoxSide() / 2;
}

std::vector<DataFace> LoadCaltechFaces(const std::vector<MLong> &tiles) {
  std::vector<DataFace> faces;
  const std::string dir = DataDir() + "/faces/caltech/";
  std::ifstream index(dir + "index.tsv");
  if (!index) return faces;
  std::vector<std::vector<double>> eyes;
  std::string line;
  // Drops the column titles, so that row 0 of eyes belongs to tile 0.
  std::getline(index, line);
  while (std::getline(index, line)) {
    std::istringstream in(line);
    std::string tile, file, photo;
    std::vector<double> v(4);
    in >> tile >> file >> photo >> v[0] >> v[1] >> v[2] >> v[3];
    // The position in the list is the tile index; the tile column of the file is read but not
    // compared with it.
    eyes.push_back(v);
  }
  long w, h;
  FILE *f = OpenPnm(dir + "caltech36.pgm", &w, &h, nullptr);
  if (!f) return faces;
  // The position just after the header, from which the tile offsets are counted.
  const long header = ftell(f);
  for (MLong t : tiles) {
    // A bad index or an unexpected strip width ends the loop early, which the size check at the
    // end turns into an empty result.
    if (t < 0 || (size_t)t >= eyes.size() || w != kTile || (t + 1) * kTile > h) break;
    DataFace face;
    face.tile.width = face.tile.height = kTile;
    face.tile.px.assign(kTile * kTile, 0);
    // Tiles are stacked in a strip one tile wide, so each is 36 * 36 = 1296 bytes in one run; tile
    // 2 starts 2592 bytes after the header.
    if (fseek(f, header + t * kTile * kTile, SEEK_SET) != 0 ||
        fread(face.tile.px.data(), 1, face.tile.px.size(), f) != face.tile.px.size())
      break;
    face.leftEyeX = eyes[t][0];
    face.leftEyeY = eyes[t][1];
    face.rightEyeX = eyes[t][2];
    face.rightEyeY = eyes[t][3];
    faces.push_back(face);
  }
  fclose(f);
  // All or nothing: callers can rely on faces[i] matching tiles[i].
  if (faces.size() != tiles.size()) faces.clear();
  return faces;
}

bool LoadScene(const std::string &stem, MLong width, MLong height, Grey *out) {
  Grey src;
  std::string name = stem;
  // The converted files lie in one folder, so "urban100/img_001" is read from
  // urban100_img_001.pgm.
  for (char &c : name)
    if (c == '/') c = '_';
  if (!ReadPgm(SceneDir() + "/" + name + ".pgm", &src)) return false;
  CropResize(src, width, height, out);
  return true;
}

// out must not be the same picture as src, because its size and pixels are replaced before src is
// read. Both target sizes must be above 0.
void CropResize(const Grey &src, MLong width, MLong height, Grey *out) {
  double cw = src.width, ch = src.height;
  // Compares the aspects by cross-multiplying and trims the longer direction. From 640 x 480 to
  // 100 x 100, cw becomes 480, the crop starts at x0 = 80 and one output pixel spans 4.8 source
  // pixels.
  if (cw * height > ch * width)
    cw = ch * width / height;
  else
    ch = cw * height / width;
  const double x0 = (src.width - cw) / 2, y0 = (src.height - ch) / 2;
  const double sx = cw / width, sy = ch / height;
  out->width = width;
  out->height = height;
  out->px.assign((size_t)width * height, 0);
  for (MLong y = 0; y < height; ++y) {
    const long ya = (long)(y0 + y * sy), yb = (long)(y0 + (y + 1) * sy);
    for (MLong x = 0; x < width; ++x) {
      // Truncated bounds make neighbouring ranges meet without overlap when shrinking: in that
      // example output column 0 covers 80 to 83 and column 1 covers 84 to 88.
      const long xa = (long)(x0 + x * sx), xb = (long)(x0 + (x + 1) * sx);
      long sum = 0, n = 0;
      // When enlarging, a range can be empty; taking at least one row and column then repeats the
      // nearest source pixel.
      for (long yy = ya; yy < (yb > ya ? yb : ya + 1) && yy < src.height; ++yy)
        for (long xx = xa; xx < (xb > xa ? xb : xa + 1) && xx < src.width; ++xx, ++n)
          sum += src.At(xx, yy);
      // Adding n / 2 rounds the mean to the nearest value.
      out->At(x, y) = (MByte)(n ? (sum + n / 2) / n : 0);
    }
  }
}

std::string MissingDataMessage() {
  return "face data or converted scenes missing (needs " + DataDir() +
         " and ffmpeg when the build is configured)";
}

void PasteTile(const MByte *tile, MLong tw, MLong th, int channels, double ox, double oy,
               double z, MByte *picture, MLong pw, MLong ph) {
  // The picture range the tile can touch, rounded outwards; the tests inside the loops then drop
  // pixels whose centre misses the tile or the picture. z must be above 0.
  const long xa = (long)floor(ox), xb = (long)ceil(ox + tw * z);
  const long ya = (long)floor(oy), yb = (long)ceil(oy + th * z);
  for (long sy = ya; sy < yb; ++sy) {
    if (sy < 0 || sy >= ph) continue;
    // Maps pixel centres to pixel centres. With oy = 10 and z = 2, picture row 10 gives (10.5 -
    // 10) / 2 - 0.5 = -0.25, still within the half pixel outside the first row's centre.
    const double ty = (sy + 0.5 - oy) / z - 0.5;
    if (ty < -0.5 || ty > th - 0.5) continue;
    for (long sx = xa; sx < xb; ++sx) {
      if (sx < 0 || sx >= pw) continue;
      const double tx = (sx + 0.5 - ox) / z - 0.5;
      if (tx < -0.5 || tx > tw - 0.5) continue;
      // Positions in that outer half pixel use the border value instead of reading outside the
      // tile.
      const double cx = tx < 0 ? 0 : (tx > tw - 1 ? tw - 1 : tx);
      const double cy = ty < 0 ? 0 : (ty > th - 1 ? th - 1 : ty);
      const long ix = (long)cx, iy = (long)cy;
      // The last column and row serve as their own neighbour, so the bilinear read stays inside
      // the tile.
      const long jx = ix + 1 < tw ? ix + 1 : ix, jy = iy + 1 < th ? iy + 1 : iy;
      const double fx = cx - ix, fy = cy - iy;
      auto at = [&](long x, long y, int c) {
        return tile[((size_t)y * tw + x) * channels + c];
      };
      MByte *d = picture + ((size_t)sy * pw + sx) * channels;
      for (int c = 0; c < channels; ++c) {
        const double v = (1 - fy) * ((1 - fx) * at(ix, iy, c) + fx * at(jx, iy, c)) +
                         fy * ((1 - fx) * at(ix, jy, c) + fx * at(jx, jy, c));
        /* Never outside 0..255 but for rounding: a weighted mean of bytes. */
        d[c] = (MByte)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
      }
    }
  }
}

void PasteFace(Grey *scene, const DataFace &face, double x, double y, double side) {
  const double z = side / face.BoxSide(); /* scene pixels per tile pixel */
  // Moves the tile's corner back by the scaled box offset. With a box side of 25 and a target side
  // of 50, z is 2, and a BoxX of 5.5 puts the tile 11 pixels left of x.
  PasteTile(face.tile.px.data(), face.tile.width, face.tile.height, 1, x - face.BoxX() * z,
            y - face.BoxY() * z, z, scene->px.data(), scene->width, scene->height);
}

}  // namespace facepaste
