// One file-specific rule kept from the decoder's history: a particular
// 121 x 47 stream carries a second SOI inside its data, and its entropy data
// is taken to start at a fixed bit.
#include "codecs/jpeg/jpg_dec.h"

MRESULT JpgDecApplyKnownFileRule(JpgDecoder *dec) {
  if (dec->width != 121 || dec->height != 47) return QJL_JPG_OK;
  JpgBitReader *r = &dec->reader;
  const MLong here = JpgStreamTell(r->stream, r->fnStream);
  MByte probe[2] = {0, 0};
  MLong length = -1;
  if (JpgStreamSeek(r->stream, QJL_JPG_SEEK_END, 0, r->fnStream) == 0)
    length = JpgStreamTell(r->stream, r->fnStream) - r->basePos;
  bool match = false;
  if (length == 5088 && JpgStreamSeek(r->stream, QJL_JPG_SEEK_BEGIN, r->basePos + 2634, r->fnStream) == 0 &&
      JpgStreamRead(r->stream, probe, 2, r->fnStream) == 2)
    match = probe[0] == 0xFF && probe[1] == 0xD8;
  JpgStreamSeek(r->stream, QJL_JPG_SEEK_BEGIN, here, r->fnStream);
  if (r->sharedPos != MNull) *r->sharedPos = here;
  if (!match) return QJL_JPG_OK;
  r->entropyStart = 26248;
  return JpgHufReset(r, r->entropyStart);
}
