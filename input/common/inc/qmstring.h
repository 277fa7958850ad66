/*
 * qmstring.h - byte strings, UTF-16 strings, ASCII case mapping, widening and
 * narrowing, UTF-8 and code-page conversion of the platform layer.
 *
 * Byte strings are MChar arrays ending in a zero byte; UTF-16 strings are
 * MWord arrays ending in a zero unit, their lengths and capacities counted in
 * units. Nothing here allocates memory.
 */
#ifndef QMSTRING_H
#define QMSTRING_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

/* ------------------------------------------------------------------------
 * Byte strings: the libc function of the same role, same arguments, same
 * result. None of them checks its pointers. A negative count acts as 0.
 * ---------------------------------------------------------------------- */
QM_API MLong MSCsLen(const MChar *s);                                  /* strlen */
QM_API MChar *MSCsCpy(MChar *dst, const MChar *src);                   /* strcpy */
QM_API MChar *MSCsNCpy(MChar *dst, const MChar *src, MLong count);     /* strncpy */
QM_API MChar *MSCsCat(MChar *dst, const MChar *src);                   /* strcat */
QM_API MLong MSCsCmp(const MChar *a, const MChar *b);                  /* strcmp */
QM_API MLong MSCsNCmp(const MChar *a, const MChar *b, MLong count);    /* strncmp */
QM_API MLong MSCsICmp(const MChar *a, const MChar *b);                 /* strcasecmp (ASCII) */
QM_API MLong MSCsNICmp(const MChar *a, const MChar *b, MLong count);   /* strncasecmp (ASCII) */
QM_API MChar *MSCsChr(const MChar *s, MLong c);                        /* strchr */
QM_API MChar *MSCsRChr(const MChar *s, MLong c);                       /* strrchr */
QM_API MChar *MSCsStr(const MChar *s, const MChar *sub);               /* strstr */

/* atoi, atol and strtoul with 32-bit results on every target: a value out of
 * range saturates (INT32_MIN / INT32_MAX, 0xFFFFFFFF), as a 32-bit libc does. */
QM_API MLong MStoi(const MChar *s);
QM_API MLong MStol(const MChar *s);
QM_API MDWord MSCsToUL(const MChar *s, MChar **end, MLong base);

/* vsprintf over the variable arguments: bytes written, terminator excluded.
 * Unbounded, as the caller's contract; the library itself formats with
 * bounded functions. */
QM_API MLong MSSprintf(MChar *buffer, const MChar *format, ...)
    __attribute__((format(printf, 2, 3)));

/* ------------------------------------------------------------------------
 * ASCII case mapping in place; every other byte or unit is left alone.
 * 0 done, 2 for a null string.
 * ---------------------------------------------------------------------- */
QM_API MRESULT MSCsMakeLower(MChar *s);
QM_API MRESULT MSCsMakeUpper(MChar *s);
QM_API MRESULT MWCsMakeLower(MWord *s);
QM_API MRESULT MWCsMakeUpper(MWord *s);

/* ------------------------------------------------------------------------
 * UTF-16 strings
 * ---------------------------------------------------------------------- */
/* Units before the terminator; 0 for a null string. */
QM_API MLong MWCsLen(const MWord *s);
/* Copies the source with its terminator; null when either is null. */
QM_API MWord *MWCsCpy(MWord *dst, const MWord *src);
/* Appends the source with its terminator; null when either is null. */
QM_API MWord *MWCsCat(MWord *dst, const MWord *src);
/* Leftmost occurrence of sub in s, or null; both must be valid strings. */
QM_API MWord *MWCsStr(const MWord *s, const MWord *sub);

/* One unit per byte, count including the terminator. Copies until the
 * terminator has been copied or count units are written (the last one then a
 * zero); returns the units written, terminator included (1 when count <= 0,
 * with nothing written). Narrowing keeps the low byte and stops at a unit
 * whose low byte is 0. */
QM_API MLong MCharToWChar(const MChar *src, MWord *dst, MLong count);
QM_API MLong MWCharToChar(const MWord *src, MChar *dst, MLong count);

/* ------------------------------------------------------------------------
 * UTF-8: every UTF-16 unit is converted on its own (surrogates are not
 * paired), in one to three bytes.
 * ---------------------------------------------------------------------- */
/* Null destination: bytes the whole string needs. Otherwise writes the
 * encoding and a zero byte and returns the bytes written, terminator
 * excluded; 0 when they do not fit in capacity bytes. */
QM_API MLong MUnicodeToUTF8(const MWord *src, MChar *dst, MLong capacity);
/* Null destination: units the text yields. Otherwise writes the units and a
 * zero unit and returns the units written, terminator excluded; 0 when they
 * do not fit in capacity units; -1 at a byte that cannot begin a sequence, an
 * overlong form or a bad continuation byte. */
QM_API MLong MUTF8ToUnicode(const MChar *src, MWord *dst, MLong capacity);

/* ------------------------------------------------------------------------
 * Code pages: 0 and 1 both select the multi-byte code page "windows-936-2000".
 * A source length of -1 means up to the terminator. The result is the length
 * written, or 0 on any failure, including an output that fills the
 * destination with no room left for a terminator.
 * ---------------------------------------------------------------------- */
QM_API MLong MWideCharToMultiByte(MDWord codePage, const MWord *src, MLong srcLen,
                                  MChar *dst, MLong dstCapacity);
QM_API MLong MMultiByteToWideChar(MDWord codePage, const MChar *src, MLong srcLen,
                                  MWord *dst, MLong dstCapacity);

QM_EXTERN_C_END

#endif /* QMSTRING_H */
