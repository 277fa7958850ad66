/*
 * colour_hist.cpp - colour histograms and back projection.
 */
#include "face/track/colour_hist.h"

namespace {

// Counts face colours inside a rectangle and writes colour weights back as an image. Both jobs
// clip the rectangle to the planes and run through WalkPaired, which matches luma pixels with
// half-resolution chroma; the bin function is a template argument, so normal and dark mode share
// the code. Weights must be indexed by the same bin function as the back projection that reads
// them: a chroma value of 140 falls in bin 5 in normal mode and in bin 8 in dark mode. The
// fine-scale histogram works on one packed buffer and has its own loop.
struct Span {
  MLong l, t, r, b;
  // All four edges are inclusive, so r equal to l is still one pixel wide.
  bool Empty() const { return r < l || b < t; }
};

inline MLong Min(MLong a, MLong b) { return a < b ? a : b; }
inline MLong Max(MLong a, MLong b) { return a > b ? a : b; }

inline const MByte *Row(const afImage *im, MLong y) {
  return (const MByte *)im->data + (ptrdiff_t)y * im->rowBytes;
}

/* The rectangle clipped so that every luma pixel and the chroma sample it
 * pairs with lie inside their planes. */
Span ClipToPlanes(const MLong rect[4], const afImage *luma, const afImage *u, const afImage *v) {
  Span s = {Max(rect[0], 0), Max(rect[1], 0), rect[2], rect[3]};
  // Each chroma sample serves two columns. A luma plane 321 wide with chroma 160 wide is cut to
  // 320, so the last column is never read without a partner.
  MLong w = Min(luma->width, 2 * Min(u->width, v->width));
  MLong h = Min(luma->height, 2 * Min(u->height, v->height));
  s.r = Min(s.r, w - 1);
  s.b = Min(s.b, h - 1);
  return s;
}

/* Calls visit(x, y, Y, U, V) for every pixel of the span with the pairing
 * rule of the colour models. */
template <class Visit>
void WalkPaired(const Span &s, const afImage *luma, const afImage *u, const afImage *v,
                Visit visit) {
  for (MLong y = s.t; y <= s.b; ++y) {
    const MByte *yr = Row(luma, y);
    const MByte *ur = Row(u, y >> 1);
    const MByte *vr = Row(v, y >> 1);
    // Pairing starts at the left edge of the span and not at even columns. For l = 5, pixels 5 and
    // 6 use chroma column 2, and 7 and 8 use column 3.
    MLong c = s.l >> 1;
    MLong x = s.l;
    for (; x < s.r; x += 2, ++c) {
      visit(x, y, yr[x], ur[c], vr[c]);
      visit(x + 1, y, yr[x + 1], ur[c], vr[c]);
    }
    // Handles the last pixel of a row with an odd number of pixels; for an even number x is
    // already r + 1.
    if (x == s.r) visit(x, y, yr[x], ur[c], vr[c]);
  }
}

// Adds to the histogram without clearing it, so counts from several rectangles can accumulate and
// the caller must zero it first. It needs 1331 entries. Null arguments or an empty span leave it
// unchanged.
template <MLong (*Bin)(MByte, MByte, MByte)>
void RectHistogram(const MLong rect[4], MLong *histogram, const afImage *luma, const afImage *u,
                   const afImage *v) {
  if (!rect || !histogram || !luma || !u || !v) return;
  Span s = ClipToPlanes(rect, luma, u, v);
  if (s.Empty()) return;
  WalkPaired(s, luma, u, v, [histogram](MLong, MLong, MByte py, MByte pu, MByte pv) {
    ++histogram[Bin(py, pu, pv)];
  });
}

// Pixels outside the clipped rectangle keep their old values.
template <MLong (*Bin)(MByte, MByte, MByte)>
void BackProject(const MLong rect[4], afImage *weightImage, const MLong *weights,
                 const afImage *u, const afImage *v, const afImage *luma) {
  if (!rect || !weightImage || !weights || !luma || !u || !v) return;
  Span s = ClipToPlanes(rect, luma, u, v);
  // The output shares the luma coordinates, so the span must fit that image as well.
  s.r = Min(s.r, weightImage->width - 1);
  s.b = Min(s.b, weightImage->height - 1);
  if (s.Empty()) return;
  MByte *out = (MByte *)weightImage->data;
  const ptrdiff_t pitch = weightImage->rowBytes;
  WalkPaired(s, luma, u, v, [=](MLong x, MLong y, MByte py, MByte pu, MByte pv) {
    // Only the low byte is stored: weights must stay within 0 to 255, as 256 would become 0.
    out[(ptrdiff_t)y * pitch + x] = (MByte)(weights[Bin(py, pu, pv)] & 0xFF);
  });
}

}  // namespace

void fpaf_afGetRectHistogram(const MLong rect[4], MLong *histogram, const afImage *luma,
                             const afImage *u, const afImage *v) {
  RectHistogram<qmface::ColourBin>(rect, histogram, luma, u, v);
}

void fpaf_afGetRectHistogram_Darkmode(const MLong rect[4], MLong *histogram, const afImage *luma,
                                      const afImage *u, const afImage *v) {
  RectHistogram<qmface::ColourBinDark>(rect, histogram, luma, u, v);
}

void afGetBackProject(const MLong rect[4], afImage *weightImage, const MLong *weights,
                      const afImage *u, const afImage *v, const afImage *luma) {
  BackProject<qmface::ColourBin>(rect, weightImage, weights, u, v, luma);
}

void afGetBackProject_DARKMODE(const MLong rect[4], afImage *weightImage, const MLong *weights,
                               const afImage *u, const afImage *v, const afImage *luma) {
  BackProject<qmface::ColourBinDark>(rect, weightImage, weights, u, v, luma);
}

// Expects luma, U and V planes back to back with no row padding, since it steps by width and
// ignores rowBytes. It also adds to existing counts.
void fpaf_afGetRectHistogram_FineScale(const MLong rect[4], MLong *histogram,
                                       const afImage *planar, MLong dense) {
  if (!rect || !histogram || !planar || !planar->data) return;
  const MLong w = planar->width, h = planar->height;
  const MLong cw = w / 2, ch = h / 2;
  if (cw < 1 || ch < 1) return;
  MLong l = Max(rect[0], 0), t = Max(rect[1], 0);
  // Odd sizes lose their last row or column, which has no chroma sample.
  MLong r = Min(rect[2], 2 * cw - 1), b = Min(rect[3], 2 * ch - 1);
  if (r < l || b < t) return;
  const MByte *lumaPlane = (const MByte *)planar->data;
  const MByte *uPlane = lumaPlane + (ptrdiff_t)w * h;
  const MByte *vPlane = uPlane + (ptrdiff_t)cw * ch;
  // The sparse walk takes every second pixel of every second row, about a quarter of the dense
  // count, so totals from the two modes differ in scale.
  const MLong step = dense ? 1 : 2;
  for (MLong y = t; y <= b; y += step) {
    const MByte *yr = lumaPlane + (ptrdiff_t)y * w;
    const MByte *ur = uPlane + (ptrdiff_t)(y >> 1) * cw;
    const MByte *vr = vPlane + (ptrdiff_t)(y >> 1) * cw;
    for (MLong x = l; x <= r; x += step) {
      /* Dense walks pair from the left edge; sparse ones take column x >> 1. */
      MLong c = dense ? (l >> 1) + ((x - l) >> 1) : (x >> 1);
      ++histogram[qmface::ColourBin(yr[x], ur[c], vr[c])];
    }
  }
}
