/*
 * smile_engine.cpp - the smile engine's init, kids-priority setter, track
 * reset and uninit.
 */
#include "smileblink/engine/smile_engine.h"

#include <stddef.h>
#include <string.h>

#include "qmsmileblink.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/detector_records.h"
#include "smileblink/engine/engine_uninit.h"
#include "smileblink/engine/engine_work_images.h"
#include "smileblink/model/trained_cascades.h"

namespace qsb {

namespace {

/* Byte offsets of the track arrays behind the header, in their order. */
struct TrackLayout {
  // The last member, total, is the size of the whole block; init allocates it and ResetSmileTracks
  // clears it.
  size_t rects, used, scale, kid, smileMiss, kidsMiss, smileCount, kidsCount, smileHist,
      kidsHist, total;
};

// Init and reset both take their sizes from here, so a new array has to be added here and given
// its pointer in ResetSmileTracks.
constexpr TrackLayout Layout() {
  TrackLayout l{};
  // Rounds the header up to a multiple of 16: 88 bytes would put the first array at 96. The arrays
  // then follow without gaps, as all of them are made of MLong.
  size_t at = (sizeof(SmileTrackState) + 15) & ~(size_t)15;
  l.rects = at, at += sizeof(MLong) * 4 * kSmileSlots;
  l.used = at, at += sizeof(MLong) * kSmileSlots;
  l.scale = at, at += sizeof(MLong) * kSmileSlots;
  l.kid = at, at += sizeof(MLong) * kSmileSlots;
  l.smileMiss = at, at += sizeof(MLong) * kSmileSlots;
  l.kidsMiss = at, at += sizeof(MLong) * kSmileSlots;
  l.smileCount = at, at += sizeof(MLong) * kSmileSlots;
  l.kidsCount = at, at += sizeof(MLong) * kSmileSlots;
  // Each history takes 20 slots of 128 rectangles with 4 values, 10240 MLong, by far the largest
  // part of the block.
  l.smileHist = at, at += sizeof(MLong) * 4 * kHistoryRects * kSmileSlots;
  l.kidsHist = at, at += sizeof(MLong) * 4 * kHistoryRects * kSmileSlots;
  l.total = at;
  return l;
}

// qafFree gets the address of the local copy, so the caller's own pointer isn't cleared.
MVoid FreeBlock(MVoid *p, MHandle mem) { qafFree(&p, mem); }

/* Frees every part the engine holds, each only when present, and the
 * record itself. */
MVoid DestroySmileEngine(SmileEngine *e, MHandle mem) {
  // Also used on a half-built engine, which works because init zeroes the record before filling
  // it. The record goes last, since the other parts are reached through it.
  FreeBlock(e->smileCascade, mem);
  FreeBlock(e->kidsCascade, mem);
  FreeBlock(e->params, mem);
  FreeDetectorArrays(&e->resultRects, &e->resultFlags, mem);
  ReleaseWorkImages(e, mem);
  if (e->storage) qafReleaseMemStorage(&e->storage, mem);
  FreeBlock(e->tracks, mem);
  FreeBlock(e, mem);
}

}  // namespace

SmileLevel SmileLevelSettings(MLong level, MLong loadedStages) {
  /* Level 0 drops the smile cascade's last stage; level 4 runs at most 7
   * of its stages and starts without the kids' cascade. */
  const MLong lessOne = loadedStages > 1 ? loadedStages - 1 : loadedStages;
  switch (level) {
    // A smile cascade of 10 stages runs 9 here; one with a single stage keeps it, so the count
    // doesn't fall to 0.
    case 0: return SmileLevel{lessOne, 3, 3, 1};
    // With 10 loaded stages this gives 7, with 6 it gives 5.
    case 4: return SmileLevel{lessOne < 7 ? lessOne : 7, 3, 4, 0};
    default: return SmileLevel{loadedStages, 3, 4, 1};
  }
}

// Needs a block of Layout().total bytes but nothing of its former content, so it serves raw memory
// from init as well as a used block.
MVoid ResetSmileTracks(SmileTrackState *t) {
  constexpr TrackLayout l = Layout();
  MByte *base = (MByte *)t;
  // Clears the header along with the arrays, so the pointers have to be set afterwards. trackCount
  // becomes 0 and no face matches an old track.
  memset(base, 0, l.total);
  t->trackRects = (MLong(*)[4])(base + l.rects);
  t->used = (MLong *)(base + l.used);
  t->scaleIndex = (MLong *)(base + l.scale);
  t->kidFlag = (MLong *)(base + l.kid);
  t->smileMisses = (MLong *)(base + l.smileMiss);
  t->kidsMisses = (MLong *)(base + l.kidsMiss);
  t->smileHistoryCount = (MLong *)(base + l.smileCount);
  t->kidsHistoryCount = (MLong *)(base + l.kidsCount);
  t->smileHistory = (MLong(*)[kHistoryRects][4])(base + l.smileHist);
  t->kidsHistory = (MLong(*)[kHistoryRects][4])(base + l.kidsHist);
  t->usedSize = (MLong)(sizeof(MLong) * kSmileSlots);
}

// Allocates everything first and tests it in one place, then binds both cascades to the engine's
// shared sum images. On failure the engine is destroyed and the out pointer isn't written.
MRESULT InitSmileEngineFromBlobs(MHandle mem, SmileEngine **out, MLong level,
                                 const MByte *smileBlob, MDWord smileLength,
                                 const MByte *kidsBlob, MDWord kidsLength) {
  // The cast turns a negative level into a large value, so one comparison rejects both ends.
  if (!out || (MDWord)level > 4) return QM_ERR_BAD_ARG;
  SmileEngine *e = (SmileEngine *)qafAlloc((MDWord)sizeof(SmileEngine), mem);
  if (!e) return QM_ERR_NO_MEMORY;
  memset(e, 0, sizeof *e);
  e->mem = mem;
  e->params = (SmileParams *)qafAlloc((MDWord)sizeof(SmileParams), mem);
  if (e->params) memset(e->params, 0, sizeof(SmileParams));
  // If either blob is null both cascades stay null, and the check below ends in QM_ERR_NO_MEMORY.
  if (smileBlob && kidsBlob) {
    e->kidsCascade = afLoadHidScaledHaarCascade(kidsBlob, kidsLength, kSmileScales, mem);
    e->smileCascade = afLoadHidScaledHaarCascade(smileBlob, smileLength, kSmileScales, mem);
  }
  CreateWorkImages(e, kSmileWorkHeight, mem);
  constexpr TrackLayout l = Layout();
  e->tracks = (SmileTrackState *)qafAlloc((MDWord)l.total, mem);
  e->storage = qafCreateMemStorage(0, mem);
  if (!e->params || !e->kidsCascade || !e->smileCascade || !e->workImage || !e->sumImage ||
      !e->sqSumImage || !e->tracks || !e->storage) {
    DestroySmileEngine(e, mem);
    return QM_ERR_NO_MEMORY;
  }
  ClearWorkImages(e);
  PrepareCascadeOnSums(e->kidsCascade, e, kSmileScales);
  PrepareCascadeOnSums(e->smileCascade, e, kSmileScales);
  ResetSmileTracks(e->tracks);
  // The level's table works from the loaded smile cascade's stage count; the kids' cascade runs
  // all its stages at every level.
  const SmileLevel s = SmileLevelSettings(level, e->smileCascade->stageCount);
  SmileParams *p = e->params;
  p->level = level;
  p->smileStages = s.smileStages;
  p->kidsStages = e->kidsCascade->stageCount;
  p->smileMinNeighbours = s.smileMinNeighbours;
  p->kidsMinNeighbours = s.kidsMinNeighbours;
  p->kidsPriority = s.kidsPriority;
  *out = e;
  return QM_OK;
}

}  // namespace qsb

using namespace qsb;

extern "C" {

QM_API MRESULT QSSD_InitSmileEngine(MHandle mem, SmileEngine **out, MLong level) {
  if (!out || (MDWord)level > 4) return QM_ERR_BAD_ARG;
  // Levels 0 and 1 share a cascade and differ in their settings: level 0 leaves out its last stage
  // and uses a kids' group size of 3 instead of 4.
  static const TrainedCascadeId kLevelCascade[5] = {kCascSmile26, kCascSmile26, kCascSmile27,
                                                    kCascSmile28, kCascSmile30};
  const CascadeBlob smile = TrainedCascade(kLevelCascade[level]);
  const CascadeBlob kids = TrainedCascade(kCascKidSmileOnly32);
  /* A build without the trained smile models has no engine to offer. */
  if (!smile.data || !kids.data) return QM_ERR_UNSUPPORTED;
  return InitSmileEngineFromBlobs(mem, out, level, smile.data, smile.length, kids.data,
                                  kids.length);
}

// Affects the choices made after later scans. A track already due for the kids' cascade still gets
// that one scan.
QM_API MRESULT QSSD_SetKidsPriority(SmileEngine *engine, MLong flag) {
  if (!engine) return QM_ERR_BAD_ARG;
  engine->params->kidsPriority = flag != 0 ? 1 : 0;
  return QM_OK;
}

// Kids priority becomes 1 whatever the level, even for level 4, which starts with 0; a caller who
// wants it off sets it again afterwards. Level, stage counts and group sizes stay.
QM_API MRESULT QSSD_ResestEngine(SmileEngine *engine) {
  if (!engine) return QM_ERR_BAD_ARG;
  SmileParams *p = engine->params;
  p->kidsPriority = 1;
  p->previewMode = p->scaleIndex = p->kidMode = 0;
  ResetSmileTracks(engine->tracks);
  return QM_OK;
}

QM_API MRESULT QSSD_UninitSmileEngine(MHandle mem, SmileEngine **address) {
  return UninitEngine(mem, address, DestroySmileEngine);
}

}  // extern "C"
