// Rewriting an INI file through its temporary file.
//
// The new content goes to the temporary file; only when every piece was
// written, flushed and closed does it replace the file, by a rename in the
// same folder. Until then the file keeps its old content, and on any failure
// the temporary file is removed.
#include <stdio.h>
#include <string.h>

#include "platform/ini_internal.h"
#include "platform/stream_record.h"

namespace qm {
namespace ini {

bool Rewriter::Open(const MChar *tmpPath) {
  tmpPath_ = tmpPath;
  tmp_ = MStreamOpenFromFileS(tmpPath, STREAM_WRITE);
  return tmp_ ? true : Fail(kRewriteNoTemp);
}

bool Rewriter::CopyUpTo(MLong to) {
  if (failed()) return false;
  if (to > oldSize_) to = oldSize_;
  if (to <= copied_) return true;
  if (MStreamSeek(old_, STREAM_BEGIN, copied_) != 0) return Fail(kRewriteShortLine);
  MChar tail[2] = {0, 0};
  for (MLong left = to - copied_; left > 0;) {
    const MLong n = left < kWindow ? left : kWindow;
    if (MStreamRead(old_, win_, n) != n) return Fail(kRewriteShortLine);
    if (MStreamWrite(tmp_, win_, n) != n) return Fail(kRewriteShortCopy);
    if (n >= 2) {
      tail[0] = win_[n - 2];
      tail[1] = win_[n - 1];
    } else {
      tail[0] = tail[1];
      tail[1] = win_[0];
    }
    left -= n;
  }
  copied_ = to;
  // Whatever follows starts on a line of its own.
  if (tail[0] != '\r' || tail[1] != '\n') {
    if (MStreamWrite(tmp_, "\r\n", 2) != 2) return Fail(kRewriteShortCopy);
  }
  return true;
}

bool Rewriter::WriteCategory(const MChar *name) {
  if (failed()) return false;
  const MLong n = static_cast<MLong>(strlen(name));
  if (!CategoryLineFits(n)) return Fail(kRewriteTooLong);
  const int len = snprintf(win_, static_cast<size_t>(kWindow), "[%s]\r\n", name);
  if (MStreamWrite(tmp_, win_, len) != len) return Fail(kRewriteShortCopy);
  return true;
}

bool Rewriter::WriteKey(const MChar *key, const MChar *value) {
  if (failed()) return false;
  const MLong k = static_cast<MLong>(strlen(key)), v = static_cast<MLong>(strlen(value));
  if (!KeyLineFits(k, v)) return Fail(kRewriteTooLong);
  const int len = snprintf(win_, static_cast<size_t>(kWindow), "%s=%s\r\n", key, value);
  if (MStreamWrite(tmp_, win_, len) != len) return Fail(kRewriteShortLine);
  return true;
}

bool Rewriter::Finish(const MChar *path) {
  if (!tmp_) return false;
  // Flush and close are checked: a full disk shows here, not earlier.
  bool ok = !failed() && MStreamFlush(tmp_) == 1;
  if (MStreamClose(tmp_) != 1) ok = false;
  tmp_ = nullptr;
  if (ok && rename(tmpPath_, path) == 0) return true;
  remove(tmpPath_);
  if (code_ == kRewriteOk) code_ = kRewriteShortCopy;
  return false;
}

}  // namespace ini
}  // namespace qm
