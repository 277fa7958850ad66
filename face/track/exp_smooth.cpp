/*
 * exp_smooth.cpp - rectangle smoothing and the face result.
 */
#include "face/track/exp_smooth.h"

namespace {

inline MLong Min(MLong a, MLong b) { return a < b ? a : b; }
inline MLong Max(MLong a, MLong b) { return a > b ? a : b; }

/* One Q10 step of a value-plus-trend filter: the measurement m weighs
 * `gain`, the prediction (value + trend) the rest; the trend follows the
 * value's change with `trendGain`. */
void FilterStep(MLong m, MLong gain, MLong trendGain, MLong *value, MLong *trend) {
  const MLong x = *value, e = *trend;
  const MLong next = (MLong)(((MInt64)m * gain + 512 + (MInt64)(1024 - gain) * (x + e)) >> 10);
  *trend = (MLong)(((MInt64)e * (1024 - trendGain) + 512 + (MInt64)(next - x) * trendGain) >> 10);
  *value = next;
}

void UpdateFilter(FaceTrackState *tracks, MLong i) {
  const MRECT &fr = tracks->faceRect[i];
  const MLong w = fr.right + 1 - fr.left;
  const MLong cx = (fr.left + fr.right + 1) >> 1;
  const MLong cy = (fr.top + fr.bottom + 1) >> 1;
  if (tracks->hitCount[i] == 1) {
    tracks->smoothSize[i] = w;
    tracks->smoothCenterX[i] = cx;
    tracks->smoothCenterY[i] = cy;
    return;
  }
  const FaceTrackHistory &h = tracks->rectHistory[i];
  /* Size: the mean of the two previous widths and twice the current one,
   * with fixed weights 307/717 and 410/614. */
  const MLong m = (MLong)((((MInt64)h.width[0] + h.width[1] + 2 * (MInt64)w) * 256 + 512) >> 10);
  FilterStep(m, 307, 410, &tracks->smoothSize[i], &tracks->sizeTrend[i]);
  /* Centres: the mean of the last three, with the tunable weights. */
  const MLong ax = (MLong)((((MInt64)h.centerX[0] + h.centerX[1] + cx) * 341 + 512) >> 10);
  const MLong ay = (MLong)((((MInt64)h.centerY[0] + h.centerY[1] + cy) * 341 + 512) >> 10);
  FilterStep(ax, tracks->centerWeight, tracks->trendWeight, &tracks->smoothCenterX[i],
             &tracks->centerXTrend[i]);
  FilterStep(ay, tracks->centerWeight, tracks->trendWeight, &tracks->smoothCenterY[i],
             &tracks->centerYTrend[i]);
}

/* The square to report: the filtered one, or the last reported one while
 * the filtered square moved by less than a tenth of its width horizontally,
 * a fifth vertically and changed its width by less than a fifth. */
MRECT HeldRect(FaceTrackState *tracks, MLong i) {
  const MLong s = tracks->smoothSize[i], x = tracks->smoothCenterX[i], y = tracks->smoothCenterY[i];
  const MLong half = s >> 1;
  const MRECT n = {x - half, y - half, x + half, y + half};
  const MRECT p = tracks->outRect[i];
  const MInt64 pw = (MInt64)p.right + 1 - p.left;
  const MInt64 pcx = ((MInt64)p.left + p.right + 1) >> 1;
  const MInt64 pcy = ((MInt64)p.top + p.bottom + 1) >> 1;
  const auto dist = [](MInt64 a, MInt64 b) { return a < b ? b - a : a - b; };
  if (pw < 10 * dist(pcx, x) || pw < 5 * dist(pcy, y) || pw < 5 * dist(pw, s)) {
    tracks->outRect[i] = n;
    return n;
  }
  return p;
}

}  // namespace

MVoid fpaf_afExpSmooth(FaceResult *result, FaceTrackState *tracks, const FaceEngineContext *ctx) {
  if (!tracks || !ctx) return;
  const MLong count = Min(tracks->faceCount, ctx->maxFaces);
  MLong reported = 0;
  for (MLong i = 0; i < count; ++i) {
    if (tracks->trackState[i] == FACE_TRACK_UPDATED) {
      tracks->trackState[i] = FACE_TRACK_REPORTED;
      UpdateFilter(tracks, i);
    }
    if (tracks->hitCount[i] < 1 || !tracks->confirmed[i]) continue;
    MRECT r = HeldRect(tracks, i);
    const MLong half = (r.right + 1 - r.left) >> 1;
    const MRECT &area = ctx->outputArea;
    r.left = Max(r.left, area.left);
    r.top = Max(r.top, area.top);
    r.right = Min(r.right, area.right);
    r.bottom = Min(r.bottom, area.bottom);
    if (result && result->rects) {
      MLong *slot = result->rects + (size_t)reported * 4;
      slot[0] = r.left;
      slot[1] = r.top;
      slot[2] = r.right;
      slot[3] = r.bottom;
    }
    /* A face more than about half outside the output area is not counted
     * and its slot is reused. */
    if (half + r.left < r.right && half + r.top < r.bottom) ++reported;
  }
  if (!result) return;
  result->count = Min(reported, ctx->outNumber);
  result->orientation = ctx->faceOrientation == -1 ? ctx->orientation : ctx->faceOrientation;
}
