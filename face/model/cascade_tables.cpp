/*
 * cascade_tables.cpp - the per-scale corner tables of every feature in the
 * upright window and in the two windows turned a quarter turn, and the
 * selection of a scale's variance area.
 *
 * A rectangle covering columns [x, x + w) and rows [y, y + h) of the
 * upright window has its corners at integral cells (x, y), (x + w, y),
 * (x, y + h), (x + w, y + h). The first quarter turn (orientation 2, the
 * face's top towards the left) puts it at columns [y, y + h) and rows
 * [S - 2 - x - w, S - 2 - x); the second (orientation 3, top towards the
 * right) at columns [S - 2 - y - h, S - 2 - y) and rows [x, x + w). Turned
 * features thus read cells -2 .. S - 3 of a window, which is why integral
 * images carry a zero guard of two rows and two entries in front.
 *
 * Type-2 features keep the whole square and the top-left and bottom-right
 * quarters upright; turned they keep the quarters that were top-right and
 * bottom-left, whose checkerboard value is the opposite sign, and the
 * quarter-turn stage sum negates it back.
 */
#include "face/model/face_cascade.h"

#include "face/model/cascade_geometry.h"

namespace {

using facemodel::ScaledRect;

struct Placement {
  MLong stride; /* integral entries per row */
  MLong side;   /* window side at this scale */
};

ScaledRect Turn(const ScaledRect &r, MLong orientation, MLong side) {
  ScaledRect t = r;
  if (orientation == 1) {
    t.x = r.y;
    t.y = side - 2 - r.x - r.w;
    t.w = r.h;
    t.h = r.w;
  } else if (orientation == 2) {
    t.x = side - 2 - r.y - r.h;
    t.y = r.x;
    t.w = r.h;
    t.h = r.w;
  }
  return t;
}

MLong *PutCorners(MLong *out, const ScaledRect &r, MLong orientation, const Placement &p) {
  ScaledRect t = Turn(r, orientation, p.side);
  MInt64 top = (MInt64)t.y * p.stride, bottom = (MInt64)(t.y + t.h) * p.stride;
  out[0] = (MLong)(top + t.x);
  out[1] = (MLong)(top + t.x + t.w);
  out[2] = (MLong)(bottom + t.x);
  out[3] = (MLong)(bottom + t.x + t.w);
  return out + 4;
}

bool IsIntegral(const afMat &m, bool allow64) {
  MDWord code = m.type & AF_MAT_TYPE_MASK;
  return m.data && (code == AF_32S || (allow64 && code == AF_64S)) && m.rows >= 2 && m.cols >= 2;
}

inline MLong ElemSize(const afMat &m) { return (m.type & AF_MAT_TYPE_MASK) == AF_64S ? 8 : 4; }

}  // namespace

MVoid fpaf_afInitialCascade(FaceCascade *cascade, afImage *integral, afImage *squaredIntegral) {
  if (!cascade) return;
  afMat sum, sq;
  if (!fpaf_afGetMat(integral, &sum, MNull) || !fpaf_afGetMat(squaredIntegral, &sq, MNull)) return;
  if (!IsIntegral(sum, false) || !IsIntegral(sq, true)) return;
  if (sq.rows != sum.rows || sq.cols != sum.cols || sum.step < sum.cols * 4) return;
  cascade->sumHeader = sum;
  cascade->sqSumHeader = sq;

  double sigma[FACE_CASCADE_MAX_SCALES];
  MLong scales = facemodel::ScaleSigmas(cascade->scaleCount, sigma);
  Placement p;
  p.stride = sum.step / 4;
  for (MLong si = 0; si < cascade->loadedStageCount; ++si) {
    FaceCascadeStage *st = &cascade->stages[si];
    st->sumData = (const MLong *)sum.data;
    for (MLong k = 0; k < scales; ++k) {
      MLong s = facemodel::ScaleQ10(sigma[k]);
      p.side = facemodel::WindowSide(cascade->windowWidth, sigma[k]);
      MLong *out[FACE_CASCADE_ORIENTATIONS];
      for (MLong o = 0; o < FACE_CASCADE_ORIENTATIONS; ++o) out[o] = st->cornerTables[o][k];
      MLong i = 0;
      for (MLong ty = 0; ty < FACE_CASCADE_TYPES; ++ty) {
        for (MLong n = 0; n < st->typeCounts[ty]; ++n, ++i) {
          ScaledRect r[5];
          facemodel::ScaleFeatureRects(ty, st->featureRects[i], s, p.side, r);
          for (MLong o = 0; o < FACE_CASCADE_ORIENTATIONS; ++o) {
            out[o] = PutCorners(out[o], r[0], o, p);
            if (ty == 2 && o != 0) {
              out[o] = PutCorners(out[o], r[3], o, p);
              out[o] = PutCorners(out[o], r[4], o, p);
            } else {
              out[o] = PutCorners(out[o], r[1], o, p);
              if (ty == 2) out[o] = PutCorners(out[o], r[2], o, p);
            }
          }
        }
      }
    }
  }
}

MVoid afSetImagesForHaarClassifierCascade(FaceCascade *cascade, MLong orientationIndex,
                                          double sigma) {
  (void)orientationIndex; /* the variance area is the same in every orientation */
  if (!cascade || !(sigma > 0) || !cascade->sumHeader.data) return;
  MLong m = (MLong)(sigma + 0.5);
  MLong wv = (MLong)((cascade->windowWidth - 2) * sigma + 0.5);
  MLong hv = (MLong)((cascade->windowHeight - 2) * sigma + 0.5);
  const afMat *mats[2] = {&cascade->sqSumHeader, &cascade->sumHeader};
  for (MLong i = 0; i < 2; ++i) {
    const afMat &mat = *mats[i];
    MInt64 es = ElemSize(mat);
    const MLong cols[4] = {m, m + wv, m, m + wv};
    const MLong rows[4] = {m, m, m + hv, m + hv};
    for (MLong c = 0; c < 4; ++c)
      cascade->varianceCorners[4 * i + c] =
          mat.data + (intptr_t)(cols[c] * es + (MInt64)rows[c] * mat.step);
  }
}
