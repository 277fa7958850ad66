// file_resize.h - the two kinds of work under the JPEG resize to a byte
// budget: the banded transcoder that streams a JPEG into a JPEG of another
// size, and the quality trials that decode a (possibly halved) picture once
// and encode it at falling qualities until one fits.
#ifndef QM_IMAGING_FILE_RESIZE_H
#define QM_IMAGING_FILE_RESIZE_H

#include "qmcm.h"
#include "qmstream.h"

namespace qmresize {

// Qualities below this are never tried.
constexpr MLong kLowestQuality = 40;

// Decodes the source at width x height 16 rows at a time and encodes it at
// the quality into the target (both from their starts). Every band is
// checked: a failed decode or a short band ends the work with its status.
MRESULT s_CodecFileByLine(hQMCM mgr, HMSTREAM source, HMSTREAM target, MLong width, MLong height, MLong quality);

// The resampled picture of a resize held in memory between its trials: the
// first trial decodes into it band by band (and encodes each band as it
// comes), later ones only encode it. Held only when its planes take at most
// kHeldPictureBytes; otherwise (or without memory) every trial decodes.
constexpr MInt64 kHeldPictureBytes = 8 << 20;
struct HeldPicture {
  MByte *buffer = MNull;
  MByte *planes[3] = {MNull, MNull, MNull};
  MLong pitches[3] = {0, 0, 0};
  MDWord format = 0;
  bool complete = false;  // every row decoded
  HeldPicture() = default;
  HeldPicture(const HeldPicture &) = delete;
  HeldPicture &operator=(const HeldPicture &) = delete;
  ~HeldPicture();
};

// s_CodecFileByLine for one trial of a search: with a complete held picture
// the source is not read again; otherwise the decoded bands are kept in it
// when it can be held. The encoder gets the same bands either way.
MRESULT TranscodeTrial(hQMCM mgr, HMSTREAM source, HMSTREAM target, MLong width, MLong height, MLong quality,
                       HeldPicture *held);

// Decodes the source once at (width / dx) x (height / dy) and encodes it at
// start, start - 10, ... (down to 40) into memory until an encode of n bytes
// with n x dx x dy <= budget is found; that encode alone is copied into the
// target when one is given. *found (may be null): the last quality tried.
// 0 on a fit; 2 when none fits; or the failing call's status.
MRESULT s_GetFitQuality(hQMCM mgr, HMSTREAM source, HMSTREAM target, MLong width, MLong height, MLong budget,
                        MLong dx, MLong dy, MLong start, MLong *found);

// A growable memory stream for one trial (null without memory).
HMSTREAM OpenTrialStream();

}  // namespace qmresize

#endif  // QM_IMAGING_FILE_RESIZE_H
