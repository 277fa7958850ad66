// File streams over libc's buffered files.
#include <limits.h>
#include <stdio.h>

#include "platform/stream_file.h"
#include "platform/stream_record.h"
#include "platform/utf8_path.h"
#include "qmmem.h"

namespace {

const char *ModeText(MDWord mode) {
  switch (mode) {
    case STREAM_WRITE: return "wb";
    case STREAM_APPEND: return "ab";
    case STREAM_R_PLUS: return "rb+";
    case STREAM_W_PLUS: return "wb+";
    case STREAM_A_PLUS: return "ab+";
    default: return "rb";
  }
}

MLong NarrowPosition(long pos) { return (pos < 0 || pos > 0x7FFFFFFFL) ? -1 : static_cast<MLong>(pos); }

}  // namespace

namespace qm {

MLong FileRead(MStreamRecord *r, MVoid *buffer, MLong count) {
  return static_cast<MLong>(fread(buffer, 1, static_cast<size_t>(count), static_cast<FILE *>(r->pData)));
}

MLong FileWrite(MStreamRecord *r, const MVoid *buffer, MLong count) {
  return static_cast<MLong>(fwrite(buffer, 1, static_cast<size_t>(count), static_cast<FILE *>(r->pData)));
}

MLong FileSeek(MStreamRecord *r, MDWord origin, MLong offset) {
  int whence = origin == STREAM_END ? SEEK_END : (origin == STREAM_CUR ? SEEK_CUR : SEEK_SET);
  return fseek(static_cast<FILE *>(r->pData), offset, whence) == 0 ? 0 : -1;
}

MLong FileTell(MStreamRecord *r) { return NarrowPosition(ftell(static_cast<FILE *>(r->pData))); }

MLong FileGetSize(MStreamRecord *r) {
  FILE *f = static_cast<FILE *>(r->pData);
  long old = ftell(f);
  if (old < 0 || fseek(f, 0, SEEK_END) != 0) return -1;
  long end = ftell(f);
  if (fseek(f, old, SEEK_SET) != 0) return -1;
  return NarrowPosition(end);
}

MLong FileFlush(MStreamRecord *r) { return fflush(static_cast<FILE *>(r->pData)) == 0 ? 1 : 0; }

MLong FileClose(MStreamRecord *r) {
  int rc = fclose(static_cast<FILE *>(r->pData));
  MMemFree(MNull, r);
  return rc == 0 ? 1 : 0;
}

}  // namespace qm

HMSTREAM MStreamOpenFromFileS(const MChar *path, MDWord mode) {
  if (!path) return MNull;
  qm::MStreamRecord *r = static_cast<qm::MStreamRecord *>(MMemAlloc(MNull, sizeof(qm::MStreamRecord)));
  if (!r) return MNull;
  FILE *f = fopen(path, ModeText(mode));
  if (!f) {
    MMemFree(MNull, r);
    return MNull;
  }
  r->pData = f;
  r->dwKind = qm::kStreamFile;
  r->lChunkLen = 0;
  r->lChunkPos = 0;
  r->pChunkList = nullptr;
  r->lDataSize = 0;
  return r;
}

HMSTREAM MStreamOpenFromFileW(const MWord *path, MDWord mode) {
  char name[PATH_MAX];
  if (!qm::Utf16PathToUtf8(path, name, sizeof(name))) return MNull;
  return MStreamOpenFromFileS(name, mode);
}
