// The static heap: a first-fit allocator laid out inside a block the caller
// owns. Allocation bumps the top while it is large enough and only then walks
// the free list (highest block first); every release merges with its free
// neighbours and with the top, so no two free blocks touch and none ends
// where the top begins.
#include "platform/static_heap.h"

#include <string.h>

#include "qmmem.h"

using qm::MStaticBlock;
using qm::MStaticHeap;
using qm::StaticBlockOf;
using qm::StaticUnitAt;

namespace {

MVoid *PayloadOf(MStaticBlock *b) { return reinterpret_cast<MByte *>(b) + qm::kStaticHeaderBytes; }

void ClearHeader(MStaticBlock *b) { memset(b, 0, sizeof(*b)); }

// A link names a free block by (unit, count): the heap header holds the link
// to the highest free block and each free block the link to the next lower one.
struct Link {
  MDWord *unit;
  MDWord *count;
};

Link HeadLink(MStaticHeap *h) { return Link{&h->dwFreeUnit, &h->dwFreeCount}; }
Link NextLink(MStaticBlock *b) { return Link{&b->dwNextFreeUnit, &b->dwNextFreeCount}; }

MVoid *AllocUnits(MStaticHeap *h, MUInt64 units) {
  if (units <= h->dwUnitsLeft) {
    MStaticBlock *b = StaticUnitAt(h, h->dwNextUnit);
    b->dwUnit = h->dwNextUnit;
    b->dwCount = static_cast<MDWord>(units);
    b->dwNextFreeUnit = 0;
    b->dwNextFreeCount = 0;
    h->dwNextUnit += static_cast<MDWord>(units);
    h->dwUnitsLeft -= static_cast<MDWord>(units);
    return PayloadOf(b);
  }
  for (Link link = HeadLink(h); *link.count != 0;) {
    MStaticBlock *x = StaticUnitAt(h, *link.unit);
    if (x->dwCount >= units) {
      const MDWord take = static_cast<MDWord>(units);
      if (x->dwCount == take) {
        *link.unit = x->dwNextFreeUnit;
        *link.count = x->dwNextFreeCount;
      } else {
        // The caller gets the lower part; the remainder keeps x's place.
        MStaticBlock *rest = StaticUnitAt(h, *link.unit + take);
        rest->dwUnit = *link.unit + take;
        rest->dwCount = x->dwCount - take;
        rest->dwNextFreeUnit = x->dwNextFreeUnit;
        rest->dwNextFreeCount = x->dwNextFreeCount;
        *link.unit = rest->dwUnit;
        *link.count = rest->dwCount;
        x->dwCount = take;
      }
      x->dwNextFreeUnit = 0;
      x->dwNextFreeCount = 0;
      return PayloadOf(x);
    }
    link = NextLink(x);
  }
  return MNull;
}

void FreeBlock(MStaticHeap *h, MStaticBlock *b) {
  const MDWord i = b->dwUnit;
  const MDWord n = b->dwCount;

  if (i + n == h->dwNextUnit) {
    // Back to the top, pulling in the highest free block when it touches.
    h->dwNextUnit = i;
    h->dwUnitsLeft += n;
    if (i != 0 && h->dwFreeCount != 0 && h->dwFreeUnit + h->dwFreeCount == i) {
      MStaticBlock *f = StaticUnitAt(h, h->dwFreeUnit);
      h->dwNextUnit = h->dwFreeUnit;
      h->dwUnitsLeft += h->dwFreeCount;
      h->dwFreeUnit = f->dwNextFreeUnit;
      h->dwFreeCount = f->dwNextFreeCount;
      ClearHeader(f);
    }
    ClearHeader(b);
    return;
  }

  // Find the free neighbours: `above` is the lowest free block above b (with
  // the link that names it), `link` names the highest free block below b.
  MStaticBlock *above = MNull;
  Link aboveLink{MNull, MNull};
  Link link = HeadLink(h);
  while (*link.count != 0 && *link.unit > i) {
    aboveLink = link;
    above = StaticUnitAt(h, *link.unit);
    link = NextLink(above);
  }
  const bool mergeBelow = *link.count != 0 && *link.unit + *link.count == i;
  const bool mergeAbove = above != MNull && i + n == above->dwUnit;

  if (mergeBelow) {
    MStaticBlock *below = StaticUnitAt(h, *link.unit);
    below->dwCount += n;
    ClearHeader(b);
    if (mergeAbove) {
      below->dwCount += above->dwCount;
      *aboveLink.unit = below->dwUnit;
      *aboveLink.count = below->dwCount;
      ClearHeader(above);
    } else {
      *link.count = below->dwCount;
    }
  } else if (mergeAbove) {
    b->dwCount = n + above->dwCount;
    b->dwNextFreeUnit = above->dwNextFreeUnit;
    b->dwNextFreeCount = above->dwNextFreeCount;
    *aboveLink.unit = i;
    *aboveLink.count = b->dwCount;
    ClearHeader(above);
  } else {
    b->dwNextFreeUnit = *link.unit;
    b->dwNextFreeCount = *link.count;
    *link.unit = i;
    *link.count = n;
  }
}

} // namespace

extern "C" {

QM_API MHandle MMemMgrCreate(MVoid *block, MLong blockSize) {
  if (block == MNull) return MNull;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t base = (start + qm::kStaticAlign - 1) & ~static_cast<uintptr_t>(qm::kStaticAlign - 1);
  const MInt64 avail = static_cast<MInt64>(blockSize) - static_cast<MInt64>(base - start);
  const MInt64 usable = (avail & ~static_cast<MInt64>(3)) - qm::kStaticHeaderBytes;
  if (usable < 1) return MNull;
  MStaticHeap *h = reinterpret_cast<MStaticHeap *>(base);
  h->dwNextUnit = 0;
  h->dwUnitsLeft = static_cast<MDWord>(usable / qm::kStaticUnitBytes);
  h->dwFreeUnit = 0;
  h->dwFreeCount = 0;
  return h;
}

QM_API MVoid MMemMgrDestroy(MHandle hMemMgr) {}

QM_API MVoid *MMemAllocStatic(MHandle hHeap, MDWord size) {
  if (hHeap == MNull || size == 0) return MNull;
  return AllocUnits(static_cast<MStaticHeap *>(hHeap), qm::StaticUnitsFor(size));
}

QM_API MVoid MMemFreeStatic(MHandle hHeap, MVoid *p) {
  if (hHeap == MNull || p == MNull) return;
  FreeBlock(static_cast<MStaticHeap *>(hHeap), StaticBlockOf(p));
}

QM_API MVoid *MMemReallocStatic(MHandle hHeap, MVoid *p, MDWord size) {
  if (hHeap == MNull || p == MNull || size == 0) return MNull;
  MStaticHeap *h = static_cast<MStaticHeap *>(hHeap);
  MStaticBlock *b = StaticBlockOf(p);
  const MUInt64 units = qm::StaticUnitsFor(size);
  if (units == b->dwCount) return p;
  if (units < b->dwCount) {
    const MDWord keep = static_cast<MDWord>(units);
    MStaticBlock *tail = StaticUnitAt(h, b->dwUnit + keep);
    tail->dwUnit = b->dwUnit + keep;
    tail->dwCount = b->dwCount - keep;
    tail->dwNextFreeUnit = 0;
    tail->dwNextFreeCount = 0;
    b->dwCount = keep;
    FreeBlock(h, tail);
    return p;
  }
  // Growing moves the block; the new block is asked for units x 32 bytes,
  // which occupies one unit more than `units`.
  MVoid *q = AllocUnits(h, qm::StaticUnitsFor(units * qm::kStaticUnitBytes));
  if (q == MNull) return MNull;
  memcpy(q, p, static_cast<size_t>(b->dwCount) * qm::kStaticUnitBytes - qm::kStaticHeaderBytes);
  FreeBlock(h, b);
  return q;
}

} // extern "C"
