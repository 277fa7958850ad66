/*
 * scan_common.h - what the smile and eye scans share: the window grid of
 * one scale, the checks that a cascade's prepared tables fit the images a
 * scan is given, the window lists of one scan, and the child storage with
 * the candidate and output sequences.
 */
#ifndef SMILEBLINK_ENGINE_SCAN_COMMON_H
#define SMILEBLINK_ENGINE_SCAN_COMMON_H

#include "face/core/af_image.h"
#include "face/core/af_storage.h"
#include "qmcomdef.h"
#include "qmfpaf.h"
#include "smileblink/cascade/scaled_cascade.h"

namespace qsb {

constexpr MLong kListColumns = 50;
constexpr MLong kListWindows = 800;

/* The grid of one scale slot for a window of winW x winH on an image of
 * imgW x imgH: factor s = 1.15^(slot + 3), step max(s, 2), the scaled
 * window, the column and row counts, the smile scans' x stride (2 for
 * windows narrower than 35). */
struct ScanGrid {
  double s, step;
  MLong ww, wh, nx, ny, stride;
  MLong X(MLong i) const { return (MLong)(i * step + 0.5); }
  MLong Y(MLong j) const { return (MLong)(j * step + 0.5); }
};
ScanGrid GridAt(MLong slot, MLong winW, MLong winH, MLong imgW, MLong imgH);

/* True when `work` is an 8-bit one-channel image one column and one row
 * smaller than the sums the cascade's tables address. */
bool CascadeFitsWork(const ScaledHaarCascade *cascade, const afImage *work);
/* The slot whose variance window is selected, or -1. */
MLong SelectedSlot(const ScaledHaarCascade *cascade);
/* The farthest column and row, from a window's origin, of every cell the
 * cascade reads at `slot`; false when a cell lies outside its sums (or the
 * slot is not loaded). */
bool SlotReach(const ScaledHaarCascade *cascade, MLong slot, MLong *maxCol, MLong *maxRow);
/* True when every cell the cascade reads at `slot` for the window at
 * (x, y) lies inside its sum images. */
bool WindowInside(const ScaledHaarCascade *cascade, MLong slot, MLong x, MLong y);
/* True when the smile grid of `slot` fits the lists and every window of
 * it lies inside the sums. */
bool SmileGridFits(const ScaledHaarCascade *cascade, const afImage *work, MLong slot);

/* Lists, candidates and output of one scan. Begin allocates everything
 * and integrates the work image into the cascade's sums; End frees what
 * Begin made (the output stays in the engine's storage). */
struct ScanRun {
  MLong *xs;
  MLong *positions;
  MLong *invDevs;
  MLong *scores;
  MInt64 *margins;
  afMemStorage *child;
  afSeq *candidates;
  afSeq *groups; /* the grouping's work sequence, when asked for */
  afSeq *output;
  MHandle mem;

  bool Begin(const afImage *work, ScaledHaarCascade *cascade, afMemStorage *storage, MHandle mem,
             MLong candidateSize, MLong outputSize, bool withGroups);
  MVoid End();
  /* End, then the output, or null when the scan ran out of memory. */
  afSeq *Finish(bool ok);
  /* Appends an afScoredCandidate; false when memory runs out. */
  bool PushScored(MLong x, MLong y, MLong w, MLong h, MInt64 margin);
  /* After a scale of the grouped scans: true when the candidates so far
   * form a group of at least `group` (PatternRec), or the host asks to
   * stop. */
  bool GroupedOrStopped(MLong group, DetectorAbortCallback cb, MVoid *user);
};

/* An empty output sequence in `storage` (null when none can be had): the
 * answer of a scan refused for its arguments. */
afSeq *EmptyOutput(afMemStorage *storage, MLong elemSize, MHandle mem);

/* Lists the smile grid's windows at `slot` (selected on the cascade) as
 * positions with inverse deviations; returns their number. */
MLong ListSmileWindows(ScaledHaarCascade *cascade, const ScanGrid &g, ScanRun &run);

}  // namespace qsb

#endif
