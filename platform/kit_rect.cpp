// Points and rectangles (right and bottom exclusive). Coordinates wrap as
// 32-bit integers, so the arithmetic runs on uint32_t.
#include <stdint.h>

#include "qdkkit.h"

namespace {

// Signed overflow is undefined in C++, whereas unsigned sums wrap: 2147483647 + 1 becomes
// -2147483648.
MLong Add(MLong a, MLong b) {
  return static_cast<MLong>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
MLong Sub(MLong a, MLong b) {
  return static_cast<MLong>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
MLong Min(MLong a, MLong b) { return a < b ? a : b; }
MLong Max(MLong a, MLong b) { return a > b ? a : b; }

// A zero or inverted extent on either axis is enough.
bool Empty(const MRECT &r) { return r.right <= r.left || r.bottom <= r.top; }

// Callers build r as a local from both inputs before this writes, so the output may be one of the
// input rectangles.
MBool StoreOrClear(MRECT *out, const MRECT &r) {
  if (Empty(r)) {
    *out = MRECT{0, 0, 0, 0};
    return MFalse;
  }
  *out = r;
  return MTrue;
}

} // namespace

extern "C" {

QM_API MVoid QDK_PointSet(MPOINT *pPoint, MLong x, MLong y) {
  if (pPoint == MNull) return;
  pPoint->x = x;
  pPoint->y = y;
}

QM_API MVoid QDK_PointOffset(MPOINT *pPoint, MLong dx, MLong dy) {
  if (pPoint == MNull) return;
  pPoint->x = Add(pPoint->x, dx);
  pPoint->y = Add(pPoint->y, dy);
}

QM_API MBool QDK_PointIsEqual(const MPOINT *pPoint, MLong x, MLong y) {
  return pPoint != MNull && pPoint->x == x && pPoint->y == y;
}

QM_API MVoid QDK_SetRect(MRECT *pRect, MLong left, MLong top, MLong right, MLong bottom) {
  if (pRect == MNull) return;
  *pRect = MRECT{left, top, right, bottom};
}

QM_API MVoid QDK_SetRectEmpty(MRECT *pRect) { QDK_SetRect(pRect, 0, 0, 0, 0); }

QM_API MVoid QDK_OffsetRect(MRECT *pRect, MLong dx, MLong dy) {
  if (pRect == MNull) return;
  pRect->left = Add(pRect->left, dx);
  pRect->top = Add(pRect->top, dy);
  pRect->right = Add(pRect->right, dx);
  pRect->bottom = Add(pRect->bottom, dy);
}

// Positive amounts push each edge outwards and negative ones pull it in. Edges may cross and are
// left so: {0, 0, 10, 10} with -6 on all sides becomes {6, 6, 4, 4}, which counts as empty.
QM_API MVoid QDK_InflateRect(MRECT *pRect, MLong dl, MLong dt, MLong dr, MLong db) {
  if (pRect == MNull) return;
  pRect->left = Sub(pRect->left, dl);
  pRect->top = Sub(pRect->top, dt);
  pRect->right = Add(pRect->right, dr);
  pRect->bottom = Add(pRect->bottom, db);
}

// Each axis is swapped on its own: {5, 0, 2, 4} becomes {2, 0, 5, 4}. Equal edges stay equal, so
// the result can still be empty.
QM_API MVoid QDK_NormalizeRect(MRECT *pRect) {
  if (pRect == MNull) return;
  if (pRect->left > pRect->right) {
    const MLong t = pRect->left;
    pRect->left = pRect->right;
    pRect->right = t;
  }
  if (pRect->top > pRect->bottom) {
    const MLong t = pRect->top;
    pRect->top = pRect->bottom;
    pRect->bottom = t;
  }
}

QM_API MBool QDK_IsRectEmpty(const MRECT *pRect) { return pRect == MNull || Empty(*pRect); }

// Stricter than empty: {5, 5, 5, 5} is empty but not null, and a null pointer gives false here
// although QDK_IsRectEmpty accepts it.
QM_API MBool QDK_IsRectNull(const MRECT *pRect) {
  return pRect != MNull && pRect->left == 0 && pRect->top == 0 && pRect->right == 0 &&
         pRect->bottom == 0;
}

// With right and bottom excluded, {0, 0, 10, 10} holds (0, 0) but not (10, 10), and an empty
// rectangle holds no point.
QM_API MBool QDK_PtInRect(const MRECT *pRect, MLong x, MLong y) {
  return pRect != MNull && pRect->left <= x && x < pRect->right && pRect->top <= y &&
         y < pRect->bottom;
}

// The result is negative for inverted edges, and also when the distance exceeds 31 bits:
// -2000000000 to 2000000000 wraps to -294967296.
QM_API MLong QDK_GetRectWidth(const MRECT *pRect) {
  return pRect == MNull ? 0 : Sub(pRect->right, pRect->left);
}

QM_API MLong QDK_GetRectHeight(const MRECT *pRect) {
  return pRect == MNull ? 0 : Sub(pRect->bottom, pRect->top);
}

QM_API MVoid QDK_GetRectSize(MSIZE *pSize, const MRECT *pRect) {
  if (pSize == MNull) return;
  pSize->cx = QDK_GetRectWidth(pRect);
  pSize->cy = QDK_GetRectHeight(pRect);
}

QM_API MVoid QDK_RectTopLeft(MPOINT *pPoint, const MRECT *pRect) {
  if (pPoint == MNull) return;
  *pPoint = pRect == MNull ? MPOINT{-1, -1} : MPOINT{pRect->left, pRect->top};
}

// This corner is exclusive, so QDK_PtInRect is false for it on the same rectangle.
QM_API MVoid QDK_RectBottomRight(MPOINT *pPoint, const MRECT *pRect) {
  if (pPoint == MNull) return;
  *pPoint = pRect == MNull ? MPOINT{-1, -1} : MPOINT{pRect->right, pRect->bottom};
}

// An odd sum goes to the lower value: edges 0 and 5 give 2, edges -5 and 0 give -3.
QM_API MVoid QDK_RectCenterPoint(MPOINT *pPoint, const MRECT *pRect) {
  if (pPoint == MNull) return;
  if (pRect == MNull) {
    *pPoint = MPOINT{-1, -1};
    return;
  }
  // The sum of two edges can leave 32 bits; halved in 64 bits (an arithmetic
  // shift, rounding towards minus infinity) it always fits back.
  pPoint->x = static_cast<MLong>((static_cast<MInt64>(pRect->left) + pRect->right) >> 1);
  pPoint->y = static_cast<MLong>((static_cast<MInt64>(pRect->top) + pRect->bottom) >> 1);
}

// Rectangles that only touch do not intersect: {0, 0, 10, 10} and {10, 0, 20, 10} give left =
// right = 10, so the output is zeroed and the result is false. A null argument also gives false
// but leaves the output untouched.
QM_API MBool QDK_IntersectRect(MRECT *pOut, const MRECT *pA, const MRECT *pB) {
  if (pOut == MNull || pA == MNull || pB == MNull) return MFalse;
  const MRECT r{Max(pA->left, pB->left), Max(pA->top, pB->top), Min(pA->right, pB->right),
                Min(pA->bottom, pB->bottom)};
  return StoreOrClear(pOut, r);
}

// Takes the outermost edges without testing the inputs for emptiness, so {0, 0, 0, 0} joined with
// {5, 5, 10, 10} gives {0, 0, 10, 10}.
QM_API MBool QDK_UnionRect(MRECT *pOut, const MRECT *pA, const MRECT *pB) {
  if (pOut == MNull || pA == MNull || pB == MNull) return MFalse;
  const MRECT r{Min(pA->left, pB->left), Min(pA->top, pB->top), Max(pA->right, pB->right),
                Max(pA->bottom, pB->bottom)};
  return StoreOrClear(pOut, r);
}

// Compares edges, not areas: two empty rectangles with different edges differ, and null equals
// nothing, not even null.
QM_API MBool QDK_EqualRect(const MRECT *pA, const MRECT *pB) {
  return pA != MNull && pB != MNull && pA->left == pB->left && pA->top == pB->top &&
         pA->right == pB->right && pA->bottom == pB->bottom;
}

} // extern "C"
