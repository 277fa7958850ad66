// The INI context: parse, read, write, remove, enumerate and end.
#include <string.h>

#include "platform/ini_context.h"
#include "qmmem.h"
#include "qmstring.h"

namespace qm {
namespace ini {

namespace {

// Null and a context without an open stream both give null, so each request needs only one test
// before it touches the context.
MIniContext *ContextOf(MHandle h) {
  MIniContext *ctx = static_cast<MIniContext *>(h);
  return (ctx && ctx->hFile) ? ctx : nullptr;
}

// Names from a scanned line have no terminator, so the length comes from the caller and the zero
// byte is added here. Release frees the copy with its category.
MChar *CopyName(const MChar *name, MLong len) {
  MChar *p = static_cast<MChar *>(MMemAlloc(MNull, static_cast<MDWord>(len) + 1));
  if (!p) return nullptr;
  memcpy(p, name, static_cast<size_t>(len));
  p[len] = 0;
  return p;
}

// The key, a zero byte, the value and a zero byte in one allocation.
bool SetKeyText(MIniKey *key, const MChar *name, MLong nameLen, const MChar *value, MLong valueLen) {
  // For the key "vol" and the value "10" this is 3 + 2 + 2 = 7 bytes, and the value starts at p +
  // 4. The new buffer is filled before the old one is freed, so a failed allocation leaves the key
  // as it was.
  MChar *p = static_cast<MChar *>(MMemAlloc(MNull, static_cast<MDWord>(nameLen + valueLen + 2)));
  if (!p) return false;
  memcpy(p, name, static_cast<size_t>(nameLen));
  p[nameLen] = 0;
  memcpy(p + nameLen + 1, value, static_cast<size_t>(valueLen));
  p[nameLen + 1 + valueLen] = 0;
  if (key->pszName) MMemFree(MNull, key->pszName);
  key->pszName = p;
  key->pszValue = p + nameLen + 1;
  return true;
}

// Records come from blocks chained after the one inside the context: when the
// current block is full, a fresh one is linked after it and becomes current.
template <typename Block>
bool RoomInBlock(Block **current, MLong *used, MLong perBlock) {
  // With 8 categories per block, the ninth category links a second block. Blocks are not moved or
  // resized, so the record pointers held by the lists and the enumeration cursor stay valid.
  if (*used != perBlock) return true;
  Block *b = static_cast<Block *>(MMemAlloc(MNull, sizeof(Block)));
  if (!b) return false;
  b->pNext = nullptr;
  (*current)->pNext = b;
  *current = b;
  *used = 0;
  return true;
}

// Frees the blocks chained after the first, which is part of the context.
template <typename Block>
void FreeBlocksAfter(Block *first) {
  for (Block *b = first->pNext; b;) {
    // The link is inside the block, so it must be read before the block is freed.
    Block *next = b->pNext;
    MMemFree(MNull, b);
    b = next;
  }
}

// Links a record at the end of a list known by its first and last records.
template <typename Record>
void Append(Record **first, Record **last, Record *r) {
  r->pNext = nullptr;
  if (*last) {
    (*last)->pNext = r;
  } else {
    *first = r;
  }
  *last = r;
}

MIniCategory *NewCategory(MIniContext *ctx, const MChar *name, MLong nameLen, MLong start, MLong end,
                          MDWord state) {
  if (!RoomInBlock(&ctx->pCurrentCategoryBlock, &ctx->lCategoryUsed, kCategoriesPerBlock))
    return nullptr;
  // The name is copied before a slot is counted as used, so a failed allocation leaves no
  // half-filled record in the block or the list.
  MChar *copy = CopyName(name, nameLen);
  if (!copy) return nullptr;
  MIniCategory *c = &ctx->pCurrentCategoryBlock->records[ctx->lCategoryUsed++];
  c->pszName = copy;
  c->lStart = start;
  c->lEnd = end;
  c->dwState = state;
  c->pFirstKey = c->pLastKey = nullptr;
  Append(&ctx->pFirstCategory, &ctx->pLastCategory, c);
  return c;
}

MIniKey *NewKey(MIniContext *ctx, MIniCategory *cat, const MChar *name, MLong nameLen, const MChar *value,
                MLong valueLen, MLong start, MLong end, MDWord state) {
  if (!RoomInBlock(&ctx->pCurrentKeyBlock, &ctx->lKeyUsed, kKeysPerBlock)) return nullptr;
  MIniKey *k = &ctx->pCurrentKeyBlock->records[ctx->lKeyUsed];
  // SetKeyText frees a pszName that is not null, and a freshly linked block is not cleared, so the
  // slot must start with null.
  k->pszName = nullptr;
  if (!SetKeyText(k, name, nameLen, value, valueLen)) return nullptr;
  ++ctx->lKeyUsed;
  k->lStart = start;
  k->lEnd = end;
  k->dwState = state;
  Append(&cat->pFirstKey, &cat->pLastKey, k);
  return k;
}

// Removed categories are found as well, which lets a write revive the existing record instead of
// adding a second one. Of two categories with the same name, the first is returned.
MIniCategory *FindCategory(MIniContext *ctx, const MChar *name) {
  for (MIniCategory *c = ctx->pFirstCategory; c; c = c->pNext)
    if (MSCsICmp(c->pszName, name) == 0) return c;
  return nullptr;
}

bool Parse(MIniContext *ctx) {
  Scanner scan(ctx->hFile, ctx->pWindow);
  if (!scan.Begin()) return false;
  MIniCategory *current = nullptr;
  Line line;
  MLong start, end;
  int r;
  // The name and value pointers lead into the window and hold only until the next call, so the
  // records take copies. Comments, blank lines and unrecognised lines get no record; the rewrite
  // carries them over from the old file by offset.
  while ((r = scan.Next(&line, &start, &end)) == 1) {
    if (line.type == kLineCategory) {
      current = NewCategory(ctx, line.name, line.nameLen, start, end, kStateFile);
      if (!current) return false;
    } else if (line.type == kLineKey) {
      // A key line before the first category has no place in the context.
      if (!current) return false;
      if (!NewKey(ctx, current, line.name, line.nameLen, line.value, line.valueLen, start, end, kStateFile))
        return false;
    }
  }
  // A result of -1, such as for a line longer than the window, fails the whole parse, so no
  // context exists with only part of its file.
  return r == 0;
}

void Release(MIniContext *ctx) {
  // The records live inside the blocks, so the texts they own must be freed before the blocks. A
  // key's value shares the allocation of its name and needs no free of its own.
  for (MIniCategory *c = ctx->pFirstCategory; c; c = c->pNext) {
    for (MIniKey *k = c->pFirstKey; k; k = k->pNext) MMemFree(MNull, k->pszName);
    MMemFree(MNull, c->pszName);
  }
  FreeBlocksAfter(&ctx->firstCategoryBlock);
  FreeBlocksAfter(&ctx->firstKeyBlock);
  // The null tests matter because MIniStartS also calls this on a context that is only partly set
  // up.
  if (ctx->hFile) MStreamClose(ctx->hFile);
  if (ctx->pszPath) MMemFree(MNull, ctx->pszPath);
  if (ctx->pWindow) MMemFree(MNull, ctx->pWindow);
  MMemFree(MNull, ctx);
}

}  // namespace

}  // namespace ini
}  // namespace qm

using namespace qm::ini;

MHandle MIniStartS(const MChar *path) {
  if (!path) return MNull;
  const size_t n = strlen(path);
  if (n > 0x7FFFFFF) return MNull;
  MIniContext *ctx = static_cast<MIniContext *>(MMemAlloc(MNull, sizeof(MIniContext)));
  if (!ctx) return MNull;
  // Release relies on the zeroed pointers if a later step fails. The null cursor also makes an
  // enumeration that was not started report its end.
  memset(ctx, 0, sizeof(*ctx));
  ctx->pCurrentCategoryBlock = &ctx->firstCategoryBlock;
  ctx->pCurrentKeyBlock = &ctx->firstKeyBlock;
  ctx->pWindow = static_cast<MChar *>(MMemAlloc(MNull, kWindow));
  ctx->pszPath = static_cast<MChar *>(MMemAlloc(MNull, static_cast<MDWord>(n + 1)));
  if (!ctx->pWindow || !ctx->pszPath) {
    Release(ctx);
    return MNull;
  }
  memcpy(ctx->pszPath, path, n + 1);
  ctx->hFile = MStreamOpenFromFileS(path, STREAM_READ);
  // A missing file is created empty; one that exists but does not open fails.
  if (!ctx->hFile && MStreamFileGetSizeS(path) == 0xFFFFFFFFu)
    ctx->hFile = MStreamOpenFromFileS(path, STREAM_WRITE);
  // A file just created has size 0, so the scan ends without reading and the context starts with
  // no categories.
  if (!ctx->hFile || !Parse(ctx)) {
    Release(ctx);
    return MNull;
  }
  return ctx;
}

MBool MIniReadS(MHandle hIni, MIniParam *param) {
  MIniContext *ctx = ContextOf(hIni);
  if (!ctx || !RequestUsable(param)) return 0;
  MChar category[kWindow], key[kWindow];
  if (!TrimmedName(param->pszCategory, "default", category) || !TrimmedName(param->pszKey, nullptr, key))
    return 0;
  // A category name that occurs twice is searched in both.
  for (MIniCategory *c = ctx->pFirstCategory; c; c = c->pNext) {
    // Removed records stay in the lists until the context ends, so each reader has to pass over
    // them.
    if (IsRemoved(c->dwState) || MSCsICmp(c->pszName, category) != 0) continue;
    for (MIniKey *k = c->pFirstKey; k; k = k->pNext) {
      if (IsRemoved(k->dwState) || MSCsICmp(k->pszName, key) != 0) continue;
      bool tooSmall;
      // The first live match ends the search, even when StoreValue refuses it because the buffer
      // is too small.
      return StoreValue(param, k->pszValue, static_cast<MLong>(strlen(k->pszValue)), &tooSmall) ? 1 : 0;
    }
  }
  return 0;
}

MBool MIniWriteS(MHandle hIni, MIniParam *param) {
  MIniContext *ctx = ContextOf(hIni);
  if (!ctx || !RequestUsable(param)) return 0;
  MChar category[kWindow], key[kWindow], value[kWindow];
  if (!TrimmedName(param->pszCategory, "default", category) || !TrimmedName(param->pszKey, nullptr, key) ||
      !FormatValue(param, value))
    return 0;
  const MLong keyLen = static_cast<MLong>(strlen(key)), valueLen = static_cast<MLong>(strlen(value));
  // An entry that could not be written as one line and parsed back is refused before the context
  // changes.
  if (!KeyLineFits(keyLen, valueLen) || !EntryReadsBack(category, key, value)) return 0;
  MIniCategory *cat = FindCategory(ctx, category);
  if (!cat) {
    // Refused now rather than failing the whole rewrite at the end.
    const MLong catLen = static_cast<MLong>(strlen(category));
    if (!CategoryLineFits(catLen)) return 0;
    cat = NewCategory(ctx, category, catLen, 0, 0, kStateAdded);
    if (!cat) return 0;
  }
  MIniKey *k = cat->pFirstKey;
  while (k && MSCsICmp(k->pszName, key) != 0) k = k->pNext;
  if (!k) {
    // An added key takes the offsets of the next category's line, so the rewrite places it just
    // before that line. If there is no next category, or that one was added too, both are 0 and
    // the key goes after the old content.
    const MLong start = cat->pNext ? cat->pNext->lStart : 0, end = cat->pNext ? cat->pNext->lEnd : 0;
    if (!NewKey(ctx, cat, key, keyLen, value, valueLen, start, end, kStateAdded)) return 0;
  } else if (static_cast<MLong>(strlen(k->pszValue)) >= valueLen) {
    // A value that is no longer than the current one fits in place: "10" over "100" copies 3 bytes
    // with the terminator.
    memcpy(k->pszValue, value, static_cast<size_t>(valueLen) + 1);
  } else {
    MChar name[kWindow];
    const MLong nameLen = static_cast<MLong>(strlen(k->pszName));
    memcpy(name, k->pszName, static_cast<size_t>(nameLen));
    if (!SetKeyText(k, name, nameLen, value, valueLen)) return 0;
  }
  // An added key must not become kStateChanged: its lEnd belongs to the next category's line,
  // which the rewrite would then skip. A removed key from the file becomes kStateChanged, so its
  // old line is replaced. For a key just created k is still null, and NewKey has set the state.
  if (k) k->dwState = (k->dwState == kStateAdded || k->dwState == kStateAddedRemoved) ? kStateAdded : kStateChanged;
  // Reviving the category keeps its line, while its other removed keys stay removed.
  if (cat->dwState == kStateRemoved) cat->dwState = kStateFile;
  if (cat->dwState == kStateAddedRemoved) cat->dwState = kStateAdded;
  ctx->bModified = 1;
  return 1;
}

MBool MIniRemoveS(MHandle hIni, MIniParam *param) {
  MIniContext *ctx = ContextOf(hIni);
  if (!ctx || !param || !param->pszCategory) return 0;
  MChar category[kWindow], key[kWindow];
  if (!TrimmedName(param->pszCategory, nullptr, category)) return 0;
  const bool oneKey = param->pszKey != nullptr;
  if (oneKey && !TrimmedName(param->pszKey, nullptr, key)) return 0;
  MIniCategory *cat = FindCategory(ctx, category);
  if (!cat) return 0;
  // Every key is marked even when the whole category goes, because the rewrite drops each key line
  // by that key's own state; the category's state covers only its own line.
  for (MIniKey *k = cat->pFirstKey; k; k = k->pNext) {
    if (oneKey && MSCsICmp(k->pszName, key) != 0) continue;
    if (k->dwState == kStateAdded) k->dwState = kStateAddedRemoved;
    if (k->dwState == kStateFile || k->dwState == kStateChanged) k->dwState = kStateRemoved;
  }
  if (!oneKey) {
    if (cat->dwState == kStateAdded) cat->dwState = kStateAddedRemoved;
    if (cat->dwState == kStateFile) cat->dwState = kStateRemoved;
  }
  ctx->bModified = 1;
  return 1;
}

MBool MIniFindNextCategoryS(MHandle hIni, MChar *name, MLong *size) {
  MIniContext *ctx = ContextOf(hIni);
  if (!ctx || !name || !size) return 0;
  MIniCategory *c = ctx->pEnumCursor;
  while (c && IsRemoved(c->dwState)) c = c->pNext;
  ctx->pEnumCursor = c;
  // At the end the size is left as it was, whereas a buffer that is too small gets the needed
  // size.
  if (!c) {
    if (*size >= 1) name[0] = 0;
    return 0;
  }
  const MLong need = static_cast<MLong>(strlen(c->pszName)) + 1;
  // The cursor stays on this category, so a retry with a larger buffer returns it. For "video"
  // with a size of 4, the size becomes 6 and the result is 0.
  if (*size < need) {
    *size = need;
    return 0;
  }
  memcpy(name, c->pszName, static_cast<size_t>(need));
  *size = need;
  ctx->pEnumCursor = c->pNext;
  return 1;
}

MBool MIniFindFirstCategoryS(MHandle hIni, MChar *name, MLong *size) {
  MIniContext *ctx = ContextOf(hIni);
  if (!ctx) return 0;
  ctx->pEnumCursor = ctx->pFirstCategory;
  return MIniFindNextCategoryS(hIni, name, size);
}

MVoid MIniEndS(MHandle hIni) {
  MIniContext *ctx = static_cast<MIniContext *>(hIni);
  if (!ctx) return;
  // Changes reach the file only here. The rewrite needs the open stream, the window and the
  // records, so it must run before Release.
  if (ctx->bModified && ctx->hFile) RewriteFile(ctx);
  Release(ctx);
}
