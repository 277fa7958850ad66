// Rectangle helpers of the converter (right and bottom exclusive).
#include "converter/pp_types.h"

MVoid RectCopy(MRECT *dst, const MRECT *src) { *dst = *src; }

MVoid MSwapRect(MRECT *r) {
  MLong t = r->left;
  r->left = r->top;
  r->top = t;
  t = r->right;
  r->right = r->bottom;
  r->bottom = t;
}

// Mirrors the rows within the frame and keeps the height: in a frame of rows 0 to 10, rows 2 to 5
// become 5 to 8. The old top is saved because it is overwritten before the bottom needs it.
MVoid FlipUpDownRect(const MRECT *frame, MRECT *r) {
  MLong sum = frame->top + frame->bottom, top = r->top;
  r->top = sum - r->bottom;
  r->bottom = sum - top;
}

MVoid MFlipLeftRightRect(const MRECT *frame, MRECT *r) {
  MLong sum = frame->left + frame->right, left = r->left;
  r->left = sum - r->right;
  r->right = sum - left;
}

// A rectangle wholly outside the bound collapses to an empty one on its nearest edge.
MVoid AdjustRect(MRECT *r, const MRECT *bound) {
  auto clampTo = [](MLong v, MLong lo, MLong hi) { return v < lo ? lo : v > hi ? hi : v; };
  r->left = clampTo(r->left, bound->left, bound->right);
  r->right = clampTo(r->right, bound->left, bound->right);
  r->top = clampTo(r->top, bound->top, bound->bottom);
  r->bottom = clampTo(r->bottom, bound->top, bound->bottom);
}
