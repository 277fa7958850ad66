/*
 * qmcomdef.h - basic types, status codes and geometry records of the
 * qmimaging platform layer. Every public header of the library includes it.
 */
#ifndef QMCOMDEF_H
#define QMCOMDEF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QM_EXTERN_C_BEGIN extern "C" {
#define QM_EXTERN_C_END }
#else
#define QM_EXTERN_C_BEGIN
#define QM_EXTERN_C_END
#endif

/* Marks a function of the public API: the only symbols the shared object exports. */
#define QM_API __attribute__((visibility("default")))

typedef int32_t MLong;
typedef int32_t MInt32;
typedef uint32_t MDWord;
typedef uint32_t MUInt32;
typedef uint16_t MWord;
typedef uint8_t MByte;
typedef char MChar;
typedef int32_t MBool;
typedef void MVoid;
typedef void *MPVoid;
typedef void *MHandle;
typedef MLong MRESULT;
typedef int64_t MInt64;
typedef uint64_t MUInt64;

#define MTrue 1
#define MFalse 0
#define MNull 0

#ifdef __cplusplus
static_assert(sizeof(MLong) == 4 && sizeof(MInt32) == 4, "MLong is 32-bit");
static_assert(sizeof(MDWord) == 4 && sizeof(MUInt32) == 4, "MDWord is 32-bit");
static_assert(sizeof(MWord) == 2 && sizeof(MByte) == 1 && sizeof(MChar) == 1, "small scalars");
static_assert(sizeof(MBool) == 4 && sizeof(MRESULT) == 4, "MBool and MRESULT are 32-bit");
static_assert(sizeof(MHandle) == sizeof(void *), "handles are pointer-sized");
#else
_Static_assert(sizeof(MLong) == 4 && sizeof(MDWord) == 4, "32-bit scalars");
_Static_assert(sizeof(MWord) == 2 && sizeof(MBool) == 4, "small scalars");
#endif

/* Status codes shared by the families. */
#define QM_OK 0
#define QM_ERR_FAILED 1
#define QM_ERR_BAD_ARG 2
#define QM_ERR_UNSUPPORTED 3
#define QM_ERR_NO_MEMORY 4
#define QM_ERR_STATE 5          /* duplicate, end of enumeration or wrong state */
#define QM_ERR_ABORTED 6        /* stopped by the caller's abort callback */
#define QM_ERR_BUFFER_SMALL 9

/* File-error codes. */
#define QM_ERR_SEEK 0x1005
#define QM_ERR_READ 0x1006
#define QM_ERR_WRITE 0x1007
#define QM_ERR_OPEN 0x1008
#define QM_ERR_NO_CODEC 0x80000

typedef struct __tag_rect {
  MLong left;
  MLong top;
  MLong right;
  MLong bottom;
} MRECT, *PMRECT;

typedef struct __tag_point {
  MLong x;
  MLong y;
} MPOINT, *PMPOINT;

#endif /* QMCOMDEF_H */
