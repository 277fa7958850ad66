/*
 * smile_engine.h - the smile engine's records: the handle, its settings and
 * per-face working values, and the smile tracks kept between preview
 * frames; the level table and the init that takes cascade blobs.
 */
#ifndef SMILEBLINK_ENGINE_SMILE_ENGINE_H
#define SMILEBLINK_ENGINE_SMILE_ENGINE_H

#include "face/core/af_image.h"
#include "face/core/af_storage.h"
#include "qmcomdef.h"
#include "smileblink/cascade/scaled_cascade.h"

/* Track slots; entry kWorkingSlot of the history, count and miss arrays is
 * the working copy of the face being examined, so tracks use the slots
 * below it. */
constexpr MLong kSmileSlots = 20;
constexpr MLong kWorkingSlot = 19;
constexpr MLong kHistoryRects = 128;
constexpr MLong kSmileScales = 5;
constexpr MLong kSmileWorkHeight = 57;

struct SmileParams {
  MLong level;
  MLong previewMode;
  MLong scaleIndex;
  MLong smileStages;
  MLong kidsStages;
  MLong smileMinNeighbours;
  MLong kidsMinNeighbours;
  MLong kidsPriority;
  MLong kidMode;
};

struct SmileTrackState {
  MLong (*trackRects)[4];
  MLong (*smileHistory)[kHistoryRects][4];
  MLong (*kidsHistory)[kHistoryRects][4];
  MLong *used;
  MLong *scaleIndex;
  MLong *kidFlag;
  MLong *smileMisses;
  MLong *kidsMisses;
  MLong *smileHistoryCount;
  MLong *kidsHistoryCount;
  MLong trackCount;
  MLong usedSize;
};

struct SmileEngine {
  qsb::ScaledHaarCascade *smileCascade;
  qsb::ScaledHaarCascade *kidsCascade;
  SmileParams *params;
  MLong *resultRects;
  MLong *resultFlags;
  afImage *workImage;
  afImage *sumImage;
  afImage *sqSumImage;
  afMemStorage *storage;
  SmileTrackState *tracks;
  MHandle mem; /* the init's memory handle; every call must bring it */
};

namespace qsb {

/* Stages, group sizes and kids priority of a level, for a smile cascade of
 * `loadedStages` stages and a kids' cascade of `kidsStages`. */
struct SmileLevel {
  MLong smileStages;
  MLong smileMinNeighbours;
  MLong kidsMinNeighbours;
  MLong kidsPriority;
};
SmileLevel SmileLevelSettings(MLong level, MLong loadedStages);

/* The engine from given blobs (the level's smile cascade and the kids'
 * cascade). 2 for a null out or a level outside 0..4, 4 when a blob is
 * refused or memory runs out (everything allocated is freed again). */
MRESULT InitSmileEngineFromBlobs(MHandle mem, SmileEngine **out, MLong level,
                                 const MByte *smileBlob, MDWord smileLength,
                                 const MByte *kidsBlob, MDWord kidsLength);

/* Empties the tracks and points the array fields at their arrays. */
MVoid ResetSmileTracks(SmileTrackState *tracks);

}  // namespace qsb

#endif
