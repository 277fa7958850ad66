// Layout of a static heap inside a caller block. The handle of a static heap
// is the address of its MStaticHeap header; the units follow it. Tests and
// diagnostics read these records directly, the rest of the library goes
// through MMemAlloc/MMemFree/MMemRealloc.
#ifndef QM_PLATFORM_STATIC_HEAP_H
#define QM_PLATFORM_STATIC_HEAP_H

#include "qmcomdef.h"

namespace qm {

// Bytes per allocation unit and per header (heap and block headers alike).
constexpr MDWord kStaticUnitBytes = 32;
constexpr MDWord kStaticHeaderBytes = 16;
// The heap base is aligned so that every block and every caller pointer is
// 16-byte aligned.
constexpr MDWord kStaticAlign = 16;

struct MStaticHeap {
  MDWord dwNextUnit;  // first unit of the top (never handed out)
  MDWord dwUnitsLeft; // units in the top
  MDWord dwFreeUnit;  // first unit of the highest free block
  MDWord dwFreeCount; // its unit count; 0 for an empty free list
};

struct MStaticBlock {
  MDWord dwUnit;          // own first unit index
  MDWord dwCount;         // length in units, header included
  MDWord dwNextFreeUnit;  // free blocks: next (lower) free block's unit
  MDWord dwNextFreeCount; // free blocks: its unit count, 0 at the end
};

static_assert(sizeof(MStaticHeap) == kStaticHeaderBytes, "heap header is 16 bytes");
static_assert(sizeof(MStaticBlock) == kStaticHeaderBytes, "block header is 16 bytes");

inline MStaticBlock *StaticUnitAt(MStaticHeap *heap, MDWord unit) {
  return reinterpret_cast<MStaticBlock *>(reinterpret_cast<MByte *>(heap) + kStaticHeaderBytes +
                                          static_cast<size_t>(unit) * kStaticUnitBytes);
}

inline MStaticBlock *StaticBlockOf(MVoid *p) {
  return reinterpret_cast<MStaticBlock *>(static_cast<MByte *>(p) - kStaticHeaderBytes);
}

// Units a request of `size` bytes occupies: the block header plus the bytes
// rounded up to whole units. 64-bit so that sizes near 4 GiB do not wrap.
inline MUInt64 StaticUnitsFor(MUInt64 size) {
  return (size + kStaticHeaderBytes + kStaticUnitBytes - 1) / kStaticUnitBytes;
}

} // namespace qm

#endif // QM_PLATFORM_STATIC_HEAP_H
