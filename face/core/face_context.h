/*
 * face_context.h - FaceEngineContext, the engine record every stage of the
 * face engine reads and writes, and the detection geometry it carries.
 *
 * Initialisation fixes a detection image of detW x detH pixels (both even;
 * the sizes of grayImage). "Half size" below means ((detW + 1) / 2) x
 * ((detH + 1) / 2). Zoom factors are Q10 input pixels per detection pixel
 * (1024 = 1.0); a diagonal factor is a Q10 factor times 181 (181/256 about
 * cos 45 degrees). Every image lives in the work arena.
 */
#ifndef FACE_CORE_FACE_CONTEXT_H
#define FACE_CORE_FACE_CONTEXT_H

#include "qmcomdef.h"
#include "qmfpaf.h"
#include "face/core/af_image.h"
#include "face/core/af_memory.h"

struct WindowRecord;

/* Search modes: the region sampled into the detection image. */
#define FACE_MODE_WHOLE 0
#define FACE_MODE_MID 1
#define FACE_MODE_FINE 2
#define FACE_MODE_QUADRANT 3
#define FACE_MODE_ROTATED 4

/* rotatedScale: the region of the rotated search. */
#define FACE_ROTATED_FINE 0
#define FACE_ROTATED_MID 1
#define FACE_ROTATED_WHOLE 2

/* Orientations. */
#define FACE_ORIENT_UPRIGHT 1
#define FACE_ORIENT_LEFT 2
#define FACE_ORIENT_RIGHT 3
#define FACE_ORIENT_FLIPPED 4

typedef struct FaceEngineContext {
  afMemManager *workArena;   /* holds every image below */
  MHandle memHandle;         /* the heap the start took the engine from */
  MLong callRunning;         /* 1 while a frame or photo call runs: its callbacks may not re-enter */
  afImage *inputImage;       /* header over the host's frame, no pixels of its
                                own: width x height, depth 8, 2 channels for
                                the 16-bit layouts and 4 for the 24- and
                                32-bit ones, rowBytes = pitch */
  afImage *grayImage;        /* 8-bit detW x detH grey search image */
  afImage *searchMask;       /* 8-bit half size: 0 skip, 1 search, k + 2
                                tracked face k */
  afImage *flippedImage;     /* 8-bit detW x detH: grayImage upside down */
  afImage *edgeSumTurned;    /* 32-bit integral of edgeMapTurned,
                                ((detW-6)/3+2) x ((detH-4)/2+2) */
  afImage *edgeMapTurned;    /* 8-bit ((detW-6)/3+1) x ((detH-4)/2+1),
                                orientations 2 and 3 */
  afImage *edgeSumUpright;   /* 32-bit integral of edgeMapUpright,
                                ((detW-4)/2+3) x ((detH-6)/3+3) */
  afImage *edgeMapUpright;   /* 8-bit ((detW-4)/2+2) x ((detH-6)/3+2),
                                orientations 1 and 4 */
  afImage *sumImage;         /* 32-bit (detW+1) x (detH+1); its first 256
                                words hold the dark-mode stretch table while
                                the stretch runs */
  afImage *sqSumImage;       /* (detW+1) x (detH+1), 32-bit, or 64-bit with
                                the wide-squares flag */
  MLong newFaceFollowUp;     /* faces appeared on a frame that had none */
  MLong newFaceMode;         /* search mode of that frame */
  MLong lastFaceCount;       /* tracked faces of the previous frame */
  MLong faceScale;           /* face scale fixed at initialisation */
  MLong fineZoom;            /* Q10 zoom of the fine region */
  MLong fineZoomInv;         /* 1024 / fineZoom, rounded */
  MLong midZoom;             /* Q10 zoom of the mid-scale region */
  MLong midZoomInv;
  MLong zoom;                /* Q10 zoom of the whole frame */
  MLong zoomInv;
  MLong fineZoomDiag;        /* fineZoom * 181 */
  MLong midZoomDiag;
  MLong zoomDiag;
  MLong fineZoomInvDiag;     /* fineZoomInv * 181 */
  MLong midZoomInvDiag;
  MLong zoomInvDiag;
  MLong stretchApplied;      /* this frame's grey image was stretched */
  MLong darkMode;
  MLong meanBrightness;      /* mean grey level last measured; 255 at start */
  MLong stillImageMode;      /* a still-image detection is running */
  MLong searchAborted;       /* the abort callback stopped this frame */
  MLong rotatedScale;        /* FACE_ROTATED_* region of search mode 4 */
  MLong scheduleActive;      /* this frame may advance the mode schedule */
  MLong reusePrepared;       /* this frame reuses earlier prepared images */
  MLong orientationTries;    /* full-detection frames in a row without a face */
  MLong darkTryCount;        /* rotated frames counted towards a trial stretch */
  MLong darkTry;             /* a trial stretch is pending */
  MLong darkTryMode;         /* scheduled mode of the trial stretch; 2 at start */
  MLong maskCycle;           /* 0..3; non-zero selects the fine skin test */
  MLong resultReported;      /* the result already holds this search's faces */
  MLong bufferRead;          /* 0 while a frame call reads the host's frame */
  MLong fineLeft;            /* top-left corner of the fine region, input px */
  MLong fineTop;
  MLong midLeft;             /* top-left corner of the mid-scale region */
  MLong midTop;
  MLong twoScaleFirst;       /* outer-band pass of the two-scale search; 0 */
  MLong twoScaleSecond;      /* centre-box pass of the two-scale search; 1 */
  MLong rotatedDirection;    /* which 45-degree turn the rotated search uses */
  MLong rotatedAllowed;      /* the schedule may insert mode 4; 1 at start */
  MLong scheduleQuadrant;    /* quadrant of mode 3 on full-detection frames */
  MLong trackQuadrant;       /* quadrant of mode 3 on tracking frames */
  MLong scheduledMode;       /* mode of the next full-detection frame; 4 */
  afImage *frameY;           /* 8-bit detW x detH: whole frame at zoom, luma */
  afImage *frameU;           /* 8-bit half size: whole frame at zoom, chroma */
  afImage *frameV;
  MLong regionHits[4];       /* per region (whole, mid, fine, quadrants):
                                frames in a row with a tracked face there,
                                -1 for none */
  MLong searchMode;          /* FACE_MODE_* of this frame */
  FaceResult *result;        /* the result given to initialisation */
  MLong trackingEnabled;     /* 1 at start */
  MRECT searchArea;          /* first rectangle of the process area */
  MRECT outputArea;          /* reported rectangles are clipped to it */
  afImage *regionU;          /* 8-bit half size: chroma of the searched region */
  afImage *regionV;
  afImage *backProjection;   /* 8-bit detW x detH: mean-shift back projection */
  MLong pixelFormat;         /* camera pixel layout code of the frames */
  MLong orientationPriority; /* 1 to 9 */
  MLong orientationCount;    /* 3 below priority 7, else 4 */
  MLong orientation;         /* orientation searched this frame, 1 to 4 */
  MLong framesSinceDetection;
  MLong maxFaces;
  MLong fullDetection;       /* a full-detection frame, else a tracking frame */
  MLong firstFaceOnly;       /* the frame call was given a report callback */
  MLong faceOrientation;     /* orientation of the tracked faces, -1 none */
  MLong orientationTryLimit; /* 15 for priority 8, else 10 */
  MLong outPriority;         /* 0 to 3 */
  MLong outNumber;           /* faces reported, 1 to maxFaces */
  MLong trackingFrames;      /* tracking frames between full detections; 2 */
  MLong centreBox[4];        /* x0, y0, x1, y1 of the centre box, detection px */
  struct WindowRecord *candidateBuffer; /* 2*((detW-21)/2)*((detH-21)/2)
                                            window records */
  MLong nextGroupId;         /* next group number while grouping hits */
  MByte *spanRoughA;         /* 45-degree walk row spans (first, last bytes),
                                detH entries each: whole frame */
  MByte *spanRoughB;
  MByte *spanMidA;           /* mid-scale region */
  MByte *spanMidB;
  MByte *spanFineA;          /* fine region */
  MByte *spanFineB;
} FaceEngineContext;

/* The detection image's sides. */
static inline MLong FaceDetWidth(const FaceEngineContext *ctx) { return ctx->grayImage->width; }
static inline MLong FaceDetHeight(const FaceEngineContext *ctx) { return ctx->grayImage->height; }

#endif /* FACE_CORE_FACE_CONTEXT_H */
