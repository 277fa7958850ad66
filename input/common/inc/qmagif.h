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

/*
 * A reader of the GIF in stream that draws its frames in colorID (32-bit,
 * 24-bit or 16-bit 5-6-5 pixels) at the image size or *pOutSize. The frame
 * count goes to *pFrameCount when asked. 2 for a null manager, stream or
 * output; 3 for a palette colour ID; else the decoder's status (a failed
 * creation leaves a null handle).
 */
QM_API MRESULT MdUtilsAGIFDecode_Create(hQMCM hMgr, HMSTREAM hStream, MDWord dwColorID, MSIZE *pOutSize,
                                        MDWord *pFrameCount, MHandle *phAGIF);
/*
 * Draws the next frame on pFrame, which holds the whole picture from call to
 * call (the caller allocates it once at the output size in the creation's
 * colour ID, any pitch of at least a row, and passes it every time). Before
 * drawing, the previous frame's disposal is applied: 2 clears the picture to
 * zero bytes, 3 restores it as it was before that frame was drawn. Parts of
 * a frame beyond the picture's right or bottom edge are not drawn. 2 for a
 * null handle, frame or plane.
 */
QM_API MRESULT MdUtilsAGIFDecode_DecodeFrame(MHandle hAGIF, MBITMAP *pFrame);
/* Releases the reader; null is accepted. Returns 0. */
QM_API MRESULT MdUtilsAGIFDecode_Destroy(MHandle hAGIF);

QM_EXTERN_C_END

#endif /* QMAGIF_H */
