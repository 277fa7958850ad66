/*
 * cascade_geometry.cpp - a stored feature's rectangles at one scale.
 *
 * Lengths and positions of the 20x20 window scale by R(v) = (v s + 512) >>
 * 10 for a Q10 scale s. Parts that must stay equal in size and touching
 * (two halves, three thirds, four quarters) are derived from one anchor
 * and one rounded part size, so a feature keeps its balance at every
 * scale (a type-0 whole may come out one pixel wider than R(w) to hold two
 * equal halves).
 *
 * That rounding can put a feature one pixel outside its window (at x = -1,
 * or ending at S + 1), which the built-in model does at most scales; in a
 * turned table that reads a third row before the image, past the integral
 * image's guard. So every feature is kept inside its window: moved inward
 * by the overhang, and where parts rounded up cannot all fit (a
 * full-width feature whose scaled width is odd), built again with the
 * part size rounded down. Parts stay equal and touching either way.
 */
#include "face/model/cascade_geometry.h"

namespace facemodel {
namespace {

inline MLong R(MLong v, MLong s) { return (v * s + 512) >> 10; }
inline MLong Half(MLong v, MLong s) { return (R(v, s) + 1) >> 1; }
inline MLong Third(MLong v, MLong s) { return (R(v, s) * 1365 + 2048) >> 12; }
inline MLong Quarter(MLong v, MLong s) { return (v * s + 512) >> 12; }

inline ScaledRect Rect(MLong x, MLong y, MLong w, MLong h) {
  ScaledRect r = {x, y, w, h};
  return r;
}

/* Part sizes rounded up may leave no room for all parts inside the
 * window; `dx`, `dy` (0 or 1) take one pixel off the horizontal or
 * vertical part size for a second try. */
struct Shrink {
  MLong dx, dy;
};

/* Type 3: two rectangles of equal size (side by side, stacked or one
 * diagonal from the other), or one the other turned on its side. */
void ScaleType3(MLong x1, MLong y1, MLong w1, MLong h1, MLong x2, MLong y2, MLong w2, MLong s,
                Shrink k, ScaledRect out[2]) {
  if (w2 == w1) {
    MLong a = ((R(2 * w2, s) + 1) >> 1) - k.dx, b = ((R(2 * h1, s) + 1) >> 1) - k.dy;
    if (x2 == x1 || y2 == y1 || y2 - y1 == (h1 >> 1)) {
      out[0] = Rect(R(x1, s), R(y1, s), a, b);
      out[1] = Rect(R(x2, s), R(y2, s), a, b);
    } else if (x2 <= x1) {
      MLong A = R(x2 + w2, s), B = R(y2, s);
      out[0] = Rect(A, B - b, a, b);
      out[1] = Rect(A - a, B, a, b);
    } else {
      MLong A = R(x2, s), B = R(y2, s);
      out[0] = Rect(A - a, B - b, a, b);
      out[1] = Rect(A, B, a, b);
    }
    return;
  }
  MLong rw = R(w1, s), rh = R(h1, s);
  if (x1 < x2) {
    MLong A = R(x2, s), B = R(y2, s);
    out[0] = Rect(A - rw, B - rh, rw, rh);
    out[1] = Rect(A, B, rh, rw);
  } else {
    MLong A = R(x2 + w2, s), B = R(y2, s);
    out[0] = Rect(A, B - rh, rw, rh);
    out[1] = Rect(A - rh, B, rh, rw);
  }
}

/* Types 4 and 5: a span of n equal parts from the first rectangle's corner,
 * then its last part, which starts where the second rectangle does. */
void WholeAndLastPart(bool sideBySide, MLong n, MLong part, MLong x1, MLong y1, MLong x2,
                      MLong y2, MLong w2, MLong h1, MLong s, ScaledRect out[2]) {
  if (sideBySide) {
    out[0] = Rect(R(x1, s), R(y1, s), n * part, R(h1, s));
    out[1] = Rect(R(x2, s), R(y1, s), part, R(h1, s));
  } else {
    out[0] = Rect(R(x1, s), R(y1, s), R(w2, s), n * part);
    out[1] = Rect(R(x1, s), R(y2, s), R(w2, s), part);
  }
}

MLong ScaleRaw(MLong type, const FaceFeatureRects &rects, MLong s, Shrink k, ScaledRect out[5]) {
  const MByte *r1 = rects.rect[0], *r2 = rects.rect[1], *r3 = rects.rect[2];
  MLong x1 = r1[0], y1 = r1[1], w1 = r1[2], h1 = r1[3];
  MLong x2 = r2[0], y2 = r2[1], w2 = r2[2], h2 = r2[3];
  bool sideBySide = h2 == h1;
  switch (type) {
    case 0:
      if (sideBySide) {
        MLong a = Half(w1, s) - k.dx, left = R(x1 + w2, s) - a;
        out[0] = Rect(left, R(y1, s), 2 * a, R(h1, s));
        out[1] = Rect(left, R(y1, s), a, R(h1, s));
      } else {
        MLong a = Half(h1, s) - k.dy, top = R(y1 + h2, s) - a;
        out[0] = Rect(R(x1, s), top, R(w2, s), 2 * a);
        out[1] = Rect(R(x1, s), top, R(w2, s), a);
      }
      return 2;
    case 1:
      if (sideBySide) {
        MLong t = Third(w1, s) - k.dx;
        out[1] = Rect(R(x2, s), R(y2, s), t, R(h2, s));
        out[0] = Rect(R(x2, s) - t, R(y2, s), 3 * t, R(h2, s));
      } else {
        MLong t = Third(h1, s) - k.dy;
        out[1] = Rect(R(x2, s), R(y2, s), R(w2, s), t);
        out[0] = Rect(R(x2, s), R(y2, s) - t, R(w2, s), 3 * t);
      }
      return 2;
    case 2: {
      MLong a = Half(w1, s) - k.dx, b = Half(h1, s) - k.dy;
      MLong cx = R(r3[0], s), cy = R(r3[1], s);
      out[0] = Rect(cx - a, cy - b, 2 * a, 2 * b);
      out[1] = Rect(cx - a, cy - b, a, b);
      out[2] = Rect(cx, cy, a, b);
      out[3] = Rect(cx, cy - b, a, b);
      out[4] = Rect(cx - a, cy, a, b);
      return 5;
    }
    case 3:
      ScaleType3(x1, y1, w1, h1, x2, y2, w2, s, k, out);
      return 2;
    case 4: {
      MLong t = sideBySide ? Third(w1, s) - k.dx : Third(h1, s) - k.dy;
      WholeAndLastPart(sideBySide, 3, t, x1, y1, x2, y2, w2, h1, s, out);
      return 2;
    }
    default: { /* 5 */
      MLong q = sideBySide ? Quarter(w1, s) - k.dx : Quarter(h1, s) - k.dy;
      WholeAndLastPart(sideBySide, 4, q, x1, y1, x2, y2, w2, h1, s, out);
      return 2;
    }
  }
}

/* The box around all rectangles. */
void Bounds(const ScaledRect *r, MLong n, MLong *x0, MLong *y0, MLong *x1, MLong *y1) {
  *x0 = r[0].x;
  *y0 = r[0].y;
  *x1 = r[0].x + r[0].w;
  *y1 = r[0].y + r[0].h;
  for (MLong i = 1; i < n; ++i) {
    if (r[i].x < *x0) *x0 = r[i].x;
    if (r[i].y < *y0) *y0 = r[i].y;
    if (r[i].x + r[i].w > *x1) *x1 = r[i].x + r[i].w;
    if (r[i].y + r[i].h > *y1) *y1 = r[i].y + r[i].h;
  }
}

}  // namespace

MLong ScaleFeatureRects(MLong type, const FaceFeatureRects &rects, MLong s, MLong side,
                        ScaledRect out[5]) {
  Shrink none = {0, 0};
  MLong n = ScaleRaw(type, rects, s, none, out);
  MLong x0, y0, x1, y1;
  Bounds(out, n, &x0, &y0, &x1, &y1);
  if (x1 - x0 > side || y1 - y0 > side) {
    Shrink k = {x1 - x0 > side ? 1 : 0, y1 - y0 > side ? 1 : 0};
    n = ScaleRaw(type, rects, s, k, out);
    Bounds(out, n, &x0, &y0, &x1, &y1);
  }
  MLong dx = x0 < 0 ? -x0 : (x1 > side ? side - x1 : 0);
  MLong dy = y0 < 0 ? -y0 : (y1 > side ? side - y1 : 0);
  for (MLong i = 0; i < n; ++i) {
    out[i].x += dx;
    out[i].y += dy;
  }
  return n;
}

MLong ScaleSigmas(MLong count, double sigma[FACE_CASCADE_MAX_SCALES]) {
  if (count < 1 || count > FACE_CASCADE_MAX_SCALES) return 0;
  double f = 1.0;
  for (MLong i = 1; i < count; ++i) f *= 1.2;
  MLong k = 0;
  while (f > 0.99 && k < count) {
    sigma[k++] = f;
    f *= 0.8333333333333334;
  }
  return k;
}

bool FeatureInsideWindow(MLong type, const FaceFeatureRects &rects, MLong s, MLong side) {
  ScaledRect r[5];
  MLong n = ScaleFeatureRects(type, rects, s, side, r);
  for (MLong i = 0; i < n; ++i) {
    if (r[i].w < 1 || r[i].h < 1 || r[i].x < 0 || r[i].y < 0) return false;
    if (r[i].x + r[i].w > side || r[i].y + r[i].h > side) return false;
  }
  return true;
}

}  // namespace facemodel
