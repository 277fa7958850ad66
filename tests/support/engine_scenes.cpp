/*
 * engine_scenes.cpp - colour test frames with data faces, in every camera
 * pixel layout of the face engine.
 */
#include "support/engine_scenes.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "face/prep/layouts.h"
#include "support/face_paste.h"

namespace enginetest {

namespace {

// LoadData takes a face only when it decodes to exactly this many pixels each way; Turned depends
// on tiles being square.
const MLong kTile = 64;

// Adding 0.5 before the cast rounds to the nearest byte, so 99.6 gives 100. The limits are tested
// first because a cast of a value outside the byte range would not saturate.
MByte Clamp(double v) { return (MByte)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

struct Yuv {
  double y, u, v;
};

// Chroma is centred on 128, so a grey pixel gives u = v = 128. The result may lie slightly outside
// a byte: pure blue (0, 0, 255) gives u = 255.5, which is why callers pass it through Clamp.
Yuv ToYuv(const MByte *p) {
  const double r = p[0], g = p[1], b = p[2];
  return {0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
          128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
}

/* Mean chroma over the pixels of a block (clipped to the picture). */
Yuv BlockChroma(const Rgb &pic, MLong x0, MLong y0, MLong bw, MLong bh) {
  // y stays 0 here, since luma is taken per pixel by LumaAt and not per block.
  Yuv s = {0, 0, 0};
  int n = 0;
  for (MLong y = y0; y < y0 + bh && y < pic.height; ++y)
    for (MLong x = x0; x < x0 + bw && x < pic.width; ++x, ++n) {
      const Yuv c = ToYuv(pic.At(x, y));
      s.u += c.u;
      s.v += c.v;
    }
  // Dividing by the pixels really met, not by bw * bh, keeps the mean right for blocks cut by the
  // edge. With an odd width the last two-pixel block averages its single pixel.
  if (n) s.u /= n, s.v /= n;
  return s;
}

// Columns past the right edge repeat the last one, which fills the pairs and blocks of eight that
// overhang the picture. Rows are not limited, so y must lie inside.
MByte LumaAt(const Rgb &pic, MLong x, MLong y) {
  if (x >= pic.width) x = pic.width - 1;
  return Clamp(ToYuv(pic.At(x, y)).y);
}

// Works backwards: for each output pixel it looks up the source pixel that lands there. With one
// turn, output column 0 reads sy = 0, so the tile's top row becomes the left edge. The masking
// with 3 makes 5 turns the same as 1. One side length serves both axes, so the tile must be
// square.
Rgb Turned(const Rgb &tile, int quarterTurns) {
  const MLong n = tile.width;
  Rgb out = tile;
  for (MLong y = 0; y < n; ++y)
    for (MLong x = 0; x < n; ++x) {
      MLong sx = x, sy = y;
      switch (quarterTurns & 3) {
        case 1: sx = n - 1 - y, sy = x; break;
        case 2: sx = n - 1 - x, sy = n - 1 - y; break;
        case 3: sx = y, sy = n - 1 - x; break;
        default: break;
      }
      memcpy(out.At(x, y), tile.At(sx, sy), 3);
    }
  return out;
}

// Must match the directions used in Turned. Box edges are continuous coordinates, hence n and not
// n - 1. For the box (2.0, 1.6, 60) in a 64-pixel tile, one turn gives (1.6, 2.0, 60) and two
// turns give (2.0, 2.4, 60).
Box TurnedBox(const Box &b, double n, int quarterTurns) {
  switch (quarterTurns & 3) {
    case 1: return {b.y, n - b.x - b.side, b.side};
    case 2: return {n - b.x - b.side, n - b.y - b.side, b.side};
    case 3: return {n - b.y - b.side, b.x, b.side};
    default: return b;
  }
}

}  // namespace

double Iou(const MLong r[4], const Box &b) {
  // The rectangle includes its last column and row, so 1 is added to get its outer edges. {0, 0,
  // 9, 9} is 10 wide; against a box at (5, 0) of side 10 the overlap is 50, the union 150 and the
  // result 1/3.
  const double ax0 = r[0], ay0 = r[1], ax1 = r[2] + 1.0, ay1 = r[3] + 1.0;
  const double bx0 = b.x, by0 = b.y, bx1 = b.x + b.side, by1 = b.y + b.side;
  // Without the floor at 0, shapes apart on both axes would give two negative lengths, whose
  // product would count as overlap.
  const double iw = fmax(0, fmin(ax1, bx1) - fmax(ax0, bx0));
  const double ih = fmax(0, fmin(ay1, by1) - fmax(ay0, by0));
  const double inter = iw * ih;
  const double uni = (ax1 - ax0) * (ay1 - ay0) + b.side * b.side - inter;
  return uni > 0 ? inter / uni : 0;
}

std::string DecodedDir() { return std::string(QM_TEST_BINARY_DIR) + "/face_engine_data"; }

// *out is written only after all the pixels have been read, so a failed call leaves it as it was.
bool ReadPnm(const std::string &path, Rgb *out) {
  long w = 0, h = 0;
  bool colour = false;
  FILE *f = facepaste::OpenPnm(path, &w, &h, &colour);
  if (!f) return false;
  std::vector<MByte> raw((size_t)w * h * (colour ? 3 : 1));
  const bool ok = fread(raw.data(), 1, raw.size(), f) == raw.size();
  fclose(f);
  if (!ok) return false;
  out->width = w;
  out->height = h;
  if (colour) {
    out->px = raw;
  } else {
    out->px.resize(raw.size() * 3);
    // Each grey sample is repeated in the three channels, so callers can treat both file kinds as
    // RGB.
    for (size_t i = 0; i < raw.size(); ++i) memset(&out->px[3 * i], raw[i], 3);
  }
  return true;
}

const Data &LoadData() {
  // Built on the first call and kept for the rest of the process, so the returned reference stays
  // valid and later calls read no files.
  static const Data *data = [] {
    Data *d = new Data;
    std::ifstream picks(std::string(QM_TEST_SOURCE_DIR) + "/face/fixtures/engine/data_picks.txt");
    std::string line;
    while (std::getline(picks, line)) {
      std::istringstream in(line);
      std::string kind, name;
      in >> kind >> name;
      if (kind == "scene") {
        // Decoded scenes lie in one flat folder, so the slashes of a listed name become
        // underscores. The changed name is the one stored, and SceneAt expects it in that form.
        for (char &c : name)
          if (c == '/') c = '_';
        // The picture is read in full just to prove that it decodes; only its name is kept, and
        // SceneAt reads it again.
        Rgb probe;
        if (ReadPnm(DecodedDir() + "/" + name + ".pgm", &probe)) d->scenes.push_back(name);
      } else if (kind == "face") {
        Rgb tile;
        // Drops the last four characters, a dot and a three-letter extension, and looks for the
        // decoded .ppm instead.
        const std::string ppm = name.substr(0, name.size() - 4) + ".ppm";
        if (ReadPnm(DecodedDir() + "/" + ppm, &tile) && tile.width == kTile &&
            tile.height == kTile)
          d->faces.push_back(tile);
      }
    }
    d->ok = d->scenes.size() >= 4 && d->faces.size() >= 8;
    if (!d->ok)
      d->missing = "decoded face data missing in " + DecodedDir() +
                   " (needs the data folder " QM_DATA_DIR " and ffmpeg when the build is configured)";
    return d;
  }();
  return *data;
}

Box TileFaceBox() { return {2.0, 1.6, 60.0}; }

Rgb SceneAt(const std::string &stem, MLong width, MLong height) {
  Rgb src, out;
  out.width = width;
  out.height = height;
  // The frame starts as even mid-grey, and that is what the caller gets when the scene cannot be
  // read.
  out.px.assign((size_t)width * height * 3, 128);
  if (!ReadPnm(DecodedDir() + "/" + stem + ".pgm", &src)) return out;
  facepaste::Grey grey, small;
  grey.width = src.width;
  grey.height = src.height;
  grey.px.resize((size_t)src.width * src.height);
  // The three channels are equal after reading a PGM, so the first one alone carries the picture.
  for (size_t i = 0; i < grey.px.size(); ++i) grey.px[i] = src.px[3 * i];
  facepaste::CropResize(grey, width, height, &small);
  for (size_t i = 0; i < small.px.size(); ++i) memset(&out.px[3 * i], small.px[i], 3);
  return out;
}

void PasteFace(Rgb *pic, const Rgb &tileIn, const Box &box, int quarterTurns) {
  const Rgb tile = Turned(tileIn, quarterTurns);
  // The face box is turned together with the pixels; otherwise the off-centre face would land
  // beside the target.
  const Box tb = TurnedBox(TileFaceBox(), (double)tile.width, quarterTurns);
  // Picture pixels per tile pixel. For an upright face and a target side of 120, z is 2 and the
  // tile's corner goes 4 left of and 3.2 above the target box, because the face box starts at
  // (2.0, 1.6) in the tile.
  const double z = box.side / tb.side;
  facepaste::PasteTile(tile.px.data(), tile.width, tile.height, 3, box.x - tb.x * z,
                       box.y - tb.y * z, z, pic->px.data(), pic->width, pic->height);
}

MLong TightPitch(MLong format, MLong width) {
  return (MLong)qm_face::RowBytes(qm_face::GetPixelLayout(format), width);
}

int QuarterTurnsFor(MLong orientation) {
  return orientation == 2 ? 1 : orientation == 3 ? 3 : orientation == 4 ? 2 : 0;
}

std::vector<MByte> ToLayout(const Rgb &pic, MLong format, MLong pitch) {
  using namespace qm_face;
  const PixelLayout *L = GetPixelLayout(format);
  const MLong W = pic.width, H = pic.height;
  if (pitch == 0) pitch = TightPitch(format, W);
  // Zero filling gives any row padding a fixed value when the pitch is wider than the pixels.
  std::vector<MByte> out((size_t)FrameBytes(L, W, H, pitch), 0);
  MByte *f = out.data();
  switch (L->kind) {
    case kLayoutRgb24:
    case kLayoutRgb32: {
      const int bpp = L->kind == kLayoutRgb24 ? 3 : 4;
      for (MLong y = 0; y < H; ++y)
        for (MLong x = 0; x < W; ++x) {
          MByte *d = f + (size_t)y * pitch + (size_t)x * bpp;
          const MByte *s = pic.At(x, y);
          d[L->rOff] = s[0], d[L->gOff] = s[1], d[L->bOff] = s[2];
          // Written after the colours, so the layout's three colour offsets must leave byte 3
          // free.
          if (bpp == 4) d[3] = 255;
        }
      break;
    }
    case kLayoutRgb16:
      for (MLong y = 0; y < H; ++y)
        for (MLong x = 0; x < W; ++x) {
          const MByte *s = pic.At(x, y);
          // Packs 5-6-5 bits with red or blue in the top field. With redHigh, pure red gives the
          // word 0xF800, stored low byte first as 00 F8.
          const unsigned hi = L->redHigh ? s[0] >> 3 : s[2] >> 3;
          const unsigned lo = L->redHigh ? s[2] >> 3 : s[0] >> 3;
          const unsigned word = (hi << 11) | ((unsigned)(s[1] >> 2) << 5) | lo;
          MByte *d = f + (size_t)y * pitch + (size_t)x * 2;
          d[0] = (MByte)word, d[1] = (MByte)(word >> 8);
        }
      break;
    case kLayoutPacked422:
      for (MLong y = 0; y < H; ++y)
        for (MLong x = 0; x < W; x += 2) {
          MByte *d = f + (size_t)y * pitch + (size_t)x * 2;
          // Two pixels share one chroma pair in four bytes. At an odd width the last group is
          // still written whole: its second luma repeats the last column and its chroma comes from
          // one pixel.
          const Yuv c = BlockChroma(pic, x, y, 2, 1);
          d[L->y0Off] = LumaAt(pic, x, y);
          d[L->y1Off] = LumaAt(pic, x + 1, y);
          d[L->uOff] = Clamp(c.u);
          d[L->vOff] = Clamp(c.v);
          // Inverts the finished group, luma and chroma alike, so it must come after all four
          // bytes are set.
          if (L->complemented)
            for (int i = 0; i < 4; ++i) d[i] = (MByte)(255 - d[i]);
        }
      break;
    case kLayoutBlock422:
      for (MLong y = 0; y < H; ++y)
        for (MLong x = 0; x < W; x += 8) {
          // Eight pixels take 16 bytes: eight luma, four u, then four v. Pixel 8 therefore starts
          // at byte 16 of its row.
          MByte *d = f + (size_t)y * pitch + (size_t)(x / 8) * 16;
          for (int i = 0; i < 8; ++i) d[i] = LumaAt(pic, x + i, y);
          for (int i = 0; i < 4; ++i) {
            const Yuv c = BlockChroma(pic, x + 2 * i, y, 2, 1);
            d[8 + i] = Clamp(c.u);
            d[12 + i] = Clamp(c.v);
          }
        }
      break;
    default: {
      // Planar and semi-planar: the luma plane, then the chroma.
      for (MLong y = 0; y < H; ++y)
        for (MLong x = 0; x < W; ++x) f[(size_t)y * pitch + x] = LumaAt(pic, x, y);
      ChromaPlanes planes;
      GetChromaPlanes(L, W, H, pitch, &planes);
      // Picture rows covered by one chroma row: one for the 4:2:2 kinds, two for the others that
      // reach this branch.
      const MLong rowsPer = L->kind == kLayoutPlanar422 || L->kind == kLayoutSemi422 ? 1 : 2;
      for (MLong cy = 0; cy < planes.rows; ++cy)
        for (MLong cx = 0; cx < (W + 1) / 2; ++cx) {
          const Yuv c = BlockChroma(pic, 2 * cx, cy * rowsPer, 2, rowsPer);
          // Semi-planar layouts keep u and v side by side in one plane, with the offsets giving
          // their order; planar ones have a plane for each.
          if (L->kind == kLayoutSemi420 || L->kind == kLayoutSemi422) {
            MByte *d = f + planes.pairsOffset + (size_t)cy * planes.pitch + 2 * cx;
            d[L->uOff] = Clamp(c.u);
            d[L->vOff] = Clamp(c.v);
          } else {
            f[planes.uOffset + (size_t)cy * planes.pitch + cx] = Clamp(c.u);
            f[planes.vOffset + (size_t)cy * planes.pitch + cx] = Clamp(c.v);
          }
        }
      break;
    }
  }
  return out;
}

}  // namespace enginetest
