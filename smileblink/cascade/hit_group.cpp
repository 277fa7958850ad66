/*
 * hit_group.cpp - grouping of scan hits and the overlap and histogram
 * helpers.
 */
#include "smileblink/cascade/hit_group.h"

#include <string.h>

#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"

namespace qsb {

namespace {

// The position tolerance comes from a's width alone, so swapping a and b can change the answer;
// heights are not compared. For aw = 24 the offset may be up to 5 (4.8 rounded) and bw may run
// from 20 to 29.
MLong SameWindow(MLong ax, MLong ay, MLong aw, MLong bx, MLong by, MLong bw) {
  const MLong d = (MLong)(aw * 0.2 + 0.5);
  if (bx < ax - d || bx > ax + d || by < ay - d || by > ay + d) return 0;
  return bw <= (MLong)(aw * 1.2 + 0.5) && aw <= (MLong)(bw * 1.2 + 0.5);
}

// Running totals of one class, 64 bits wide so that many hits can be added. A count of 0 marks a
// class that received no hit.
struct Accumulator {
  MInt64 x, y, w, h;
  MLong count;
  MInt64 margin;
};

// Rounds to nearest, halves up, for sums that are not negative: a sum of 7 over 2 gives 16 / 4 =
// 4, and 10 over 3 gives 23 / 6 = 3. The count must not be 0.
inline MLong RoundedMean(MInt64 sum, MLong count) {
  return (MLong)((2 * sum + count) / (2 * (MInt64)count));
}

/* Partitions the hits and sums each class; null when nothing can be
 * grouped (no hits, no memory). The caller frees the accumulators. */
Accumulator *GroupHits(afSeq *hits, qafSeqEqualFunc equal, bool scored, MLong *classes,
                       MHandle mem) {
  if (!hits) return MNull;
  afSeq *labels = MNull;
  const MLong n = qafPartitionSeq(hits, MNull, &labels, equal, MNull, 0, mem);
  if (!labels) return MNull;
  // One slot more than there are classes, so label n still falls inside the block and the size is
  // never 0. The limit of 0x40000000 keeps the cast to MDWord lossless.
  const MInt64 bytes = (MInt64)(n + 1) * (MInt64)sizeof(Accumulator);
  Accumulator *acc = bytes <= 0x40000000 ? (Accumulator *)qafAlloc((MDWord)bytes, mem) : MNull;
  if (!acc) return MNull;
  // The sums, the counts and the margin maximum all build on zero.
  memset(acc, 0, (size_t)bytes);
  for (MLong i = 0; i < hits->total; ++i) {
    const MLong c = *(const MLong *)qafGetSeqElem(labels, i, MNull);
    if (c < 0 || c > n) continue;
    const MByte *e = (const MByte *)qafGetSeqElem(hits, i, MNull);
    MLong x, y, w, h;
    MInt64 margin = 0;
    // The flag decides how the raw elements are read, so it must agree with both the records in
    // the sequence and the equality function passed along with it.
    if (scored) {
      const afScoredCandidate *s = (const afScoredCandidate *)e;
      x = s->rect.x, y = s->rect.y, w = s->rect.width, h = s->rect.height;
      margin = s->margin;
    } else {
      const afMiniHit *m = (const afMiniHit *)e;
      x = m->x, y = m->y, w = m->width, h = m->height;
    }
    Accumulator &a = acc[c];
    a.x += x, a.y += y, a.w += w, a.h += h;
    a.count++;
    // The maximum starts at 0, so a class whose margins are all negative reports 0.
    if (margin > a.margin) a.margin = margin;
  }
  *classes = n;
  return acc;
}

}  // namespace

MLong is_equal(const MVoid *a, const MVoid *b, MVoid *user) {
  (void)user;
  const afScoredCandidate *p = (const afScoredCandidate *)a, *q = (const afScoredCandidate *)b;
  return SameWindow(p->rect.x, p->rect.y, p->rect.width, q->rect.x, q->rect.y, q->rect.width);
}

MLong is_equal_mini(const MVoid *a, const MVoid *b, MVoid *user) {
  (void)user;
  const afMiniHit *p = (const afMiniHit *)a, *q = (const afMiniHit *)b;
  return SameWindow(p->x, p->y, p->width, q->x, q->y, q->width);
}

MLong PatternRec(afSeq *hits, afSeq *groups, afSeq *chosen, MLong minMembers, MHandle mem) {
  if (!groups || !chosen) return 0;
  MLong n = 0;
  Accumulator *acc = GroupHits(hits, is_equal, true, &n, mem);
  if (!acc) return 0;
  for (MLong c = 0; c < n; ++c) {
    const Accumulator &a = acc[c];
    // The test for 0 matters when minMembers is 0 or less: an empty class would otherwise reach
    // the division in RoundedMean.
    if (a.count < minMembers || a.count == 0) continue;
    afHitGroup g;
    g.x = RoundedMean(a.x, a.count);
    g.y = RoundedMean(a.y, a.count);
    g.width = RoundedMean(a.w, a.count);
    g.height = RoundedMean(a.h, a.count);
    g.count = a.count;
    g.reserved = 0;
    g.margin = a.margin;
    // A failed push ends the appending only; the accumulators are still freed and the choice is
    // made among the groups stored so far.
    if (!qafSeqPush(groups, &g, mem)) break;
  }
  MVoid *p = acc;
  qafFree(&p, mem);
  /* The largest positive margin among all groups, the first of equals. */
  const afHitGroup *best = MNull;
  MInt64 bestMargin = 0;
  // Runs over the whole sequence, so groups that were in it before this call compete as well.
  for (MLong i = 0; i < groups->total; ++i) {
    const afHitGroup *g = (const afHitGroup *)qafGetSeqElem(groups, i, MNull);
    if (g->margin > bestMargin) {
      bestMargin = g->margin;
      best = g;
    }
  }
  if (best) {
    // Takes only the position and size; the member count and margin stay behind in the group.
    afGroupRect r = {best->x, best->y, best->width, best->height, 0};
    qafSeqPush(chosen, &r, mem);
  }
  return 0;
}

MLong PatternRec_Mini(afSeq *hits, afSeq *result, MLong minMembers, MHandle mem) {
  if (!result) return 0;
  MLong n = 0;
  Accumulator *acc = GroupHits(hits, is_equal_mini, false, &n, mem);
  if (!acc) return 0;
  // Stops at the first class that is large enough, not the largest: with counts 1, 3, 5 and
  // minMembers 2, the class of 3 is appended.
  for (MLong c = 0; c < n; ++c) {
    const Accumulator &a = acc[c];
    if (a.count < minMembers || a.count == 0) continue;
    afMiniHit m = {RoundedMean(a.x, a.count), RoundedMean(a.y, a.count),
                   RoundedMean(a.w, a.count), RoundedMean(a.h, a.count)};
    qafSeqPush(result, &m, mem);
    break;
  }
  MVoid *p = acc;
  qafFree(&p, mem);
  return 0;
}

MLong isValidOverlapping(MLong l1, MLong t1, MLong r1, MLong b1, MLong l2, MLong t2, MLong r2,
                         MLong b2) {
  const MInt64 L = l1 > l2 ? l1 : l2, R = r1 < r2 ? r1 : r2;
  const MInt64 T = t1 > t2 ? t1 : t2, B = b1 < b2 ? b1 : b2;
  // Strict comparisons, so rectangles that share just one column or row count as apart although
  // their edges are inclusive.
  if (!(L < R && T < B)) return 0;
  const MInt64 I = (R + 1 - L) * (B + 1 - T);
  const MInt64 A1 = ((MInt64)r1 + 1 - l1) * ((MInt64)b1 + 1 - t1);
  const MInt64 A2 = ((MInt64)r2 + 1 - l2) * ((MInt64)b2 + 1 - t2);
  return I > (A2 >> 1) && I > (A1 >> 2);
}

namespace {

// The second byte of rect is not used, so the image pointer must already stand on the first row.
// The caller guarantees that h rows of x + w bytes can be read.
void Histogram(const MByte *image, MLong rowBytes, MDWord rect, MLong hist[32]) {
  const MLong x = rect & 255, w = (rect >> 16) & 255, h = rect >> 24;
  memset(hist, 0, 32 * sizeof(MLong));
  for (MLong r = 0; r < h; ++r) {
    const MByte *row = image + (intptr_t)r * rowBytes + x;
    // Eight neighbouring grey levels share a bin: 0 to 7 go to bin 0 and 248 to 255 to bin 31.
    for (MLong c = 0; c < w; ++c) hist[row[c] >> 3]++;
  }
}

}  // namespace

MLong ImageDivide_1d(const MByte *image1, const MByte *image2, MLong unused1, MLong unused2,
                     MLong rowBytes, MDWord rect1, MDWord rect2) {
  (void)unused1;
  (void)unused2;
  if (!image1 || !image2) return 0;
  MLong h1[32], h2[32];
  Histogram(image1, rowBytes, rect1, h1);
  Histogram(image2, rowBytes, rect2, h2);
  MLong best = 0;
  // Bin 31, the brightest levels, is left out. The division is integral, so 50 over 20 counts as
  // 2, while a bin empty in the second rectangle keeps its raw count of 50 and can easily become
  // the maximum.
  for (int k = 0; k < 31; ++k) {
    if (h2[k] != 0) h1[k] /= h2[k];
    if (h1[k] > best) best = h1[k];
  }
  return best;
}

}  // namespace qsb
