/*
 * qmfpaf.h - the face engine's public records: the image description, the
 * face result, the engine handle, the version record and the host's
 * callbacks.
 *
 * The engine finds faces in preview frames and still photos and follows
 * them from frame to frame. The host describes the frames once
 * (FaceImageInfo), owns the FaceResult record (the engine owns its
 * rectangle array) and passes the pixels with every frame call.
 */
#ifndef QMFPAF_H
#define QMFPAF_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

/* The frames' geometry and pixel layout (read only). For the planar and
 * semi-planar layouts the frame is tightly packed: the pitch equals the
 * width and the chroma follows the luma plane at width * height bytes. */
typedef struct FaceImageInfo {
  MLong width;       /* pixels per row */
  MLong height;      /* rows */
  MLong pixelFormat; /* camera pixel layout code, 1 to 21 */
  MLong pitch;       /* bytes per row of the packed image or of the luma plane */
} FaceImageInfo;

/* The faces found. rects holds maxFaces rectangles of four words each
 * (left, top, right, bottom, inclusive, input-image pixels); it is made by
 * the engine's initialisation, rewritten by every frame call and freed by
 * the engine's uninitialisation. */
typedef struct FaceResult {
  MLong *rects;
  MLong count;       /* valid rectangles, at most the output number */
  MLong orientation; /* 1 upright, 2 head towards the image's left edge,
                        3 towards its right edge, 4 upside down */
} FaceResult;

/* Called on the caller's thread with the result and the report user value
 * right after the first confirmed faces of a search were written into the
 * result; the return value is ignored. A non-null callback also makes the
 * search stop at the first confirmed faces. */
typedef MLong (*FaceReportCallback)(FaceResult *result, MVoid *user);

#ifndef QM_DETECTOR_ABORT_CALLBACK_DEFINED
#define QM_DETECTOR_ABORT_CALLBACK_DEFINED
/* Polled by the detectors with (0, user value); 1 stops the search. The
 * smile and blink engines share this type. */
typedef MLong (*DetectorAbortCallback)(MLong reserved, MVoid *user);
#endif

struct FaceCascade;
struct FaceEngineContext;
struct FaceTrackState;

/* The engine handle: the loaded face model, the engine record and the
 * tracking block. A handle is valid when it and its three pointers are
 * non-null. */
typedef struct FaceEngine {
  struct FaceCascade *model;
  struct FaceEngineContext *context;
  struct FaceTrackState *tracks;
} FaceEngine;

/* The library's version: numbers 2, 8, 9020, 1 and three texts. */
typedef struct FaceVersion {
  MLong major;
  MLong minor;
  MLong build;
  MLong revision;
  const MChar *version;   /* "2.8.9020.1" */
  const MChar *date;      /* "11/6/2008" */
  const MChar *copyright; /* notice line */
} FaceVersion;

/* ------------------------------------------------------------------------
 * The face API. Status codes: 0 success, 1 model not loaded (or, from a
 * frame call, a tracked face found no free colour-model slot), 2 bad
 * argument or unsupported format, 4 out of memory, 5 tracking switched off.
 * An engine argument is valid when it and its three pointers are non-null;
 * any other engine argument gives 2 and changes nothing.
 * ------------------------------------------------------------------------ */

/* Creates an engine for frames of info's size and layout (preview codes 1,
 * 2, 4, 5, 6, 8, 10, 11, 17, 18, 21). orientationPriority 1 to 9 (other
 * values act as 1) picks the orientations searched while no face is
 * tracked; faceScale sets the detection size (9 to 16: a detection image of
 * at most 160 pixels on its long side); maxFaces is the length of
 * result->rects. On success *engine holds the handle, result->count is 0 and
 * result->rects holds maxFaces rectangles. On failure nothing stays
 * allocated, result->rects is null and *engine is untouched.
 *
 * On a static heap (MMemMgrCreate), frame and photo calls allocate their
 * search storage from the engine's heap for the length of the call. Leave
 * 16384 bytes free beyond what the start took for frame calls, and
 * 16384 + 153600 = 169984 bytes for photo calls (a photo is scaled into a
 * buffer of 6 x 160 x 160 bytes at most); with that room no frame or photo
 * call returns 4. Measured at 320 x 240, face scale 12, on frames with up
 * to 35 faces: 8544 bytes for frames, 123968 for photos. */
QM_API MRESULT QMFPAF_InitialFaceEngine(MHandle hMemMgr, const FaceImageInfo *info,
                                        FaceResult *result, FaceEngine **engine,
                                        MLong orientationPriority, MLong faceScale,
                                        MLong maxFaces);

/* Frees the engine (when *engine is non-null) and clears *engine, then frees
 * result->rects (when given) and clears it. Always 0. Called from a callback
 * of a running frame or photo call it does nothing (*engine stays; end the
 * engine after the call has returned); frame and photo calls made from
 * such a callback return 2. An engine and its
 * result go back to the heap the start took them from, whatever handle is
 * passed; the handle counts only for result->rects without an engine. */
QM_API MRESULT QMFPAF_UninitialFaceEngine(MHandle hMemMgr, FaceEngine **engine,
                                          FaceResult *result);

/* One preview frame of the engine's size, pitch and layout. orientation is
 * read at orientation priority 9 only. Both callbacks may be null; a report
 * callback also makes the search stop at the first confirmed faces.
 * Returns 0, 1 (a tracked face found no free colour-model slot), 2, 4 (out
 * of memory: the result is not rewritten) or 5 (tracking off: count 0). */
QM_API MRESULT QMFPAF_FaceFeatureDetect(MHandle hMemMgr, FaceEngine *engine, const MVoid *pixels,
                                        FaceResult *result, MLong orientation,
                                        FaceReportCallback reportCallback, MVoid *reportUser,
                                        DetectorAbortCallback abortCallback, MVoid *abortUser);

/* Finds the faces of one photo described by info (any preview layout and
 * codes 9, 13, 14, 15 for engines of face scale 16 or less; the engine's own
 * size and layout above that) in the orientations the engine's priority
 * allows, and writes them into result in photo pixels. Tracks and the
 * preview schedule are reset. Returns 0, 2 or 4. */
QM_API MRESULT QMFPAF_StillImageFaceDetection(MHandle hMemMgr, FaceEngine *engine,
                                              const MVoid *pixels, FaceResult *result,
                                              const FaceImageInfo *info,
                                              FaceReportCallback reportCallback, MVoid *reportUser,
                                              DetectorAbortCallback abortCallback,
                                              MVoid *abortUser);

/* areas: two rectangles (inclusive), the search area then the output area
 * to which reported faces are clipped; null resets both to the whole frame.
 * 2 when a rectangle reaches outside the frame (nothing stored). */
QM_API MRESULT QMFPAF_SetProcessArea(FaceEngine *engine, const MRECT *areas);

/* Which faces win when more are found than reported: 0 the first found (and
 * the search stops at the first faces), 2 larger faces, 1 and 3 faces nearer
 * the image centre. Other values act as 0. */
QM_API MRESULT QMFPAF_SetFaceOutPriority(FaceEngine *engine, MLong priority);

/* Faces reported per frame: 1 to maxFaces; other values give maxFaces. */
QM_API MRESULT QMFPAF_SetFaceOutNumber(FaceEngine *engine, MLong number);

/* Tracking frames between full detections (2 at start); negative values are
 * ignored; 0 makes every frame a full detection without tracks. */
QM_API MRESULT QMFPAF_SetTrackingFrameNumber(FaceEngine *engine, MLong frames);

/* Smoothing of the reported rectangles: level 0 follows the faces without
 * lag, higher levels (up to 10) hold them steadier. */
QM_API MRESULT QMFPAF_TuneRectangleStability(FaceEngine *engine, MLong level);

/* Switches preview tracking on or off; switching off drops the tracks and
 * sets the count of the result record given to the latest frame call (before
 * any, the one given at initialisation) to 0, and frame calls then return 5.
 * That record must still exist. */
QM_API MRESULT QMFPAF_EnableFaceTracking(FaceEngine *engine, MBool on);

/* 0 only while a frame call is reading the host's frame, so 1 between
 * calls: the host may reuse the buffer once it reads 1. 2 for an invalid
 * engine. */
QM_API MLong QMFPAF_UpdateBufferSignaled(FaceEngine *engine);

/* The library's version record. */
QM_API const FaceVersion *Quorvel_Face_Tracking_GetVersion(MVoid);

QM_EXTERN_C_END

#endif /* QMFPAF_H */
