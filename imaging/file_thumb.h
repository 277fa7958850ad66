// file_thumb.h - the EXIF thumbnail of a JPEG photo as the thumbnail and
// fitted loads use it: its bytes, a memory stream over them and its size,
// all released with the record.
#ifndef QM_IMAGING_FILE_THUMB_H
#define QM_IMAGING_FILE_THUMB_H

#include "qmcm.h"
#include "qmdisplay.h"
#include "qmstream.h"

struct MdThumbnail {
  MByte *pData = MNull;
  MLong lSize = 0;
  HMSTREAM hStream = MNull;  // over pData once opened

  MdThumbnail() = default;
  MdThumbnail(const MdThumbnail &) = delete;
  MdThumbnail &operator=(const MdThumbnail &) = delete;
  ~MdThumbnail() { Release(); }

  // Reads the thumbnail of the photo from its start (the photo's position
  // is not kept). 0; the EXIF layer's failure (3 without EXIF or
  // thumbnail, 12 for one of no bytes).
  MRESULT Get(HMSTREAM photo);
  // Opens the memory stream over the bytes. 0; 4.
  MRESULT Open();
  // Width and height from the thumbnail's header (after Open). 0; the
  // failure of the file information.
  MRESULT Size(hQMCM mgr, MLong *width, MLong *height);
  MVoid Release();
};

// Rewinds the stream and puts it back where it was when the scope ends.
struct MdRewindScope {
  HMSTREAM hStream;
  MLong lPos;
  explicit MdRewindScope(HMSTREAM s) : hStream(s), lPos(MStreamTell(s)) { MStreamSeek(s, STREAM_BEGIN, 0); }
  ~MdRewindScope() {
    if (lPos != -1) MStreamSeek(hStream, STREAM_BEGIN, lPos);
  }
  MdRewindScope(const MdRewindScope &) = delete;
  MdRewindScope &operator=(const MdRewindScope &) = delete;
};

// The colour IDs the cropped and fitted loads take: the RGB family (16-,
// 24- and 32-bit without alpha).
inline bool MdIsPlainRgb(MDWord format) { return MPAF_FAMILY(format) == MPAF_FAMILY_RGB; }

#endif  // QM_IMAGING_FILE_THUMB_H
