// The rewrite of an INI context's file at its end.
//
// The old file is copied piece by piece between the changes: removed lines
// are skipped, changed and added keys are written where they belong (an
// added key before the next category's line, or at the end of the file), and
// added categories after the end of the old file. Comments, blank lines and
// lines the parser does not understand are carried over unchanged.
#include "platform/ini_context.h"

namespace qm {
namespace ini {

void RewriteFile(MIniContext *ctx) {
  const MLong oldSize = MStreamGetSize(ctx->hFile);
  if (oldSize < 0 || MStreamSeek(ctx->hFile, STREAM_BEGIN, 0) != 0) return;
  Rewriter rw(ctx->hFile, oldSize, ctx->pWindow);
  if (rw.Open(ctx->pszPath)) {
    bool restPending = true;
    for (MIniCategory *c = ctx->pFirstCategory; c && !rw.failed(); c = c->pNext) {
      if (c->lEnd == 0 && c->dwState != kStateAddedRemoved) {
        if (restPending) {
          rw.CopyRest();
          restPending = false;
        }
        rw.WriteCategory(c->pszName);
      }
      if (c->dwState == kStateRemoved) {
        rw.CopyUpTo(c->lStart);
        rw.Skip(c->lEnd);
      }
      for (MIniKey *k = c->pFirstKey; k && !rw.failed(); k = k->pNext) {
        if (k->dwState == kStateFile) continue;
        if (restPending && k->lEnd == 0) {
          rw.CopyRest();
          restPending = false;
        }
        rw.CopyUpTo(k->lStart);
        if (k->dwState == kStateChanged || k->dwState == kStateAdded) rw.WriteKey(k->pszName, k->pszValue);
        if ((k->dwState == kStateChanged || k->dwState == kStateRemoved) && k->lEnd != 0) rw.Skip(k->lEnd);
      }
    }
    if (restPending) rw.CopyRest();
  }
  rw.Finish();
}

}  // namespace ini
}  // namespace qm
