// Memory streams: a fixed block owned by the caller, or a growing list of
// chunks owned by the stream.
#include <string.h>

#include "platform/stream_record.h"
#include "qmmem.h"

using qm::ChunkData;
using qm::MStreamChunk;
using qm::MStreamChunkList;
using qm::MStreamRecord;
using qm::StreamOf;

namespace {

MStreamRecord *MemoryStream(HMSTREAM s) {
  MStreamRecord *r = StreamOf(s);
  return (r && r->dwKind == qm::kStreamMemory) ? r : nullptr;
}

void MakeCurrent(MStreamRecord *r, MStreamChunk *c, MLong start, MLong pos) {
  r->pChunkList->pCurrent = c;
  r->pChunkList->lCurrentStart = start;
  r->pData = ChunkData(c);
  r->lChunkLen = c->lLength;
  r->lChunkPos = pos;
}

MLong Position(const MStreamRecord *r) {
  return r->pChunkList ? r->pChunkList->lCurrentStart + r->lChunkPos : r->lChunkPos;
}

// Moves a growing stream to the chunk after the current one, appending a new
// one when there is none. False when there is none and allocate is false, or
// the allocation fails.
bool NextChunk(MStreamRecord *r, bool allocate) {
  MStreamChunkList *list = r->pChunkList;
  MStreamChunk *cur = list->pCurrent;
  if (!cur->pNext) {
    if (!allocate) return false;
    void *block = MMemAlloc(MNull, sizeof(MStreamChunk) + qm::kStreamChunkBytes);
    if (!block) return false;
    MStreamChunk *c = static_cast<MStreamChunk *>(block);
    c->lLength = qm::kStreamChunkBytes;
    c->pNext = nullptr;
    cur->pNext = c;
  }
  MakeCurrent(r, cur->pNext, list->lCurrentStart + cur->lLength, 0);
  return true;
}

// Moves up to count bytes from the current position on, chunk by chunk:
// move(at, offset, n) copies n bytes between the stream at `at` and the
// caller's buffer at `offset`. A fixed block stops at its end, a growing
// stream at its last chunk unless grow lets it append more. Gives the count
// moved; the position ends after the last byte moved.
template <typename Move>
MLong WalkChunks(MStreamRecord *r, MLong count, bool grow, Move move) {
  MLong done = 0;
  while (done < count) {
    const MLong room = r->lChunkLen - r->lChunkPos;
    if (room <= 0) {
      if (!r->pChunkList || !NextChunk(r, grow)) break;
      continue;
    }
    const MLong left = count - done;
    const MLong n = room < left ? room : left;
    move(static_cast<MByte *>(r->pData) + r->lChunkPos, done, n);
    r->lChunkPos += n;
    done += n;
  }
  return done;
}

}  // namespace

HMSTREAM MStreamOpenFromMemoryBlock(MVoid *block, MLong size) {
  if (size < 0) return MNull;
  MStreamRecord *r = static_cast<MStreamRecord *>(MMemAlloc(MNull, sizeof(MStreamRecord)));
  if (!r) return MNull;
  r->dwKind = qm::kStreamMemory;
  r->lChunkPos = 0;
  if (block) {
    r->pData = block;
    r->lChunkLen = size;
    r->pChunkList = nullptr;
    r->lDataSize = size;
    return r;
  }
  const MLong first = (size >= 1 && size < qm::kStreamChunkBytes) ? size : qm::kStreamChunkBytes;
  // The list head, the first chunk's header and its data are one block.
  void *mem = MMemAlloc(MNull, sizeof(MStreamChunkList) + sizeof(MStreamChunk) + first);
  if (!mem) {
    MMemFree(MNull, r);
    return MNull;
  }
  MStreamChunkList *list = static_cast<MStreamChunkList *>(mem);
  MStreamChunk *c = reinterpret_cast<MStreamChunk *>(list + 1);
  c->lLength = first;
  c->pNext = nullptr;
  list->pFirst = c;
  r->pChunkList = list;
  r->lDataSize = 0;
  MakeCurrent(r, c, 0, 0);
  return r;
}

MVoid QMStreamMemSetPointer(HMSTREAM stream, MLong position) {
  MStreamRecord *r = MemoryStream(stream);
  if (!r) return;
  if (position < 0) position = 0;
  if (position > r->lDataSize) position = r->lDataSize;
  if (!r->pChunkList) {
    r->lChunkPos = position;
    return;
  }
  // A position equal to a chunk's length stays at the end of that chunk.
  MStreamChunk *c = r->pChunkList->pFirst;
  MLong start = 0;
  while (position > c->lLength && c->pNext) {
    position -= c->lLength;
    start += c->lLength;
    c = c->pNext;
  }
  if (position > c->lLength) position = c->lLength;
  MakeCurrent(r, c, start, position);
}

MLong QMStreamMemSeek(HMSTREAM stream, MDWord origin, MLong offset) {
  MStreamRecord *r = MemoryStream(stream);
  if (!r) return -1;
  int64_t base;
  switch (origin) {
    case STREAM_BEGIN: base = 0; break;
    case STREAM_END: base = r->lDataSize; break;
    case STREAM_CUR: base = Position(r); break;
    default: return 1;
  }
  int64_t target = base + offset;
  if (target < 0) target = 0;
  if (target > r->lDataSize) target = r->lDataSize;
  QMStreamMemSetPointer(stream, static_cast<MLong>(target));
  return 0;
}

MLong QMStreamMemTell(HMSTREAM stream) {
  MStreamRecord *r = MemoryStream(stream);
  return r ? Position(r) : 0;
}

MLong QMStreamMemGetSize(HMSTREAM stream) {
  MStreamRecord *r = MemoryStream(stream);
  return r ? r->lDataSize : 0;
}

MLong QMStreamMemWrite(HMSTREAM stream, const MVoid *buffer, MLong count) {
  MStreamRecord *r = MemoryStream(stream);
  if (!r || !buffer || count <= 0) return 0;
  const MByte *src = static_cast<const MByte *>(buffer);
  // A fixed block's writes never pass its end; a growing stream adds chunks.
  const MLong done = WalkChunks(r, count, true, [src](MByte *at, MLong offset, MLong n) {
    memcpy(at, src + offset, static_cast<size_t>(n));
  });
  const MLong pos = Position(r);
  if (pos > r->lDataSize) r->lDataSize = pos;
  return done;
}

MLong QMStreamMemRead(HMSTREAM stream, MVoid *buffer, MLong count) {
  MStreamRecord *r = MemoryStream(stream);
  if (!r || !buffer || count <= 0) return 0;
  if (r->pChunkList) {
    // A growing stream stops at the end of its data; a fixed block only at
    // the end of the block.
    const MLong avail = r->lDataSize - Position(r);
    if (count > avail) count = avail;
    if (count <= 0) return 0;
  }
  MByte *dst = static_cast<MByte *>(buffer);
  return WalkChunks(r, count, false, [dst](MByte *at, MLong offset, MLong n) {
    memcpy(dst + offset, at, static_cast<size_t>(n));
  });
}

MLong QMStreamMemClose(HMSTREAM stream) {
  MStreamRecord *r = MemoryStream(stream);
  if (!r) return 0;
  if (MStreamChunkList *list = r->pChunkList) {
    // The first chunk lives in the list head's block.
    MStreamChunk *c = list->pFirst->pNext;
    while (c) {
      MStreamChunk *next = c->pNext;
      MMemFree(MNull, c);
      c = next;
    }
    MMemFree(MNull, list);
  }
  MMemFree(MNull, r);
  return 1;
}
