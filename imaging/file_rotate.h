// file_rotate.h - the geometry shared by the two roads of the JPEG file turn:
// transform codes, the source rectangle of an output band, and the road
// that decodes, turns and re-encodes pictures off the MCU grid.
#ifndef QM_IMAGING_FILE_ROTATE_H
#define QM_IMAGING_FILE_ROTATE_H

#include "qmcm.h"
#include "qmdisplay.h"
#include "qmstream.h"

namespace qmrotate {

// Transform code from rotation and flip (1 mirrors left-right, 2 top-bottom,
// any other flip value none).
inline MByte CodeOf(MLong rotation, MLong flip) {
  static const MByte kCodes[4][3] = {{0, 1, 2}, {3, 6, 7}, {4, 2, 1}, {5, 7, 6}};
  const MLong f = flip == 1 || flip == 2 ? flip : 0;
  return kCodes[rotation / 90][f];
}

// The codes that exchange width and height.
inline bool Turned(MByte code) { return code == 3 || code == 5 || code == 6 || code == 7; }

// One rotation and flip (0, 1 or 2) of the bitmap transform that gives the
// code, so that a caller's flip of 3 or 5 is never read as mirror bits.
inline MVoid TurnOf(MByte code, MLong *rotation, MLong *flip) {
  static const MLong kTurns[8][2] = {{0, 0}, {0, 1}, {0, 2}, {90, 0}, {180, 0}, {270, 0}, {90, 1}, {90, 2}};
  *rotation = kTurns[code & 7][0];
  *flip = kTurns[code & 7][1];
}

// The source rectangle of output band {l, t, r, b} in image {L, T, R, B}.
inline MRECT SourceRect(const MRECT &img, const MRECT &o, MByte code) {
  const MLong L = img.left, T = img.top, R = img.right, B = img.bottom;
  switch (code) {
    case 0: return {L + o.left, T + o.top, L + o.right, T + o.bottom};
    case 1: return {R - o.right, T + o.top, R - o.left, T + o.bottom};
    case 2: return {L + o.left, B - o.bottom, L + o.right, B - o.top};
    case 3: return {L + o.top, B - o.right, L + o.bottom, B - o.left};
    case 4: return {R - o.right, B - o.bottom, R - o.left, B - o.top};
    case 5: return {R - o.bottom, T + o.left, R - o.top, T + o.right};
    case 6: return {L + o.top, T + o.left, L + o.bottom, T + o.right};
    case 7: return {R - o.bottom, B - o.right, R - o.top, B - o.left};
    default: return o;
  }
}

// What the re-encoding road needs to know of the picture.
struct TurnJob {
  MLong width, height;     // source
  MLong outWidth, outHeight;
  MLong mcuWidth, mcuHeight;
  MDWord sourceColor, targetColor;  // ColorID
  MByte code;
  const MByte *exif;       // block for the target, or null
  MLong exifSize;
};

// Decodes the source band by band (each band the source rectangle of a few
// MCU-high output rows), turns it and encodes it into the target through
// the JPEG decoder and encoder components. Both streams must be at their
// starts.
MRESULT TurnByReencoding(hQMCM mgr, HMSTREAM source, HMSTREAM target, const TurnJob &job);

}  // namespace qmrotate

#endif  // QM_IMAGING_FILE_ROTATE_H
