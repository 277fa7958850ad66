/*
 * window_scan.h - the position walk shared by every window scan: which
 * positions of a region survive the search mask, the scale-index rule,
 * the six-segment and edge pre-filters, and their collection into the
 * context's candidate buffer.
 */
#ifndef FACE_SEARCH_WINDOW_SCAN_H
#define FACE_SEARCH_WINDOW_SCAN_H

#include "face/search/face_search.h"

namespace qm_search {

struct PositionTest {
  const FaceEngineContext *ctx;
  const afImage *mask;
  MLong integralWidth;
  MLong quarterWin;        /* win >> 2: the mask cell of the window's centre */
  MLong orientation;       /* 1 upright, 2 or 3 quarter turns */
  MLong *const *points;    /* six-segment grid of the window */
  MLong *const *innerPoints; /* two-scale scans: grid of the smaller window */
  MLong innerOffset;       /* element offset of the smaller window */
  bool sixSegment;         /* apply the six-segment test */
  bool trackedFaces;       /* accept positions on tracked faces near their scale */
  bool twoScale;           /* accept every open mask position */
  MLong k;
  MLong scaleCount;
  MLong minFaceScaleIndex;
  const MLong *faceScaleIndex;
  const afImage *edgeSum;
  MLong edgeWin;
  MLong edgeThreshold;
  WindowRecord **cursor;   /* where the next record goes */
  MLong *count;            /* records in the buffer */
  MLong capacity;          /* records the buffer holds */
};

/* Walks rows Y = yFrom, yFrom + stepY, ... while Y < yTo and columns
 * likewise (all Q10; positions round to (v + 512) >> 10) and appends every
 * position that passes the tests, in visiting order. */
void WalkPositions(const PositionTest &t, MLong yFrom, MLong yTo, MLong xFrom, MLong xTo,
                   MLong stepY, MLong stepX);

/* A test with the fields every scan shares filled from the context. */
PositionTest MakePositionTest(const FaceEngineContext *ctx, MLong orientation, MLong win,
                              MLong *const *points, WindowRecord **cursor, MLong *count);

}  // namespace qm_search

#endif /* FACE_SEARCH_WINDOW_SCAN_H */
