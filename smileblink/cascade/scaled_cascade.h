/*
 * scaled_cascade.h - the smile and blink engines' boosted cascades: the
 * in-memory cascade loaded from a blob for a few scales, its per-scale
 * corner tables in the engine's integral images, and the scale tables.
 *
 * A blob is little-endian 32-bit words: a six-word header (size word,
 * stage count, base scale count, bytes per scale, window width and
 * height), then per stage an eight-word header (feature count, the counts
 * of the six feature types, threshold) and its features grouped by type,
 * 52 words each (53 for type 2: three rectangle words).
 */
#ifndef SMILEBLINK_CASCADE_SCALED_CASCADE_H
#define SMILEBLINK_CASCADE_SCALED_CASCADE_H

#include "face/core/af_image.h"
#include "qmcomdef.h"

namespace qsb {

/* Scale slots a cascade holds, and the factor-table entry of slot 0 that
 * the engines prepare (slot i = 1.15^(3 + i)). */
constexpr MLong kMaxScaleSlots = 8;
constexpr MLong kFirstScaleEntry = 3;
constexpr MLong kFeatureTypes = 6;
constexpr MLong kBins = 48;

struct ScaledHaarClassifier {
  MLong binOffset;
  MLong binScale;
  MLong scores[kBins];
  MByte rects[3][5];  /* x, y, width, height, 0; the third for type 2 only */
  MLong **corners;    /* the classifier's corner block (12 cells) */
};

struct ScaledHaarStage {
  MLong threshold;
  MLong featureCount;
  MLong typeCounts[kFeatureTypes];
  ScaledHaarClassifier *classifiers;
};

struct ScaledHaarCascade {
  MLong stageCount;     /* stages the evaluators run (an engine may lower it) */
  MLong scaleCount;     /* slots loaded, 1 to 8 */
  MLong bytesPerScale;  /* header word 3 (4-byte cells) */
  MLong currentArea;    /* variance-window pixels at the selected slot */
  MLong windowArea[kMaxScaleSlots];
  MLong windowWidth;
  MLong windowHeight;
  ScaledHaarStage *stages;
  afImage sumHeader;
  afImage sqSumHeader;
  MLong **scaleTables;  /* scaleCount tables of tableCells cells, one after the other */
  /* Selected slot: squared-sum TL, TR, BL, BR, then the sum's four. */
  MLong *varianceCorners[8];
  MLong *scaleVarianceCorners[8][kMaxScaleSlots];
  /* Beyond the blob's record: what the loader counted and accepted. */
  MLong loadedStages;   /* S of the blob */
  MLong featureTotal;   /* features of all stages */
  MLong tableCells;     /* cells of one per-scale table: 8 per feature, 12 for type 2 */
  /* The scans' cache of how far a slot's cells reach from a window's
   * origin (farthest column, row); bit i of reachKnown marks slot i. The
   * table builders clear it. */
  MLong reachKnown;
  MLong reach[kMaxScaleSlots][2];
};

/* Integer parts of 1.15^k x 2^24, k = 0..15. */
extern const MLong factorTable115[16];
/* 1.15^k rounded to six decimals, k = 0..11. */
extern const double scale115[12];

/* The size word's block size for `scaleCount` scales: size word +
 * (scaleCount - base) x bytes per scale (the header's own accounting of
 * 4-byte cells). */
MInt64 CascadeSizeWordBytes(MLong sizeWord, MLong baseScales, MLong bytesPerScale,
                            MLong scaleCount);

/* Loads a blob of `length` bytes for `scaleCount` slots into one zeroed
 * block from qafAlloc (released with qafFree). Null when the block cannot
 * be had or the blob is refused: truncated, type counts that do not sum to
 * the feature count, a scaled rectangle that leaves the window or reaches
 * 256 at a slot the engines prepare, more than 8 scales, or a stage whose
 * score sum can overflow. */
ScaledHaarCascade *afLoadHidScaledHaarCascade(const MByte *blob, MDWord length, MLong scaleCount,
                                              MHandle mem);

/* Variance windows of slots 0..scaleCount-1 (slot i: ratio^(first + i)).
 * Slots beyond the loaded ones, and sizes whose windows the loader did not
 * accept, are left alone. */
MVoid afInitialOneTimeForSetImages(ScaledHaarCascade *cascade, const afImage *sum,
                                   const afImage *sqSum, float ratio, MLong scaleCount,
                                   MLong first);
/* Per-slot corner tables from Q24 factors table[first + i]. Nothing when a
 * slot's scaled rectangles would leave the window or reach 256. */
MVoid afInitialSetImagesFix(ScaledHaarCascade *cascade, const afImage *sum, const afImage *sqSum,
                            const MLong *factorTable, MLong scaleCount, MLong first);
/* The same from floating-point factors ratio^(first + i). */
MVoid afInitialSetImages(ScaledHaarCascade *cascade, const afImage *sum, const afImage *sqSum,
                         float ratio, MLong scaleCount, MLong first);
/* Select a slot's variance window, and its feature corners. */
MVoid afOneTimeForSetImages(ScaledHaarCascade *cascade, MLong slot);
MVoid afSetImagesForHaarClassifierCascade(ScaledHaarCascade *cascade, MLong slot);

}  // namespace qsb

#endif
