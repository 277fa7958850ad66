/*
 * qmstripcodec.h - JPEG pictures decoded and encoded in horizontal strips,
 * for pictures too large to hold whole. Each strip is an MBITMAP whose height is the
 * number of rows given; the handle walks the picture from top to bottom
 * once.
 */
#ifndef QMSTRIPCODEC_H
#define QMSTRIPCODEC_H

#include "qmcm.h"
#include "qmcomdef.h"
#include "qmdisplay.h"
#include "qmstream.h"

QM_EXTERN_C_BEGIN

/*
 * A strip decoder of the JPEG in stream (type 0: found from the content) at
 * *pOutSize (null: the image's size) in colorID, bilinear. 2 for a null
 * manager or stream, colour 0, an output side below 1 or a type other than
 * JPEG; else statuses as MdBitmapLoad's. The stream is read from its start;
 * destroying the handle puts it back where it was.
 */
QM_API MRESULT MdDecoder_Create(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MSIZE *pOutSize, MDWord dwColorID,
                                MHandle *phDecoder);
/* The next lHeight rows (cut to the rows left) into the strip's planes from
 * its top. 2 for a strip of another colour or width, fewer than 1 row,
 * lPitch[0] below a row's bytes, or no rows left; a failed call keeps the
 * row position. */
QM_API MRESULT MdDecoder_Scanlines(MHandle hDecoder, MBITMAP *pStrip);
/* Releases the handle and restores the stream's position: 0 (also for null). */
QM_API MRESULT MdDecoder_Destroy(MHandle hDecoder);

/*
 * A strip encoder of a JPEG of *pSize pixels in colorID at quality 85 into
 * stream. 2 for a null manager, stream or size or type 0; 3 for types other
 * than JPEG; else statuses as MdBitmapSaveEx's.
 */
QM_API MRESULT MdEncoder_Create(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MSIZE *pSize, MDWord dwColorID,
                                MHandle *phEncoder);
/* Encodes the next strip: every strip but the last has a multiple of 16 rows
 * (else 3); 2 for a strip of another format or width, fewer than 1 row,
 * lPitch[0] below a row's bytes, or no rows left. */
QM_API MRESULT MdEncoder_Scanlines(MHandle hEncoder, MBITMAP *pStrip);
/* Completes the file and releases the handle: 0; 2 for null. */
QM_API MRESULT MdEncoder_Destroy(MHandle hEncoder);

QM_EXTERN_C_END

#endif /* QMSTRIPCODEC_H */
