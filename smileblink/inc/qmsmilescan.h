/*
 * qmsmilescan.h - the smile and eye scans under the engines, for a host that
 * builds its own loop on an engine's records (its work image, cascades,
 * storage, settings and tracks). Every scan checks what it is given: images
 * not of the size the cascade was prepared for, a scale the cascade does
 * not hold, or stage counts beyond the loaded ones give an empty output
 * (and no degree or margins).
 */
#ifndef QMSMILESCAN_H
#define QMSMILESCAN_H

#include "qmsmileblink.h"

QM_EXTERN_C_BEGIN

typedef struct afImage afImage;
typedef struct afMemStorage afMemStorage;
typedef struct afSeq afSeq;
typedef struct ScaledHaarCascade ScaledHaarCascade;
typedef struct SmileParams SmileParams;
typedef struct SmileTrackState SmileTrackState;

/* Outputs: a sequence in `storage`, empty or holding one rectangle whose
 * first four words are x, y, width, height in work-image pixels; null when
 * memory runs out. */
QM_API afSeq *afSmileDetect_PREVIEW(afImage *work, ScaledHaarCascade *cascade,
                                    afMemStorage *storage, MHandle mem, SmileParams *params,
                                    SmileTrackState *tracks, DetectorAbortCallback callback,
                                    MVoid *user);
QM_API afSeq *afSmileDetect_STATICIMG(afImage *work, ScaledHaarCascade *cascade,
                                      afMemStorage *storage, MHandle mem, SmileParams *params,
                                      DetectorAbortCallback callback, MVoid *user);
/* The smile scan that also grades a find: *degree 30 or 80, written only
 * with a find. */
QM_API afSeq *afSmileDetect_State(afImage *work, ScaledHaarCascade *scanCascade,
                                  ScaledHaarCascade *degreeCascade, MLong *degree,
                                  afMemStorage *storage, MHandle mem, SmileParams *params,
                                  SmileTrackState *tracks, DetectorAbortCallback callback,
                                  MVoid *user);
/* 30 or 80 from the last-stage margins of the first 50 windows. */
QM_API MLong SmileDegreeOnSeq(afSeq *windows, MLong unused, ScaledHaarCascade *cascade,
                              MInt64 *margins, MLong *positions, MLong *inverseDeviations,
                              MLong *scores);
/* Last-stage margin of each of n listed windows; 0. */
QM_API MLong afRunLookTbOrigin_State(ScaledHaarCascade *cascade, MInt64 *margins,
                                     MLong *positions, MLong *inverseDeviations, MLong *scores,
                                     MLong n);
/* Window-by-window smile scan at the five scales. */
QM_API afSeq *afSmileDetectold(afImage *work, afImage *sum, afImage *sqSum,
                               ScaledHaarCascade *cascade, afMemStorage *storage, MHandle mem,
                               MLong unused, DetectorAbortCallback callback, MVoid *user);
/* The blink engine's eye search over one 72 x 65 eye band. */
QM_API afSeq *afHaarDetectObjects(afImage *work, afImage *sum, afImage *sqSum,
                                  ScaledHaarCascade *cascade, afMemStorage *storage,
                                  MLong *positions, MHandle mem, DetectorAbortCallback callback,
                                  MVoid *user);

QM_EXTERN_C_END

#endif /* QMSMILESCAN_H */
