// The record behind HMSTREAM, shared by the file and memory stream sources.
#ifndef PLATFORM_STREAM_RECORD_H
#define PLATFORM_STREAM_RECORD_H

#include <stdio.h>

#include "qmstream.h"

namespace qm {

enum : MDWord { kStreamFile = 1, kStreamMemory = 2 };

// Data bytes of every chunk after the first of a growing memory stream.
const MLong kStreamChunkBytes = 16384;

// One chunk of a growing memory stream; its data follows the header.
struct MStreamChunk {
  MLong lLength;         // data bytes the chunk holds
  MStreamChunk *pNext;   // next chunk or null
};

struct MStreamChunkList {
  MStreamChunk *pFirst;
  MStreamChunk *pCurrent;   // the chunk that holds the position
  MLong lCurrentStart;      // stream offset of pCurrent's first byte
};

// Pointer fields are pointer-sized on every target.
struct MStreamRecord {
  MVoid *pData;             // FILE* of a file stream; data of the current chunk
  MDWord dwKind;            // kStreamFile or kStreamMemory
  MLong lChunkLen;          // current chunk's length (fixed block: block size)
  MLong lChunkPos;          // position inside the current chunk
  MStreamChunkList *pChunkList;  // null for a fixed block
  MLong lDataSize;          // fixed block: block size; growing: end of the data
};

inline MStreamRecord *StreamOf(HMSTREAM s) { return static_cast<MStreamRecord *>(s); }

inline MByte *ChunkData(MStreamChunk *c) { return reinterpret_cast<MByte *>(c + 1); }

// The libc file of a file stream, or null for any other stream.
inline FILE *StreamFile(HMSTREAM s) {
  MStreamRecord *r = StreamOf(s);
  return (r && r->dwKind == kStreamFile) ? static_cast<FILE *>(r->pData) : nullptr;
}

}  // namespace qm

#endif  // PLATFORM_STREAM_RECORD_H
