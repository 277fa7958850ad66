/*
 * smile_scan.h - the smile scans of a 72 x 57 mouth image: one scale with
 * the track's window history (preview frames), every scale from the
 * largest window down (photos), and the pieces the graded scans reuse.
 */
#ifndef SMILEBLINK_ENGINE_SMILE_SCAN_H
#define SMILEBLINK_ENGINE_SMILE_SCAN_H

#include "face/core/af_image.h"
#include "face/core/af_storage.h"
#include "qmfpaf.h"
#include "smileblink/engine/scan_common.h"
#include "smileblink/engine/smile_engine.h"

namespace qsb {

/* Stage count and group size of the mode params->kidMode names. */
MLong ModeStages(const SmileParams *p);
MLong ModeGroupSize(const SmileParams *p);

/* True when the scan may run: the images fit the cascade's tables, the
 * mode's stage count lies in 0..loaded, and the slots (one, or all five
 * when slot is -1) lie in the cascade and the lists. */
bool SmileScanFits(const afImage *work, const ScaledHaarCascade *c, const SmileParams *p,
                   MLong slot);
bool TracksUsable(const SmileTrackState *t);

/* Selects `slot`, lists its windows, runs the batch evaluation and appends
 * the survivors to run.candidates as afMiniHit. False when memory runs
 * out. */
bool AppendMiniSurvivors(ScaledHaarCascade *c, const afImage *work, MLong slot, ScanRun &run);
/* The history step on the working copy of the mode's history: pool the
 * history with this frame's windows and group; without a group keep this
 * frame's windows first, then the re-appended history, up to 128, and
 * count a miss (five clear the history). False when memory runs out. */
bool PoolHistoryAndGroup(ScanRun &run, MLong groupSize, SmileTrackState *t, MLong kidMode);

afSeq *SmilePreviewScan(afImage *work, ScaledHaarCascade *c, afMemStorage *storage, MHandle mem,
                        SmileParams *p, SmileTrackState *t);
afSeq *SmileStillScan(afImage *work, ScaledHaarCascade *c, afMemStorage *storage, MHandle mem,
                      SmileParams *p, DetectorAbortCallback cb, MVoid *user);

}  // namespace qsb

#endif
