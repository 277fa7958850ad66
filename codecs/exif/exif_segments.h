// Readers of a JPEG file's header area that do not decode it: the APP and
// COM segments collected in one block, the EXIF thumbnail, the data of the
// APP2 "FPXR" segments, and the frame header's size and kind.
#ifndef CODECS_EXIF_EXIF_SEGMENTS_H
#define CODECS_EXIF_EXIF_SEGMENTS_H

#include "qmcomdef.h"
#include "qmstream.h"

// Status of a thumbnail that has no bytes in the collected segments.
#define ME_ERR_EMPTY_THUMBNAIL 12

// Collects the segments E0, E1, E2, ED, EE and FE before the start of scan,
// each as marker, length and payload, in file order. With a null block
// pointer only the size is found. 0 (size 0 when DQT comes first); 2 for a
// null stream or size pointer; 3 without SOI; 4 out of memory;
// QM_ERR_SEEK; QM_ERR_READ when the stream ends inside the header area.
// The block is freed with MeFreeExifData.
MRESULT MeGetExifData(HMSTREAM stream, MByte **block, MLong *size);

// A copy of the EXIF thumbnail (IFD1's JPEGInterchangeFormat and its
// length, cut to the bytes present), freed with MeFreeThumbnailData. 0; 3
// without an "Exif" APP1 or IFD1, or for a malformed directory;
// ME_ERR_EMPTY_THUMBNAIL; 4; the failures of MeGetExifData.
MRESULT MeGetThumbnailData(HMSTREAM stream, MByte **thumbnail, MLong *size);
MVoid MeFreeThumbnailData(MByte *thumbnail);

// The data of the APP2 "FPXR" segments after the "Exif" APP1, joined, freed
// with MeFreeExifData. 3 when an APP1 is not "Exif", an APP2 is not "FPXR"
// or shorter than its header, or no data is found; 4; the failures of
// MeGetExifData.
MRESULT MeGetExternStreamData(HMSTREAM stream, MByte **data, MLong *size);

// From the stream's position: the frame header's width, height, bits per
// pixel (8 per component, 24 for four) and kind (4 baseline, 5 progressive,
// 1 any other). Every out pointer may be null. 0; 3 without SOI or frame
// header; QM_ERR_SEEK; QM_ERR_READ when the stream ends first.
MRESULT _GetInfoFromJpegStream(HMSTREAM stream, MLong *width, MLong *height, MLong *bitsPerPixel, MLong *kind);

#endif  // CODECS_EXIF_EXIF_SEGMENTS_H
