// UTF-16 file names to the UTF-8 names the file system uses.
#ifndef PLATFORM_UTF8_PATH_H
#define PLATFORM_UTF8_PATH_H

#include <stddef.h>

#include "qmcomdef.h"

namespace qm {

// Converts a zero-terminated UTF-16 path into `out` (capacity bytes, the
// terminator included). Surrogate pairs become one four-byte sequence, as the
// file system and every other program spell such names; a lone surrogate
// keeps its three-byte form. Returns false, leaving `out` unusable, for a null
// or empty path or a name that does not fit: a name is refused, never cut.
bool Utf16PathToUtf8(const MWord *path, char *out, size_t capacity);

}  // namespace qm

#endif  // PLATFORM_UTF8_PATH_H
