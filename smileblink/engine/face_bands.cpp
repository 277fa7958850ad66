/*
 * face_bands.cpp - mouth and eye bands of a widened face box.
 */
#include "smileblink/engine/face_bands.h"

#include <string.h>

#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/smile_engine.h"

namespace qsb {

BandGeometry MouthBand(const MLong box[4], MLong orientation, MLong frameWidth,
                       MLong frameHeight) {
  const MLong l = box[0], t = box[1], r = box[2], b = box[3];
  const MLong W = r - l, H = b - t;
  BandGeometry g{};
  g.workHeight = kSmileWorkHeight;
  g.orientation = orientation;
  switch (orientation) {
    case 2:
      g.x0 = r + W / 10 < frameWidth ? l + 3 * W / 10 : l + W / 5;
      g.y0 = t, g.bw = 4 * W / 5, g.bh = H;
      break;
    case 3:
      g.x0 = l - W / 10 < 0 ? l : l - W / 10;
      g.y0 = t, g.bw = 4 * W / 5, g.bh = H;
      break;
    default:
      g.x0 = l;
      g.y0 = b + H / 10 < frameHeight ? t + 3 * H / 10 : t + H / 5;
      g.bw = W, g.bh = 4 * H / 5;
      break;
  }
  return g;
}

BandGeometry EyeBand(const MLong box[4], MLong orientation, bool second) {
  const MLong l = box[0], t = box[1];
  const MLong W = box[2] - l, H = box[3] - t;
  BandGeometry g{};
  g.workHeight = kBlinkWorkHeight;
  g.orientation = orientation;
  g.mirrored = second ? 1 : 0;
  switch (orientation) {
    case 2:
      g.x0 = l + 4 * W / 25, g.y0 = second ? t + H / 10 : t + H / 2;
      g.bw = 9 * W / 25, g.bh = 2 * H / 5;
      break;
    case 3:
      g.x0 = l + 12 * W / 25, g.y0 = second ? t + H / 2 : t + H / 10;
      g.bw = 9 * W / 25, g.bh = 2 * H / 5;
      break;
    default:
      g.x0 = second ? l + W / 2 : l + W / 10, g.y0 = t + 4 * H / 25;
      g.bw = 2 * W / 5, g.bh = 9 * H / 25;
      break;
  }
  return g;
}

/* The eye's rectangle with its inner side replaced by the mirror image of
 * its outer side across the face's centre line. */
MVoid EyeResultRect(const MLong eye[4], const MLong face[4], MLong orientation, bool onB,
                  MLong out[4]) {
  const MLong L = eye[0], T = eye[1], R = eye[2], B = eye[3];
  const MLong sx = face[0] + face[2], sy = face[1] + face[3];
  MLong r[4] = {L, T, R, B};
  const bool topReplaced = orientation == 2 ? !onB : orientation == 3 ? onB : false;
  if (orientation == 1) {
    if (onB) r[0] = sx - R; else r[2] = sx - L;
  } else if (topReplaced) {
    r[1] = sy - B;
  } else {
    r[3] = sy - T;
  }
  memcpy(out, r, sizeof r);
}

}  // namespace qsb
