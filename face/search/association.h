/*
 * association.h - the steps of the data association shared by the per-hit
 * association during a scan and the association at the end of a search:
 * matching the tracks against a list of faces, and making new tracks from
 * the faces no track claimed.
 */
#ifndef FACE_SEARCH_ASSOCIATION_H
#define FACE_SEARCH_ASSOCIATION_H

#include "face/core/af_candidate.h"
#include "face/core/af_storage.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"

namespace qm_search {

enum AssociationKind {
  kPerHit,     /* right after a hit, on the paired faces */
  kAfterSearch /* once after the scans, on the unmerged hits */
};

/* A list of faces with one work word per face (claim mark, then group
 * label) and a second one (strength, pick mark), all in one block. */
struct FaceList {
  afCandidate *faces;
  MLong *mark;
  MLong *aux;
  MLong count;
};

/* Matches every live track in index order against the faces; claimed faces
 * get mark 1. After-search matching follows tracks without a face by mean
 * shift. Returns true when every track not yet updated this frame found a
 * face; *matched tells whether any track took one. */
bool MatchTracks(AssociationKind kind, FaceList &list, FaceTrackState *tracks,
                 FaceEngineContext *ctx, bool *matched);

/* Fates of the faces after the new-face steps (in FaceList::aux). */
enum FaceFate {
  kNested = 0,    /* dropped: nested inside a much larger face */
  kRemaining = 1, /* survived, did not become a track */
  kTracked = 2    /* picked: became a track, or (after a search) fell on one */
};

/* The new-face steps on the faces whose mark is 0: they are moved to the
 * front, grouped by overlap, one member kept per group (list.count becomes
 * the number kept, in group order), nested faces dropped, and the strong
 * survivors picked by output priority into new tracks while the list has
 * room. aux holds each kept face's FaceFate. Returns true when a track was
 * added. */
bool MakeNewFaces(AssociationKind kind, FaceList &list, FaceTrackState *tracks,
                  FaceEngineContext *ctx);

/* A FaceList of `count` faces copied from a sequence, in one block of the
 * memory handle (marks and aux cleared); false without memory. */
bool LoadFaceList(const afSeq *seq, MHandle mem, FaceList *list);
MVoid FreeFaceList(FaceList *list, MHandle mem);

/* Fate masks for StoreFaces. */
inline MLong FateBit(FaceFate f) { return 1 << f; }
const MLong kAnyFate = 7;

/* Rewrites a sequence with the faces of the list whose aux fate is in the
 * mask; false when a face could not be stored. */
bool StoreFaces(afSeq *seq, const FaceList &list, MLong fateMask, MHandle mem);

}  // namespace qm_search

#endif /* FACE_SEARCH_ASSOCIATION_H */
