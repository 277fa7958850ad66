/*
 * smile_degree.h - the graded smile scan, the degree of a set of smile
 * windows, the last-stage margins it rests on, and the window-by-window
 * smile scan. No detect call uses them; a host that runs its own smile
 * loop on the engine's records does.
 */
#ifndef SMILEBLINK_ENGINE_SMILE_DEGREE_H
#define SMILEBLINK_ENGINE_SMILE_DEGREE_H

#include "face/core/af_image.h"
#include "face/core/af_storage.h"
#include "qmfpaf.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/engine/smile_engine.h"

namespace qsb {

constexpr MLong kDegreeWindows = 50;
constexpr MLong kDegreeLow = 30;
constexpr MLong kDegreeHigh = 80;

/* The smile window width of each of the five scales (20 x 14 window). */
MLong ScaleOfWidth(MLong width);

MLong RunLookTbOriginState(ScaledHaarCascade *c, MInt64 *margins, const MLong *positions,
                           const MLong *invDevs, MLong *scores, MLong n);
MLong SmileDegree(const afSeq *windows, ScaledHaarCascade *c, MInt64 *margins, MLong *positions,
                  MLong *invDevs, MLong *scores);
afSeq *SmileStateScan(afImage *work, ScaledHaarCascade *scan, ScaledHaarCascade *degreeCascade,
                      MLong *degree, afMemStorage *storage, MHandle mem, SmileParams *p,
                      SmileTrackState *t, DetectorAbortCallback cb, MVoid *user);
afSeq *SmileOldScan(afImage *work, afImage *sum, afImage *sqSum, ScaledHaarCascade *c,
                    afMemStorage *storage, MHandle mem, DetectorAbortCallback cb, MVoid *user);

}  // namespace qsb

#endif
