/*
 * enc_fdct_select.h - picks the forward DCT kernel for this CPU.
 */
#ifndef CODECS_JPEG_ENC_FDCT_SELECT_H
#define CODECS_JPEG_ENC_FDCT_SELECT_H

#include "codecs/jpeg/enc_record.h"

/* Read once per encoder at create. */
JpgFDCTQFn JpgEncSelectFDCT(MVoid);

#endif /* CODECS_JPEG_ENC_FDCT_SELECT_H */
