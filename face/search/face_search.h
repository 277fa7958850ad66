/*
 * face_search.h - the face detector proper: the multi-scale cascade searches
 * of a full-detection frame, the window scans they run, the confirmation of
 * scanned windows by the cascade, the re-detection of tracked faces around
 * their last places, the grouping of hits into faces and the association of
 * faces with the tracks.
 *
 * Positions are window top-left corners in detection pixels, identified by
 * the element index p = y * (integral width) + x of the window's top-left
 * cell in the integral images. Hits (afCandidate) of the full-frame searches
 * are in input-image pixels; the re-detection's hits are in detection pixels.
 *
 * Scale index k runs from 0 (the largest window, factor 1.2^(scaleCount-1))
 * to scaleCount - 1 (the 20 x 20 window). Orientation 1 is upright (also the
 * upside-down orientation, searched on the flipped image); 2 and 3 are the
 * quarter turns, served by the functions ending in 23.
 *
 * Out of memory: the searches and fpaf_LocalFaceDetect return 4
 * (QM_ERR_NO_MEMORY) when their work state cannot be made and also when a
 * hit, a face or a work block cannot be stored while they run; the faces
 * confirmed up to then stay in the tracks. The functions below that keep
 * the narrower results of their definitions (a stop signal, nothing) cannot
 * report it; the searches use the same steps through internal forms that do.
 */
#ifndef FACE_SEARCH_FACE_SEARCH_H
#define FACE_SEARCH_FACE_SEARCH_H

#include "qmcomdef.h"
#include "qmfpaf.h"
#include "face/core/af_candidate.h"
#include "face/core/af_storage.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/model/face_cascade.h"
#include "face/model/window_prefilter.h"

/* Window records the context's candidate buffer holds for a detection
 * image of detW x detH pixels: two per position of a 2-pixel grid over the
 * positions a scan can visit (0 for images too small to scan). The scans
 * never write more. */
MLong FaceCandidateBufferCapacity(MLong detW, MLong detH);

/* Re-detection first runs the looser first three quarters of the cascade at
 * a face's own scale (9 of a 12-stage model, 16 of the built-in 22-stage
 * one), where one hit is enough. With the built-in model, 9 stages there
 * put 16 % of re-detected faces beside the face (faces moved by a third of
 * their size less 2 pixels, 480 trials on the face data: 9 stages 83 %
 * found in place, 16 % misplaced, 1 % lost; 12 stages 91 / 5 / 4 %; 16
 * stages 92 / 0.4 / 8 %; all 22 stages 89 / 0 / 11 %). */
MLong FaceRedetectStages(MLong stageCount);

/* Rejections within the first FACE_NEIGHBOUR_SKIP_STAGES stages make the
 * confirmation skip the next nearby window; a larger window rejected from
 * stage FACE_TWO_SCALE_CUT_STAGE on is still tried at the smaller scale.
 * Measured with the built-in model (320 pasted faces of 22 to 48 pixels,
 * two-scale search): skip after 3, 5 or 9 early stages finds 216, 212 and
 * 207 faces, a cut at stage 8, 11 or 20 finds 212, 212 and 209; none gives
 * a false face on 36 face-free scenes. So both stay as for the 12-stage
 * model. */
#define FACE_NEIGHBOUR_SKIP_STAGES 5
#define FACE_TWO_SCALE_CUT_STAGE 11

/* ---- Multi-scale searches (full-detection frames) ----
 * All take (memory handle, tracks, context, cascade, host result, frame
 * storage, orientation 1..3, report callback and user value, abort
 * callback and user value) and return 0 or 4. */
MRESULT fpaf_afHaarDetectObjects(MHandle mem, FaceTrackState *tracks, FaceEngineContext *ctx,
                                 FaceCascade *cascade, FaceResult *result,
                                 afMemStorage *storage, MLong orientation,
                                 FaceReportCallback report, MVoid *reportUser,
                                 DetectorAbortCallback abort, MVoid *abortUser);
MRESULT fpaf_afHaarDetectObjects_TwoScale(MHandle mem, FaceTrackState *tracks,
                                          FaceEngineContext *ctx, FaceCascade *cascade,
                                          FaceResult *result, afMemStorage *storage,
                                          MLong orientation, FaceReportCallback report,
                                          MVoid *reportUser, DetectorAbortCallback abort,
                                          MVoid *abortUser);
MRESULT fpaf_afHaarDetectObjects_FineScale(MHandle mem, FaceTrackState *tracks,
                                           FaceEngineContext *ctx, FaceCascade *cascade,
                                           FaceResult *result, afMemStorage *storage,
                                           MLong orientation, FaceReportCallback report,
                                           MVoid *reportUser, DetectorAbortCallback abort,
                                           MVoid *abortUser);

/* ---- Re-detection (tracking frames and the end of the two-scale and
 * fine-scale searches) ---- */

/* Looks for track i around its last place (centre X, Y and size S in
 * detection pixels) at its own scale with the looser cascade, then at the
 * neighbouring scales, and updates the track on success. `hits` is a work
 * sequence of afCandidate records, cleared on return. */
MVoid DetectFaceinRegion(FaceCascade *cascade, FaceEngineContext *ctx, FaceTrackState *tracks,
                         afSeq *hits, MHandle mem, MLong orientation, MLong X, MLong Y, MLong S,
                         MLong i);
/* The search of a tracking frame: every track re-detected, followed by mean
 * shift or dropped, then the list compacted. 0, or 4 without memory. */
MRESULT fpaf_LocalFaceDetect(MHandle mem, FaceTrackState *tracks, FaceEngineContext *ctx,
                             FaceCascade *cascade, FaceResult *result, afMemStorage *storage,
                             MLong orientation, FaceReportCallback report, MVoid *reportUser,
                             DetectorAbortCallback abort, MVoid *abortUser);

/* ---- Window scans: stop signal, non-zero to end the pass ---- */
MLong SearchLoopBasingonFeature_center1(FaceCascade *cascade, FaceEngineContext *ctx,
                                        double sigma, MLong k, const MLong *faceScaleIndex,
                                        MLong minFaceScaleIndex, MLong unused, MHandle mem,
                                        afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                        FaceTrackState *tracks, FaceResult *result,
                                        FaceReportCallback report, MVoid *reportUser);
MLong SearchLoopBasingonFeature_center23(FaceCascade *cascade, FaceEngineContext *ctx,
                                         double sigma, MLong k, const MLong *faceScaleIndex,
                                         MLong minFaceScaleIndex, MLong unused, MHandle mem,
                                         afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                         FaceTrackState *tracks, FaceResult *result,
                                         FaceReportCallback report, MVoid *reportUser,
                                         MLong orientation);
MLong SearchLoopBasingonFeature_around1(FaceCascade *cascade, FaceEngineContext *ctx,
                                        double sigma, MLong k, const MLong *faceScaleIndex,
                                        MLong minFaceScaleIndex, MLong unused, MHandle mem,
                                        afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                        FaceTrackState *tracks, FaceResult *result,
                                        FaceReportCallback report, MVoid *reportUser);
MLong SearchLoopBasingonFeature_around23(FaceCascade *cascade, FaceEngineContext *ctx,
                                         double sigma, MLong k, const MLong *faceScaleIndex,
                                         MLong minFaceScaleIndex, MLong unused, MHandle mem,
                                         afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                         FaceTrackState *tracks, FaceResult *result,
                                         FaceReportCallback report, MVoid *reportUser,
                                         MLong orientation);
MLong TwoScaleSearching_center1(FaceCascade *cascade, FaceEngineContext *ctx, double sigma,
                                MLong k, const MLong *faceScaleIndex, MHandle mem,
                                afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                FaceTrackState *tracks, FaceResult *result,
                                FaceReportCallback report, MVoid *reportUser);
MLong TwoScaleSearching_center23(FaceCascade *cascade, FaceEngineContext *ctx, double sigma,
                                 MLong k, const MLong *faceScaleIndex, MHandle mem,
                                 afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                                 FaceTrackState *tracks, FaceResult *result,
                                 FaceReportCallback report, MVoid *reportUser,
                                 MLong orientation);

/* Band scanners: append the surviving positions of one band to the
 * candidate buffer (*cursor advances, *count grows; never beyond the
 * buffer's capacity). Bounds are exclusive; the single-scale form walks in
 * Q10 steps, the two-scale form on a 2-pixel grid in pixels. */
MVoid GetFaceCandidates(MLong yEndQ10, MLong xEndQ10, MLong stepY, MLong stepX, MLong quarterWin,
                        MLong xStartQ10, MLong yStartQ10, const afImage *searchMask,
                        const afImage *sumImage, MLong k, const MLong *faceScaleIndex,
                        MLong minFaceScaleIndex, MLong scaleCount,
                        MLong *points[SIXSEG_POINTS], MLong win, MLong edgeThreshold,
                        WindowRecord **cursor, const afImage *edgeSum, MLong *count,
                        const FaceEngineContext *ctx);
MVoid GetFaceCandidates23(MLong yEndQ10, MLong xEndQ10, MLong stepY, MLong stepX,
                          MLong quarterWin, MLong xStartQ10, MLong yStartQ10,
                          const afImage *searchMask, const afImage *sumImage, MLong k,
                          const MLong *faceScaleIndex, MLong minFaceScaleIndex,
                          MLong scaleCount, MLong *points[SIXSEG_POINTS], MLong win,
                          MLong edgeThreshold, WindowRecord **cursor, const afImage *edgeSum,
                          MLong *count, MLong orientation, const FaceEngineContext *ctx);
MVoid GetFaceCandidates_TwoScale(MLong yEnd, MLong xEnd, MLong quarterWin, MLong xStart,
                                 MLong yStart, const afImage *searchMask,
                                 const afImage *sumImage, MLong unused1, MLong unused2,
                                 MLong *points1[SIXSEG_POINTS], MLong *points2[SIXSEG_POINTS],
                                 MLong innerOffset, MLong win1, MLong edgeThreshold,
                                 WindowRecord **cursor, const afImage *edgeSum, MLong *count,
                                 const FaceEngineContext *ctx);
MVoid GetFaceCandidates_TwoScale23(MLong yEnd, MLong xEnd, MLong quarterWin, MLong xStart,
                                   MLong yStart, const afImage *searchMask,
                                   const afImage *sumImage, MLong unused1, MLong unused2,
                                   MLong *points1[SIXSEG_POINTS], MLong *points2[SIXSEG_POINTS],
                                   MLong innerOffset, MLong win1, MLong edgeThreshold,
                                   WindowRecord **cursor, const afImage *edgeSum, MLong *count,
                                   MLong orientation, const FaceEngineContext *ctx);

/* ---- Confirmation: the last data-association result (0 when none) ---- */
MLong FaceBasedSearching(MHandle mem, FaceCascade *cascade, WindowRecord *records, MLong count,
                         afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq, MLong win, MLong k,
                         MLong gap, FaceEngineContext *ctx, FaceTrackState *tracks,
                         FaceResult *result, FaceReportCallback report, MVoid *reportUser);
MLong FaceBasedSearching23(MHandle mem, FaceCascade *cascade, WindowRecord *records,
                           MLong count, afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                           MLong win, MLong k, MLong gap, FaceEngineContext *ctx,
                           FaceTrackState *tracks, FaceResult *result,
                           FaceReportCallback report, MVoid *reportUser, MLong orientation);
MLong FineSearching_2scales(MHandle mem, FaceCascade *cascade, WindowRecord *records,
                            MLong count, afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                            const MLong wins[2], MLong k, FaceEngineContext *ctx,
                            FaceTrackState *tracks, FaceResult *result,
                            FaceReportCallback report, MVoid *reportUser);
MLong FineSearching_2scales23(MHandle mem, FaceCascade *cascade, WindowRecord *records,
                              MLong count, afSeq *hitSeq, afSeq *newFaceSeq, afSeq *groupSeq,
                              const MLong wins[2], MLong k, MLong orientation,
                              FaceEngineContext *ctx, FaceTrackState *tracks,
                              FaceResult *result, FaceReportCallback report,
                              MVoid *reportUser);

/* ---- Grouping and output ordering ---- */

/* 1 when b shows the same face as a. Not symmetric: the position
 * tolerance comes from a's width. The third argument is not read. */
MLong is_equal(const afCandidate *a, const afCandidate *b, MLong reserved);
/* Pairs the newest hit of `hits` with the most recent earlier equal one:
 * 1 when a pair was made (written to *pair), else 0. The height word of a
 * raw hit is its group number while hits are paired (0 none, -1 merged). */
MLong GroupSeqElement(MHandle mem, afSeq *hits, FaceEngineContext *ctx, afCandidate *pair);
/* Removes the merged hits from `hits` and restores the heights of the
 * others; `scratch` is work space. QM_OK, or QM_ERR_NO_MEMORY with `hits`
 * left as it was. */
MRESULT PurifyFaceSeqEle(MHandle mem, afSeq *hits, afSeq *scratch);
/* Admits the faces as tracks: appended while there is room, then each
 * replaces the track it beats by the output priority (2 wider, 1 and 3
 * nearer the image centre) or is dropped. */
MVoid OutputOrderedFaceList(afSeq *faces, FaceTrackState *tracks, FaceEngineContext *ctx);
/* Drops tracks that mean shift alone has held against the image border for
 * more than 20 frames while the dark-mode stretch is on, then compacts. */
MVoid fpaf_PostProcessDarkMode(FaceTrackState *tracks, FaceEngineContext *ctx);

/* ---- Data association ---- */

/* Called right after a hit was pushed onto hitSeq: pairs it, clears the
 * search mask over a new face, matches the faces of newFaceSeq to the
 * tracks and adds new tracks; reports the result once through the report
 * callback. 1 when the scan may stop (every track not yet updated found
 * its face and the track list is full), else 0. */
MLong GroupSeqEleandDataAssociation(MHandle mem, afSeq *hitSeq, afSeq *newFaceSeq,
                                    afSeq *groupSeq, FaceEngineContext *ctx,
                                    FaceTrackState *tracks, FaceResult *result,
                                    FaceReportCallback report, MVoid *reportUser);
/* The association at the end of a search over the unmerged hits; tracks
 * without a detection are followed by mean shift. QM_OK or
 * QM_ERR_NO_MEMORY (tracks unchanged). */
MRESULT PostProcess_callbackbased(MHandle mem, afSeq *hitSeq, afSeq *groupSeq,
                                  FaceTrackState *tracks, FaceEngineContext *ctx);

#endif /* FACE_SEARCH_FACE_SEARCH_H */
