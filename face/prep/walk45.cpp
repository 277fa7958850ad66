// walk45.cpp - the turned sampling grid of the rotated search and the row
// spans that keep every walk position inside the frame.
#include "face/prep/walk45.h"

#include <string.h>

namespace qm_face {

namespace {

constexpr MLong kCos45Q15 = 23170;
constexpr MLong kMaxSpanColumns = 256;

// Fills the span table of one direction: for each row, the first inside
// column in byte 0 and every later inside column in byte 1.
void FillSpans(MByte *table, const Walk45 &w, MLong width, MLong height, MLong detW,
               MLong detH) {
  const int64_t maxX = static_cast<int64_t>(width) << 15;
  const int64_t maxY = static_cast<int64_t>(height) << 15;
  for (MLong i = 0; i < detH; ++i) {
    int64_t x = w.x0 + static_cast<int64_t>(i) * w.rowDx;
    int64_t y = w.y0 + static_cast<int64_t>(i) * w.rowDy;
    bool seen = false;
    for (MLong j = 0; j < detW; ++j, x += w.colDx, y += w.colDy) {
      // x >> 15 in 0 .. W - 1 is 0 <= x < W << 15 for the floor shift.
      if (x < 0 || y < 0 || x >= maxX || y >= maxY) continue;
      if (!seen) {
        table[2 * i] = static_cast<MByte>(j);
        seen = true;
      } else {
        table[2 * i + 1] = static_cast<MByte>(j);
      }
    }
  }
}

}  // namespace

MLong Walk45Step(MLong zoomQ10) {
  return static_cast<MLong>((static_cast<int64_t>(zoomQ10) * kCos45Q15) >> 10);
}

Walk45 MakeWalk45(MLong width, MLong height, MLong detW, MLong detH, MLong zoomQ10,
                  MLong direction) {
  const int64_t d = Walk45Step(zoomQ10);
  const int64_t cx = static_cast<int64_t>(width >> 1) << 15;
  const int64_t cy = static_cast<int64_t>(height >> 1) << 15;
  const int64_t s = (detW + detH) / 2;
  const int64_t diff = (detW - detH) / 2;
  Walk45 w;
  if (direction != 0) {
    // x = Cx - D d - i d + j d, y = Cy - S d + i d + j d
    w.x0 = cx - diff * d;
    w.y0 = cy - s * d;
    w.colDx = static_cast<MLong>(d);
    w.colDy = static_cast<MLong>(d);
    w.rowDx = static_cast<MLong>(-d);
    w.rowDy = static_cast<MLong>(d);
  } else {
    // x = Cx - S d + i d + j d, y = Cy + D d + i d - j d
    w.x0 = cx - s * d;
    w.y0 = cy + diff * d;
    w.colDx = static_cast<MLong>(d);
    w.colDy = static_cast<MLong>(-d);
    w.rowDx = static_cast<MLong>(d);
    w.rowDy = static_cast<MLong>(d);
  }
  return w;
}

void BuildSpanTables(MByte *tableA, MByte *tableB, MLong width, MLong height, MLong detW,
                     MLong detH, MLong zoomQ10) {
  if (tableA == nullptr || tableB == nullptr || detH < 1 || detW > kMaxSpanColumns) return;
  memset(tableA, 0, static_cast<size_t>(detH) * 2);
  memset(tableB, 0, static_cast<size_t>(detH) * 2);
  CreateScaleTables(tableA, tableB, width, height, detW, detH, zoomQ10);
}

}  // namespace qm_face

void CreateScaleTables(MByte *tableA, MByte *tableB, MLong width, MLong height, MLong detW,
                       MLong detH, MLong zoomQ10) {
  // Columns are bytes: a wider detection image has no span tables.
  if (detH < 1 || detW > qm_face::kMaxSpanColumns) return;
  using qm_face::FillSpans;
  using qm_face::MakeWalk45;
  FillSpans(tableB, MakeWalk45(width, height, detW, detH, zoomQ10, 0), width, height, detW, detH);
  FillSpans(tableA, MakeWalk45(width, height, detW, detH, zoomQ10, 1), width, height, detW, detH);
}
