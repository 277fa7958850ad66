/*
 * search_run.h - what one full-frame search hands to its scans, their
 * confirmation and the data association, and the internal forms of those
 * steps that also report running out of memory.
 */
#ifndef FACE_SEARCH_SEARCH_RUN_H
#define FACE_SEARCH_SEARCH_RUN_H

#include "face/search/face_search.h"

namespace qm_search {

inline MLong Max(MLong a, MLong b) { return a > b ? a : b; }
inline MLong Min(MLong a, MLong b) { return a < b ? a : b; }

/* Orientations 2 and 3, the quarter turns served by the *23 scans. */
inline bool Turned(MLong orientation) {
  return orientation == FACE_ORIENT_LEFT || orientation == FACE_ORIENT_RIGHT;
}

/* A window turned a quarter turn reads its features two pixels before its
 * top-left cell along one axis (rows at orientation 2, columns at 3; see
 * face/model/cascade_tables.cpp), so the face it holds lies that far from
 * the window. The lead of a window over its face, in detection pixels:
 * a window at (x, y) holds the face at (x - dx, y - dy). */
inline MVoid TurnedWindowLead(MLong orientation, MLong *dx, MLong *dy) {
  *dx = orientation == FACE_ORIENT_RIGHT ? 2 : 0;
  *dy = orientation == FACE_ORIENT_LEFT ? 2 : 0;
}

struct SearchRun {
  MHandle mem;
  FaceCascade *cascade;
  FaceEngineContext *ctx;
  FaceTrackState *tracks;
  FaceResult *result;
  FaceReportCallback report;
  MVoid *reportUser;
  afSeq *hitSeq;     /* every window the cascade accepted */
  afSeq *newFaceSeq; /* paired faces not yet tracked */
  afSeq *groupSeq;   /* work space of the association */
  MLong orientation; /* 1, 2 or 3 */
  const MLong *faceScaleIndex; /* per tracked face; may be null */
  MLong minFaceScaleIndex;
  MBool outOfMemory; /* a hit, face or work block could not be stored */
};

inline SearchRun MakeRun(MHandle mem, FaceCascade *cascade, FaceEngineContext *ctx,
                         FaceTrackState *tracks, FaceResult *result, FaceReportCallback report,
                         MVoid *reportUser, afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                         MLong orientation) {
  SearchRun r;
  r.mem = mem;
  r.cascade = cascade;
  r.ctx = ctx;
  r.tracks = tracks;
  r.result = result;
  r.report = report;
  r.reportUser = reportUser;
  r.hitSeq = hitSeq;
  r.newFaceSeq = newFaceSeq;
  r.groupSeq = groupSeq;
  r.orientation = orientation;
  r.faceScaleIndex = MNull;
  r.minFaceScaleIndex = 0;
  r.outOfMemory = 0;
  return r;
}

/* A confirmation result turned into a scan's stop signal: a face was
 * confirmed and the search stops at its first face (a report callback, or
 * output priority 0). */
inline MLong StopSignal(const SearchRun &run, MLong confirmed) {
  return confirmed != 0 && (run.report || run.ctx->outPriority == 0) ? 1 : 0;
}

/* Pairs the newest hit of `hits` with the most recent earlier hit equal to
 * it (the grouping step shared by re-detection and the association): 1
 * with the pair in *pair, else 0. */
MLong PairNewestHit(afSeq *hits, FaceEngineContext *ctx, afCandidate *pair);

/* Scans (window_scan_*.cpp). Each selects its scale, collects the
 * surviving positions, computes their spread and confirms them; the result
 * is the stop signal. A scale index outside the cascade scans nothing. */
MLong ScanCentre(SearchRun &run, double sigma, MLong k);
MLong ScanBands(SearchRun &run, double sigma, MLong k);
MLong ScanCentreTwoScales(SearchRun &run, double sigma, MLong k);
MLong ScanBandsTwoScales(SearchRun &run, double sigma, MLong k);

/* The stand-alone form of a scan (the SearchLoopBasingonFeature_* and
 * TwoScaleSearching_* entry points): 0 when an argument is missing, else
 * the stop signal of `scan` over a run made of the arguments. */
MLong RunScan(MLong (*scan)(SearchRun &, double, MLong), FaceCascade *cascade,
              FaceEngineContext *ctx, double sigma, MLong k, const MLong *faceScaleIndex,
              MLong minFaceScaleIndex, MHandle mem, afSeq *hitSeq, afSeq *newFaceSeq,
              afSeq *groupSeq, FaceTrackState *tracks, FaceResult *result,
              FaceReportCallback report, MVoid *reportUser, MLong orientation);

/* Confirmation (confirm.cpp). */
MLong ConfirmOneScale(SearchRun &run, WindowRecord *records, MLong count, MLong win, MLong k,
                      MLong gap);
MLong ConfirmTwoScales(SearchRun &run, WindowRecord *records, MLong count, const MLong wins[2],
                       MLong k);

/* Data association (association_*.cpp). */
MLong AssociateNewHit(SearchRun &run);
MRESULT AssociateAfterSearch(MHandle mem, afSeq *hitSeq, afSeq *groupSeq,
                             FaceTrackState *tracks, FaceEngineContext *ctx);

/* Re-detection of one track; returns QM_ERR_NO_MEMORY when a hit could not
 * be stored (the track is then left as it was), else QM_OK. */
MRESULT RedetectTrack(FaceCascade *cascade, FaceEngineContext *ctx, FaceTrackState *tracks,
                      afSeq *hits, MHandle mem, MLong orientation, MLong X, MLong Y, MLong S,
                      MLong i);

}  // namespace qm_search

#endif /* FACE_SEARCH_SEARCH_RUN_H */
