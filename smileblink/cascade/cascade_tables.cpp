/*
 * cascade_tables.cpp - per-slot variance windows and feature corner tables
 * of a loaded cascade, built once at engine init, and the selection of a
 * slot before its windows are evaluated.
 */
#include <stdint.h>
#include <string.h>

#include "smileblink/cascade/cascade_geometry.h"
#include "smileblink/cascade/scaled_cascade.h"

namespace qsb {

const MLong factorTable115[16] = {16777216, 19293798, 22187868,  25516048,
                                  29343455, 33744973, 38806720,  44627728,
                                  51321887, 59020170, 67873195,  78054175,
                                  89762301, 103226646, 118710643, 136517240};

const double scale115[12] = {1.0,      1.15,     1.3225,   1.520875, 1.749006, 2.011357,
                             2.313061, 2.66002,  3.059023, 3.517876, 4.045558, 4.652391};

namespace {

// The row offset is in bytes and the column offset is four bytes per cell, both widened before
// they are added. Only an address is formed here; no pixel is read.
inline MLong *Cell(const afImage *img, MLong col, MLong row) {
  return (MLong *)(img->data + (intptr_t)row * img->rowBytes + 4 * (intptr_t)col);
}

/* Appends a rectangle's corners (X, Y), (X + W, Y), (X, Y + H),
 * (X + W, Y + H), with its values kept to 8 bits. */
MLong **PutCorners(MLong **out, const afImage *sum, const ScaledRect &r) {
  const MLong x = r.x & 255, y = r.y & 255, w = r.w & 255, h = r.h & 255;
  *out++ = Cell(sum, x, y);
  *out++ = Cell(sum, x + w, y);
  *out++ = Cell(sum, x, y + h);
  *out++ = Cell(sum, x + w, y + h);
  return out;
}

/* Stage order, classifier by classifier, with each one's type. */
template <typename Visit>
void ForEachClassifier(const ScaledHaarCascade *c, Visit visit) {
  for (MLong s = 0; s < c->loadedStages; ++s) {
    const ScaledHaarStage &st = c->stages[s];
    MLong j = 0;
    for (MLong t = 0; t < kFeatureTypes; ++t)
      for (MLong k = 0; k < st.typeCounts[t]; ++k, ++j) visit(&st.classifiers[j], t);
  }
}

bool SlotsUsable(const ScaledHaarCascade *c, const afImage *sum, MLong count) {
  return c && sum && sum->data && count >= 1 && count <= c->scaleCount;
}

/* Builds the tables of `count` slots whose scales `scaleOf` gives, after
 * checking that every feature fits the window at all of them. */
template <typename ScaleOf>
void BuildTables(ScaledHaarCascade *c, const afImage *sum, MLong count, ScaleOf scaleOf) {
  // Cleared ahead of the check, so the cached reaches are dropped even when no table is then
  // rewritten.
  c->reachKnown = 0;
  bool fits = true;
  for (MLong i = 0; i < count && fits; ++i) {
    const FeatureScale fs = scaleOf(i);
    ForEachClassifier(c, [&](const ScaledHaarClassifier *cl, MLong type) {
      if (fits && !FeatureFits(cl->rects, type, fs, c->windowWidth, c->windowHeight))
        fits = false;
    });
  }
  if (!fits) return;
  for (MLong i = 0; i < count; ++i) {
    const FeatureScale fs = scaleOf(i);
    // Slot i starts i * tableCells cells in. A feature takes 8 cells, or 12 with a third
    // rectangle, so the cursor must advance by exactly those amounts to stay within its slot.
    MLong **out = c->scaleTables + (intptr_t)i * c->tableCells;
    ForEachClassifier(c, [&](const ScaledHaarClassifier *cl, MLong type) {
      ScaledRect r[3];
      MLong n = ScaleFeature(cl->rects, type, fs, r);
      // The parts r[1] and r[2] go first and the whole rectangle r[0] last. The selection code
      // copies by this layout and tells 12 cells from 8 by type 2, so n must be 3 for that type
      // alone.
      out = PutCorners(out, sum, r[1]);
      if (n == 3) out = PutCorners(out, sum, r[2]);
      out = PutCorners(out, sum, r[0]);
    });
  }
}

}  // namespace

MVoid afInitialOneTimeForSetImages(ScaledHaarCascade *cascade, const afImage *sum,
                                   const afImage *sqSum, float ratio, MLong scaleCount,
                                   MLong first) {
  if (!SlotsUsable(cascade, sum, scaleCount) || !sqSum || !sqSum->data || first < 0) return;
  cascade->sumHeader = *sum;
  cascade->sqSumHeader = *sqSum;
  cascade->reachKnown = 0;
  double f = 1.0;
  // Brings f to ratio^first, so slot 0 need not be the unscaled window.
  for (MLong k = 0; k < first; ++k) f *= (double)ratio;
  for (MLong i = 0; i < scaleCount; ++i) {
    // The variance window is inset by one scaled pixel on each side, and each length is rounded
    // separately. With f = 1.520875 and a window width of 20, a is 2 and wv is (18 * 1.520875 +
    // 0.5) cut to 27.
    const MLong a = (MLong)(f + 0.5);
    const MLong wv = (MLong)((cascade->windowWidth - 2) * f + 0.5);
    const MLong hv = (MLong)((cascade->windowHeight - 2) * f + 0.5);
    cascade->windowArea[i] = wv * hv;
    const MLong cols[4] = {a, a + wv, a, a + wv};
    const MLong rows[4] = {a, a, a + hv, a + hv};
    for (int k = 0; k < 4; ++k) {
      // Entries 0 to 3 point into the squared sums and 4 to 7 into the plain sums at the same four
      // positions, each image using its own row stride.
      cascade->scaleVarianceCorners[k][i] = Cell(sqSum, cols[k], rows[k]);
      cascade->scaleVarianceCorners[4 + k][i] = Cell(sum, cols[k], rows[k]);
    }
    f *= (double)ratio;
  }
}

MVoid afInitialSetImagesFix(ScaledHaarCascade *cascade, const afImage *sum, const afImage *sqSum,
                            const MLong *factorTable, MLong scaleCount, MLong first) {
  (void)sqSum;
  if (!SlotsUsable(cascade, sum, scaleCount) || !factorTable) return;
  /* The factor tables hold 16 entries. */
  if (first < 0 || first + scaleCount > 16) return;
  // The index first + i stays within 0 to 15 thanks to the check above.
  BuildTables(cascade, sum, scaleCount,
              [&](MLong i) { return FixedScale(factorTable[first + i]); });
}

MVoid afInitialSetImages(ScaledHaarCascade *cascade, const afImage *sum, const afImage *sqSum,
                         float ratio, MLong scaleCount, MLong first) {
  (void)sqSum;
  if (!SlotsUsable(cascade, sum, scaleCount) || first < 0) return;
  BuildTables(cascade, sum, scaleCount, [&](MLong i) {
    // The power is worked out afresh from 1 on each call, because both passes of BuildTables ask
    // for every slot and must get the same factor each time.
    double f = 1.0;
    for (MLong k = 0; k < first + i; ++k) f *= (double)ratio;
    return FloatScale(f);
  });
}

// Selects only the area and the variance corners. The feature corners need
// afSetImagesForHaarClassifierCascade with the same slot; an invalid slot leaves the former
// selection in place.
MVoid afOneTimeForSetImages(ScaledHaarCascade *cascade, MLong slot) {
  if (!cascade || slot < 0 || slot >= cascade->scaleCount) return;
  cascade->currentArea = cascade->windowArea[slot];
  for (int k = 0; k < 8; ++k) cascade->varianceCorners[k] = cascade->scaleVarianceCorners[k][slot];
}

// Copies addresses, not sums, so the tables stay usable when the integral images are refilled in
// the same buffers with the same stride.
MVoid afSetImagesForHaarClassifierCascade(ScaledHaarCascade *cascade, MLong slot) {
  if (!cascade || slot < 0 || slot >= cascade->scaleCount) return;
  MLong **table = cascade->scaleTables + (intptr_t)slot * cascade->tableCells;
  ForEachClassifier(cascade, [&](const ScaledHaarClassifier *cl, MLong type) {
    MLong **b = cl->corners;
    // The order changes on the way: the table has the parts first, while a classifier's block has
    // the whole rectangle in cells 0 to 3 and the parts from cell 4 on. For the two-rectangle
    // types cells 8 to 11 are not written.
    if (type == 2) {
      memcpy(b + 4, table, 8 * sizeof(MLong *));      /* A, D */
      memcpy(b, table + 8, 4 * sizeof(MLong *));      /* whole */
      table += 12;
    } else {
      memcpy(b + 4, table, 4 * sizeof(MLong *));      /* part */
      memcpy(b, table + 4, 4 * sizeof(MLong *));      /* whole */
      table += 8;
    }
  });
}

}  // namespace qsb
