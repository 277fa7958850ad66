// PNG size and depth straight from the file's signature and IHDR chunk.
#include "qmpng.h"

extern "C" {

// Reads 26 bytes in one go and decodes the big-endian size, the depth and the colour type without
// starting libpng. The outputs are written only once the signature test passes, and the stream
// must then rewind to its start for the call to succeed.
QM_API MRESULT PNG_GetInfoFromFile(HMSTREAM stream, MDWord *width, MDWord *height, MDWord *bits) {
  if (stream == nullptr || width == nullptr || height == nullptr || bits == nullptr)
    return QM_ERR_BAD_ARG;
  if (MStreamGetSize(stream) < 26) return QM_ERR_UNSUPPORTED;
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  MByte h[26];
  if (MStreamRead(stream, h, 26) != 26) return QM_ERR_READ;
  if (h[0] != 0x89 || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return QM_ERR_UNSUPPORTED;
  *width = ((MDWord)h[16] << 24) | ((MDWord)h[17] << 16) | ((MDWord)h[18] << 8) | h[19];
  *height = ((MDWord)h[20] << 24) | ((MDWord)h[21] << 16) | ((MDWord)h[22] << 8) | h[23];
  // Samples of 16 bits count as 8, so 16-bit RGBA reports 8 x 4 = 32.
  MDWord depth = h[24] == 16 ? 8 : h[24];
  MDWord channels;
  switch (h[25]) {
    case 0:
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: channels = 3; break;
  }
  *bits = depth * channels;
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  return QM_OK;
}

}  // extern "C"
