/*
 * scan_common.cpp - scan grids, table-reach checks and scan set-up.
 */
#include "smileblink/engine/scan_common.h"

#include <string.h>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/detector_records.h"

namespace qsb {

namespace {

/* Column and row of a cell of the sum image the header describes; false
 * for a pointer outside it. */
bool CellOf(const afImage &sum, const MLong *cell, MLong *col, MLong *row) {
  // With 292 bytes a row, a cell 600 bytes in is row 2, column (600 - 584) / 4 = 4. Offsets that
  // are not a multiple of 4 are refused, as they point between cells.
  const intptr_t off = (intptr_t)((const MByte *)cell - sum.data);
  const intptr_t bytes = (intptr_t)sum.rowBytes * sum.height;
  if (off < 0 || off >= bytes || (off & 3) != 0 || sum.rowBytes <= 0) return false;
  *row = (MLong)(off / sum.rowBytes);
  *col = (MLong)((off % sum.rowBytes) / 4);
  return true;
}

}  // namespace

// Counts leave a margin of two steps at the right and one at the bottom. For a 20 x 20 window on
// 72 x 65 at slot 2, s is about 2.011, the window 40 x 40, nx 14 and ny 11; the last column starts
// at 26 and ends at 66. A window larger than the image gives a count below 1, which callers must
// treat as nothing to scan.
ScanGrid GridAt(MLong slot, MLong winW, MLong winH, MLong imgW, MLong imgH) {
  ScanGrid g;
  g.s = scale115[slot + kFirstScaleEntry];
  g.step = g.s > 2.0 ? g.s : 2.0;
  g.ww = (MLong)(winW * g.s + 0.5);
  g.wh = (MLong)(winH * g.s + 0.5);
  g.nx = (MLong)((imgW - g.ww - 2 * g.step) / g.step + 0.5);
  g.ny = (MLong)((imgH - g.wh - g.step) / g.step + 0.5);
  g.stride = g.ww < 35 ? 2 : 1;
  return g;
}

bool CascadeFitsWork(const ScaledHaarCascade *c, const afImage *work) {
  if (!c || !work || !work->data || work->depth != AF_DEPTH_8U || work->channels != 1)
    return false;
  const afImage &s = c->sumHeader, &q = c->sqSumHeader;
  // Rows without padding let a window be named by one index, y * width + x, as ListSmileWindows
  // does.
  if (!s.data || !q.data || s.width != q.width || s.height != q.height ||
      s.rowBytes != q.rowBytes || s.rowBytes != 4 * s.width)
    return false;
  return work->width + 1 == s.width && work->height + 1 == s.height;
}

// Compares the current area and all eight corners with each slot in turn; the lowest match wins. A
// null first corner is no match, so a cascade with nothing selected does not pass for an unfilled
// slot.
MLong SelectedSlot(const ScaledHaarCascade *c) {
  for (MLong k = 0; k < c->scaleCount && k < kMaxScaleSlots; ++k) {
    bool same = c->currentArea == c->windowArea[k];
    for (int v = 0; v < 8 && same; ++v) same = c->varianceCorners[v] == c->scaleVarianceCorners[v][k];
    if (same && c->varianceCorners[0]) return k;
  }
  return -1;
}

// The slot's tables are laid out for a window at the sums' top-left cell, so a cell's own column
// and row are its offsets from any window's origin. The result is cached per slot, which writes to
// the cascade despite the const; a failure is not cached and is worked out again.
bool SlotReach(const ScaledHaarCascade *c, MLong slot, MLong *maxColOut, MLong *maxRowOut) {
  if (slot < 0 || slot >= c->scaleCount || slot >= kMaxScaleSlots) return false;
  if (c->reachKnown & (1 << slot)) {
    *maxColOut = c->reach[slot][0];
    *maxRowOut = c->reach[slot][1];
    return true;
  }
  const afImage &sum = c->sumHeader;
  MLong maxCol = 0, maxRow = 0, col, row;
  /* The variance window's corners... */
  for (int v = 0; v < 8; ++v) {
    // The first four corners point into the squared sums, the last four into the plain sums.
    const afImage &img = v < 4 ? c->sqSumHeader : sum;
    if (!CellOf(img, c->scaleVarianceCorners[v][slot], &col, &row)) return false;
    if (col > maxCol) maxCol = col;
    if (row > maxRow) maxRow = row;
  }
  /* ...and every feature cell of the slot's table, placed at the origin. */
  MLong **table = c->scaleTables + (intptr_t)slot * c->tableCells;
  for (MLong k = 0; k < c->tableCells; ++k) {
    if (!CellOf(sum, table[k], &col, &row)) return false;
    if (col > maxCol) maxCol = col;
    if (row > maxRow) maxRow = row;
  }
  *maxColOut = maxCol;
  *maxRowOut = maxRow;
  /* The cache is no part of the cascade's meaning; the table builders
   * clear it whenever the cells change. */
  ScaledHaarCascade *cache = const_cast<ScaledHaarCascade *>(c);
  cache->reach[slot][0] = maxCol;
  cache->reach[slot][1] = maxRow;
  // Set only after both reach values are stored, since the early return above relies on this bit
  // alone.
  cache->reachKnown |= 1 << slot;
  return true;
}

bool WindowInside(const ScaledHaarCascade *c, MLong slot, MLong x, MLong y) {
  MLong maxCol, maxRow;
  if (x < 0 || y < 0 || !SlotReach(c, slot, &maxCol, &maxRow)) return false;
  // Widened to 64 bits so that a large x or y cannot overflow past the test.
  return (MInt64)x + maxCol < c->sumHeader.width && (MInt64)y + maxRow < c->sumHeader.height;
}

// Reads the cascade and work without null tests, so CascadeFitsWork has to hold first.
bool SmileGridFits(const ScaledHaarCascade *c, const afImage *work, MLong slot) {
  // Tested before GridAt, which indexes scale115 with this sum unchecked.
  if (slot < 0 || slot >= c->scaleCount || slot + kFirstScaleEntry >= 12) return false;
  const ScanGrid g = GridAt(slot, c->windowWidth, c->windowHeight, work->width, work->height);
  if (g.nx < 1 || g.ny < 1) return true; /* nothing is listed */
  if (g.nx > kListColumns) return false;
  // Rounded up, as column 0 is always listed: 13 columns at stride 2 give 7 windows, columns 0 to
  // 12.
  const MInt64 perRow = (g.nx + g.stride - 1) / g.stride;
  if (perRow * g.ny > kListWindows) return false;
  /* Positions grow with i and j, so the last column and row bound them. */
  const MLong lastCol = (g.nx - 1) / g.stride * g.stride;
  return WindowInside(c, slot, g.X(lastCol), g.Y(g.ny - 1));
}

bool ScanRun::Begin(const afImage *work, ScaledHaarCascade *cascade, afMemStorage *storage,
                    MHandle m, MLong candidateSize, MLong outputSize, bool withGroups) {
  // Null members let End clean up after a partly failed set-up.
  memset(this, 0, sizeof *this);
  mem = m;
  // One block of 4 * (50 + 2400) + 8 * 800 = 16200 bytes holds all five lists. The 64-bit margins
  // come first so that they keep the block's alignment.
  const size_t bytes = 4 * (size_t)(kListColumns + 3 * kListWindows) + 8 * (size_t)kListWindows;
  MByte *block = (MByte *)qafAlloc((MDWord)bytes, mem);
  if (!block) return false;
  memset(block, 0, bytes);
  margins = (MInt64 *)block;
  xs = (MLong *)(block + 8 * kListWindows);
  positions = xs + kListColumns;
  invDevs = positions + kListWindows;
  scores = invDevs + kListWindows;
  child = qafCreateChildMemStorage(storage, mem);
  if (child) candidates = qafCreateSeq(0, (MLong)sizeof(afSeq), candidateSize, child, mem);
  if (child && withGroups)
    groups = qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afHitGroup), child, mem);
  // Made in the caller's storage and not in child, so that it outlives End.
  output = qafCreateSeq(0, (MLong)sizeof(afSeq), outputSize, storage, mem);
  if (!candidates || !output || (withGroups && !groups)) {
    End();
    output = MNull;
    return false;
  }
  // Comes last, so a failed set-up leaves the sums untouched. Windows evaluated before this would
  // see the previous image.
  qafIntegral(work, (MVoid *)&cascade->sumHeader, (MVoid *)&cascade->sqSumHeader);
  return true;
}

MVoid ScanRun::End() {
  // The margins pointer is the start of the shared block, so this one free covers the other lists
  // too.
  MVoid *block = margins;
  qafFree(&block, mem);
  margins = MNull;
  xs = positions = invDevs = scores = MNull;
  if (child) qafReleaseMemStorage(&child, mem);
  candidates = groups = MNull;
}

afSeq *ScanRun::Finish(bool ok) {
  afSeq *out = ok ? output : MNull;
  End();
  return out;
}

// Copies the rectangle and margin through a local record into the candidates; Begin must have been
// given the size of afScoredCandidate for them.
bool ScanRun::PushScored(MLong x, MLong y, MLong w, MLong h, MInt64 margin) {
  afScoredCandidate c;
  qafRect(&c.rect, x, y, w, h);
  c.margin = margin;
  return qafSeqPush(candidates, &c, mem) != MNull;
}

// Both reasons to stop return true; a caller tells them apart by whether output holds anything.
bool ScanRun::GroupedOrStopped(MLong group, DetectorAbortCallback cb, MVoid *user) {
  if (candidates->total > 0) {
    PatternRec(candidates, groups, output, group, mem);
    if (output->total > 0) return true;
  }
  return AbortRequested(cb, user) != 0;
}

afSeq *EmptyOutput(afMemStorage *storage, MLong elemSize, MHandle mem) {
  if (!storage) return MNull;
  return qafCreateSeq(0, (MLong)sizeof(afSeq), elemSize, storage, mem);
}

// Needs nx within kListColumns, which SmileGridFits ensures, because the inner loop reads xs up to
// nx. Windows are listed row by row, and each row starts again at column 0.
MLong ListSmileWindows(ScaledHaarCascade *c, const ScanGrid &g, ScanRun &run) {
  const MLong rowLength = c->sumHeader.width;
  MLong n = 0;
  for (MLong i = 0; i < g.nx && i < kListColumns; ++i) run.xs[i] = g.X(i);
  for (MLong j = 0; j < g.ny; ++j) {
    const MLong y = g.Y(j);
    for (MLong i = 0; i < g.nx && n < kListWindows; i += g.stride) {
      // With sums 73 wide, the window at x = 6, y = 4 gets 4 * 73 + 6 = 298.
      run.positions[n] = y * rowLength + run.xs[i];
      run.invDevs[n] = 0; /* a flat window keeps 0, never an earlier window's value */
      afRunPositionTb(c, run.positions[n], &run.invDevs[n]);
      ++n;
    }
  }
  return n;
}

}  // namespace qsb
