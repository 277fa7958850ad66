/*
 * association_newfaces.cpp - new tracks from the faces that no track
 * claimed: overlapping faces are grouped and one member of each group kept,
 * faces nested inside much larger ones are dropped, and the strong ones
 * become tracks in the order of the host's output priority.
 */
#include "face/core/af_transform.h"
#include "face/search/association.h"
#include "face/search/track_edit.h"

namespace qm_search {

namespace {

MInt64 Overlap1D(MLong a0, MLong aLen, MLong b0, MLong bLen) {
  const MInt64 lo = a0 > b0 ? a0 : b0;
  const MInt64 hi = (MInt64)a0 + aLen < (MInt64)b0 + bLen ? (MInt64)a0 + aLen : (MInt64)b0 + bLen;
  return hi > lo ? hi - lo : 0;
}

MInt64 Intersection(const afCandidate &a, const afCandidate &b) {
  return Overlap1D(a.x, a.width, b.x, b.width) * Overlap1D(a.y, a.height, b.y, b.height);
}

/* Two faces of one group: sizes within a factor 5 in area and an overlap
 * of more than half of either. */
bool SameGroup(const afCandidate &a, const afCandidate &b) {
  const MInt64 A = CandidateArea(a), B = CandidateArea(b);
  const MInt64 lo = A < B ? A : B, hi = A < B ? B : A;
  if (lo <= 0 || hi / lo >= 5) return false;
  const MInt64 i2 = 2 * Intersection(a, b);
  return i2 > A || i2 > B;
}

/* Labels every face (in list.mark) by flooding groups from the first
 * unlabelled face; returns the number of groups. */
MLong LabelGroups(FaceList &list) {
  for (MLong n = 0; n < list.count; ++n) list.mark[n] = -1;
  MLong labels = 0;
  for (MLong first = 0; first < list.count; ++first) {
    if (list.mark[first] >= 0) continue;
    const MLong label = labels++;
    list.mark[first] = label;
    for (bool changed = true; changed;) {
      changed = false;
      for (MLong b = 0; b < list.count; ++b) {
        if (list.mark[b] >= 0) continue;
        for (MLong a = 0; a < list.count; ++a) {
          if (list.mark[a] == label && SameGroup(list.faces[a], list.faces[b])) {
            list.mark[b] = label;
            changed = true;
            break;
          }
        }
      }
    }
  }
  return labels;
}

/* Whether `later` replaces the member kept so far. */
bool Replaces(const afCandidate &later, const afCandidate &kept, MLong orientation) {
  if (later.neighbours != kept.neighbours) return later.neighbours > kept.neighbours;
  if (orientation == FACE_ORIENT_UPRIGHT && later.width < 25) return true;
  return later.confidence > kept.confidence;
}

/* Keeps one member per group at the front of the list, in group order. */
void KeepOnePerGroup(FaceList &list, MLong labels, MLong orientation) {
  MLong *keep = list.aux; /* kept index per label, labels <= count */
  for (MLong l = 0; l < labels; ++l) keep[l] = -1;
  for (MLong n = 0; n < list.count; ++n) {
    const MLong l = list.mark[n];
    if (keep[l] < 0 || Replaces(list.faces[n], list.faces[keep[l]], orientation)) keep[l] = n;
  }
  /* keep[l] >= l and later labels keep later faces, so copying in label
   * order never overwrites a face still to be copied. */
  for (MLong l = 0; l < labels; ++l) list.faces[l] = list.faces[keep[l]];
  list.count = labels;
}

bool Nested(const afCandidate &j, const afCandidate &k) {
  return CandidateArea(k) > 4 * CandidateArea(j) && k.x < j.x && k.y < j.y &&
         j.x + j.width < k.x + k.width && j.y + j.height < k.y + k.height + k.width;
}

bool Strong(AssociationKind kind, const afCandidate &c, const FaceEngineContext *ctx) {
  if (c.neighbours >= 2) return true;
  if (ctx->orientation != FACE_ORIENT_UPRIGHT) return false;
  if (kind == kPerHit) return c.width <= 24;
  MLong x, y, s;
  TransformImageCoordinatestoDetectionCoordinates(CandidateCentreX(c), CandidateCentreY(c),
                                                  c.width, ctx, &x, &y, &s);
  return s <= (ctx->searchMode == FACE_MODE_FINE ? 24 : 20);
}

MInt64 Abs64(MInt64 v) { return v < 0 ? -v : v; }

/* Larger is picked first; the first of equal keys wins. */
MInt64 PickKey(const afCandidate &c, const FaceEngineContext *ctx) {
  switch (ctx->outPriority) {
    case 2: return c.width;
    case 1:
    case 3: {
      const MInt64 cx = (MInt64)c.x + c.width / 2, cy = (MInt64)c.y + c.width / 2;
      return -(Abs64(cx - ctx->inputImage->width / 2) + Abs64(cy - ctx->inputImage->height / 2));
    }
    default: return c.confidence;
  }
}

/* The first live track the face overlaps by more than half of the track's
 * area or of its own, or -1. */
MLong OverlappedTrack(const afCandidate &c, const FaceTrackState *tracks,
                      const FaceEngineContext *ctx) {
  for (MLong j = 0; j < LiveTracks(tracks, ctx); ++j) {
    const MRECT &r = tracks->faceRect[j];
    afCandidate t;
    t.x = r.left;
    t.y = r.top;
    t.width = r.right - r.left + 1;
    t.height = r.bottom - r.top + 1;
    const MInt64 i2 = 2 * Intersection(c, t);
    if (i2 > 0 && (i2 > CandidateArea(t) || i2 > CandidateArea(c))) return j;
  }
  return -1;
}

}  // namespace

bool MakeNewFaces(AssociationKind kind, FaceList &list, FaceTrackState *tracks,
                  FaceEngineContext *ctx) {
  MLong n = 0;
  for (MLong i = 0; i < list.count; ++i)
    if (!list.mark[i]) list.faces[n++] = list.faces[i];
  list.count = n;
  if (n == 0) return false;

  KeepOnePerGroup(list, LabelGroups(list), ctx->orientation);

  for (MLong j = 0; j < list.count; ++j) {
    list.aux[j] = kRemaining;
    for (MLong k = 0; k < list.count; ++k)
      if (k != j && Nested(list.faces[j], list.faces[k])) list.aux[j] = kNested;
  }

  bool added = false;
  while (LiveTracks(tracks, ctx) < ctx->maxFaces) {
    MLong pick = -1;
    MInt64 best = 0;
    for (MLong j = 0; j < list.count; ++j) {
      if (list.aux[j] != kRemaining || !Strong(kind, list.faces[j], ctx)) continue;
      const MInt64 key = PickKey(list.faces[j], ctx);
      if (pick < 0 || key > best) {
        pick = j;
        best = key;
      }
    }
    if (pick < 0) break;
    list.aux[pick] = kTracked;
    const afCandidate &c = list.faces[pick];
    if (kind == kAfterSearch) {
      const MLong j = OverlappedTrack(c, tracks, ctx);
      if (j >= 0) {
        if (tracks->shiftCount[j] != 0) tracks->faceRect[j] = CandidateRect(c);
        continue;
      }
    }
    if (AppendNewFace(tracks, ctx, c)) added = true;
  }
  return added;
}

}  // namespace qm_search
