// Replacing a file safely: the new content is written to a temporary file
// beside the target and renamed over it only when complete.
//
//   QMSafeReplace sr;
//   HMSTREAM out;
//   if (QMSafeReplaceBegin(&sr, path, &out) != QM_OK) return ...;
//   ... MStreamWrite(out, ...) ...        (never MStreamClose(out))
//   if (failed) { QMSafeReplaceAbort(&sr); return ...; }
//   return QMSafeReplaceCommit(&sr);       (QM_OK: the target holds the new bytes)
//
// The temporary is "<target>_tmp", created exclusively without following a
// link (mode 0600, then the target's own permission bits, or the default mode
// of a new file when there is no target). A regular file left there by an
// interrupted replace is removed and the create tried once more; a link, a
// folder, a FIFO or a device there fails the replace and is left alone. A
// target that is a link is replaced where the link leads (the link stays); a
// target that exists and is not a regular file is refused. Until the commit's
// rename the target is never opened for writing, so every failure leaves it
// byte for byte as it was; only the library's own temporary is ever removed.
//
// Internal to the library (not exported); UTF-16 callers convert their path
// first (utf8_path.h).
#ifndef PLATFORM_SAFE_REPLACE_H
#define PLATFORM_SAFE_REPLACE_H

#include "qmstream.h"

struct QMSafeReplace {
  HMSTREAM hStream;      // the temporary, open for writing and reading; null when none
  MChar *pszTarget;      // copies of the two paths (one allocation)
  MChar *pszTemp;
  MUInt64 qwTempDevice;  // identity of the temporary created, so that a file
  MUInt64 qwTempInode;   // put in its place is never removed
};

// Creates the temporary and gives its stream in *writeStream (a file stream,
// positioned at 0). QM_OK; QM_ERR_BAD_ARG for a null argument or an empty
// path; QM_ERR_NO_MEMORY; QM_ERR_OPEN (0x1008) when the target is not a
// regular file or the temporary cannot be created. On failure *writeStream is null and
// nothing is left to abort (an abort is harmless).
MRESULT QMSafeReplaceBegin(QMSafeReplace *sr, const MChar *targetPath, HMSTREAM *writeStream);

// Flushes and closes the temporary (both checked) and renames it over the
// target. QM_OK when the target now holds the new content; otherwise
// QM_ERR_WRITE (0x1007; QM_ERR_BAD_ARG when nothing was begun), the temporary
// is removed and the target is as it was. Either way the stream is closed
// and the record released.
MRESULT QMSafeReplaceCommit(QMSafeReplace *sr);

// Closes and removes the temporary; the target is untouched. Harmless on a
// record already committed, aborted or whose begin failed.
MVoid QMSafeReplaceAbort(QMSafeReplace *sr);

#endif  // PLATFORM_SAFE_REPLACE_H
