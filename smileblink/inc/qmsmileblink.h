/*
 * qmsmileblink.h - the records the smile and blink engines share with the
 * host: the frame, the faces to examine, the result the engines fill, and
 * the two engines' version records.
 *
 * The host owns the frame and the face list (read only) and the result
 * record; the result's two arrays belong to the engine and stay valid until
 * the engine's next detect call or its uninitialisation.
 */
#ifndef QMSMILEBLINK_H
#define QMSMILEBLINK_H

#include "qmcomdef.h"
#include "qmfpaf.h" /* DetectorAbortCallback */

QM_EXTERN_C_BEGIN

/* The frame. The first four words have the FaceImageInfo layout. */
typedef struct DetectorFrame {
  MLong width;       /* pixels per row, 1 to 32767 */
  MLong height;      /* rows, 1 to 32767 */
  MLong pixelFormat; /* camera pixel layout code, 1 to 21 */
  MLong pitch;       /* bytes per row of the plane that is read */
  MVoid *pixels;     /* first pixel, for every layout but the planar ones */
  MVoid *reserved1;  /* not read */
  MVoid *reserved2;  /* not read */
  MVoid *lumaPlane;  /* luma plane of the planar layouts 5, 10, 11, 12, 13, 15, 16 */
} DetectorFrame;

/* The faces to examine, normally the face engine's result for the frame. */
typedef struct DetectorFaceList {
  MLong *rects;        /* count x (left, top, right, bottom), inclusive */
  MLong *orientations; /* count x: 1 upright, 2 top toward the frame's left edge,
                          3 toward its right edge */
  MLong count;         /* 1 to 20 */
} DetectorFaceList;

/* What a detect call found, one entry per face of the list. */
typedef struct DetectorResult {
  MLong *rects; /* left, top, right, bottom of the find; all 0 for no find */
  MLong *flags; /* 1 for a smile (smile engine) or an eye (blink engine), else 0 */
  MLong count;  /* faces of the list */
  MLong hits;   /* faces whose flag is 1 */
} DetectorResult;

typedef struct DetectorVersion {
  MLong major;
  MLong minor;
  MLong build;
  MLong revision;
  char versionText[20];
  char dateText[20];
  char noticeText[52];
} DetectorVersion;

QM_API extern const DetectorVersion QSSD_Version;
QM_API extern const DetectorVersion QSBD_Version;
QM_API const DetectorVersion *Quorvel_Smile_Detection_GetVersion(MVoid);
QM_API const DetectorVersion *Quorvel_Blink_Detection_GetVersion(MVoid);

QM_EXTERN_C_END

#endif /* QMSMILEBLINK_H */
