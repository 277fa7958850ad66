/*
 * face_version.h - the face engine's constant version record.
 */
#ifndef FACE_CORE_FACE_VERSION_H
#define FACE_CORE_FACE_VERSION_H

#include "qmfpaf.h"

extern const FaceVersion pfaf_Version;

#endif /* FACE_CORE_FACE_VERSION_H */
