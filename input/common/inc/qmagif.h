/*
 * qmagif.h - animated GIF files written frame by frame over the encoder
 * interface (MIEnc_, qmcodec.h) and its GIF encoder component.
 */
#ifndef QMAGIF_H
#define QMAGIF_H

#include "qmcm.h"
#include "qmcomdef.h"
#include "qmdisplay.h"
#include "qmstream.h"

QM_EXTERN_C_BEGIN

/*
 * A writer of width x height frames of 24-bit B,G,R pixels (colour ID
 * 0x16000777) into stream. By default every frame shows for 10 hundredths of
 * a second and the animation loops for ever. 2 (and a null handle) for a
 * null manager, stream or output; 4 without memory; else the encoder's
 * status (a failed creation leaves a null handle).
 */
QM_API MRESULT MdUtilsAGIFEncode_Create(hQMCM hMgr, HMSTREAM hStream, MLong lWidth, MLong lHeight, MHandle *phAGIF);
/* The delay of the frames added from now on, in milliseconds (stored in
 * hundredths, truncated: 125 gives 12, 5 gives 0). 2 for a null handle. */
QM_API MRESULT MdUtilsAGIFEncode_SetDurationTime(MHandle hAGIF, MLong lMilliseconds);
/* 0 writes no looping block, a negative count loops for ever, n > 0 loops n
 * times. Only a count set before the first frame reaches the file. */
QM_API MRESULT MdUtilsAGIFEncode_SetLoopNum(MHandle hAGIF, MLong lCount);
/* Quantises and writes one frame: colour ID 0x16000777, the size given at
 * creation and lPitch[0] of at least 3 x width bytes, else 2. */
QM_API MRESULT MdUtilsAGIFEncode_AddFrame(MHandle hAGIF, MBITMAP *pFrame);
/* Completes the file and releases the writer; null is accepted. Returns 0. */
QM_API MRESULT MdUtilsAGIFEncode_Destroy(MHandle hAGIF);

QM_EXTERN_C_END

#endif /* QMAGIF_H */
