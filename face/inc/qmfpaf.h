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

QM_EXTERN_C_END

#endif /* QMFPAF_H */
