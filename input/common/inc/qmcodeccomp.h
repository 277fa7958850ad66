/*
 * qmcodeccomp.h - the constructors of the library's codec components, for a
 * host that registers them with its own component manager (qmcm.h) and
 * drives them through the operation table of qmcodec.h.
 *
 * Each takes the manager and the place for the component's handle: 0; 2 for
 * a null argument; 4 when the component's state or memory context cannot be
 * allocated (nothing is left allocated).
 */
#ifndef QMCODECCOMP_H
#define QMCODECCOMP_H

#include "qmcodec.h"

QM_EXTERN_C_BEGIN

/* JPEG decoder 0x81001202: whole regions at 1/1 to 1/8 in planar YUV or grey,
 * B,G,R rows for images stored as R,G,B (transfer mode 4). */
QM_API MRESULT MDecoder_QJL2Create(hQMCM hMgr, MVoid **ppObject);
/* JPEG encoder 0x81002202: planar 4:2:0, 4:2:2, 4:4:4 or grey rows. */
QM_API MRESULT MEncoder_QJL2Create(hQMCM hMgr, MVoid **ppObject);
/* PNG decoder 0x81001004 and encoder 0x81002004: rows in the file's layout. */
QM_API MRESULT MDecoder_PNGCreate(hQMCM hMgr, MVoid **ppObject);
QM_API MRESULT MEncoder_PNGCreate(hQMCM hMgr, MVoid **ppObject);
/* GIF decoder 0x81001003 (8-bit index rows, frames) and encoder 0x81002003
 * (index rows, or 24-bit frames quantised to 128 colours). */
QM_API MRESULT MDecoder_GIFCreate(hQMCM hMgr, MVoid **ppObject);
QM_API MRESULT MEncoder_GIFCreate(hQMCM hMgr, MVoid **ppObject);
/* Bitmap source 0x81001008: Init takes an MBITMAP* in place of a stream;
 * regions of it, or of a stack of bands (property 0x1901), are copied. */
QM_API MRESULT MDecoder_MBitmapCreate(hQMCM hMgr, MVoid **ppObject);

QM_EXTERN_C_END

#endif /* QMCODECCOMP_H */
