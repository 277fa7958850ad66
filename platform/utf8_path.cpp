// UTF-16 file names to UTF-8 for the W forms of the file functions.
#include "platform/utf8_path.h"

#include <stdint.h>

namespace qm {

bool Utf16PathToUtf8(const MWord *path, char *out, size_t capacity) {
  if (!path || !out || !path[0]) return false;
  size_t n = 0;
  for (size_t i = 0; path[i]; ++i) {
    uint32_t cp = path[i];
    // Reading path[i + 1] stays inside the string because path[i] is not the terminator; a
    // terminator there fails the range test, so a high surrogate at the end is encoded alone.
    if (cp >= 0xD800 && cp <= 0xDBFF && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (path[i + 1] - 0xDC00);
      ++i;
    }
    unsigned char seq[4];
    size_t len;
    if (cp <= 0x7F) {
      seq[0] = static_cast<unsigned char>(cp);
      len = 1;
    } else if (cp <= 0x7FF) {
      seq[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      seq[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 2;
    } else if (cp <= 0xFFFF) {
      seq[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      seq[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      seq[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 3;
    } else {
      seq[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      seq[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      seq[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      seq[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 4;
    }
    // Tested before any byte of the sequence is stored, so no partial character is written. With
    // capacity 4 a three-byte sequence fits and a four-byte one is refused.
    if (n + len >= capacity) return false;  // keep room for the terminator
    for (size_t k = 0; k < len; ++k) out[n++] = static_cast<char>(seq[k]);
  }
  out[n] = 0;
  return true;
}

}  // namespace qm
