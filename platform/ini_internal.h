// Internals of the INI files: the line classifier, the windowed scan, the
// copier that rewrites a file through its temporary file, and request checks.
#ifndef PLATFORM_INI_INTERNAL_H
#define PLATFORM_INI_INTERNAL_H

#include "platform/safe_replace.h"
#include "qmini.h"
#include "qmstream.h"

namespace qm {
namespace ini {

// Bytes of the read window. A line and its line end must fit in it; a last
// line without a line end must fit with the CR LF the scan appends to it
// (2046 bytes of text).
const MLong kWindow = 2048;

enum LineType {
  kLineCategory = 10,
  kLineKey = 11,
  kLineComment = 20,
  kLineBlank = 30,
  kLineOther = 40,
  kLineIncomplete = 50,
};

struct Line {
  int type;
  MLong length;        // bytes of the line in the window, line end included
  const MChar *name;   // category or key name (not terminated)
  MLong nameLen;
  const MChar *value;  // key value (not terminated)
  MLong valueLen;
};

// Classifies the line at the start of the n bytes: kLineIncomplete when no
// line feed ends it inside them.
int MGetLineType(const MChar *bytes, MLong n, Line *line);

// The windowed scan of a file: the lines in order with their file offsets.
class Scanner {
 public:
  // The window is the caller's buffer of kWindow bytes.
  Scanner(HMSTREAM file, MChar *window) : file_(file), win_(window) {}
  // Reads the first window; false when the file cannot be read.
  bool Begin();
  // 1 and the next line, 0 at the end of the file, -1 on failure (a line
  // that does not fit the window, a short read).
  int Next(Line *line, MLong *offset, MLong *end);
  MLong FileSize() const { return size_; }

 private:
  HMSTREAM file_;
  MChar *win_;
  MLong size_ = 0;     // file size
  MLong loaded_ = 0;   // bytes read from the file so far
  MLong filled_ = 0;   // valid bytes in the window
  MLong pos_ = 0;      // window index of the current line
  MLong offset_ = 0;   // file offset of the current line
  bool final_ = false; // the window ends with the CR LF appended to the last line
};

// Step codes of a rewrite; any of them stops it and leaves the file intact.
enum RewriteCode {
  kRewriteOk = 0,
  kRewriteShortCopy = 110,   // a copy or a category line was written short
  kRewriteShortLine = 111,   // an old-file read or seek failed or a key line was written short
  kRewriteNoTemp = 112,      // the temporary file did not open
  kRewriteTooLong = 200,     // a line does not fit the window
};

// Writes a new version of a file: copies ranges of the old file (through the
// window) and new lines into the temporary file, then replaces the file.
class Rewriter {
 public:
  Rewriter(HMSTREAM oldFile, MLong oldSize, MChar *window)
      : old_(oldFile), oldSize_(oldSize), win_(window) {}
  // Begins the safe replace of `path` (its temporary file); false (code
  // 112) when the temporary cannot be created.
  bool Open(const MChar *path);
  // Copies the old file from the copied-up-to offset to `to`, then writes
  // CR LF when the copied bytes do not end in CR LF. Nothing when empty.
  bool CopyUpTo(MLong to);
  bool CopyRest() { return CopyUpTo(oldSize_); }
  void Skip(MLong to) {
    if (to > copied_) copied_ = to;
  }
  bool WriteCategory(const MChar *name);
  bool WriteKey(const MChar *key, const MChar *value);
  // Closes the temporary file and, when every step succeeded, renames it
  // over the path; otherwise, or when the flush or close fails, removes it.
  // True when the file was replaced.
  bool Finish();
  int code() const { return code_; }
  bool failed() const { return code_ != kRewriteOk; }

 private:
  bool Fail(int code) {
    if (code_ == kRewriteOk) code_ = code;
    return false;
  }
  HMSTREAM old_;
  MLong oldSize_;
  MChar *win_;
  QMSafeReplace replace_ = {};
  HMSTREAM tmp_ = nullptr;
  MLong copied_ = 0;
  int code_ = kRewriteOk;
};

// Requests: the name a request asks for, trimmed of spaces and tabs into
// `out` (at most kWindow bytes with the terminator); null names the default
// category. False when it does not fit.
bool TrimmedName(const MChar *name, const MChar *fallback, MChar *out);
// Whether a request can be served: non-null, a key, a value buffer, a size
// and a known type.
bool RequestUsable(const MIniParam *param);
// The value text of a write: the string, or "%ld" of the first min(size, 4)
// bytes of an MLong. False when it does not fit `out` (kWindow bytes).
bool FormatValue(const MIniParam *param, MChar *out);
// Stores a value text into a read request: MStoi for integers (min(size, 4)
// bytes), or the string with its terminator when shorter than the buffer.
// For a string that does not fit, *tooSmall is set and nothing is copied.
bool StoreValue(MIniParam *param, const MChar *value, MLong valueLen, bool *tooSmall);
// Whether a written entry reads back as written: no line break in the
// category, key or value (it would start lines of its own), and a key the
// line classifier takes for a key (not empty, no '=', not starting as a
// comment or a category line does).
bool EntryReadsBack(const MChar *category, const MChar *key, const MChar *value);
// Matches a name from a line against a request's name, ignoring ASCII case.
bool NameMatches(const MChar *lineName, MLong lineLen, const MChar *wanted);
// Key and value lengths a key line can hold: key + value below 2045 bytes.
inline bool KeyLineFits(MLong keyLen, MLong valueLen) { return keyLen + valueLen < kWindow - 3; }
// Category names a category line can hold: below 2043 bytes.
inline bool CategoryLineFits(MLong nameLen) { return nameLen < kWindow - 5; }

}  // namespace ini
}  // namespace qm

#endif  // PLATFORM_INI_INTERNAL_H
