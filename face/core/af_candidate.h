/*
 * af_candidate.h - the hit record of the face searches: one confirmed
 * window or group, six signed 32-bit words.
 */
#ifndef FACE_CORE_AF_CANDIDATE_H
#define FACE_CORE_AF_CANDIDATE_H

#include "qmcomdef.h"

typedef struct afCandidate {
  MLong confidence;
  MLong x;
  MLong y;
  MLong width;
  MLong height;
  MLong neighbours; /* 1 for a raw hit, 2 for a pair; neighbour count of a group */
} afCandidate;

#endif /* FACE_CORE_AF_CANDIDATE_H */
