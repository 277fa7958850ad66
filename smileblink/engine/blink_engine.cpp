/*
 * blink_engine.cpp - the blink engine: init, detect (two eye bands per
 * face, the second mirrored, stopping at the first band with an eye) and
 * uninit.
 */
#include "smileblink/engine/blink_engine.h"

#include <string.h>

#include "qmsmileblink.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/band_crop.h"
#include "smileblink/detect/detector_records.h"
#include "smileblink/engine/engine_uninit.h"
#include "smileblink/engine/engine_work_images.h"
#include "smileblink/engine/eye_search.h"
#include "smileblink/engine/face_bands.h"
#include "smileblink/model/trained_cascades.h"

namespace qsb {

namespace {

// Takes the pointer by value, so the field it came from is not cleared.
MVoid FreeBlock(MVoid *p, MHandle mem) { qafFree(&p, mem); }

// Also runs on an engine that init could only partly build, which is why init zeroes the struct
// first. The engine block goes last, since the steps before it read their pointers from it.
MVoid DestroyBlinkEngine(BlinkEngine *e, MHandle mem) {
  FreeBlock(e->eyeCascade, mem);
  FreeDetectorArrays(&e->resultRects, &e->resultFlags, mem);
  ReleaseWorkImages(e, mem);
  if (e->storage) qafReleaseMemStorage(&e->storage, mem);
  FreeBlock(e->positions, mem);
  FreeBlock(e, mem);
}

/* Cuts band g, searches it and maps a find into the frame; 1 found, 0 not,
 * 6 stopped at the poll after the crop (band A only), 4 no memory. */
MRESULT SearchBand(BlinkEngine *e, const DetectorFrame *frame, const BandGeometry &g, bool pollAfterCut,
                   DetectorAbortCallback cb, MVoid *user, MLong mapped[4]) {
  // An empty band counts as a band without an eye, not as an error, and is never cropped.
  if (g.bw < 1 || g.bh < 1) return 0;
  afCvtSizeColor(e->workImage, g.x0, g.y0, g.bw, g.bh, frame, g.mirrored, g.orientation);
  if (pollAfterCut && AbortRequested(cb, user)) return QM_ERR_ABORTED;
  afSeq *out = EyeSearch(e->workImage, e->sumImage, e->sqSumImage, e->eyeCascade, e->storage,
                         e->positions, e->mem, cb, user);
  // A null sequence means failure, while an empty one means no find, so the two are tested apart.
  if (!out) return QM_ERR_NO_MEMORY;
  if (out->total == 0) return 0;
  // Only the first element is used. The caller's mapped array is written just on this path, so it
  // may be read only after a return of 1.
  const afGroupRect *r = (const afGroupRect *)qafGetSeqElem(out, 0, MNull);
  MapFindToFrame(g, r->x, r->y, r->width, r->height, mapped);
  return 1;
}

}  // namespace

MRESULT InitBlinkEngineFromBlob(MHandle mem, BlinkEngine **out, const MByte *eyeBlob,
                                MDWord eyeLength) {
  if (!out) return QM_ERR_BAD_ARG;
  BlinkEngine *e = (BlinkEngine *)qafAlloc((MDWord)sizeof(BlinkEngine), mem);
  if (!e) return QM_ERR_NO_MEMORY;
  // Must precede the first step that can fail, so that DestroyBlinkEngine finds null rather than
  // stray pointers.
  memset(e, 0, sizeof *e);
  e->mem = mem;
  if (eyeBlob) e->eyeCascade = afLoadHidScaledHaarCascade(eyeBlob, eyeLength, kBlinkScales, mem);
  CreateWorkImages(e, kBlinkWorkHeight, mem);
  e->storage = qafCreateMemStorage(0, mem);
  e->positions = (MLong *)qafAlloc((MDWord)(sizeof(MLong) * 2 * kEyePositions), mem);
  // All parts are checked together once each has been tried. A missing eyeBlob leaves eyeCascade
  // null and so ends here too, reported as no memory.
  if (!e->eyeCascade || !e->workImage || !e->sumImage || !e->sqSumImage || !e->storage ||
      !e->positions) {
    DestroyBlinkEngine(e, mem);
    return QM_ERR_NO_MEMORY;
  }
  ClearWorkImages(e);
  memset(e->positions, 0, sizeof(MLong) * 2 * kEyePositions);
  // Comes after the check because it needs both the cascade and the sum images, with the same
  // scale count the cascade was loaded with.
  PrepareCascadeOnSums(e->eyeCascade, e, kBlinkScales);
  *out = e;
  return QM_OK;
}

}  // namespace qsb

using namespace qsb;

extern "C" {

// The caller's pointer is set only on success; after an error it still holds its earlier value.
QM_API MRESULT QSBD_InitBlinkEngine(MHandle mem, BlinkEngine **out) {
  if (!out) return QM_ERR_BAD_ARG;
  const CascadeBlob eye = TrainedCascade(kCascEye);
  /* A build without the trained eye cascade has no engine to offer. */
  if (!eye.data) return QM_ERR_UNSUPPORTED;
  return InitBlinkEngineFromBlob(mem, out, eye.data, eye.length);
}

QM_API MRESULT QSBD_BlinkDetect(MHandle mem, BlinkEngine *e, const DetectorFrame *frame,
                                const DetectorFaceList *faces, DetectorResult *result,
                                DetectorAbortCallback cb, MVoid *user) {
  // The engine's blocks came from the handle given at init, and this call frees and allocates
  // through mem, so the two must match.
  if (!e || e->mem != mem) return QM_ERR_BAD_ARG;
  MRESULT st = CheckDetectArgs(e, frame, faces, result);
  if (st != QM_OK) return st;
  // Runs only after the arguments pass, so a refused call leaves the previous result arrays alive.
  st = PrepareDetectorResult(result, faces->count, &e->resultRects, &e->resultFlags, e->storage,
                             mem);
  if (st != QM_OK) return st;
  for (MLong i = 0; i < faces->count; ++i) {
    const MLong *face = faces->rects + 4 * i;
    const MLong orientation = faces->orientations[i];
    MLong box[4], eye[4];
    // The widened box is only for placing the eye bands; EyeResultRect below gets the face as it
    // was given.
    WidenFaceBox(face, kBlinkWiden, frame->width, frame->height, box);
    MRESULT a = SearchBand(e, frame, EyeBand(box, orientation, false), true, cb, user, eye);
    // Leaving early keeps the arrays, with the hits of the faces already done.
    if (a == QM_ERR_ABORTED || a == QM_ERR_NO_MEMORY) return a;
    MRESULT b = 0;
    // The second band is searched only when the first gave no eye, so a face adds at most one hit.
    if (a != 1) {
      if (AbortRequested(cb, user)) return QM_ERR_ABORTED;
      b = SearchBand(e, frame, EyeBand(box, orientation, true), false, cb, user, eye);
      if (b == QM_ERR_NO_MEMORY) return b;
    }
    // Polled before the find is recorded, so a stop here drops the current face's eye.
    if (AbortRequested(cb, user)) return QM_ERR_ABORTED;
    if (a == 1 || b == 1) {
      // The eye array was filled by whichever band returned 1, and a != 1 tells that it was the
      // second. Results are stored at the face's own index, so a face without an eye keeps its
      // zeroed rectangle and flag.
      EyeResultRect(eye, face, orientation, a != 1, result->rects + 4 * i);
      result->flags[i] = 1;
      result->hits += 1;
    }
  }
  return QM_OK;
}

QM_API MRESULT QSBD_UninitBlinkEngine(MHandle mem, BlinkEngine **address) {
  return UninitEngine(mem, address, DestroyBlinkEngine);
}

}  // extern "C"
