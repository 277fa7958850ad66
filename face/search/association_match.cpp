/*
 * association_match.cpp - matching the tracks against the confirmed faces:
 * each track not yet updated this frame takes the best face whose centre
 * lies in its rectangle, and faces next to a matched or already updated
 * face are consumed so that they do not become second tracks of it.
 */
#include <limits.h>
#include <string.h>

#include "face/search/association.h"
#include "face/search/track_edit.h"
#include "face/track/meanshift.h"

namespace qm_search {

namespace {

bool CentreInside(const afCandidate &c, MLong l, MLong t, MLong r, MLong b) {
  const MLong cx = CandidateCentreX(c), cy = CandidateCentreY(c);
  return cx >= l && cx <= r && cy >= t && cy <= b;
}

/* Claims every unclaimed face whose centre lies in the region. */
void Consume(FaceList &list, MLong l, MLong t, MLong r, MLong b) {
  for (MLong n = 0; n < list.count; ++n)
    if (!list.mark[n] && CentreInside(list.faces[n], l, t, r, b)) list.mark[n] = 1;
}

/* A track already updated this frame consumes the faces on its rectangle,
 * reaching a third of its width further on the chin side. */
void ConsumeAroundTrack(FaceList &list, const MRECT &rect, MLong orientation) {
  MRECT r = rect;
  const MLong t = (rect.right + 1 - rect.left) / 3;
  switch (orientation) {
    case FACE_ORIENT_UPRIGHT: r.bottom += t; break;
    case FACE_ORIENT_LEFT: r.right += t; break;
    case FACE_ORIENT_RIGHT: r.left -= t; break;
    default: break;
  }
  Consume(list, r.left, r.top, r.right, r.bottom);
}

/* A matched face consumes its neighbours: its own square, widened by d on
 * the chin side (both sides across for orientation 3). */
void ConsumeAroundFace(FaceList &list, const afCandidate &c, MLong d, MLong orientation) {
  MLong l = c.x, t = c.y, r = c.x + c.width, b = c.y + c.height;
  switch (orientation) {
    case FACE_ORIENT_UPRIGHT: b += d; break;
    case FACE_ORIENT_LEFT: r += d; break;
    case FACE_ORIENT_RIGHT: l -= d; r += d; break;
    default: break;
  }
  Consume(list, l, t, r, b);
}

/* Confidence weighted down as the face's size departs from the track's
 * (single precision, truncated). */
MLong Score(const afCandidate &c, MLong trackWidth) {
  const float ratio = (float)((MInt64)c.width * c.width) /
                      (float)((MInt64)trackWidth * trackWidth);
  const float d = ratio - 1.0f;
  const float v = (d * d / -5.0f + 1.0f) * (float)c.confidence;
  if (!(v > (float)INT_MIN)) return INT_MIN;
  if (v >= 2147483648.0f) return INT_MAX;
  return (MLong)v;
}

/* A face far from the track's size is re-centred at the track's size and
 * kept inside the input image. */
void FitToTrack(afCandidate *c, MLong w, const FaceEngineContext *ctx) {
  const MInt64 cw2 = (MInt64)c->width * c->width, w2 = (MInt64)w * w;
  if (!(cw2 > 2 * w2 || w2 > 2 * cw2)) return;
  const MLong cx = CandidateCentreX(*c), cy = CandidateCentreY(*c);
  c->x = cx - w / 2;
  c->y = cy - w / 2;
  c->width = c->height = w;
  const MLong W = ctx->inputImage->width, H = ctx->inputImage->height;
  if (c->x + w - 1 > W - 1) c->x = W - w;
  if (c->y + w - 1 > H - 1) c->y = H - w;
  if (c->x < 0) c->x = 0;
  if (c->y < 0) c->y = 0;
}

void TakeFace(FaceTrackState *tracks, const FaceEngineContext *ctx, MLong i,
              const afCandidate &c) {
  const MRECT old = tracks->faceRect[i];
  if (CountDetection(tracks, i)) {
    if (c.neighbours >= 2 || (ctx->orientation == FACE_ORIENT_UPRIGHT && c.width <= 24))
      tracks->confirmed[i] = 1;
    if (!tracks->confirmed[i]) tracks->hitCount[i] = 1;
  }
  FaceTrackShiftHistory(tracks, i, &old);
  tracks->faceRect[i] = CandidateRect(c);
}

}  // namespace

bool MatchTracks(AssociationKind kind, FaceList &list, FaceTrackState *tracks,
                 FaceEngineContext *ctx, bool *matched) {
  bool all = true;
  const MLong orientation = ctx->orientation;
  for (MLong i = 0; i < LiveTracks(tracks, ctx); ++i) {
    const MRECT rect = tracks->faceRect[i];
    if (tracks->trackState[i] != FACE_TRACK_STALE) {
      ConsumeAroundTrack(list, rect, orientation);
      continue;
    }
    const MLong w = RectWidth(rect);
    MLong best = -1, bestScore = 0;
    for (MLong n = 0; n < list.count; ++n) {
      if (list.mark[n] || !CentreInside(list.faces[n], rect.left, rect.top, rect.right,
                                        rect.bottom))
        continue;
      list.mark[n] = 1;
      const MLong s = Score(list.faces[n], w);
      if (s > bestScore) {
        bestScore = s;
        best = n;
      }
    }
    if (best < 0) {
      all = false;
      if (kind == kAfterSearch && afMeanshiftFollowTrack(tracks, ctx, i)) {
        const MRECT &now = tracks->faceRect[i];
        Consume(list, now.left, now.top, now.right, now.bottom);
      }
      continue;
    }
    afCandidate c = list.faces[best];
    if (kind == kAfterSearch) FitToTrack(&c, w, ctx);
    TakeFace(tracks, ctx, i, c);
    *matched = true;
    ConsumeAroundFace(list, c, kind == kPerHit ? c.width / 3 : c.width / 2, orientation);
  }
  return all;
}

bool LoadFaceList(const afSeq *seq, MHandle mem, FaceList *list) {
  memset(list, 0, sizeof(*list));
  const MLong n = seq->total;
  if (n < 1) return true;
  const MInt64 bytes = (MInt64)n * ((MInt64)sizeof(afCandidate) + 2 * (MInt64)sizeof(MLong));
  if (bytes > (MInt64)AF_ALLOC_MAX) return false;
  MByte *block = (MByte *)fpaf_afAlloc((MDWord)bytes, mem);
  if (!block) return false;
  list->faces = (afCandidate *)block;
  list->mark = (MLong *)(block + (size_t)n * sizeof(afCandidate));
  list->aux = list->mark + n;
  list->count = n;
  for (MLong i = 0; i < n; ++i) list->faces[i] = *SeqCandidate(seq, i);
  memset(list->mark, 0, (size_t)n * 2 * sizeof(MLong));
  return true;
}

MVoid FreeFaceList(FaceList *list, MHandle mem) {
  MVoid *block = list->faces;
  if (block) fpaf_afFree(&block, mem);
  memset(list, 0, sizeof(*list));
}

bool StoreFaces(afSeq *seq, const FaceList &list, MLong fateMask, MHandle mem) {
  fpaf_afClearSeq(seq);
  for (MLong n = 0; n < list.count; ++n) {
    const MLong fate = list.aux[n];
    if (fate < 0 || fate > 2 || !(fateMask & (1 << fate))) continue;
    if (!fpaf_afSeqPush(seq, &list.faces[n], mem)) return false;
  }
  return true;
}

}  // namespace qm_search
