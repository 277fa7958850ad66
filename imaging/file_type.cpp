// file_type.cpp - the file type of a path's extension.
#include <cctype>
#include <cstring>

#include "qmcodec.h"

namespace {

// Looks up the text after a path's last dot in a fixed table, ignoring case, and gives 0 when
// nothing matches; the file itself is not opened.
struct ExtensionRow {
  const char *ext;
  MDWord type;
};

constexpr ExtensionRow kExtensions[] = {
    {"bmp", FILETYPE_BMP},  {"jpg", FILETYPE_JPEG}, {"jpeg", FILETYPE_JPEG}, {"gif", FILETYPE_GIF},
    {"png", FILETYPE_PNG},  {"wbmp", FILETYPE_WBMP}, {"swf", FILETYPE_SWF},  {"svg", FILETYPE_SVG},
    {"svgz", FILETYPE_SVG}, {"tif", FILETYPE_TIFF},  {"tiff", FILETYPE_TIFF}, {"ico", FILETYPE_ICO},
    {"icon", FILETYPE_ICO},
};

bool SameNoCase(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  // Both strings must end together, so "tif" does not match "tiff" and each spelling needs its own
  // row.
  return *a == *b;
}

}  // namespace

QM_API MDWord MdUtilsGetFileType(const MChar *path) {
  if (path == MNull) return 0;
  const char *dot = std::strrchr(path, '.');
  // Names such as ".jpg" and "photo." have no usable extension.
  if (dot == MNull || dot == path || dot[1] == '\0') return 0;
  for (const ExtensionRow &row : kExtensions) {
    if (SameNoCase(dot + 1, row.ext)) return row.type;
  }
  return 0;
}
