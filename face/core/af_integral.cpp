/*
 * af_integral.cpp - sum and squared-sum images, whole or over a rectangle.
 *
 * 32-bit sums wrap; they are computed on unsigned words and stored as the
 * signed entries of the images.
 */
#include "face/core/af_integral.h"

#include <stdint.h>
#include <string.h>

namespace {

// Turns an 8-bit image into running totals of its pixels and, on request, of their squares, and
// allocates the images that hold them. GetViews vets the caller's images and fills one record of
// views; the two builders then choose a kernel by whether squares are wanted and how wide they
// are. A kernel keeps a running total along each row and adds the finished row above, so rows are
// built top down. The 32-bit paths need row 0 cleared first, while the 64-bit kernel clears it
// itself.
struct IntegralViews {
  afMat src, sum, sq;
  bool hasSq;
  bool sq64;
};

/* Checks that the images fit: an 8-bit one-channel source, a signed 32-bit
 * sum one column and one row larger, and squares of the sum's size in
 * signed 32 or 64 bits. */
bool GetViews(const afImage *src, afImage *sum, afImage *sq, IntegralViews *v) {
  if (!fpaf_afGetMat(src, &v->src, MNull) || !fpaf_afGetMat(sum, &v->sum, MNull)) return false;
  if ((v->src.type & AF_MAT_TYPE_MASK) != AF_8U) return false;
  if ((v->sum.type & AF_MAT_TYPE_MASK) != AF_32S) return false;
  if (v->sum.cols != v->src.cols + 1 || v->sum.rows != v->src.rows + 1) return false;
  v->hasSq = sq != MNull;
  v->sq64 = false;
  if (v->hasSq) {
    if (!fpaf_afGetMat(sq, &v->sq, MNull)) return false;
    MDWord t = v->sq.type & AF_MAT_TYPE_MASK;
    if (t != AF_32S && t != AF_64S) return false;
    if (v->sq.cols != v->sum.cols || v->sq.rows != v->sum.rows) return false;
    v->sq64 = t == AF_64S;
  }
  return true;
}

inline uint32_t *Row32(const afMat &m, MLong y) {
  return (uint32_t *)(m.data + (intptr_t)y * m.step);
}

/* S alone, row by row. */
void SumOnly(const afMat &src, const afMat &sum) {
  MLong w = src.cols;
  for (MLong y = 1; y <= src.rows; ++y) {
    const MByte *s = src.data + (intptr_t)(y - 1) * src.step;
    uint32_t *above = Row32(sum, y - 1);
    uint32_t *row = Row32(sum, y);
    uint32_t run = 0;
    row[0] = 0;
    for (MLong x = 0; x < w; ++x) {
      run += s[x];
      // For rows {1, 2} and {3, 4} the second row gives run 3, then 7; added to the 1 and 3 above,
      // the entries are 4 and 10.
      row[x + 1] = run + above[x + 1];
    }
  }
}

// Row y0 of both integral images is read as it stands and column x0 is zeroed below it. What row
// y0 holds is therefore carried into the rows below, and cancels when two of those rows are
// subtracted. The kernel counts row lengths in 4-byte entries, so this serves 32-bit squares
// alone.
void BuildSumsInner(const afMat &src, MLong x0, MLong y0, MLong w, MLong h, const afMat &sum,
                    const afMat &sq) {
  const MByte *s = src.data + (intptr_t)y0 * src.step + x0;
  MLong *s11 = (MLong *)(sum.data + (intptr_t)(y0 + 1) * sum.step) + x0 + 1;
  MLong *q11 = (MLong *)(sq.data + (intptr_t)(y0 + 1) * sq.step) + x0 + 1;
  iafIntegralImage_8u32s_C1R_inner(s, src.step, s11, sum.step / 4, q11, sq.step / 4, w, h);
}

}  // namespace

// Five signed 32-bit entries make rows of 20 bytes and a guard of 2 * 20 + 2 * 4 = 48.
MLong fpaf_afIntegralGuardBytes(MLong rowBytes, MDWord depth) {
  MLong elem = (MLong)((depth & ~AF_DEPTH_SIGN) / 8);
  return AF_INTEGRAL_GUARD_ROWS * rowBytes + AF_INTEGRAL_GUARD_ELEMS * elem;
}

MDWord fpaf_afIntegralImageArenaBytes(MLong width, MLong height, MDWord depth) {
  if (depth != AF_DEPTH_32S && depth != AF_DEPTH_64S) return 0;
  MDWord bytes = fpaf_afImageArenaBytes(width, height, depth, 1);
  if (bytes == 0) return 0;
  int64_t total = (int64_t)bytes + fpaf_afIntegralGuardBytes(fpaf_afRowBytes(width, depth, 1), depth);
  // The total is taken in 64 bits, and a size beyond what fpaf_afAllocMem accepts counts as
  // invalid.
  if (total > (int64_t)AF_ALLOC_MAX) return 0;
  return fpaf_afArenaBytes((MDWord)total);
}

afImage *fpaf_afCreateIntegralImage(MLong width, MLong height, MDWord depth, afMemManager *arena) {
  MDWord bytes = fpaf_afIntegralImageArenaBytes(width, height, depth);
  if (bytes == 0) return MNull;
  // The header opens the block, so the returned image pointer is also the one to hand to
  // fpaf_afFreeMem when the arena was full and the block came from the heap.
  MByte *block = (MByte *)fpaf_afAllocMem(bytes, arena);
  if (!block) return MNull;
  /* Header, guard, entries; the guard and the entries stay 8-byte aligned
   * (rows are whole 32-bit words, two of them a multiple of 8). */
  afImage *img = (afImage *)block;
  MLong row = fpaf_afRowBytes(width, depth, 1);
  MLong guard = fpaf_afIntegralGuardBytes(row, depth);
  MByte *guardStart = block + fpaf_afImageHeaderArenaBytes();
  // The entries behind the guard are not cleared; they hold nothing useful until an integral is
  // built into them.
  memset(guardStart, 0, (size_t)guard);
  img->headerTag = AF_IMAGE_TAG;
  img->width = width;
  img->height = height;
  img->depth = depth;
  img->channels = 1;
  img->rowBytes = row;
  img->data = guardStart + guard;
  return img;
}

// srcStep is in bytes, sRowLen and qRowLen are in entries. The row above s11 and q11 must be
// ready, and the entry to their left must be writable.
MVoid iafIntegralImage_8u32s_C1R_inner(const MByte *src, MLong srcStep, MLong *s11,
                                       MLong sRowLen, MLong *q11, MLong qRowLen, MLong width,
                                       MLong height) {
  uint32_t *S = (uint32_t *)s11;
  uint32_t *Q = (uint32_t *)q11;
  MLong y = 0;
  /* Two rows at a time: each entry of the row above serves both. */
  for (; y + 1 < height; y += 2) {
    const MByte *pa = src + (intptr_t)y * srcStep;
    const MByte *pb = pa + srcStep;
    uint32_t *sa = S + (intptr_t)y * sRowLen;
    uint32_t *sb = sa + sRowLen;
    uint32_t *qa = Q + (intptr_t)y * qRowLen;
    uint32_t *qb = qa + qRowLen;
    const uint32_t *sUp = sa - sRowLen;
    const uint32_t *qUp = qa - qRowLen;
    sa[-1] = sb[-1] = 0;
    qa[-1] = qb[-1] = 0;
    uint32_t runA = 0, runB = 0, sqA = 0, sqB = 0;
    for (MLong x = 0; x < width; ++x) {
      uint32_t a = pa[x], b = pb[x];
      runA += a;
      // A square is at most 65025, so 66051 pixels of 255 still fit an unsigned word and one more
      // wraps. Differences of entries stay right modulo 2^32.
      sqA += a * a;
      runB += b;
      sqB += b * b;
      uint32_t s = runA + sUp[x];
      uint32_t q = sqA + qUp[x];
      sa[x] = s;
      qa[x] = q;
      // s already holds the upper row plus all above it, so the lower row needs only its own
      // running total added.
      sb[x] = s + runB;
      qb[x] = q + sqB;
    }
  }
  // An odd height leaves one row: with 5 rows the pairs are 0-1 and 2-3, and row 4 is done here.
  if (y < height) {
    const MByte *p = src + (intptr_t)y * srcStep;
    uint32_t *s = S + (intptr_t)y * sRowLen;
    uint32_t *q = Q + (intptr_t)y * qRowLen;
    const uint32_t *sUp = s - sRowLen;
    const uint32_t *qUp = q - qRowLen;
    s[-1] = 0;
    q[-1] = 0;
    uint32_t run = 0, sqRun = 0;
    for (MLong x = 0; x < width; ++x) {
      uint32_t v = p[x];
      run += v;
      sqRun += v * v;
      s[x] = run + sUp[x];
      q[x] = sqRun + qUp[x];
    }
  }
}

MLong iafIntegralImage_8u64s_C1R(const MByte *src, MLong srcStep, MLong *s, MLong sStep,
                                 MInt64 *q, MLong qStep, MLong width, MLong height) {
  MByte *sBase = (MByte *)s;
  MByte *qBase = (MByte *)q;
  memset(sBase, 0, (size_t)(width + 1) * 4);
  if (q) memset(qBase, 0, (size_t)(width + 1) * 8);
  for (MLong y = 1; y <= height; ++y) {
    const MByte *p = src + (intptr_t)(y - 1) * srcStep;
    uint32_t *sRow = (uint32_t *)(sBase + (intptr_t)y * sStep);
    const uint32_t *sUp = (const uint32_t *)(sBase + (intptr_t)(y - 1) * sStep);
    MInt64 *qRow = q ? (MInt64 *)(qBase + (intptr_t)y * qStep) : MNull;
    const MInt64 *qUp = q ? (const MInt64 *)(qBase + (intptr_t)(y - 1) * qStep) : MNull;
    // sqRun restarts on each row, so 32 bits are enough for rows of up to 66051 pixels; the total
    // down the rows is kept in 64 bits.
    uint32_t run = 0, sqRun = 0;
    sRow[0] = 0;
    if (qRow) qRow[0] = 0;
    MLong x = 0;
    /* Four pixels at a time, then the rest of the row. */
    for (; x + 4 <= width; x += 4) {
      for (MLong k = 0; k < 4; ++k) {
        uint32_t v = p[x + k];
        run += v;
        sqRun += v * v;
        sRow[x + k + 1] = run + sUp[x + k + 1];
        if (qRow) qRow[x + k + 1] = (MInt64)sqRun + qUp[x + k + 1];
      }
    }
    for (; x < width; ++x) {
      uint32_t v = p[x];
      run += v;
      sqRun += v * v;
      sRow[x + 1] = run + sUp[x + 1];
      if (qRow) qRow[x + 1] = (MInt64)sqRun + qUp[x + 1];
    }
  }
  return 0;
}

MVoid fpaf_afIntegral(const afImage *src, afImage *sum, afImage *sqSum) {
  IntegralViews v;
  if (!GetViews(src, sum, sqSum, &v)) return;
  MLong w = v.src.cols, h = v.src.rows;
  if (v.hasSq && v.sq64) {
    iafIntegralImage_8u64s_C1R(v.src.data, v.src.step, (MLong *)v.sum.data, v.sum.step,
                               (MInt64 *)v.sq.data, v.sq.step, w, h);
    return;
  }
  memset(v.sum.data, 0, (size_t)(w + 1) * 4);
  if (v.hasSq) {
    memset(v.sq.data, 0, (size_t)(w + 1) * 4);
    BuildSumsInner(v.src, 0, 0, w, h, v.sum, v.sq);
  } else {
    SumOnly(v.src, v.sum);
  }
}

MVoid fpaf_afIntegral_RECT(const afImage *src, MLong x0, MLong y0, MLong x1, MLong y1,
                           afImage *sum, afImage *sqSum) {
  if (!sqSum) return;
  IntegralViews v;
  if (!GetViews(src, sum, sqSum, &v)) return;
  MLong w = v.src.cols, h = v.src.rows;
  if (v.sq64) {
    iafIntegralImage_8u64s_C1R(v.src.data, v.src.step, (MLong *)v.sum.data, v.sum.step,
                               (MInt64 *)v.sq.data, v.sq.step, w, h);
    return;
  }
  if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1 || x1 >= w || y1 >= h) return;
  memset(v.sum.data, 0, (size_t)(w + 1) * 4);
  memset(v.sq.data, 0, (size_t)(w + 1) * 4);
  // The bounds are inclusive: x0 = 2 and x1 = 5 give a width of 4, which fills columns 3 to 6 and
  // zeroes column 2.
  BuildSumsInner(v.src, x0, y0, x1 - x0 + 1, y1 - y0 + 1, v.sum, v.sq);
}
