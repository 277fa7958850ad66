/*
 * face_cascade.h - the face model in memory (FaceCascade), its loading from
 * a model table, the per-scale corner tables of the three window
 * orientations, and the classifier that runs it on one window.
 *
 * Model table: little-endian signed 32-bit words. Words 0..3 are an
 * identification word (ignored), the stage count, the window width and
 * height; then per stage an 8-word header (feature count F, features of
 * types 0..5, stored threshold) followed by its feature records grouped by
 * type. A record holds its rectangle words (3 for type 2, else 2; bytes x,
 * y, width, height from the lowest), 48 bin scores, the stored bin offset
 * (the cascade keeps 8192 minus it) and the bin scale.
 *
 * Feature values, with I(r) the pixel sum over a rectangle:
 *   type 0  I(first half) - I(second half)     type 3  I(rect 2) - I(rect 1)
 *   type 1  3 I(middle third) - I(whole)       type 4  3 I(band) - I(whole)
 *   type 2  I(TL) + I(BR) - I(TR) - I(BL)      type 5  4 I(band) - I(whole)
 * A feature's bin is (scale * ((offset + value * invDeviation) >> 14) +
 * 2^20) >> 21 clamped to 0..47, its score that bin's entry; a stage passes
 * when its score sum exceeds its threshold.
 *
 * Scale index k runs from 0 (the largest window, 1.2^(scaleCount-1)) to
 * scaleCount - 1 (the 20x20 window); every per-scale array uses it.
 */
#ifndef FACE_MODEL_FACE_CASCADE_H
#define FACE_MODEL_FACE_CASCADE_H

#include "qmcomdef.h"
#include "face/core/af_image.h"

#define FACE_CASCADE_TYPES 6
#define FACE_CASCADE_BINS 48
#define FACE_CASCADE_ORIENTATIONS 3 /* upright, first and second quarter turn */
#define FACE_CASCADE_THRESHOLD_BIAS 358
#define FACE_CASCADE_OFFSET_BASE 8192
/* Largest bin scale: scale * 2^17 + 2^20 stays below 2^31. */
#define FACE_CASCADE_MAX_BIN_SCALE 16375
#define FACE_CASCADE_MAX_STAGES 64
#define FACE_CASCADE_MAX_FEATURES 4096 /* per stage */
#define FACE_CASCADE_MAX_SCALES 32
#define FACE_CASCADE_MAX_WINDOW 64

/*
 * Stages of a model table that the loader keeps: all of them (a table may
 * hold up to FACE_CASCADE_MAX_STAGES). The model converted from OpenCV's
 * 22-stage frontal face cascade (the face tests' fixture; the built-in
 * trained model has 36 stages) holds all 22 stages. On 20x20
 * windows (22,356 face-centred windows of the face data, 1,101,000 random
 * windows of face-free scenes), measured against OpenCV's own cascade cut
 * to the same stages (tools/face_model/agreement.py), keeping k stages
 * gives:
 *
 *   k    face windows accepted   scene windows accepted      corner tables
 *        ours / OpenCV           per million, ours / OpenCV  per scale
 *   12   96.5 % / 96.5 %         1,721 / 1,648               61 kB
 *   16   94.3 % / 94.2 %           203 / 193                 103 kB
 *   22   88.3 % / 88.2 %          24.5 / 24.5                222 kB
 *
 * Only all 22 stages reject scene windows as well as the published
 * cascade, so the loader keeps every stage (a longer trained cascade in
 * the same format runs whole too); the searches may lower `stageCount` for
 * a while (never above this). Their stage constants (9 for re-detection, the first 5 for
 * the neighbour skip, 11 for the two-scale cut) need at least 12 stages.
 */
#define FACE_CASCADE_KEPT_STAGES FACE_CASCADE_MAX_STAGES

/* A window handed from the scans to the classifier. */
typedef struct WindowRecord {
  MLong position;     /* element index of the window's top-left integral cell */
  MLong invDeviation; /* 2^28 / sqrt(n * sumsq - sum^2), 0 for a flat window */
} WindowRecord;

/* A feature's stored rectangles: x, y, width, height (the third only for
 * type 2). */
typedef struct FaceFeatureRects {
  MByte rect[3][4];
} FaceFeatureRects;

typedef struct FaceBinMap {
  MLong offset; /* 8192 minus the stored word */
  MLong scale;  /* 1 .. FACE_CASCADE_MAX_BIN_SCALE */
} FaceBinMap;

typedef struct FaceCascadeStage {
  MLong threshold;    /* stored threshold minus 358 */
  MLong featureCount;
  MLong typeCounts[FACE_CASCADE_TYPES];
  FaceFeatureRects *featureRects;
  /* Per orientation, scaleCount corner tables: for each feature in stored
   * order 8 (type 2: 12) element offsets from the integral image's first
   * entry, four per rectangle (top-left, top-right, bottom-left,
   * bottom-right). */
  MLong **cornerTables[FACE_CASCADE_ORIENTATIONS];
  FaceBinMap *binMaps;
  MLong *scoreTables; /* featureCount x 48 */
  const MLong *sumData; /* the integral image the offsets belong to */
} FaceCascadeStage;

typedef struct FaceCascade {
  MLong stageCount; /* stages the classifier runs: at most loadedStageCount */
  MLong scaleCount;
  MLong windowWidth;
  MLong windowHeight;
  MInt64 *windowArea; /* pixels of the variance area per scale */
  FaceCascadeStage *stages;
  afMat sumHeader;    /* views of the engine's integral images */
  afMat sqSumHeader;
  /* Corners of the variance area at the selected scale: top-left,
   * top-right, bottom-left, bottom-right in the squared integral image,
   * then in the integral image. */
  const MByte *varianceCorners[8];
  MLong loadedStageCount;
  MDWord blockBytes; /* size of the cascade's one block */
} FaceCascade;

/* Loads a model table of `tableBytes` bytes for `scaleCount` scales (1 to
 * FACE_CASCADE_MAX_SCALES) into one block of fpaf_afAlloc; null when the
 * table is malformed (sizes, counts, rectangles, scores that could
 * overflow a stage sum) or no memory. *status (when given) says which:
 * QM_OK, QM_ERR_FAILED for a table or scale count that does not validate,
 * QM_ERR_NO_MEMORY when the block cannot be had. */
FaceCascade *fpaf_LoadLUTHidCascade(MHandle mem, const MByte *table, MDWord tableBytes,
                                    MLong scaleCount, MRESULT *status = MNull);
/* The built-in model (face/data/afFaceModelTable.bin). */
FaceCascade *fpaf_LoadBuiltinFaceCascade(MHandle mem, MLong scaleCount, MRESULT *status = MNull);
const MByte *fpaf_BuiltinFaceModelTable(MDWord *bytes);
/* Frees a loaded cascade and clears the pointer. */
MVoid fpaf_ReleaseLUTHidCascade(FaceCascade **cascade, MHandle mem);

/* Words a well-formed table holds (its stage count in *stages), or 0 when
 * the table is malformed; fpaf_LoadLUTHidCascade accepts exactly these. */
MDWord fpaf_FaceModelTableWords(const MByte *table, MDWord tableBytes, MLong *stages);

/* Fills sumHeader, sqSumHeader and every corner table for the engine's
 * integral images (32-bit sums; 32- or 64-bit squares). Nothing happens
 * when either is not an integral image. */
MVoid fpaf_afInitialCascade(FaceCascade *cascade, afImage *integral, afImage *squaredIntegral);

/* Selects the variance area of scale `sigma` (nothing for sigma <= 0);
 * the orientation index is accepted and not used. */
MVoid afSetImagesForHaarClassifierCascade(FaceCascade *cascade, MLong orientationIndex,
                                          double sigma);

/* Inverse deviations of `count` windows at the selected scale k. */
MVoid ComputeInvVar(const FaceCascade *cascade, MLong k, WindowRecord *windows, MLong count);

/* Stage sums over a corner table of the upright orientation, or of a
 * quarter turn (the type-2 combination negated). */
MLong afComputeStageSum(const FaceCascadeStage *stage, const MLong *cornerTable,
                        MLong invDeviation, MLong position);
MLong afComputeStageSum23(const FaceCascadeStage *stage, const MLong *cornerTable,
                          MLong invDeviation, MLong position);

/* 1 when every stage passes, else minus the first failing stage; the
 * confidence sums (stage sum - threshold) >> 10 over the passed stages.
 * A scale index or orientation outside the cascade returns 0 with
 * confidence 0. */
MLong runClassifier(const FaceCascade *cascade, const WindowRecord *window, MLong k,
                    MLong *confidence);
MLong runClassifier23(const FaceCascade *cascade, const WindowRecord *window, MLong k,
                      MLong orientation, MLong *confidence);

#endif /* FACE_MODEL_FACE_CASCADE_H */
