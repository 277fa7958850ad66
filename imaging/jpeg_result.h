// jpeg_result.h - the library's shared codes for the JPEG codec's results.
#ifndef QM_IMAGING_JPEG_RESULT_H
#define QM_IMAGING_JPEG_RESULT_H

#include "qmcomdef.h"

// 0x8001, 0x8004 -> 2; 0x8002 -> 4; 0x8008 -> 3; 0x8010 -> 0x1006 decoding,
// 0x1007 encoding; 0x8020 -> 0x1007; 0x8FFF -> 1; anything else unchanged.
MRESULT MdUtilsConvertResult(MDWord code, MDWord decoding);
MRESULT MdUtilsDecodeConvertResult(MDWord code);
MRESULT MdUtilsEncodeConvertResult(MDWord code);

#endif  // QM_IMAGING_JPEG_RESULT_H
