/*
 * meanshift_window.cpp - the mean-shift climb of one face window and the
 * test that a shifted window does not sit on another track.
 */
#include <string.h>

#include "face/track/colour_hist.h"
#include "face/track/colour_model.h"
#include "face/track/meanshift.h"
#include "face/track/track_images.h"

namespace {

// Moves a face window to where its colours now lie and decides whether the face is still there.
// The climb projects the model's weights into ctx->backProjection, takes their moments, shifts the
// window to the centroid and projects the newly covered strips. The final window's colours are
// then counted in tracks->scratchHist and compared with the face histogram. Both buffers are
// overwritten by each climb, so windows are followed one at a time. The overlap test takes the
// resulting rectangle and compares it with the other tracks in image pixels.
inline MLong Min(MLong a, MLong b) { return a < b ? a : b; }
inline MLong Max(MLong a, MLong b) { return a > b ? a : b; }
inline MLong Abs(MLong a) { return a < 0 ? -a : a; }

struct Window {
  MLong l, t, r, b;
};

class Projector {
 public:
  Projector(const qmface::TrackImages &im, afImage *out, const MLong *weights)
      : im_(im), out_(out), weights_(weights) {}

  // An empty strip returns at once, so the climb can pass strips without testing them.
  void Project(MLong l, MLong t, MLong r, MLong b) const {
    if (r < l || b < t) return;
    const MLong rect[4] = {l, t, r, b};
    if (im_.dark)
      afGetBackProject_DARKMODE(rect, out_, weights_, im_.u, im_.v, im_.luma);
    else
      afGetBackProject(rect, out_, weights_, im_.u, im_.v, im_.luma);
  }

  void Clear(MLong l, MLong t, MLong r, MLong b) const {
    l = Max(l, 0);
    t = Max(t, 0);
    r = Min(r, out_->width - 1);
    b = Min(b, out_->height - 1);
    if (r < l) return;
    for (MLong y = t; y <= b; ++y)
      memset(out_->data + (ptrdiff_t)y * out_->rowBytes + l, 0, (size_t)(r - l + 1));
  }

 private:
  const qmface::TrackImages &im_;
  afImage *out_;
  const MLong *weights_;
};

/* Places a coordinate so that a span of `size` starting there stays inside
 * 0 .. limit - 1. */
MLong KeepInside(MLong start, MLong size, MLong limit) {
  if (start < 0) return 0;
  // Needs size <= limit, which clipping the window beforehand ensures. A span of 40 starting at
  // 300 with limit 320 moves to 280.
  if (start + size > limit) return limit - size;
  return start;
}

}  // namespace

MLong afTrackFaceMeanshift_FineScale(FaceTrackState *tracks, MLong rect[4], const MLong *model,
                                     FaceEngineContext *ctx) {
  if (!tracks || !rect || !model || !ctx) return 0;
  const qmface::TrackImages images = qmface::ColourImages(ctx);
  afImage *bp = ctx->backProjection;
  if (!images.luma || !images.u || !images.v || !bp || !bp->data) return 0;
  const MLong imgW = Min(images.luma->width, bp->width);
  const MLong imgH = Min(images.luma->height, bp->height);
  const MLong *faceHist = model;
  const MLong *weights = model + FACE_TRACK_HIST_BINS;
  const MLong orientation = ctx->orientation;

  /* Search window: the face, reaching further on the chin side outside dark
   * mode, inside the image. */
  const MLong w = rect[2] + 1 - rect[0];
  if (w < 1 || rect[3] < rect[1]) return 0;
  Window win = {rect[0], rect[1], rect[2], rect[3]};
  // How far the window really grew to the left or top, to be taken off again after the climb. With
  // q = 20 and a left edge at 10, extLeft is 10.
  MLong extLeft = 0, extTop = 0;
  if (!images.dark) {
    const MLong q = w >> 2;
    switch (orientation) {
      case FACE_ORIENT_LEFT: win.r += q; break;
      case FACE_ORIENT_RIGHT: {
        const MLong l = Max(win.l - q, 0);
        extLeft = Max(win.l - l, 0);
        win.l = l;
        break;
      }
      case FACE_ORIENT_FLIPPED: {
        const MLong t = Max(win.t - q, 0);
        extTop = Max(win.t - t, 0);
        win.t = t;
        break;
      }
      default: win.b += q; break;
    }
  }
  win.l = Max(win.l, 0);
  win.t = Max(win.t, 0);
  win.r = Min(win.r, imgW - 1);
  win.b = Min(win.b, imgH - 1);
  const MLong winW = win.r - win.l + 1, winH = win.b - win.t + 1;
  if (winW < 1 || winH < 1) return 0;

  const Projector proj(images, bp, weights);
  proj.Clear(win.l - winW, win.t - winW, win.r + winW, win.b + winW);
  proj.Project(win.l, win.t, win.r, win.b);

  // Half the window width, squared: a window 80 wide may travel 40 pixels in all. A step beyond
  // that ends the climb at the last position within the limit and does not by itself lose the
  // face.
  const MInt64 maxShift2 = ((MInt64)winW * winW) >> 2;
  MLong sx = 0, sy = 0;
  for (int step = 0; step < 5; ++step) {
    const MLong wr[4] = {win.l, win.t, win.r, win.b};
    MInt64 m00, m10, m01;
    afMoments_00_10_01(bp, wr, &m00, &m10, &m01);
    /* No weight under the window: none of the face's colours is left. */
    if (m00 < 1) return 0;
    // Columns count from 1, so the middle of the window is (winW + 1) / 2. Width 80 with the
    // centroid at 43.7 gives 3.2, which the cast cuts to 3; shifts below one pixel become 0.
    const MLong dx = (MLong)((float)m10 / (float)m00 - (float)(winW + 1) * 0.5f);
    const MLong dy = (MLong)((float)m01 / (float)m00 - (float)(winH + 1) * 0.5f);
    Window next;
    next.l = KeepInside(win.l + dx, winW, imgW);
    next.t = KeepInside(win.t + dy, winH, imgH);
    next.r = next.l + winW - 1;
    next.b = next.t + winH - 1;
    // Taken after KeepInside, so a window pressed against the image border counts as not moved in
    // that direction.
    const MLong mx = next.l - win.l, my = next.t - win.t;
    if (mx == 0 && my == 0) break;
    sx += mx;
    sy += my;
    if ((MInt64)sx * sx + (MInt64)sy * sy > maxShift2) break;
    /* Only the strips the window newly covers need weights. */
    if (mx > 0) proj.Project(Max(win.r + 1, next.l), next.t, next.r, next.b);
    if (mx < 0) proj.Project(next.l, next.t, Min(win.l - 1, next.r), next.b);
    // The side strips already fill the full new height, so the strips above or below take just the
    // shared columns. Moving from columns 10..49 to 13..52 projects 50..52 first and leaves 13..49
    // shared.
    const MLong sharedL = Max(win.l, next.l), sharedR = Min(win.r, next.r);
    if (my > 0) proj.Project(sharedL, Max(win.b + 1, next.t), sharedR, next.b);
    if (my < 0) proj.Project(sharedL, next.t, sharedR, Min(win.t - 1, next.b));
    win = next;
  }

  /* Compare the colours of the final window's core with the face's. */
  Window fin = win;
  if (orientation == FACE_ORIENT_RIGHT) fin.l += extLeft;
  if (orientation == FACE_ORIENT_FLIPPED) fin.t += extTop;
  const MLong finRect[4] = {fin.l, fin.t, fin.r, fin.b};
  MLong core[4];
  qmface::FaceCoreRegion(finRect, orientation, core);
  const MInt64 area = qmface::ClipRectToImage(core, images.luma);
  MLong *scratch = tracks->scratchHist;
  memset(scratch, 0, sizeof(MLong) * FACE_TRACK_HIST_BINS);
  if (area > 0) qmface::AddRectHistogram(images, core, scratch);
  MInt64 common = 0;
  for (MLong k = 0; k < FACE_TRACK_HIST_BINS; ++k) common += Min(scratch[k], faceHist[k]);
  // More than 60 percent of the core's pixels must match: a core of 5400 needs over 3240. An empty
  // core gives 0 <= 0 and counts as lost.
  if (10 * common <= 6 * area) return 0;

  if (Abs(fin.l - rect[0]) + Abs(fin.t - rect[1]) >= 2) {
    rect[0] = fin.l;
    rect[1] = fin.t;
    // Right and bottom both come from the old width, so the search extension stays out of the
    // result.
    rect[2] = Min(fin.l + w - 1, images.luma->width - 1);
    rect[3] = Min(fin.t + w - 1, images.luma->height - 1);
  }
  return 1;
}

MLong isValidShift_callbackbased_FineScale(const MLong rect[4], const FaceTrackState *tracks,
                                           MLong index, const FaceEngineContext *ctx) {
  if (!rect || !tracks || !ctx) return 1;
  MLong img[4];
  qmface::ScaleRectQ10(rect, ctx->zoom, img);
  const MInt64 ownArea = (MInt64)(img[2] - img[0] + 1) * (img[3] - img[1] + 1);
  const MLong count = Min(tracks->faceCount, ctx->maxFaces);
  for (MLong j = 0; j < count; ++j) {
    if (j == index || tracks->trackState[j] == 0) continue;
    const MRECT &o = tracks->faceRect[j];
    const MLong ox = Min(img[2], o.right) - Max(img[0], o.left) + 1;
    const MLong oy = Min(img[3], o.bottom) - Max(img[1], o.top) + 1;
    // Without this test two negative spans would multiply to a positive overlap.
    if (ox <= 0 || oy <= 0) continue;
    // An own area of 6400 is refused at an overlap of 40 x 54 = 2160, since 3 * 2160 = 6480.
    if (ownArea < 3 * (MInt64)ox * oy) return 0;
  }
  return 1;
}
