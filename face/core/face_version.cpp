/*
 * face_version.cpp - the face engine's version record.
 */
#include "face/core/face_version.h"

const FaceVersion pfaf_Version = {
    2, 8, 9020, 1, "2.8.9020.1", "11/6/2008",
    "qmimaging face engine. All rights reserved by its authors."};
