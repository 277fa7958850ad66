// midec.h - the decoder interface in ColorID codes. Other file types than
// JPEG and raw bitmaps are served by a wrapped older-interface decoder whose
// formats are translated; a GIF can also paint each decoded row of palette
// indices into an output window (property 0x1306, an MBITMAP of
// sizeof(MBITMAP) bytes). JPEG and raw bitmaps (file types 2 and 4096), which
// the interface drives itself, are not taken here yet: creation gives 3.
#ifndef QM_IMAGING_MIDEC_H
#define QM_IMAGING_MIDEC_H

#include "qmcodec.h"

MRESULT MIDec_Create(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MHandle *phDec);
MRESULT MIDec_CreateEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MDWord dwOption, const MDWord *pExcluded,
                       MLong lExcludedCount, MHandle *phDec);
MRESULT MIDec_SetProp(MHandle hDec, MDWord dwID, MVoid *pData, MLong lSize);
MRESULT MIDec_GetProp(MHandle hDec, MDWord dwID, MVoid *pData, MLong lSize);
MRESULT MIDec_Scanlines(MHandle hDec, MByte *planes[3], MLong pitches[3], MLong *plFirstLine, MLong *plLineCount);
MRESULT MIDec_Destroy(MHandle hDec);

#endif  // QM_IMAGING_MIDEC_H
