/*
 * scan_exports.cpp - the exported scans: the public names over the
 * engines' own scans. The public header's opaque cascade type is the
 * engines' ScaledHaarCascade.
 */
#include "qmsmilescan.h"

#include "smileblink/engine/eye_search.h"
#include "smileblink/engine/smile_degree.h"
#include "smileblink/engine/smile_scan.h"

namespace {

// Only the pointer's type changes: nothing is copied or checked, and null stays null. This holds
// as long as the caller's object really is a qsb::ScaledHaarCascade.
inline qsb::ScaledHaarCascade *Own(::ScaledHaarCascade *c) {
  return reinterpret_cast<qsb::ScaledHaarCascade *>(c);
}

}  // namespace

extern "C" {

// The callback is accepted but dropped, so a host cannot interrupt this scan; tracks is handed on
// to it.
QM_API afSeq *afSmileDetect_PREVIEW(afImage *work, ::ScaledHaarCascade *cascade,
                                    afMemStorage *storage, MHandle mem, SmileParams *params,
                                    SmileTrackState *tracks, DetectorAbortCallback callback,
                                    MVoid *user) {
  (void)callback, (void)user; /* the preview scan never polls */
  return qsb::SmilePreviewScan(work, Own(cascade), storage, mem, params, tracks);
}

// Takes no track state, and unlike the preview scan it is given the callback and its user pointer.
QM_API afSeq *afSmileDetect_STATICIMG(afImage *work, ::ScaledHaarCascade *cascade,
                                      afMemStorage *storage, MHandle mem, SmileParams *params,
                                      DetectorAbortCallback callback, MVoid *user) {
  return qsb::SmileStillScan(work, Own(cascade), storage, mem, params, callback, user);
}

// Two cascades go in, one for the scan and one for the degree. Both have the same type, so the
// compiler will not notice if they are swapped.
QM_API afSeq *afSmileDetect_State(afImage *work, ::ScaledHaarCascade *scanCascade,
                                  ::ScaledHaarCascade *degreeCascade, MLong *degree,
                                  afMemStorage *storage, MHandle mem, SmileParams *params,
                                  SmileTrackState *tracks, DetectorAbortCallback callback,
                                  MVoid *user) {
  return qsb::SmileStateScan(work, Own(scanCascade), Own(degreeCascade), degree, storage, mem,
                             params, tracks, callback, user);
}

// Works on lists the caller supplies and takes neither storage nor a memory handle. The second
// argument has no effect.
QM_API MLong SmileDegreeOnSeq(afSeq *windows, MLong unused, ::ScaledHaarCascade *cascade,
                              MInt64 *margins, MLong *positions, MLong *inverseDeviations,
                              MLong *scores) {
  (void)unused;
  return qsb::SmileDegree(windows, Own(cascade), margins, positions, inverseDeviations, scores);
}

// The five pointers and the count are passed through unchecked, so n has to match the lists the
// caller brings.
QM_API MLong afRunLookTbOrigin_State(::ScaledHaarCascade *cascade, MInt64 *margins,
                                     MLong *positions, MLong *inverseDeviations, MLong *scores,
                                     MLong n) {
  return qsb::RunLookTbOriginState(Own(cascade), margins, positions, inverseDeviations, scores, n);
}

// The sums are separate arguments here, beside the cascade; the MLong before the callback is
// ignored.
QM_API afSeq *afSmileDetectold(afImage *work, afImage *sum, afImage *sqSum,
                               ::ScaledHaarCascade *cascade, afMemStorage *storage, MHandle mem,
                               MLong unused, DetectorAbortCallback callback, MVoid *user) {
  (void)unused;
  return qsb::SmileOldScan(work, sum, sqSum, Own(cascade), storage, mem, callback, user);
}

// The positions buffer is scratch space that the search overwrites; it needs room for
// kEyePositions pairs, 1000 MLong values. A null buffer yields an empty sequence, while a null
// storage yields null. The result lives in the caller's storage and must not be used after that is
// released.
QM_API afSeq *afHaarDetectObjects(afImage *work, afImage *sum, afImage *sqSum,
                                  ::ScaledHaarCascade *cascade, afMemStorage *storage,
                                  MLong *positions, MHandle mem, DetectorAbortCallback callback,
                                  MVoid *user) {
  return qsb::EyeSearch(work, sum, sqSum, Own(cascade), storage, positions, mem, callback, user);
}

}  // extern "C"
