// palette_quantize.h - reduces a 24-bit picture to a palette of at most
// `colours` entries and one index byte per pixel (the GIF encoder's frames).
#ifndef QM_IMAGING_PALETTE_QUANTIZE_H
#define QM_IMAGING_PALETTE_QUANTIZE_H

#include "qmcomdef.h"

// rgb: height rows of width 3-byte pixels, each row padded to a multiple of 4
// bytes. indices: height rows of width bytes, padded to 4 (padding not
// written). palette: colours entries of 4 bytes; bytes 0-2 follow the pixel
// byte order, the fourth is not written, entries no box fills keep what the
// buffer held. colours: 16 to 256.
// Returns 0; 1 for colours outside 16..256, a null rgb with rows, a missing
// palette or indices buffer, or no memory for the histogram or boxes; 4 for no
// memory for the bin map or the error rows.
MRESULT convert_RGB24_to_palette(const MByte *rgb, MByte *indices, MDWord width, MDWord height, MDWord colours,
                                 MByte *palette);

#endif  // QM_IMAGING_PALETTE_QUANTIZE_H
