/*
 * hit_group.h - the hit records of the smile and blink scans, their
 * grouping into classes of overlapping windows, and two small geometric
 * and statistical helpers used around the scans.
 */
#ifndef SMILEBLINK_CASCADE_HIT_GROUP_H
#define SMILEBLINK_CASCADE_HIT_GROUP_H

#include "face/core/af_candidate.h"
#include "face/core/af_storage.h"
#include "qmcomdef.h"

/* A hit of the grouping with margins: the window (confidence and
 * neighbours 0) and the sum over its passed stages of score - threshold. */
typedef struct afScoredCandidate {
  afCandidate rect;
  MInt64 margin;
} afScoredCandidate;

/* A group: rounded averages of its members, their count, the largest
 * member margin (at least 0). */
typedef struct afHitGroup {
  MLong x, y, width, height;
  MLong count;
  MLong reserved;
  MInt64 margin;
} afHitGroup;

typedef struct afGroupRect {
  MLong x, y, width, height;
  MLong reserved;
} afGroupRect;

typedef struct afMiniHit {
  MLong x, y, width, height;
} afMiniHit;

namespace qsb {

/* 1 when b belongs with a: b's position within a fifth of a's width of
 * a's, and each width within 1.2 times the other. */
MLong is_equal(const MVoid *a, const MVoid *b, MVoid *user);
MLong is_equal_mini(const MVoid *a, const MVoid *b, MVoid *user);

/* Appends every class of at least minMembers hits to `groups` and the one
 * with the largest positive margin (the first of equals) to `chosen`.
 * Returns 0. */
MLong PatternRec(afSeq *hits, afSeq *groups, afSeq *chosen, MLong minMembers, MHandle mem);
/* Appends the first class (by its earliest hit) of at least minMembers
 * hits to `result`. Returns 0. */
MLong PatternRec_Mini(afSeq *hits, afSeq *result, MLong minMembers, MHandle mem);

/* 1 when the inclusive rectangles overlap by more than half the second and
 * a quarter of the first. */
MLong isValidOverlapping(MLong l1, MLong t1, MLong r1, MLong b1, MLong l2, MLong t2, MLong r2,
                         MLong b2);

/* The largest of bins 0..30 of the first rectangle's 32-bin histogram, each
 * divided by the second's where that is not 0. Rectangles pack x, y,
 * width, height bytes, lowest first; rows start at the pointers given. */
MLong ImageDivide_1d(const MByte *image1, const MByte *image2, MLong unused1, MLong unused2,
                     MLong rowBytes, MDWord rect1, MDWord rect2);

}  // namespace qsb

#endif
