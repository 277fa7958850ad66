// Rewriting an INI file through its temporary file.
//
// The new content goes to the file's safe replace (safe_replace.h): only when
// every piece was written, flushed and closed does it replace the file, by a
// rename in the same folder. Until then the file keeps its old content, and
// on any failure the temporary file is removed.
#include <stdio.h>
#include <string.h>

#include "platform/ini_internal.h"
#include "platform/stream_record.h"

namespace qm {
namespace ini {

bool Rewriter::Open(const MChar *path) {
  return QMSafeReplaceBegin(&replace_, path, &tmp_) == QM_OK ? true : Fail(kRewriteNoTemp);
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

bool Rewriter::Finish() {
  if (!tmp_) return false;
  tmp_ = nullptr;
  if (failed()) {
    QMSafeReplaceAbort(&replace_);
    return false;
  }
  // Flush and close are checked there: a full disk shows here, not earlier.
  if (QMSafeReplaceCommit(&replace_) == QM_OK) return true;
  Fail(kRewriteShortCopy);
  return false;
}

}  // namespace ini
}  // namespace qm
