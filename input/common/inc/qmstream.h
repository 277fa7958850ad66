/*
 * qmstream.h - file and memory streams of the platform layer, and the small
 * file operations by path.
 *
 * A stream is a libc buffered file or a memory stream; a memory stream wraps
 * a fixed block the caller owns or grows by itself in chunks of 16384 bytes.
 * Counts, sizes and positions are signed 32-bit values: files of 2 GB and more
 * are not supported.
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

QM_EXTERN_C_BEGIN

/* Opens a file: modes 1 to 6 as above, any other value as mode 1. Null when
 * the path is null, the file does not open or no memory is left. */
QM_API HMSTREAM MStreamOpenFromFileS(const MChar *path, MDWord mode);
/* The same with a UTF-16 path, converted to UTF-8 (PATH_MAX bytes at most;
 * a longer name is refused, not cut). */
QM_API HMSTREAM MStreamOpenFromFileW(const MWord *path, MDWord mode);
/* A block: a fixed stream over its size bytes (the block stays the
 * caller's). A null block: a growing stream whose first chunk holds size
 * bytes (1 to 16383) or 16384 bytes (0, or 16384 and more). Null for a
 * negative size or when no memory is left. */
QM_API HMSTREAM MStreamOpenFromMemoryBlock(MVoid *block, MLong size);

/* Bytes moved; a count of 0 or less moves nothing and gives 0, and so does a
 * null stream. */
QM_API MLong MStreamRead(HMSTREAM stream, MVoid *buffer, MLong count);
QM_API MLong MStreamWrite(HMSTREAM stream, const MVoid *buffer, MLong count);
/* 0 on success. A file passes libc's -1 through; a memory stream gives 1 for
 * an unknown origin; a null stream or one of an unknown kind gives -1. A
 * memory stream clamps the new position to 0 .. data size. */
QM_API MLong MStreamSeek(HMSTREAM stream, MDWord origin, MLong offset);
QM_API MLong MStreamTell(HMSTREAM stream);
QM_API MLong MStreamGetSize(HMSTREAM stream);
/* Memory streams only: the data size becomes min(size, data size), at least
 * 0, and is returned; the position does not move. -1 for a file stream. */
QM_API MLong MStreamSetSize(HMSTREAM stream, MLong size);
/* 1 done, 0 failed. */
QM_API MLong MStreamFlush(HMSTREAM stream);
QM_API MLong MStreamClose(HMSTREAM stream);
/* Copies up to count bytes from source to destination; the bytes written. */
QM_API MLong MStreamCopy(HMSTREAM source, HMSTREAM destination, MLong count);

/* The memory-stream operations under their own names. */
QM_API MLong QMStreamMemRead(HMSTREAM stream, MVoid *buffer, MLong count);
QM_API MLong QMStreamMemWrite(HMSTREAM stream, const MVoid *buffer, MLong count);
QM_API MLong QMStreamMemSeek(HMSTREAM stream, MDWord origin, MLong offset);
QM_API MLong QMStreamMemTell(HMSTREAM stream);
QM_API MLong QMStreamMemGetSize(HMSTREAM stream);
QM_API MLong QMStreamMemClose(HMSTREAM stream);
QM_API MVoid QMStreamMemSetPointer(HMSTREAM stream, MLong position);

/* File operations by path: 1 done, 0 failed. */
QM_API MBool MStreamFileDeleteS(const MChar *path);
QM_API MBool MStreamFileMoveS(const MChar *newPath, const MChar *oldPath);
QM_API MBool MStreamFileRenameS(const MChar *oldPath, const MChar *newPath);
/* The size from the file system (low 32 bits), 0xFFFFFFFF on failure. */
QM_API MDWord MStreamFileGetSizeS(const MChar *path);
/* Creates (or empties) the file and returns it open for writing. */
QM_API HMSTREAM MStreamFileCreateS(const MChar *path);
QM_API MBool MStreamFileExistsS(const MChar *path);
/* Copies the source file into the destination 1024 bytes at a time, through
 * "<destination>_tmp" renamed over the destination when complete; 0 when a
 * file does not open, a read, write, flush or close fails, or the
 * destination is the source itself (by any name). On failure an existing
 * destination keeps its bytes. The third argument is not used. */
QM_API MBool MStreamFileCopyS(const MChar *destination, const MChar *source, MDWord reserved);
QM_API HMSTREAM MStreamFileCreateW(const MWord *path);
QM_API MBool MStreamFileExistsW(const MWord *path);

QM_EXTERN_C_END

#endif /* QMSTREAM_H */
