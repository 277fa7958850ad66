// The INI line classifier and the windowed scan of a file.
#include <string.h>

#include "platform/ini_internal.h"

namespace qm {
namespace ini {

namespace {

// Blanks are space and tab; a carriage return that does not end a line is
// ignored, so it counts as blank too.
bool IsBlank(MChar c) { return c == ' ' || c == '\t' || c == '\r'; }

void Trim(const MChar *&begin, const MChar *&end, bool bracket) {
  while (begin < end && (IsBlank(*begin) || (bracket && *begin == ']'))) ++begin;
  while (end > begin && (IsBlank(end[-1]) || (bracket && end[-1] == ']'))) --end;
}

}  // namespace

int MGetLineType(const MChar *bytes, MLong n, Line *line) {
  line->name = line->value = nullptr;
  line->nameLen = line->valueLen = 0;
  const void *lf = n > 0 ? memchr(bytes, '\n', static_cast<size_t>(n)) : nullptr;
  if (!lf) {
    line->length = 0;
    return line->type = kLineIncomplete;
  }
  const MChar *end = static_cast<const MChar *>(lf);
  line->length = static_cast<MLong>(end - bytes) + 1;
  const MChar *p = bytes;
  while (p < end && IsBlank(*p)) ++p;
  const MChar *last = end;
  while (last > p && IsBlank(last[-1])) --last;
  if (p == last) return line->type = kLineBlank;
  if (*p == '#' || *p == ';' || *p == '*') return line->type = kLineComment;
  if (*p == '[') {
    if (last[-1] != ']' || last - p < 2) return line->type = kLineOther;
    const MChar *b = p + 1, *e = last - 1;
    Trim(b, e, true);
    line->name = b;
    line->nameLen = static_cast<MLong>(e - b);
    return line->type = kLineCategory;
  }
  const MChar *eq = static_cast<const MChar *>(memchr(p, '=', static_cast<size_t>(last - p)));
  if (!eq || eq == p) return line->type = kLineOther;
  const MChar *kb = p, *ke = eq;
  Trim(kb, ke, false);
  const MChar *vb = eq + 1, *ve = last;
  Trim(vb, ve, false);
  line->name = kb;
  line->nameLen = static_cast<MLong>(ke - kb);
  line->value = vb;
  line->valueLen = static_cast<MLong>(ve - vb);
  return line->type = kLineKey;
}

bool Scanner::Begin() {
  size_ = MStreamGetSize(file_);
  if (size_ < 0 || MStreamSeek(file_, STREAM_BEGIN, 0) != 0) return false;
  const MLong want = size_ < kWindow ? size_ : kWindow;
  filled_ = want > 0 ? MStreamRead(file_, win_, want) : 0;
  loaded_ = filled_;
  return filled_ == want;
}

int Scanner::Next(Line *line, MLong *offset, MLong *end) {
  if (offset_ >= size_) return 0;
  for (;;) {
    if (MGetLineType(win_ + pos_, filled_ - pos_, line) != kLineIncomplete) {
      MLong length = line->length;
      // The line end appended to the last line is not part of the file.
      if (offset_ + length > size_) length = size_ - offset_;
      *offset = offset_;
      *end = offset_ + length;
      pos_ += line->length;
      offset_ += length;
      return 1;
    }
    const MLong partial = filled_ - pos_;
    if (partial >= kWindow || final_) return -1;
    memmove(win_, win_ + pos_, static_cast<size_t>(partial));
    pos_ = 0;
    if (offset_ + partial == size_) {
      // The file's last line has no line end: give it one so that it can be
      // classified (and a rewrite, which writes one after it, keeps it
      // inside the window).
      final_ = true;
      if (partial > kWindow - 2) return -1;
      win_[partial] = '\r';
      win_[partial + 1] = '\n';
      filled_ = partial + 2;
      continue;
    }
    MLong want = kWindow - partial;
    if (want > size_ - loaded_) want = size_ - loaded_;
    const MLong got = MStreamRead(file_, win_ + partial, want);
    if (got != want || want <= 0) return -1;  // a short read never waits
    loaded_ += got;
    filled_ = partial + got;
  }
}

}  // namespace ini
}  // namespace qm
