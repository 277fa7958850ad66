// palette_quantize.cpp - median cut on a 4-bit-per-channel histogram, then
// error diffusion that keeps a diffused choice only near the pixel's own
// best entry.
#include "imaging/palette_quantize.h"

#include <string.h>

#include "qmmem.h"

namespace {

constexpr int kBins = 4096;
constexpr int kInitialBoxesMax = 64;  // 4 x 4 x 4 start cells

struct Box {
  int lo[3], hi[3];  // half-open bin ranges per channel
  MUInt64 count;
  bool used;
};

inline int BinOf(int c0, int c1, int c2) { return (c0 >> 4) * 256 + (c1 >> 4) * 16 + (c2 >> 4); }

// Pixels of the one-bin-thick slab at `pos` along `axis`, spanning the box in
// the other two ranges.
MUInt64 SlabCount(const MUInt32 *hist, const Box &b, int axis, int pos) {
  int lo[3] = {b.lo[0], b.lo[1], b.lo[2]};
  int hi[3] = {b.hi[0], b.hi[1], b.hi[2]};
  lo[axis] = pos;
  hi[axis] = pos + 1;
  MUInt64 total = 0;
  for (int c0 = lo[0]; c0 < hi[0]; ++c0) {
    for (int c1 = lo[1]; c1 < hi[1]; ++c1) {
      const MUInt32 *line = hist + c0 * 256 + c1 * 16;
      for (int c2 = lo[2]; c2 < hi[2]; ++c2) total += line[c2];
    }
  }
  return total;
}

// First position after the slabs, from lo up to hi - 2, whose running sum
// reaches half; -1 when the slabs run out. *sum gets the running sum.
int HalfPosition(const MUInt32 *hist, const Box &b, int axis, MUInt64 half, MUInt64 *sum) {
  MUInt64 total = 0;
  for (int p = b.lo[axis]; p <= b.hi[axis] - 2; ++p) {
    total += SlabCount(hist, b, axis, p);
    if (total >= half) {
      *sum = total;
      return p + 1;
    }
  }
  *sum = total;
  return -1;
}

int InitialBoxes(const MUInt32 *hist, MDWord colours, Box *boxes) {
  const int side = colours < 32 ? 8 : 4;
  int n = 0;
  for (int b2 = 0; b2 < 16; b2 += side) {
    for (int b1 = 0; b1 < 16; b1 += side) {
      for (int b0 = 0; b0 < 16; b0 += side) {
        Box cell = {{b0, b1, b2}, {b0 + side, b1 + side, b2 + side}, 0, false};
        MUInt64 count = 0;
        for (int p = b0; p < b0 + side; ++p) count += SlabCount(hist, cell, 0, p);
        if (count != 0) {
          cell.count = count;
          boxes[n++] = cell;
        }
      }
    }
  }
  return n;
}

// Splits the box with the greatest (len0 + len1 + len2 - 3) x count at the
// median slab of its longest side until there are `colours` boxes or none
// can be split.
int SplitBoxes(const MUInt32 *hist, MDWord colours, Box *boxes, int n) {
  while (static_cast<MDWord>(n) < colours) {
    int best = -1;
    MUInt64 bestScore = 0;
    for (int i = 0; i < n; ++i) {
      const Box &b = boxes[i];
      const int lens = (b.hi[0] - b.lo[0]) + (b.hi[1] - b.lo[1]) + (b.hi[2] - b.lo[2]);
      const MUInt64 score = lens > 3 ? static_cast<MUInt64>(lens - 3) * b.count : 0;
      if (score > bestScore) {
        bestScore = score;
        best = i;
      }
    }
    if (best < 0) break;
    Box &b = boxes[best];
    const int l0 = b.hi[0] - b.lo[0], l1 = b.hi[1] - b.lo[1], l2 = b.hi[2] - b.lo[2];
    const int axis = (l2 >= l1 && l2 >= l0) ? 2 : (l0 > l1 ? 0 : 1);
    MUInt64 sum = 0;
    int cut = HalfPosition(hist, b, axis, (b.count + 1) / 2, &sum);
    if (cut < 0 && sum != 0) cut = b.hi[axis] - 1;
    if (cut < 0) {
      b.lo[axis] = b.hi[axis] - 1;  // the low slabs are empty
      continue;
    }
    Box upper = b;
    upper.lo[axis] = cut;
    upper.count = b.count - sum;
    b.hi[axis] = cut;
    const bool grows = sum < b.count;
    b.count = sum;
    if (grows) boxes[n++] = upper;
  }
  return n;
}

// Entries from the largest boxes first: per channel the position after the
// slab where half the box's pixels are reached, as a byte v * 16 + (v >> 2).
void FillPalette(const MUInt32 *hist, MDWord colours, Box *boxes, int n, MByte *palette) {
  for (MDWord k = 0; k < colours; ++k) {
    int pick = -1;
    for (int i = 0; i < n; ++i) {
      if (!boxes[i].used && (pick < 0 || boxes[i].count > boxes[pick].count)) pick = i;
    }
    if (pick < 0) return;
    Box &b = boxes[pick];
    b.used = true;
    const MUInt64 half = b.count / 2;
    for (int axis = 0; axis < 3; ++axis) {
      int v = b.lo[axis];
      if (half != 0) {
        MUInt64 sum = 0;
        v = HalfPosition(hist, b, axis, half, &sum);
        if (v < 0) v = b.hi[axis] - 1;
      }
      palette[4 * k + axis] = static_cast<MByte>(v * 16 + (v >> 2));
    }
  }
}

// Nearest entry (squared distance from the bin's low corner) for every bin;
// equal distances keep the lower index.
void BuildMap(const MByte *palette, MDWord colours, MByte *map) {
  for (int c0 = 0; c0 < 16; ++c0) {
    for (int c1 = 0; c1 < 16; ++c1) {
      for (int c2 = 0; c2 < 16; ++c2) {
        MDWord best = 0;
        int bestDistance = -1;
        for (MDWord i = 0; i < colours; ++i) {
          const int d0 = 16 * c0 - palette[4 * i], d1 = 16 * c1 - palette[4 * i + 1];
          const int d2 = 16 * c2 - palette[4 * i + 2];
          const int d = d0 * d0 + d1 * d1 + d2 * d2;
          if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            if (d == 0) break;
          }
        }
        map[c0 * 256 + c1 * 16 + c2] = static_cast<MByte>(best);
      }
    }
  }
}

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int Abs(int v) { return v < 0 ? -v : v; }
inline int FloorShift4(int v) { return v >= 0 ? v >> 4 : -((-v + 15) >> 4); }

// Error rows E per channel carry over from row to row: pixel x reads E[x],
// E[x + 1], E[x + 2] and the running error L, then stores the previous
// pixel's error in E[x + 1] (so E[x] already holds this row's error of
// pixel x - 2). Each row keeps E[x] and L per channel in locals.
void MapPixels(const MByte *rgb, size_t rgbStride, MByte *indices, size_t indexStride, MDWord width,
               MDWord height, const MByte *palette, const MByte *map, MInt32 *errors[3]) {
  MInt32 *__restrict e0 = errors[0];
  MInt32 *__restrict e1 = errors[1];
  MInt32 *__restrict e2 = errors[2];
  for (MDWord y = 0; y < height; ++y) {
    const MByte *__restrict v = rgb + rgbStride * y;
    MByte *__restrict out = indices + indexStride * y;
    int l0 = 0, l1 = 0, l2 = 0;              // running errors L
    int p0 = e0[0], p1 = e1[0], p2 = e2[0];  // E[x]
    for (MDWord x = 0; x < width; ++x, v += 3) {
      const int d0 = Clamp255(v[0] + FloorShift4(p0 + 5 * e0[x + 1] + 3 * e0[x + 2] + 7 * l0));
      const int d1 = Clamp255(v[1] + FloorShift4(p1 + 5 * e1[x + 1] + 3 * e1[x + 2] + 7 * l1));
      const int d2 = Clamp255(v[2] + FloorShift4(p2 + 5 * e2[x + 1] + 3 * e2[x + 2] + 7 * l2));
      const MByte o = map[BinOf(v[0], v[1], v[2])];
      const MByte t = map[BinOf(d0, d1, d2)];
      const MByte *pt = palette + 4 * t, *po = palette + 4 * o;
      const bool keep = Abs(v[2] - pt[2]) < Abs(v[2] - po[2]) + 16 && Abs(v[1] - pt[1]) < Abs(v[1] - po[1]) + 16 &&
                        Abs(v[0] - pt[0]) < Abs(v[0] - po[0]) + 16;
      out[x] = keep ? t : o;
      // E[x + 1] gets the previous pixel's error; the new error is taken
      // against the diffused choice t, also when o was written (d is v then).
      e0[x + 1] = l0, p0 = l0, l0 = (keep ? d0 : v[0]) - pt[0];
      e1[x + 1] = l1, p1 = l1, l1 = (keep ? d1 : v[1]) - pt[1];
      e2[x + 1] = l2, p2 = l2, l2 = (keep ? d2 : v[2]) - pt[2];
    }
  }
}

}  // namespace

MRESULT convert_RGB24_to_palette(const MByte *rgb, MByte *indices, MDWord width, MDWord height, MDWord colours,
                                 MByte *palette) {
  // Indices are bytes: at most 256 entries.
  if (colours < 16 || colours > 256 || palette == MNull) return QM_ERR_FAILED;
  if (height != 0 && (rgb == MNull || indices == MNull)) return QM_ERR_FAILED;
  // Error rows of width + 2 values per channel; everything else is smaller.
  const MUInt64 errorBytes = (static_cast<MUInt64>(width) + 2) * sizeof(MInt32);
  if (errorBytes * 3 > 0xFFFFFFFFu) return QM_ERR_NO_MEMORY;
  const size_t rgbStride = static_cast<size_t>((static_cast<MUInt64>(width) + 1) * 3 / 4 * 4);
  const size_t indexStride = static_cast<size_t>((static_cast<MUInt64>(width) + 3) / 4 * 4);

  MUInt32 *hist = static_cast<MUInt32 *>(MMemAlloc(MNull, kBins * sizeof(MUInt32)));
  if (hist == MNull) return QM_ERR_FAILED;
  memset(hist, 0, kBins * sizeof(MUInt32));
  for (MDWord y = 0; y < height; ++y) {
    const MByte *row = rgb + rgbStride * y;
    for (MDWord x = 0; x < width; ++x, row += 3) ++hist[BinOf(row[0], row[1], row[2])];
  }

  // Room for every start cell even when fewer colours are asked for.
  const MDWord boxCount = colours > kInitialBoxesMax ? colours : kInitialBoxesMax;
  Box *boxes = static_cast<Box *>(MMemAlloc(MNull, boxCount * sizeof(Box)));
  if (boxes == MNull) {
    MMemFree(MNull, hist);
    return QM_ERR_FAILED;
  }
  int n = InitialBoxes(hist, colours, boxes);
  n = SplitBoxes(hist, colours, boxes, n);
  FillPalette(hist, colours, boxes, n, palette);
  MMemFree(MNull, boxes);
  MMemFree(MNull, hist);

  MByte *map = static_cast<MByte *>(MMemAlloc(MNull, kBins));
  if (map == MNull) return QM_ERR_NO_MEMORY;
  BuildMap(palette, colours, map);

  MRESULT result = QM_OK;
  MInt32 *errors[3] = {MNull, MNull, MNull};
  for (int c = 0; c < 3; ++c) {
    errors[c] = static_cast<MInt32 *>(MMemAlloc(MNull, static_cast<MDWord>(errorBytes)));
    if (errors[c] == MNull) result = QM_ERR_NO_MEMORY;
    else memset(errors[c], 0, static_cast<size_t>(errorBytes));
  }
  if (result == QM_OK) MapPixels(rgb, rgbStride, indices, indexStride, width, height, palette, map, errors);
  for (int c = 0; c < 3; ++c) MMemFree(MNull, errors[c]);
  MMemFree(MNull, map);
  return result;
}
