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

/* ---------------------------------------------------------------------------
 * Smile engine: is each face smiling (levels 0 loosest to 4 strictest; a
 * second cascade for children's smiles; smile tracks across preview
 * frames). Detect calls return 0, 2 (bad argument, or a memory handle other
 * than the init's), 4 (no memory) or 6 (stopped by the callback).
 * ------------------------------------------------------------------------- */
typedef struct SmileEngine SmileEngine;

/* 0; 2 for a null out or a level outside 0..4; 3 when the library was
 * built without the trained smile cascades; 4 when memory runs out. */
QM_API MRESULT QSSD_InitSmileEngine(MHandle mem, SmileEngine **out, MLong level);
/* Non-zero: a face the smile cascade missed is tried with the children's
 * cascade. 2 for a null engine. */
QM_API MRESULT QSSD_SetKidsPriority(SmileEngine *engine, MLong flag);
/* Forgets every track and turns kids priority on. 2 for a null engine. */
QM_API MRESULT QSSD_ResestEngine(SmileEngine *engine);
/* Frees the engine (and the last result's arrays) and clears *address; 2
 * for a null address or another memory handle than the init's. */
QM_API MRESULT QSSD_UninitSmileEngine(MHandle mem, SmileEngine **address);
/* One preview frame: each face scanned at its track's scale. */
QM_API MRESULT QSSD_SmileDetect(MHandle mem, SmileEngine *engine, const DetectorFrame *frame,
                                const DetectorFaceList *faces, DetectorResult *result,
                                DetectorAbortCallback callback, MVoid *user);
/* One photo: every scale, tracks untouched. */
QM_API MRESULT QSSD_SmileDetect_STATICIMG(MHandle mem, SmileEngine *engine,
                                          const DetectorFrame *frame,
                                          const DetectorFaceList *faces, DetectorResult *result,
                                          DetectorAbortCallback callback, MVoid *user);

/* ---------------------------------------------------------------------------
 * Blink engine: is an eye found on each face. Same statuses as the smile
 * engine.
 * ------------------------------------------------------------------------- */
typedef struct BlinkEngine BlinkEngine;

/* 0; 2 for a null out; 3 when the library was built without the trained
 * eye cascade; 4 when memory runs out. */
QM_API MRESULT QSBD_InitBlinkEngine(MHandle mem, BlinkEngine **out);
QM_API MRESULT QSBD_BlinkDetect(MHandle mem, BlinkEngine *engine, const DetectorFrame *frame,
                                const DetectorFaceList *faces, DetectorResult *result,
                                DetectorAbortCallback callback, MVoid *user);
QM_API MRESULT QSBD_UninitBlinkEngine(MHandle mem, BlinkEngine **address);

QM_EXTERN_C_END

#endif /* QMSMILEBLINK_H */
