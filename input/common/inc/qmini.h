/*
 * qmini.h - INI files: an INI context that parses a whole file, reads and
 * changes it in memory and writes the changes back, and single-shot functions
 * that read or write one value straight from or into the file.
 *
 * A file holds category lines ("[name]"), key lines ("key=value"), comments
 * (first non-blank character '#', ';' or '*') and blank lines; a line must fit
 * the 2048-byte read window. Lines the library writes end in CR LF. Names are
 * matched without regard to ASCII case after trimming spaces and tabs. A
 * rewrite goes through the file's path with "_tmp" appended, which replaces
 * the file only once it is complete: on failure the file stays as it was.
 */
#ifndef QMINI_H
#define QMINI_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

/* Value types of a request. */
#define MINI_TYPE_INT 1     /* pValue is an MLong; min(dwSize, 4) bytes are used */
#define MINI_TYPE_STRING 2  /* pValue is a byte string of dwSize bytes */

/* A request given to every read, write and remove. */
typedef struct __tag_ini_param {
  const MChar *pszCategory; /* null means "default" (remove requires a name) */
  const MChar *pszKey;      /* null only for remove: then the whole category */
  MVoid *pValue;            /* value buffer */
  MDWord dwType;            /* MINI_TYPE_INT or MINI_TYPE_STRING */
  MDWord dwSize;            /* bytes of the value buffer, not 0; a string read
                               sets it to the string's length */
} MIniParam;

/* The context: the handle, or null when the path is null, no memory is left,
 * the file can neither be opened nor created, a key line comes before the
 * first category or a line does not fit the window. A missing file is
 * created empty. */
QM_API MHandle MIniStartS(const MChar *path);
/* 1 found and copied, 0 otherwise. */
QM_API MBool MIniReadS(MHandle hIni, MIniParam *param);
/* 1 stored in the context, 0 otherwise. Both writes refuse (0) an entry that
 * would not read back as written: a line break in the category, key or
 * value, or a key that is empty, holds '=' or starts with '#', ';', '*' or
 * '['. */
QM_API MBool MIniWriteS(MHandle hIni, MIniParam *param);
/* 1 when the category was found: removes the key, or without a key the
 * whole category. */
QM_API MBool MIniRemoveS(MHandle hIni, MIniParam *param);
/* 1 and the category's name; 0 at the end (the buffer then holds an empty
 * string) or when *size is below the name's length plus 1, which *size is set
 * to in every case. */
QM_API MBool MIniFindFirstCategoryS(MHandle hIni, MChar *name, MLong *size);
QM_API MBool MIniFindNextCategoryS(MHandle hIni, MChar *name, MLong *size);
/* Writes pending changes back (a failed rewrite leaves the file as it was)
 * and releases the context. */
QM_API MVoid MIniEndS(MHandle hIni);

/* Single-shot read and write: 1 done, 0 otherwise. */
QM_API MBool MIniReadSingleS(const MChar *path, MIniParam *param);
QM_API MBool MIniWriteSingleS(const MChar *path, MIniParam *param);

QM_EXTERN_C_END

#endif /* QMINI_H */
