/*
 * qmstream.h - the stream handle of the platform layer.
 */
#ifndef QMSTREAM_H
#define QMSTREAM_H

#include "qmcomdef.h"

/* A file or memory stream made by one of the open functions. */
typedef MVoid *HMSTREAM;

/* Open modes: "rb", "wb", "ab", "rb+", "wb+", "ab+". */
#define STREAM_READ 1
#define STREAM_WRITE 2
#define STREAM_APPEND 3
#define STREAM_R_PLUS 4
#define STREAM_W_PLUS 5
#define STREAM_A_PLUS 6

/* Seek origins. */
#define STREAM_BEGIN 0
#define STREAM_END 1
#define STREAM_CUR 2

#endif /* QMSTREAM_H */
