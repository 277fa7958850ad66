/*
 * face_bands.cpp - mouth and eye bands of a widened face box: each band is
 * laid out on the face seen upright and placed by the orientation, so a
 * face turned a quarter turn with its frame gets the upright band turned.
 */
#include "smileblink/engine/face_bands.h"

#include <string.h>

#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/smile_engine.h"

namespace qsb {

namespace {

/* A band as the face sees it upright: its offset from the widened box's
 * upright top-left corner and its size, across the face (u) and from the
 * face's top down (v). */
struct UprightBand {
  MLong u0, v0, du, dv;
};

/* The upright band placed in the frame by the face's orientation: at 2 the
 * face's top is the box's left edge and its left side the box's bottom, at
 * 3 the top is the right edge and the left side the top. Turned bands are
 * thus the upright band turned pixel for pixel, whatever the rounding of
 * the fractions. */
BandGeometry Place(const MLong box[4], MLong orientation, const UprightBand &u,
                   MLong workHeight) {
  const MLong l = box[0], t = box[1], r = box[2], b = box[3];
  BandGeometry g{};
  g.workHeight = workHeight;
  g.orientation = orientation;
  switch (orientation) {
    case 2:
      g.x0 = l + u.v0, g.y0 = b - u.u0 - u.du, g.bw = u.dv, g.bh = u.du;
      break;
    case 3:
      g.x0 = r - u.v0 - u.dv, g.y0 = t + u.u0, g.bw = u.dv, g.bh = u.du;
      break;
    default:
      g.x0 = l + u.u0, g.y0 = t + u.v0, g.bw = u.du, g.bh = u.dv;
      break;
  }
  return g;
}

/* The box's extent across the face and from its top to its chin. */
MVoid UprightExtents(const MLong box[4], MLong orientation, MLong *across, MLong *down) {
  const bool turned = orientation == 2 || orientation == 3;
  *across = turned ? box[3] - box[1] : box[2] - box[0];
  *down = turned ? box[2] - box[0] : box[3] - box[1];
}

}  // namespace

BandGeometry MouthBand(const MLong box[4], MLong orientation, MLong frameWidth,
                       MLong frameHeight) {
  MLong W, H;
  UprightExtents(box, orientation, &W, &H);
  /* Room for a tenth of the face below the chin inside the frame. */
  bool room;
  switch (orientation) {
    case 2: room = box[2] + H / 10 < frameWidth; break;
    case 3: room = box[0] - H / 10 >= 0; break;
    default: room = box[3] + H / 10 < frameHeight; break;
  }
  const UprightBand u = {0, room ? 3 * H / 10 : H / 5, W, 4 * H / 5};
  return Place(box, orientation, u, kSmileWorkHeight);
}

BandGeometry EyeBand(const MLong box[4], MLong orientation, bool second) {
  MLong W, H;
  UprightExtents(box, orientation, &W, &H);
  const UprightBand u = {second ? W / 2 : W / 10, 4 * H / 25, 2 * W / 5, 9 * H / 25};
  BandGeometry g = Place(box, orientation, u, kBlinkWorkHeight);
  g.mirrored = second ? 1 : 0;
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
