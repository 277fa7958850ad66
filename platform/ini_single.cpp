// Single-shot INI read and write: one value straight from or into the file.
#include <string.h>

#include "platform/ini_internal.h"
#include "qmmem.h"
#include "qmstring.h"

using namespace qm::ini;

namespace {

// The window of one call.
struct Scratch {
  MChar *window = nullptr;
  // Frees the window on every return path of the two calls below.
  ~Scratch() {
    if (window) MMemFree(MNull, window);
  }
};

}  // namespace

MBool MIniReadSingleS(const MChar *path, MIniParam *param) {
  if (!path || !RequestUsable(param)) return 0;
  MChar category[kWindow], key[kWindow];
  if (!TrimmedName(param->pszCategory, "default", category) || !TrimmedName(param->pszKey, nullptr, key))
    return 0;
  HMSTREAM file = MStreamOpenFromFileS(path, STREAM_READ);
  if (!file) return 0;
  Scratch scratch;
  scratch.window = static_cast<MChar *>(MMemAlloc(MNull, kWindow));
  MBool result = 0;
  Scanner scan(file, scratch.window);
  // The window is tested first because Begin reads straight into it.
  if (scratch.window && scan.Begin() && scan.FileSize() > 0) {
    bool inside = false;
    Line line;
    MLong start, end;
    while (scan.Next(&line, &start, &end) == 1) {
      if (line.type == kLineCategory) {
        // Set anew at each category line, so a category that occurs twice is searched in both
        // places.
        inside = NameMatches(line.name, line.nameLen, category);
      } else if (line.type == kLineKey && inside && NameMatches(line.name, line.nameLen, key)) {
        bool tooSmall;
        result = StoreValue(param, line.value, line.valueLen, &tooSmall) ? 1 : 0;
        // The reported length leaves out the terminator: an 8-character value needs a buffer of at
        // least 9 bytes.
        if (tooSmall) param->dwSize = static_cast<MDWord>(strnlen(line.value, static_cast<size_t>(line.valueLen)));
        break;
      }
    }
  }
  MStreamClose(file);
  return result;
}

MBool MIniWriteSingleS(const MChar *path, MIniParam *param) {
  if (!path || !RequestUsable(param)) return 0;
  MChar category[kWindow], key[kWindow], value[kWindow];
  if (!TrimmedName(param->pszCategory, "default", category) || !TrimmedName(param->pszKey, nullptr, key) ||
      !FormatValue(param, value))
    return 0;
  if (!KeyLineFits(static_cast<MLong>(strlen(key)), static_cast<MLong>(strlen(value))) ||
      !CategoryLineFits(static_cast<MLong>(strlen(category))) || !EntryReadsBack(category, key, value))
    return 0;
  Scratch scratch;
  scratch.window = static_cast<MChar *>(MMemAlloc(MNull, kWindow));
  if (!scratch.window) return 0;

  HMSTREAM file = MStreamOpenFromFileS(path, STREAM_READ);
  if (!file) {
    // A missing file becomes the category line and the key line; one that
    // exists but does not open is left alone.
    if (MStreamFileGetSizeS(path) != 0xFFFFFFFFu) return 0;
    // With no old file there is nothing to copy, so only the two new lines are written. Failed
    // steps are remembered by the rewriter, which is why only the result of Finish is tested.
    Rewriter rw(nullptr, 0, scratch.window);
    if (rw.Open(path)) {
      rw.WriteCategory(category);
      rw.WriteKey(key, value);
    }
    return rw.Finish() ? 1 : 0;
  }

  Scanner scan(file, scratch.window);
  bool ok = scan.Begin();
  bool inside = false, categoryFound = false, keyFound = false;
  // Starting at the file size puts a new key at the end when its category is the last one.
  MLong insertAt = scan.FileSize(), keyEnd = 0;
  Line line;
  MLong start, end;
  int r = 0;
  while (ok && (r = scan.Next(&line, &start, &end)) == 1) {
    if (line.type == kLineCategory) {
      // The next category line ends the search, and a missing key goes in just before it. In
      // "[a]\r\nx=1\r\n[b]\r\n", a new key for "a" goes in at offset 10, while writing "x" gives
      // insertAt 5 and keyEnd 10.
      if (inside) {
        insertAt = start;
        break;
      }
      if (NameMatches(line.name, line.nameLen, category)) inside = categoryFound = true;
    } else if (line.type == kLineKey && inside && NameMatches(line.name, line.nameLen, key)) {
      keyFound = true;
      insertAt = start;
      keyEnd = end;
      break;
    }
  }
  // A file that could not be scanned up to the needed position is not rewritten.
  if (!ok || r < 0) {
    MStreamClose(file);
    return 0;
  }
  // The rewriter reuses the scanner's window, so from here only the offsets and flags found by the
  // scan may be used, not the pointers in line.
  Rewriter rw(file, scan.FileSize(), scratch.window);
  if (rw.Open(path)) {
    if (!categoryFound) {
      rw.CopyRest();
      rw.WriteCategory(category);
      rw.WriteKey(key, value);
    } else {
      rw.CopyUpTo(insertAt);
      rw.WriteKey(key, value);
      // Moves past the old key line so that CopyRest does not bring it back after the new one.
      if (keyFound) rw.Skip(keyEnd);
      rw.CopyRest();
    }
  }
  const bool replaced = rw.Finish();
  MStreamClose(file);
  return replaced ? 1 : 0;
}
